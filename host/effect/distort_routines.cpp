// SPDX-License-Identifier: MIT
// Routines the distortion effects use: the point sampler, the falloff curve, and the
// pixel measures (luminance, hue, lightness, saturation) with convertWorld.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "numeric.h"
#include "pixel_services.h"
#include "routines.h"

namespace orv::host {
namespace {

// Bilinear mixing of four neighbours (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1) with
// the weights (65536 - fx, fx) x (65536 - fy, fy): whole numbers summing to 2^32, so every sum
// below is exact. Alpha is the weighted mean, colour the alpha-weighted mean (transparent
// neighbours do not darken it), each rounded to nearest with halves up. Pixels travel as
// little-endian words (alpha the low byte, then red, green, blue), which stay in registers.
using PixelWord = uint32_t;

inline PixelWord WordAt(const ArgbPixel* p) {
  PixelWord v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint32_t ByteAt(PixelWord p, int shift) { return (p >> shift) & 0xFF; }

// Where the four share one alpha it cancels from the colour's mean, (sum + 2^31) >> 32, which is
// (top + floor(fy (bottom - top) / 2^16) + 2^15) >> 16 with top and bottom the rows' sums / 2^16.
inline uint32_t MeanOfOneAlpha(uint32_t fx, uint32_t fy, int32_t c00, int32_t c10, int32_t c01, int32_t c11) {
  const int32_t top = (c00 << 16) + int32_t(fx) * (c10 - c00);
  const int32_t bottom = (c01 << 16) + int32_t(fx) * (c11 - c01);
  const int32_t down = int32_t((int64_t(fy) * (bottom - top)) >> 16);
  return uint32_t(top + down + 0x8000) >> 16;
}

// The weighted sum of four values: along the rows in 32 bits (at most 65536 x 65025), down in 64.
inline uint64_t WeightedSum(uint32_t fx, uint32_t fy, uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11) {
  const uint32_t gx = 65536 - fx;
  return uint64_t(gx * c00 + fx * c10) * (65536 - fy) + uint64_t(gx * c01 + fx * c11) * fy;
}

[[gnu::always_inline]] inline PixelWord Mix(PixelWord p00, PixelWord p10, PixelWord p01, PixelWord p11, uint32_t fx,
                                            uint32_t fy) {
  const uint32_t a = ByteAt(p00, 0);
  if (((p00 ^ p10) | (p00 ^ p01) | (p00 ^ p11)) & 0xFF) {
    const uint64_t alpha = WeightedSum(fx, fy, a, ByteAt(p10, 0), ByteAt(p01, 0), ByteAt(p11, 0));
    const uint32_t outAlpha = uint32_t((alpha + 0x80000000u) >> 32);
    if (outAlpha == 0) return 0;
    PixelWord out = outAlpha;
    for (int shift = 8; shift < 32; shift += 8) {
      auto premultiplied = [&](PixelWord p) { return ByteAt(p, 0) * ByteAt(p, shift); };
      const uint64_t sum = WeightedSum(fx, fy, premultiplied(p00), premultiplied(p10), premultiplied(p01),
                                       premultiplied(p11));
      out |= uint32_t((2 * sum + alpha) / (2 * alpha)) << shift;
    }
    return out;
  }
  if (a == 0) return 0;
  PixelWord out = a;
  for (int shift = 8; shift < 32; shift += 8)
    out |= MeanOfOneAlpha(fx, fy, ByteAt(p00, shift), ByteAt(p10, shift), ByteAt(p01, shift), ByteAt(p11, shift))
           << shift;
  return out;
}

// Pixel (i, j) sits at (i << 16, j << 16); outside the world everything is transparent black.
inline PixelWord WordOrClear(const PixelWorld& w, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= w.width || y >= w.height || w.data == nullptr) return 0;
  return WordAt(PixelAt(w, x, y));
}

// Inlined into each sampler: a sampler is called for every pixel, often several times a pixel,
// and a call costs as much as the mixing.
[[gnu::always_inline]] inline void Bilinear(const PixelWorld& w, Fixed x, Fixed y, ArgbPixel* out) {
  const int32_t ix = x >> 16, iy = y >> 16;
  const uint32_t fx = uint32_t(x) & 0xFFFF, fy = uint32_t(y) & 0xFFFF;
  PixelWord result;
  if (fx == 0 && fy == 0) {
    result = WordOrClear(w, ix, iy);
  } else if (w.data != nullptr && ix >= 0 && iy >= 0 && ix + 1 < w.width && iy + 1 < w.height) {
    const ArgbPixel* top = PixelAt(w, ix, iy);
    const ArgbPixel* bottom = PixelAt(w, ix, iy + 1);
    result = Mix(WordAt(top), WordAt(top + 1), WordAt(bottom), WordAt(bottom + 1), fx, fy);
  } else {
    result = Mix(WordOrClear(w, ix, iy), WordOrClear(w, ix + 1, iy), WordOrClear(w, ix, iy + 1),
                 WordOrClear(w, ix + 1, iy + 1), fx, fy);
  }
  std::memcpy(out, &result, sizeof result);
}

int32_t SampleSlot(uint32_t ref, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineSample)) return err;
  if (spec == nullptr || spec->world == nullptr) return ErrBeyondLimits;
  Bilinear(*spec->world, x, y, out);
  return ErrNone;
}

