// SPDX-License-Identifier: MIT
// Routines the distortion effects use: the point sampler, the falloff curve, and the
// pixel measures (luminance, hue, lightness, saturation) with convertWorld.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "numeric.h"
#include "pixel_services.h"
#include "routines.h"

namespace orv::host {
namespace {

// Bilinear mixing of four neighbours (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1) with
// the weights (65536 - fx, fx) x (65536 - fy, fy): whole numbers summing to 2^32. Alpha is the
// weighted mean, colour the alpha-weighted mean (transparent neighbours do not darken it), each
// rounded to nearest with halves up. Pixels travel as little-endian words (alpha the low byte,
// then red, green, blue), which stay in registers.
using PixelWord = uint32_t;

inline PixelWord WordAt(const ArgbPixel* p) {
  PixelWord v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Where the four share one alpha it cancels from the colour's mean, (sum + 2^31) >> 32, which is
// (top + floor(fy (bottom - top) / 2^16) + 2^15) >> 16 with top and bottom the rows' sums / 2^16.
// All four channels at once in 16-bit lanes (the shared alpha comes out as it went in): each
// product of a fraction up to 65535 and a signed value is put together from its 16-bit halves,
// and fy (bottom - top) is split at bit 16 so that no product needs more than 32 bits.
inline PixelWord MeanOfOneAlpha(PixelWord p00, PixelWord p10, PixelWord p01, PixelWord p11, uint32_t fx,
                                uint32_t fy) {
  const __m128i zero = _mm_setzero_si128();
  // Words: the left pixels' channels (top row, then bottom row), and the right pixels' likewise.
  auto words = [zero](PixelWord top, PixelWord bottom) {
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(top)), _mm_cvtsi32_si128(int(bottom))), zero);
  };
  const __m128i left = words(p00, p01), right = words(p10, p11);
  const __m128i diff = _mm_sub_epi16(right, left);
  // The high half of an unsigned fraction times a signed word: the signed product's high half,
  // plus the word where the fraction reads as negative.
  auto highHalf = [](__m128i v, __m128i f) {
    return _mm_add_epi16(_mm_mulhi_epi16(v, f), _mm_and_si128(v, _mm_srai_epi16(f, 15)));
  };
  const __m128i fxs = _mm_set1_epi16(int16_t(fx));
  // c << 16 + fx (right - left) per row, as 32-bit lanes.
  const __m128i rowHigh = _mm_add_epi16(highHalf(diff, fxs), left), rowLow = _mm_mullo_epi16(diff, fxs);
  const __m128i top = _mm_unpacklo_epi16(rowLow, rowHigh), bottom = _mm_unpackhi_epi16(rowLow, rowHigh);
  // e = bottom - top, |e| < 2^24: floor(fy e / 2^16) = fy (e >> 16) + ((fy (e & 0xFFFF)) >> 16).
  const __m128i e = _mm_sub_epi32(bottom, top);
  const __m128i fys = _mm_set1_epi16(int16_t(fy));
  const __m128i lowWords = _mm_set1_epi32(0xFFFF);
  const __m128i wholePart = _mm_or_si128(_mm_srli_epi32(_mm_mullo_epi16(e, fys), 16),
                                         _mm_andnot_si128(lowWords, highHalf(e, fys)));
  const __m128i fractionPart = _mm_and_si128(_mm_mulhi_epu16(e, fys), lowWords);
  const __m128i sum =
      _mm_add_epi32(_mm_add_epi32(top, _mm_set1_epi32(0x8000)), _mm_add_epi32(wholePart, fractionPart));
  const __m128i mean = _mm_srli_epi32(sum, 16);
  return PixelWord(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(mean, mean), zero)));
}

// Alphas that differ: the sums in doubles, where they are whole numbers below 2^51 and so exact,
// and each colour's mean floor((2 sum + alpha) / (2 alpha)) by one division: the quotient is at
// most 256 and lies at least 2^-43 from the next whole number unless it is one, farther than the
// division's error, so its whole part is the exact one.
inline PixelWord MeanOfMixedAlpha(PixelWord p00, PixelWord p10, PixelWord p01, PixelWord p11, uint32_t fx,
                                  uint32_t fy) {
  const double gx = 65536 - int32_t(fx), gy = 65536 - int32_t(fy), dfx = int32_t(fx), dfy = int32_t(fy);
  const double w00 = gx * gy, w10 = dfx * gy, w01 = gx * dfy, w11 = dfx * dfy;
  const PixelWord p[4] = {p00, p10, p01, p11};
  const double w[4] = {w00, w10, w01, w11};
  double alpha = 0, sums[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const int32_t a = int32_t(p[k] & 0xFF);
    alpha += w[k] * a;
    for (int c = 0; c < 3; ++c) sums[c] += w[k] * (a * int32_t((p[k] >> (8 * c + 8)) & 0xFF));
  }
  const int32_t outAlpha = int32_t((alpha + 2147483648.0) * (1.0 / 4294967296.0));
  if (outAlpha == 0) return 0;
  PixelWord out = PixelWord(outAlpha);
  for (int c = 0; c < 3; ++c) out |= PixelWord(int32_t((2 * sums[c] + alpha) / (2 * alpha))) << (8 * c + 8);
  return out;
}

[[gnu::always_inline]] inline PixelWord Mix(PixelWord p00, PixelWord p10, PixelWord p01, PixelWord p11, uint32_t fx,
                                            uint32_t fy) {
  if (((p00 ^ p10) | (p00 ^ p01) | (p00 ^ p11)) & 0xFF) return MeanOfMixedAlpha(p00, p10, p01, p11, fx, fy);
  if ((p00 & 0xFF) == 0) return 0;
  // Four equal pixels mix to themselves.
  if (p00 == p10 && p00 == p01 && p00 == p11) return p00;
  return MeanOfOneAlpha(p00, p10, p01, p11, fx, fy);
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
  if (w.data != nullptr && ix >= 0 && iy >= 0 && ix < w.width - 1 && iy < w.height - 1) {
    const ArgbPixel* top = PixelAt(w, ix, iy);
    const ArgbPixel* bottom = PixelAt(w, ix, iy + 1);
    result = (fx | fy) == 0 ? WordAt(top)
                            : Mix(WordAt(top), WordAt(top + 1), WordAt(bottom), WordAt(bottom + 1), fx, fy);
  } else if ((fx | fy) == 0) {
    result = WordOrClear(w, ix, iy);
  } else {
    result = Mix(WordOrClear(w, ix, iy), WordOrClear(w, ix + 1, iy), WordOrClear(w, ix, iy + 1),
                 WordOrClear(w, ix + 1, iy + 1), fx, fy);
  }
  std::memcpy(out, &result, sizeof result);
}

[[gnu::always_inline]] inline int32_t SampleChecked(const SampleSpec* spec, Fixed x, Fixed y, ArgbPixel* out) {
  if (spec == nullptr || spec->world == nullptr) return ErrBeyondLimits;
  Bilinear(*spec->world, x, y, out);
  return ErrNone;
}

constexpr SampleFn SampleSlot = &SamplerSlot<RoutineSample, SampleChecked>;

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
  s.RegisterRoutine(SelectSuperSample, reinterpret_cast<HostRoutine>(SampleSlot));
}

// The point sampler for hosts that lend it (the assistant host's PF_SubpixelSample_Premul).
ArgbPixel SampleAt(const PixelWorld& world, Fixed x, Fixed y) {
  ArgbPixel out;
  Bilinear(world, x, y, &out);
  return out;
}

}  // namespace orv::host
