// SPDX-License-Identifier: MIT
// Ripple's kernel record, wave table and per-pixel kernels.
#pragma once

#include <cmath>

#include "distort_kit.h"
#include "numeric.h"
#include "utility_table.h"

namespace orv::ripple {

using distort::FixMul;
using distort::HypotTable;
using distort::InitHypotTable;

struct RippleRecord {
  Fixed centreX, centreY;
  Fixed radius;
  Fixed amplitude;
  Fixed* wave;      // entries 0 .. waveLast, or none
  int32_t waveLast;
  Fixed* falloff;   // entries 0 .. ceil(radius) + 1
  double phase;     // radians
  double halfWave;  // pixels
  uint32_t effectRef;
  SampleSpec spec;
  SampleFn sample;
  Math1Fn sin;
  int32_t conversion;  // 1 "Asymmetric", 2 "Symmetric"
  Fixed aspect;
  HypotTable hypotTable;
};

enum Conversion { Asymmetric = 1, Symmetric = 2 };

/// S[j] for j = waveLast - 1 down to 0 (S[waveLast] = 0); "Symmetric" divides by the distance j.
inline void FillWaveTable(RippleRecord& r, int32_t m) {
  r.wave[m] = 0;
  for (int32_t j = m - 1; j >= 0; --j) {
    const Fixed s = RoundToInt32(r.sin(M_PI * j / r.halfWave + r.phase) * 65536.0);
    r.wave[j] = FixMul(s, r.amplitude);
  }
  if (r.conversion == Symmetric) {
    r.wave[0] = 0;
    for (int32_t j = 1; j < m; ++j) r.wave[j] /= j;
  }
}

// The offsets of a pixel inside the circle; false for pixels left as they are.
struct Offset {
  int64_t dx, dy, d;  // Fixed; d the distance
};
inline bool RippleOffset(const RippleRecord& r, int32_t x, int32_t y, Offset& o) {
  o.dx = (int64_t(x) << 16) - r.centreX;
  if (r.aspect != kFixedOne) o.dx = o.dx * r.aspect / 65536;
  o.dy = (int64_t(y) << 16) - r.centreY;
  if (o.dx > r.radius || o.dx < -int64_t(r.radius) || o.dy > r.radius || o.dy < -int64_t(r.radius)) return false;
  o.d = int64_t(distort::FastHypot(r.hypotTable, int32_t(o.dx >> 12), int32_t(o.dy >> 12))) << 12;
  return o.d != 0 && o.d < r.radius;
}

inline int32_t Interpolate(const Fixed* table, int32_t j, int32_t frac) {
  return table[j] + FixMul(int64_t(table[j + 1]) - table[j], frac);
}

inline int32_t SampleDisplaced(RippleRecord& r, int32_t x, int32_t y, const Offset& o, int64_t px, int64_t py,
                               ArgbPixel* out) {
  const int32_t j = int32_t(o.d >> 16), frac = int32_t(o.d & 0xFFFF);
  const int32_t f = Interpolate(r.falloff, j, frac);
  return r.sample(r.effectRef, distort::AddSat(int64_t(x) << 16, FixMul(f, px)),
                  distort::AddSat(int64_t(y) << 16, FixMul(f, py)), &r.spec, out);
}

/// The wave from the table, interpolated between whole pixels of distance.
inline int32_t RippleKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out) {
  RippleRecord& r = *static_cast<RippleRecord*>(refcon);
  Offset o;
  if (!RippleOffset(r, x, y, o)) {
    *out = *in;
    return 0;
  }
  const int32_t j = int32_t(o.d >> 16) < r.waveLast ? int32_t(o.d >> 16) : r.waveLast - 1;
  const int32_t s = Interpolate(r.wave, j, int32_t(o.d & 0xFFFF));
  if (r.conversion == Asymmetric) return SampleDisplaced(r, x, y, o, s, s, out);
  return SampleDisplaced(r, x, y, o, FixMul(o.dx, s), FixMul(o.dy, s), out);
}

/// The wave at the exact distance, when no table could be had.
inline int32_t RippleKernelDirect(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out) {
  RippleRecord& r = *static_cast<RippleRecord*>(refcon);
  Offset o;
  if (!RippleOffset(r, x, y, o)) {
    *out = *in;
    return 0;
  }
  const Fixed s = FixMul(TruncToInt32(r.sin(M_PI * (o.d / 65536.0) / r.halfWave + r.phase) * 65536.0), r.amplitude);
  if (r.conversion == Asymmetric) return SampleDisplaced(r, x, y, o, s, s, out);
  const double d = double(o.d);
  return SampleDisplaced(r, x, y, o, TruncToInt32(FixMul(s, o.dx) / d * 65536.0),
                         TruncToInt32(FixMul(s, o.dy) / d * 65536.0), out);
}

}  // namespace orv::ripple
