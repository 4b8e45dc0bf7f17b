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

struct ChiselRecord {
  Fixed intensity;
  Fixed nearX[kPairs], nearY[kPairs];
  Fixed farX[kPairs], farY[kPairs];
  ArgbPixel lightColor;
  uint32_t effectRef;
  SampleSpec spec;  // only its world is set
  SampleFn sampler;
  Point16 origin;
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

/// A layer position plus an offset, both Fixed, kept within 32 bits (far outside is outside).
constexpr Fixed OffsetPosition(int64_t p, Fixed d) {
  const int64_t v = p + d;
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : Fixed(v));
}

inline int32_t ChiselKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out) {
  const ChiselRecord& r = *static_cast<const ChiselRecord*>(refcon);
  const int64_t px = int64_t(x - r.origin.h) * 65536, py = int64_t(y - r.origin.v) * 65536;
  out->alpha = in->alpha;
  if (in->alpha == 0) return 0;
  int32_t d = 0;
  for (int i = 0; i < kPairs; ++i) {
    ArgbPixel sNear{}, sFar{};
    if (int32_t e = r.sampler(r.effectRef, OffsetPosition(px, r.nearX[i]), OffsetPosition(py, r.nearY[i]), &r.spec,
                              &sNear))
      return e;
    if (int32_t e = r.sampler(r.effectRef, OffsetPosition(px, r.farX[i]), OffsetPosition(py, r.farY[i]), &r.spec,
                              &sFar))
      return e;
    d += sNear.alpha - sFar.alpha;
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
