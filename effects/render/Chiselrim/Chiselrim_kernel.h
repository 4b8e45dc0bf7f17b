// SPDX-License-Identifier: MIT
// Chiselrim's kernel record, the sample offsets of its seven pairs, its per-pixel kernel and its
// own bilinear alpha sampler.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "numeric.h"
#include "utility_table.h"

namespace orv::chiselrim {

constexpr int kPairs = 7;

// One sample point of the own sampler, worked out once per render: as every pixel sits on a whole
// position, the point's fraction, and so its bilinear weights, are the same for every pixel.
struct AlphaTap {
  int32_t offset;  // bytes from the pixel to the point's upper-left neighbour
  uint32_t w00, w10, w01, w11;
};

// The fourteen points of a best-quality render, and the layer pixels whose points all fall with
// their neighbours well inside the layer, where the sampler needs no edge tests.
struct AlphaTaps {
  AlphaTap nearTap[kPairs], farTap[kPairs];
  int32_t minX, maxX, minY, maxY;  // inclusive; empty when min > max
  const uint8_t* data;
  int32_t rowBytes;
};

struct ChiselRecord {
  Fixed intensity;
  Fixed nearX[kPairs], nearY[kPairs];
  Fixed farX[kPairs], farY[kPairs];
  ArgbPixel lightColor;
  uint32_t effectRef;
  SampleSpec spec;  // only its world is set
  SampleFn sampler;
  Point16 origin;
  const AlphaTaps* taps;  // best quality only
  int32_t plainReach;     // layer pixels this far from 0 or nearer take every offset in 32 bits
};

/// A Fixed angle in degrees brought into [0, 360). Wide arithmetic, so any angle a slider can
/// hold plus the fan's 315 degrees stays exact.
constexpr int64_t WrapDegrees360(int64_t a) {
  constexpr int64_t F = int64_t(360) << 16;
  if (a >= F) a -= a / F * F;
  if (a < 0) a += ((F - 1) - a) / F * F;
  return a;
}

/// The offsets of the seven pairs for a light angle (Fixed degrees), a thickness in layer pixels
/// and the downsample factors; cosine and sine are the host's. Each pair fans 225 + 15 i degrees
/// past the light.
template <class Trig>
void SampleOffsets(Fixed lightAngle, double thickness, double xNum, double xDen, double yNum, double yDen, Trig cos,
                   Trig sin, ChiselRecord& r) {
  for (int i = 0; i < kPairs; ++i) {
    const int64_t a = WrapDegrees360(int64_t(lightAngle) + (int64_t(225 + 15 * i) << 16));
    const double rad = double(a) / 65536.0 * 0.017453292519943295;
    const double dx = cos(rad) * thickness * xNum / xDen, dy = sin(rad) * thickness * yNum / yDen;
    r.nearX[i] = TruncToInt32(dx * -65536.0);
    r.nearY[i] = TruncToInt32(dy * -65536.0);
    r.farX[i] = TruncToInt32(dx * 65536.0);
    r.farY[i] = TruncToInt32(dy * 65536.0);
  }
}

inline int32_t Clear(ArgbPixel* out) {
  *out = ArgbPixel{};
  return 0;
}

/// Bilinear alpha at (x, y), pixel i at i << 16; pixels outside the world count as all zero.
/// A whole position or four equal neighbours give the whole pixel; otherwise only alpha is written.
inline int32_t AlphaBilinearSample(uint32_t, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
  const PixelWorld& w = *spec->world;
  const int64_t W = w.width, H = w.height;
  const uint32_t fx = uint32_t(x) & 0xFFFF, fy = uint32_t(y) & 0xFFFF;
  const int32_t ix = int16_t(x >> 16), iy = int16_t(y >> 16);
  // An empty world has no pixel to read, whatever the position.
  if (W <= 0 || H <= 0 || w.data == nullptr) return Clear(out);
  if (fx == 0 && fy == 0) {
    *out = ix >= 0 && ix < W && iy >= 0 && iy < H ? *PixelAt(w, ix, iy) : ArgbPixel{};
    return 0;
  }
  bool left = true, right = true, top = true, bottom = true;
  const int64_t X = x, Y = y;
  if (X > 0) {
    if (X >= (W - 1) * 65536) {
      if (X - 65536 >= (W - 1) * 65536) return Clear(out);
      right = false;
    }
  } else {
    if (X + 65536 <= 0) return Clear(out);
    if (fx == 0) right = false;
    else left = false;
  }
  if (Y > 0) {
    if (Y >= (H - 1) * 65536) {
      if (Y - 65536 >= (H - 1) * 65536) return Clear(out);
      bottom = false;
    }
  } else {
    if (Y + 65536 <= 0) return Clear(out);
    if (fy == 0) bottom = false;
    else top = false;
  }
  auto word = [&](bool counts, int32_t px, int32_t py) {
    uint32_t v = 0;
    if (counts) std::memcpy(&v, PixelAt(w, px, py), 4);
    return v;
  };
  const uint32_t p00 = word(left && top, ix, iy), p10 = word(right && top, ix + 1, iy);
  const uint32_t p01 = word(left && bottom, ix, iy + 1), p11 = word(right && bottom, ix + 1, iy + 1);
  if (p00 == p10 && p00 == p01 && p00 == p11) {
    std::memcpy(out, &p00, 4);
    return 0;
  }
  const uint32_t w11 = uint32_t(uint64_t(fy) * fx / 65536);
  const uint32_t w10 = uint32_t(uint64_t(fx) * (65536 - fy) / 65536);
  const uint32_t w01 = uint32_t(uint64_t(fy) * (65536 - fx) / 65536);
  const uint32_t w00 = 65536 - w01 - w11 - w10;
  auto alpha = [](uint32_t p) { return p & 0xFF; };  // the first byte in memory
  out->alpha = uint8_t((alpha(p11) * w11 + alpha(p01) * w01 + alpha(p10) * w10 + alpha(p00) * w00 + 0x8000) >> 16);
  return 0;
}

/// The taps of the record's offsets over a layer (Fixed offsets, split into whole pixels and
/// fraction as the sampler splits the position).
inline void BuildAlphaTaps(const ChiselRecord& r, const PixelWorld& layer, AlphaTaps& taps) {
  // Positions stay below 32767 pixels, where the sampler's 16-bit pixel numbers are exact.
  const int32_t w = std::min<int32_t>(layer.width, 32767), h = std::min<int32_t>(layer.height, 32767);
  int32_t loX = 0, hiX = 0, loY = 0, hiY = 0;
  auto tap = [&](Fixed dx, Fixed dy) {
    const int32_t ix = dx >> 16, iy = dy >> 16;
    const uint32_t fx = uint32_t(dx) & 0xFFFF, fy = uint32_t(dy) & 0xFFFF;
    loX = std::min(loX, ix), hiX = std::max(hiX, ix), loY = std::min(loY, iy), hiY = std::max(hiY, iy);
    AlphaTap t{};
    t.offset = iy * layer.rowBytes + ix * int32_t(sizeof(ArgbPixel));
    t.w11 = uint32_t(uint64_t(fy) * fx / 65536);
    t.w10 = uint32_t(uint64_t(fx) * (65536 - fy) / 65536);
    t.w01 = uint32_t(uint64_t(fy) * (65536 - fx) / 65536);
    t.w00 = 65536 - t.w01 - t.w11 - t.w10;
    return t;
  };
  for (int i = 0; i < kPairs; ++i) {
    taps.nearTap[i] = tap(r.nearX[i], r.nearY[i]);
    taps.farTap[i] = tap(r.farX[i], r.farY[i]);
  }
  // A point from column 1 to width - 2 has all four neighbours inside: the sampler's edge rules
  // then read each of them as it is.
  taps.minX = 1 - loX, taps.maxX = w - 2 - hiX, taps.minY = 1 - loY, taps.maxY = h - 2 - hiY;
  taps.data = reinterpret_cast<const uint8_t*>(layer.data);
  taps.rowBytes = layer.rowBytes;
  if (layer.data == nullptr) taps.minX = 1, taps.maxX = 0;
}

/// The own sampler's alpha at a tap from a pixel inside the taps' area: the weighted mean of the
/// four neighbours, which is also the whole pixel on a whole position or among equal neighbours.
inline int32_t TapAlpha(const uint8_t* pixel, const AlphaTap& t, int32_t rowBytes) {
  const uint8_t* p = pixel + t.offset;
  return int32_t((p[rowBytes + 4] * t.w11 + p[rowBytes] * t.w01 + p[4] * t.w10 + p[0] * t.w00 + 0x8000) >> 16);
}

/// A layer position plus an offset, both Fixed, kept within 32 bits (far outside is outside).
constexpr Fixed OffsetPosition(int64_t p, Fixed d) {
  const int64_t v = p + d;
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : Fixed(v));
}

