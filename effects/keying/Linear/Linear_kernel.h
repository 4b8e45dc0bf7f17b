// SPDX-License-Identifier: MIT
// Linear Color Key's arithmetic: the YIQ chroma tables, the tolerance and softness mapping of each
// matching space, the matte ramp and the "Keep Colors" kernels.
#pragma once

#include <cstdint>
#include <cstring>

#include "keying.h"
#include "numeric.h"
#include "utility_table.h"

namespace orv::linear {

using keying::ChromaI8;
using keying::ChromaQ8;
using keying::KeyWord;
using keying::MatchChroma;
using keying::MatchHue;
using keying::MatchMode;
using keying::MatchRgb;
using keying::RenderSoftness;
using keying::RenderTolerance;

constexpr Fixed kToleranceMax = 100 << 16;  // raw "Matching Tolerance" at 100 %
constexpr Fixed kSoftnessMax = 100 << 16;

// I and Q of a pixel as sums of three table entries each: table k holds trunc(i * c_k / 255).
constexpr int32_t kYiqConstants[6] = {39053, -17963, -21089, 13848, -34256, 20401};
struct YiqTables {
  int32_t table[6][256];
};

struct LinearGlobals {
  StringBall* ball;
  YiqTables yiq;
};
static_assert(sizeof(LinearGlobals) == 6148);

inline void FillYiqTables(YiqTables& t) {
  for (int k = 0; k < 6; ++k)
    for (int32_t i = 0; i < 256; ++i) t.table[k][i] = i * kYiqConstants[k] / 255;  // C++ division truncates
}

/// Squared distance in the I/Q plane between the key's I8 and Q8 (bytes 2 and 3 of the key word)
/// and the pixel's, from the tables in the global block.
inline int32_t ChromaTableDistance(EffectInput* input, uint32_t key, const ArgbPixel* pixel) {
  const YiqTables& t = static_cast<const LinearGlobals*>(*input->globalData)->yiq;
  const int32_t i = t.table[0][pixel->red] + t.table[1][pixel->green] + t.table[2][pixel->blue];
  const int32_t q = t.table[3][pixel->red] + t.table[4][pixel->green] + t.table[5][pixel->blue];
  const int32_t di = int32_t((key >> 16) & 0xFF) - ChromaI8(i), dq = int32_t(key >> 24) - ChromaQ8(q);
  return di * di + dq * dq;
}

// The matching record of the first pass.
struct LinearMatch {
  EffectInput* input;
  uint32_t key;
  int32_t tol2;
  int32_t softness;
  keying::DistanceRoutine distance;
};

inline keying::DistanceRoutine DistanceOf(int32_t mode) {
  if (mode == MatchHue) return keying::HueDistance;
  if (mode == MatchChroma) return ChromaTableDistance;
  return keying::RgbDistance;
}

/// The matching record from "Match colors", "Key Color", "Matching Tolerance" and "Matching
/// Softness"; values outside their ranges count as the nearer end.
inline LinearMatch SetupLinearMatch(EffectInput* input, int32_t mode, ArgbPixel key, Fixed tolerance,
                                    Fixed softness) {
  const int32_t t = RenderTolerance(mode, ClampInt(tolerance, 0, kToleranceMax));
  return LinearMatch{input, KeyWord(input, mode, key), t * t,
                     RenderSoftness(mode, ClampInt(softness, 0, kSoftnessMax)), DistanceOf(mode)};
}

/// First pass: the matte (0 keyed, 255 kept) into out's alpha over the source pixel.
inline int32_t LinearMatchKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const LinearMatch& m = *static_cast<const LinearMatch*>(refcon);
  const int32_t d = m.distance(m.input, m.key, in);
  uint8_t matte = 0;
  if (d > m.tol2 + m.softness) matte = 255;
  else if (d > m.tol2) matte = uint8_t((d - m.tol2) * 255 / m.softness);  // softness > 0 here
  *out = *in;
  out->alpha = matte;
  return 0;
}

inline uint8_t KeepLevel(uint8_t alpha, uint8_t matte) { return uint8_t(255 - (255 - alpha) * matte / 255); }

/// "Keep Colors", "Final Output": the source with the kept alpha.
inline int32_t KeepColorsKernel(void*, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const uint8_t v = KeepLevel(in->alpha, out->alpha);
  *out = *in;
  out->alpha = v;
  return 0;
}

/// "Keep Colors", "Matte Only": the kept alpha as an opaque grey.
inline int32_t KeepColorsMatteKernel(void*, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const uint8_t v = KeepLevel(in->alpha, out->alpha);
  *out = ArgbPixel{255, v, v, v};
  return 0;
}

/// The raw tolerance that puts a colour at squared distance d at the edge of the keyed zone:
/// trunc(sqrt(d) * c) with c = 14780.333 (RGB), 51200.0 (hue), 18204.44 (chroma).
inline Fixed ToleranceFromDistance(EffectInput* input, int32_t mode, int32_t d) {
  const double c = mode == MatchHue ? 51200.0 : mode == MatchChroma ? 18204.44 : 14780.333;
  return TruncToInt32(input->utils->sqrt(double(d)) * c);
}

/// The smallest raw tolerance whose render tolerance t has t * t >= d, so that the colour is keyed
/// fully (100 % when even that is not enough).
constexpr Fixed SmallestToleranceKeying(int32_t mode, int32_t d) {
  Fixed lo = 0, hi = kToleranceMax;  // the render tolerance grows with the raw value
  while (lo < hi) {
    const Fixed mid = lo + (hi - lo) / 2;
    const int64_t t = RenderTolerance(mode, mid);
    if (t * t >= d) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

}  // namespace orv::linear
