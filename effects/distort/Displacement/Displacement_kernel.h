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
  Fixed shiftX[256], shiftY[256];  // the offsets trunc(((c - 128) << 16) x max / 65536) by channel value c
  int32_t row;                     // the output row whose map row is mapY
  Fixed mapY;
};

/// The offsets of every channel value on both axes, and no map row yet.
inline void PrepareShifts(DisplaceRecord& d) {
  for (int32_t c = 0; c < 256; ++c) {
    d.shiftX[c] = distort::FixMul(int64_t(c - 128) << 16, d.maxX);
    d.shiftY[c] = distort::FixMul(int64_t(c - 128) << 16, d.maxY);
  }
  d.row = INT32_MIN;
}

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

/// A whole coordinate brought into 0 .. size - 1 (by modulo, however far out it lies).
inline int32_t WrapIndex(int32_t at, int32_t size) {
  if (uint32_t(at) < uint32_t(size)) return at;
  at %= size;
  return at < 0 ? at + size : at;
}

/// Bilinear sampling that wraps round the world's edges, alpha-weighted. Every sum fits 32
/// unsigned bits: the alpha weights total at most 255 x 65536, a colour sum 255 times that.
inline int32_t WrapSampleBilinear(uint32_t, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
  const PixelWorld& w = *spec->world;
  if (w.width <= 0 || w.height <= 0 || w.data == nullptr) {
    *out = ArgbPixel{0, 0, 0, 0};
    return 0;
  }
  const int32_t ix = WrapIndex(x >> 16, w.width), iy = WrapIndex(y >> 16, w.height);
  const uint32_t fx = uint32_t(x) & 0xFFFF, fy = uint32_t(y) & 0xFFFF;
  const ArgbPixel* row = PixelAt(w, 0, iy);
  const ArgbPixel p00 = row[ix];
  if (fx == 0 && fy == 0) {
    *out = p00;
    return 0;
  }
  const int32_t right = ix == w.width - 1 ? 0 : ix + 1;
  const ArgbPixel* below = PixelAt(w, 0, iy == w.height - 1 ? 0 : iy + 1);
  const ArgbPixel p[4] = {p00, row[right], below[ix], below[right]};
  uint32_t words[4];
  std::memcpy(words, p, sizeof words);
  if (words[0] == words[1] && words[0] == words[2] && words[0] == words[3]) {
    *out = p00;
    return 0;
  }
  const uint32_t w11 = fx * fy / 65536, w10 = fx * (65536 - fy) / 65536, w01 = fy * (65536 - fx) / 65536;
  const uint32_t weights[4] = {65536 - w10 - w11 - w01, w10, w01, w11};
  if (p[0].alpha != 0 && p[0].alpha == p[1].alpha && p[0].alpha == p[2].alpha && p[0].alpha == p[3].alpha) {
    // One alpha A over the four: the total is A x 65536 and every colour sum A times the plain
    // weighted sum, so the average below comes out as that sum rounded, with no division.
    uint32_t r = 0, g = 0, b = 0;
    for (int i = 0; i < 4; ++i) r += p[i].red * weights[i], g += p[i].green * weights[i], b += p[i].blue * weights[i];
    *out = ArgbPixel{p00.alpha, uint8_t((r + 0x8000) >> 16), uint8_t((g + 0x8000) >> 16), uint8_t((b + 0x8000) >> 16)};
    return 0;
  }
  uint32_t a[4], total = 0;
  for (int i = 0; i < 4; ++i) total += a[i] = p[i].alpha * weights[i];
  const uint32_t alpha = (total + 0x8000) >> 16;
  if (alpha == 0) {
    *out = ArgbPixel{0, 0, 0, 0};
    return 0;
  }
  uint32_t r = 0, g = 0, b = 0;
  for (int i = 0; i < 4; ++i) r += p[i].red * a[i], g += p[i].green * a[i], b += p[i].blue * a[i];
  const uint32_t half = total / 2;
  *out = ArgbPixel{uint8_t(alpha), uint8_t((r + half) / total), uint8_t((g + half) / total),
                   uint8_t((b + half) / total)};
  return 0;
}

/// The effect's own sampler is called directly, so that it is inlined; the host's through its
/// pointer.
inline int32_t SampleWith(SampleFn sampler, uint32_t ref, Fixed x, Fixed y, const SampleSpec* spec,
                          ArgbPixel* out) {
  if (sampler == WrapSampleBilinear) return WrapSampleBilinear(ref, x, y, spec, out);
  return sampler(ref, x, y, spec, out);
}

/// "while m > tile: m -= tile; while m < 0: m += tile" in one step (a value equal to the tile
/// stays). On a tiled map m is a 16-bit coordinate times 65536, so all of it fits 32 unsigned bits.
inline Fixed IntoTile(Fixed m, Fixed tile) {
  const uint32_t t = uint32_t(tile);
  if (m > tile) return Fixed(uint32_t(m) - (uint32_t(m) - 1) / t * t);
  if (m < 0) return Fixed(uint32_t(m) + (0u - uint32_t(m) + t - 1) / t * t);
  return m;
}

/// Where output column or row `at` reads the map: trunc((at x 65536 - offset) x scale / 65536),
/// on a tiled map (no offset, scale 1) brought into the tile.
inline Fixed MapPosition(const DisplaceRecord& d, int32_t at, Fixed offset, Fixed scale, Fixed tile) {
  if (d.tile && d.tileWidth > 0 && d.tileHeight > 0) return IntoTile(Fixed(uint32_t(at) << 16), tile);
  return distort::AddSat(((int64_t(at) << 16) - offset) * scale / 65536, 0);
}

inline int32_t DisplaceKernel(void* refcon, int32_t x, int32_t y, ArgbPixel*, ArgbPixel* out) {
  DisplaceRecord& d = *static_cast<DisplaceRecord*>(refcon);
  int32_t h = 127, v = 127;
  if (!d.noMap) {
    if (y != d.row) d.row = y, d.mapY = MapPosition(d, y, d.offsetY, d.scaleY, d.tileHeight);
    ArgbPixel m;
    if (int32_t err = SampleWith(d.mapSampler, d.input->effectRef,
                                 MapPosition(d, x, d.offsetX, d.scaleX, d.tileWidth), d.mapY, &d.mapSpec, &m))
      return err;
    if (m.alpha != 255) m.red = PullTowardGrey(m.red, m.alpha), m.green = PullTowardGrey(m.green, m.alpha),
                        m.blue = PullTowardGrey(m.blue, m.alpha);
    h = ChannelValue(d.input, d.horizontal, m, 127);
    v = ChannelValue(d.input, d.vertical, m, 128);
  }
  return SampleWith(d.layerSampler, d.input->effectRef, distort::AddSat(int64_t(x) << 16, d.shiftX[h]),
                    distort::AddSat(int64_t(y) << 16, d.shiftY[v]), &d.layerSpec, out);
}

}  // namespace orv::displacement
