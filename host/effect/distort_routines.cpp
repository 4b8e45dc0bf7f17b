// SPDX-License-Identifier: MIT
// Routines the distortion effects use: the point and area samplers, the falloff curve, and the
// pixel measures (luminance, hue, lightness, saturation) with convertWorld.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "numeric.h"
#include "pixel_services.h"
#include "routines.h"

namespace orv::host {
namespace {

uint8_t ByteOf(double v) { return uint8_t(ClampInt(RoundToInt32(v), 0, 255)); }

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

[[gnu::noinline]] int32_t SampleInstrumented(EffectSession& s, Fixed x, Fixed y, const SampleSpec* spec,
                                             ArgbPixel* out) {
  if (int32_t err = s.Enter(RoutineSample)) return err;
  return SampleChecked(spec, x, y, out);
}

// Counting, logging and armed failures take the call aside, so a plain call pays for one test.
int32_t SampleSlot(uint32_t ref, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (s.Instrumented()) [[unlikely]]
    return SampleInstrumented(s, x, y, spec, out);
  return SampleChecked(spec, x, y, out);
}

// Summed-area tables of one world (alpha and alpha-weighted colour), so that a box of any size
// costs the same. Kept for the world last sampled; its pixels are checked against the tables once
// after anything that may have changed pixels, and on every call outside a module's call.
class AreaTables {
 public:
  ArgbPixel Box(const PixelWorld& w, double x0, double y0, double x1, double y1) {
    const bool sameWorld = w.data == data_ && w.width == width_ && w.height == height_ && w.rowBytes == rowBytes_;
    if (!sameWorld || !checked_ || EffectSession::Current() == nullptr) {
      if (!sameWorld || !ProbesMatch(w)) Build(w);
      checked_ = true;
    }
    const Corner c11 = CornerAt(x1, y1), c01 = CornerAt(x0, y1), c10 = CornerAt(x1, y0), c00 = CornerAt(x0, y0);
    double sums[4];
    for (int c = 0; c < 4; ++c) sums[c] = At(c11, c) - At(c01, c) - At(c10, c) + At(c00, c);
    const double area = (x1 - x0) * (y1 - y0);
    if (area <= 0 || sums[0] <= 0) return ArgbPixel{0, 0, 0, 0};
    const ArgbPixel out{ByteOf(sums[0] / area), ByteOf(sums[1] / sums[0]), ByteOf(sums[2] / sums[0]),
                        ByteOf(sums[3] / sums[0])};
    return out.alpha == 0 ? ArgbPixel{0, 0, 0, 0} : out;
  }

  void Recheck() { checked_ = false; }

 private:
  static constexpr int kProbes = 31;

  // A point (u, v) in pixel-edge coordinates, clamped to the world: the table cell whose corner
  // lies at or before it, and how far into the cell it lies.
  struct Corner {
    const double* sums;  // the four channels' sums at the cell's first corner
    double fu, fv;
  };

  Corner CornerAt(double u, double v) const {
    u = std::clamp(u, 0.0, double(width_)), v = std::clamp(v, 0.0, double(height_));
    const int32_t iu = std::min(int32_t(u), width_ - 1), iv = std::min(int32_t(v), height_ - 1);
    return Corner{&table_[(size_t(iv) * stride_ + size_t(iu)) * 4], u - iu, v - iv};
  }

  // The integral of channel c over [0, u) x [0, v): bilinear between the cell's whole-pixel
  // corners, since each pixel's density is constant. The sums are whole numbers held exactly.
  double At(const Corner& k, int c) const {
    const double* s0 = k.sums + c;
    const double* s1 = s0 + stride_ * 4;
    const double top = s0[0] + (s0[4] - s0[0]) * k.fu;
    const double bottom = s1[0] + (s1[4] - s1[0]) * k.fu;
    return top + (bottom - top) * k.fv;
  }

  // Pixels spread over the world, read again to see that it is the same picture.
  uint32_t Probe(const PixelWorld& w, int k) const {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(w.data) + probeOffsets_[size_t(k)], 4);
    return v;
  }