/// How far from layer pixel 0 a pixel may lie for its position plus any of the record's offsets
/// to fit 32 bits.
inline int32_t PlainReach(const ChiselRecord& r) {
  int64_t widest = 0;
  for (int i = 0; i < kPairs; ++i)
    for (const Fixed o : {r.nearX[i], r.nearY[i], r.farX[i], r.farY[i]})
      widest = std::max(widest, o < 0 ? -int64_t(o) : int64_t(o));
  return int32_t((INT32_MAX - widest) / 65536);
}

/// The sum over the pairs of the near sample's alpha less the far one's, through the record's
/// sampler; a sampler error is returned. Plain: the positions need no clamping.
template <bool Plain>
inline int32_t SampledEdgeAt(const ChiselRecord& r, int32_t lx, int32_t ly, int32_t& d) {
  const SampleFn sampler = r.sampler;
  const uint32_t ref = r.effectRef;
  const SampleSpec* spec = &r.spec;
  const int64_t px = int64_t(lx) * 65536, py = int64_t(ly) * 65536;
  auto at = [](int64_t p, Fixed offset) { return Plain ? Fixed(p + offset) : OffsetPosition(p, offset); };
  for (int i = 0; i < kPairs; ++i) {
    ArgbPixel sNear{}, sFar{};
    if (int32_t e = sampler(ref, at(px, r.nearX[i]), at(py, r.nearY[i]), spec, &sNear)) return e;
    if (int32_t e = sampler(ref, at(px, r.farX[i]), at(py, r.farY[i]), spec, &sFar)) return e;
    d += sNear.alpha - sFar.alpha;
  }
  return 0;
}

