// SPDX-License-Identifier: MIT
// Displacement's kernel record, channel values, alpha pull, kernel and wrapping sampler.
#pragma once

#include <cstring>

#include "distort_kit.h"
#include "utility_table.h"

namespace orv::displacement {

enum Channel : int16_t {
  ChannelRed = 1, ChannelGreen, ChannelBlue, ChannelAlpha, ChannelLuminance, ChannelHue, ChannelLightness,
  ChannelSaturation, ChannelFull, ChannelHalf, ChannelOff
};
enum Behavior { CenterMap = 1, StretchMap = 2, TileMap = 3 };

struct DisplaceRecord {
  Fixed offsetY, offsetX, scaleX, scaleY, tileWidth, tileHeight;
  ParamSlot mapSlot;      // the map as checked out
  PixelWorld layerWorld;  // the input layer's world, kept apart from the slots
  SampleSpec mapSpec, layerSpec;
  SampleFn mapSampler, layerSampler;
  bool tile, noMap;
  int16_t horizontal, vertical;
  Fixed maxX, maxY;  // already divided by 128
  EffectInput* input;
};

/// A map pixel that is not opaque has its colour pulled toward 128 (no movement) by its
/// transparency; the products are formed in 32 unsigned bits, which they fit.
inline uint8_t PullTowardGrey(uint8_t c, uint8_t a) {
  if (c >= 128) return uint8_t(128 + ((uint32_t(c - 128) * a * 0x10101u + 0x800000u) >> 24));
  return uint8_t(c + ((uint32_t(128 - c) * (255u - a) * 0x10101u + 0x800000u) >> 24));
}

/// The channel value (0 .. 255) of the adjusted map pixel for a popup choice; `half` is what
/// "Half" gives on this axis (127 horizontally, 128 vertically).
inline int32_t ChannelValue(EffectInput* input, int16_t channel, const ArgbPixel& p, int32_t half) {
  const UtilityTable& u = *input->utils;
  int32_t v = 0;
  switch (channel) {
    case ChannelRed: return p.red;
    case ChannelGreen: return p.green;
    case ChannelBlue: return p.blue;
    case ChannelAlpha: return p.alpha;
    case ChannelLuminance: u.luminance(input->effectRef, &p, &v); return v / 100;
    case ChannelHue: u.hue(input->effectRef, &p, &v); return v & 0xFF;
    case ChannelLightness: u.lightness(input->effectRef, &p, &v); return v & 0xFF;
    case ChannelSaturation: u.saturation(input->effectRef, &p, &v); return v & 0xFF;
    case ChannelFull: return 255;
    case ChannelHalf: return half;
    default: return 0;
  }
}

/// Bilinear sampling that wraps round the world's edges (by modulo, however far out the position
/// lies), alpha-weighted.
inline int32_t WrapSampleBilinear(uint32_t, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
  const PixelWorld& w = *spec->world;
  if (w.width <= 0 || w.height <= 0 || w.data == nullptr) {
    *out = ArgbPixel{0, 0, 0, 0};
    return 0;
  }
  int32_t ix = (x >> 16) % w.width, iy = (y >> 16) % w.height;
  if (ix < 0) ix += w.width;
  if (iy < 0) iy += w.height;
  const uint32_t fx = uint32_t(x) & 0xFFFF, fy = uint32_t(y) & 0xFFFF;
  const ArgbPixel p00 = *PixelAt(w, ix, iy);
  if (fx == 0 && fy == 0) {
    *out = p00;
    return 0;
  }
  const int32_t right = ix == w.width - 1 ? 0 : ix + 1, below = iy == w.height - 1 ? 0 : iy + 1;
  const ArgbPixel p[4] = {p00, *PixelAt(w, right, iy), *PixelAt(w, ix, below), *PixelAt(w, right, below)};
  uint32_t words[4];
  std::memcpy(words, p, sizeof words);
  if (words[0] == words[1] && words[0] == words[2] && words[0] == words[3]) {
    *out = p00;
    return 0;
  }
  const uint32_t w11 = fx * fy / 65536, w10 = fx * (65536 - fy) / 65536, w01 = fy * (65536 - fx) / 65536;
  const uint32_t weights[4] = {65536 - w10 - w11 - w01, w10, w01, w11};
  uint64_t a[4], total = 0;
  for (int i = 0; i < 4; ++i) total += a[i] = uint64_t(p[i].alpha) * weights[i];
  const uint32_t alpha = uint32_t((total + 0x8000) >> 16);
  if (alpha == 0) {
    *out = ArgbPixel{0, 0, 0, 0};
    return 0;
  }
  uint64_t r = 0, g = 0, b = 0;
  for (int i = 0; i < 4; ++i) r += p[i].red * a[i], g += p[i].green * a[i], b += p[i].blue * a[i];
  *out = ArgbPixel{uint8_t(alpha), uint8_t((r + total / 2) / total), uint8_t((g + total / 2) / total),
                   uint8_t((b + total / 2) / total)};
  return 0;
}

inline int32_t DisplaceKernel(void* refcon, int32_t x, int32_t y, ArgbPixel*, ArgbPixel* out) {
  DisplaceRecord& d = *static_cast<DisplaceRecord*>(refcon);
  int32_t h = 127, v = 127;
  if (!d.noMap) {
    int64_t mx = ((int64_t(x) << 16) - d.offsetX) * d.scaleX / 65536;
    int64_t my = ((int64_t(y) << 16) - d.offsetY) * d.scaleY / 65536;
    if (d.tile && d.tileWidth > 0 && d.tileHeight > 0) {
      // "while mx > tile: mx -= tile; while mx < 0: mx += tile", as one step
      if (mx > d.tileWidth) mx -= (mx - 1) / d.tileWidth * d.tileWidth;
      if (mx < 0) mx += (-mx + d.tileWidth - 1) / d.tileWidth * d.tileWidth;
      if (my > d.tileHeight) my -= (my - 1) / d.tileHeight * d.tileHeight;
      if (my < 0) my += (-my + d.tileHeight - 1) / d.tileHeight * d.tileHeight;
    }
    ArgbPixel m;
    if (int32_t err = d.mapSampler(d.input->effectRef, distort::AddSat(mx, 0), distort::AddSat(my, 0), &d.mapSpec, &m))
      return err;
    if (m.alpha != 255) m.red = PullTowardGrey(m.red, m.alpha), m.green = PullTowardGrey(m.green, m.alpha),
                        m.blue = PullTowardGrey(m.blue, m.alpha);
    h = ChannelValue(d.input, d.horizontal, m, 127);
    v = ChannelValue(d.input, d.vertical, m, 128);
  }
  const int32_t dx = distort::FixMul(int64_t(h - 128) << 16, d.maxX);
  const int32_t dy = distort::FixMul(int64_t(v - 128) << 16, d.maxY);
  return d.layerSampler(d.input->effectRef, distort::AddSat(int64_t(x) << 16, dx),
                        distort::AddSat(int64_t(y) << 16, dy), &d.layerSpec, out);
}

}  // namespace orv::displacement