  bool ProbesMatch(const PixelWorld& w) const {
    for (int k = 0; k < kProbes; ++k)
      if (Probe(w, k) != probes_[size_t(k)]) return false;
    return true;
  }

  void Build(const PixelWorld& w) {
    data_ = w.data, width_ = w.width, height_ = w.height, rowBytes_ = w.rowBytes;
    const int64_t n = int64_t(width_) * height_;
    for (int k = 0; k < kProbes; ++k) {
      const int64_t i = n * k / kProbes;
      probeOffsets_[size_t(k)] = int64_t(i / width_) * rowBytes_ + (i % width_) * 4;
      probes_[size_t(k)] = Probe(w, k);
    }
    // Whole numbers below 2^53 add exactly in doubles, and the sampler reads them with no
    // conversion.
    stride_ = size_t(width_) + 1;
    table_.assign(stride_ * (size_t(height_) + 1) * 4, 0.0);
    for (int32_t y = 0; y < height_; ++y) {
      double run[4] = {0, 0, 0, 0};
      const ArgbPixel* row = PixelAt(w, 0, y);
      const double* above = &table_[size_t(y) * stride_ * 4 + 4];
      double* sums = &table_[(size_t(y) + 1) * stride_ * 4 + 4];
      for (int32_t x = 0; x < width_; ++x, above += 4, sums += 4) {
        const ArgbPixel p = row[x];
        run[0] += p.alpha, run[1] += p.alpha * p.red, run[2] += p.alpha * p.green, run[3] += p.alpha * p.blue;
        for (int c = 0; c < 4; ++c) sums[c] = above[c] + run[c];
      }
    }
  }

  const ArgbPixel* data_ = nullptr;
  int32_t width_ = 0, height_ = 0, rowBytes_ = 0;
  size_t stride_ = 0;
  bool checked_ = false;
  std::array<int64_t, kProbes> probeOffsets_{};
  std::array<uint32_t, kProbes> probes_{};
  std::vector<double> table_;
};

AreaTables& Tables() {
  static AreaTables tables;  // the host runs one call at a time
  return tables;
}

// The box centred on (x, y) with the request's half-widths (at most 16 pixels), each pixel
// covering [i - 0.5, i + 0.5) and counted by the part of it inside the box.
int32_t SampleAreaSlot(uint32_t ref, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineSampleArea)) return err;
  if (spec == nullptr || spec->world == nullptr) return ErrBeyondLimits;
  const PixelWorld& w = *spec->world;
  const double hx = std::min(std::abs(spec->footprintWidth / 65536.0), 16.0);
  const double hy = std::min(std::abs(spec->footprintHeight / 65536.0), 16.0);
  if (hx == 0 || hy == 0 || w.data == nullptr || w.width <= 0 || w.height <= 0) {
    Bilinear(w, x, y, out);
    return ErrNone;
  }
  const double cx = x / 65536.0 + 0.5, cy = y / 65536.0 + 0.5;
  *out = Tables().Box(w, cx - hx, cy - hy, cx + hx, cy + hy);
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
  u.sampleArea = SampleAreaSlot;
  u.convertWorld = ConvertWorldSlot;
  u.luminance = LuminanceSlot;
  u.hue = MeasureSlot<&Hls::hue>;
  u.lightness = MeasureSlot<&Hls::lightness>;
  u.saturation = MeasureSlot<&Hls::saturation>;
  s.RegisterRoutine(SelectFalloff, reinterpret_cast<HostRoutine>(&Falloff));
  s.RegisterRoutine(SelectSuperSample, reinterpret_cast<HostRoutine>(&SampleSlot));
}

void PixelsMayHaveChanged() { Tables().Recheck(); }

// The point sampler for hosts that lend it (the assistant host's PF_SubpixelSample_Premul).
ArgbPixel SampleAt(const PixelWorld& world, Fixed x, Fixed y) {
  ArgbPixel out;
  Bilinear(world, x, y, &out);
  return out;
}

}  // namespace orv::host