// 1 at 0, 0 from 1 on, smooth in between (zero slope at both ends).
double Falloff(double t) {
  if (!(t > 0)) return 1.0;
  if (t >= 1) return 0.0;
  return 1.0 - t * t * (3.0 - 2.0 * t);
}

int32_t ConvertWorldSlot(uint32_t ref, int32_t mode, PixelWorld*) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineConvertWorld, [&] { return "mode " + std::to_string(mode); })) return err;
  return mode == 1 ? ErrNone : ErrBeyondLimits;
}

// Hue, lightness and saturation on the 0..255 byte scale; hue runs round a circle of 255 steps.
struct Hls {
  int32_t hue, lightness, saturation;
};

Hls HlsOf(const ArgbPixel& p) {
  const int32_t mx = std::max({p.red, p.green, p.blue}), mn = std::min({p.red, p.green, p.blue});
  const int32_t sum = mx + mn, delta = mx - mn;
  Hls out{0, (sum + 1) / 2, 0};
  if (delta == 0) return out;
  out.saturation = RoundToInt32(255.0 * delta / (sum <= 255 ? sum : 510 - sum));
  double h;
  if (mx == p.red)
    h = double(p.green - p.blue) / delta;
  else if (mx == p.green)
    h = 2.0 + double(p.blue - p.red) / delta;
  else
    h = 4.0 + double(p.red - p.green) / delta;
  if (h < 0) h += 6.0;
  out.hue = RoundToInt32(h / 6.0 * 255.0) % 255;
  return out;
}

template <int32_t Hls::*Field>
int32_t MeasureSlot(uint32_t, const ArgbPixel* in, int32_t* out) {
  *out = HlsOf(*in).*Field;
  return ErrNone;
}

// Luminance times 100: 0.299 R + 0.587 G + 0.114 B, rounded.
int32_t LuminanceSlot(uint32_t, const ArgbPixel* in, int32_t* out) {
  *out = (299 * in->red + 587 * in->green + 114 * in->blue + 5) / 10;
  return ErrNone;
}

}  // namespace

void InstallDistortRoutines(EffectSession& s, UtilityTable& u) {
  u.sample = SampleSlot;
  u.convertWorld = ConvertWorldSlot;
  u.luminance = LuminanceSlot;
  u.hue = MeasureSlot<&Hls::hue>;
  u.lightness = MeasureSlot<&Hls::lightness>;
  u.saturation = MeasureSlot<&Hls::saturation>;
  s.RegisterRoutine(SelectFalloff, reinterpret_cast<HostRoutine>(&Falloff));
  s.RegisterRoutine(SelectSuperSample, reinterpret_cast<HostRoutine>(&SampleSlot));
}

// The point sampler for hosts that lend it (the assistant host's PF_SubpixelSample_Premul).
ArgbPixel SampleAt(const PixelWorld& world, Fixed x, Fixed y) {
  ArgbPixel out;
  Bilinear(world, x, y, &out);
  return out;
}

}  // namespace orv::host