inline int32_t SampledEdge(const ChiselRecord& r, int32_t lx, int32_t ly, int32_t& d) {
  const bool plain = lx >= -r.plainReach && lx <= r.plainReach && ly >= -r.plainReach && ly <= r.plainReach;
  return plain ? SampledEdgeAt<true>(r, lx, ly, d) : SampledEdgeAt<false>(r, lx, ly, d);
}

inline int32_t ChiselKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out) {
  const ChiselRecord& r = *static_cast<const ChiselRecord*>(refcon);
  out->alpha = in->alpha;
  if (in->alpha == 0) return 0;
  const int32_t lx = x - r.origin.h, ly = y - r.origin.v;
  int32_t d = 0;
  const AlphaTaps* t = r.taps;
  if (t != nullptr && lx >= t->minX && lx <= t->maxX && ly >= t->minY && ly <= t->maxY) {
    const uint8_t* pixel = t->data + ptrdiff_t(ly) * t->rowBytes + ptrdiff_t(lx) * ptrdiff_t(sizeof(ArgbPixel));
    for (int i = 0; i < kPairs; ++i)
      d += TapAlpha(pixel, t->nearTap[i], t->rowBytes) - TapAlpha(pixel, t->farTap[i], t->rowBytes);
  } else if (int32_t e = SampledEdge(r, lx, ly, d)) {
    return e;
  }
  if (d == 0) {
    *out = *in;
    return 0;
  }
  // 64-bit products: an intensity beyond the slider's 1.0 cannot wrap them.
  const int64_t v = int64_t(r.intensity / 1785) * d;
  auto lit = [v](uint8_t c, uint8_t light) {
    return uint8_t(std::clamp<int64_t>(c + ((light * v) >> 16), 0, 255));
  };
  out->red = lit(in->red, r.lightColor.red);
  out->green = lit(in->green, r.lightColor.green);
  out->blue = lit(in->blue, r.lightColor.blue);
  return 0;
}

}  // namespace orv::chiselrim
