// SPDX-License-Identifier: MIT
// Huewindow's tables and per-pixel arithmetic: the membership ramps of a channel's range, the
// integer conversions to Lab and YUV, and the matte of a pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "effect_records.h"
#include "lab_curve_table.h"
#include "numeric.h"

namespace orv::huewindow {

// Linear light of a byte on 0..4095 (gamma 1.8), filled at start-up through the host's pow.
using GammaTable = int16_t[256];

// table[from..to] := v, clipped to the table.
inline void Fill(int16_t table[256], int32_t from, int32_t to, int16_t v) {
  for (int32_t i = std::max(from, 0); i <= std::min(to, 255); ++i) table[i] = v;
}

/// A quadratic ramp from a to b over start..end, flat at the end whose value is the smaller when
/// `flag` is set (else at the other end); k is kept in single precision, so the far end can fall
/// one short. Indices outside the table are skipped.
inline void QuadraticRamp(int16_t table[256], int32_t start, int32_t end, int32_t a, int32_t b, bool flag) {
  const int32_t n = end - start;
  if (n == 0) {  // one entry: nothing to ramp over (and nothing to divide by)
    if (start >= 0 && start <= 255) table[start] = int16_t(a);
    return;
  }
  const int32_t diff = std::abs(b - a), low = std::min(a, b);
  const float k = float(double(diff) / (double(n) * n));
  const bool up = b > a;
  for (int32_t i = 0; i <= n; ++i) {
    const int32_t idx = up == flag ? start + i : end - i;
    if (idx < 0 || idx > 255) continue;
    const int32_t v = TruncToInt32(double(k) * double(i * i));
    table[idx] = int16_t(flag ? low + v : low + diff - v);
  }
}

/// One channel's membership: `inside` over the range between min and max (either order), `outside`
/// beyond the fuzziness, two quadratic ramps meeting at the midpoint on each side.
inline void BuildRangeTable(int16_t min, int16_t max, int16_t inside, int16_t outside, int16_t fuzz,
                            int16_t table[256]) {
  const int32_t lo = std::min(min, max), hi = std::max(min, max), mid = (inside + outside) / 2;
  if (lo > 0) {
    const int32_t s = lo - fuzz, m = (lo + s) / 2;
    Fill(table, 0, s - 1, outside);
    if (m > s) QuadraticRamp(table, s, m, outside, mid, outside < mid);
    if (m < lo) QuadraticRamp(table, m, lo, mid, inside, inside < mid);
  }
  Fill(table, lo, hi, inside);
  if (hi < 255) {
    const int32_t e = hi + fuzz, m = (hi + e) / 2;
    if (m > hi) QuadraticRamp(table, hi, m, inside, mid, inside < mid);
    if (m < e) QuadraticRamp(table, m, e, mid, outside, outside < mid);
    Fill(table, e + 1, 255, outside);
  }
}

// The RGB to XYZ matrix in Q14; each row sums to 16384.
inline constexpr int32_t kLabMatrix[3][3] = {{7751, 5452, 3181}, {4008, 11011, 1365}, {379, 2124, 13881}};

inline ArgbPixel LabOf(const int16_t gamma[256], const ArgbPixel& p) {
  const int32_t r = gamma[p.red], g = gamma[p.green], b = gamma[p.blue];
  int32_t xyz[3];
  for (int k = 0; k < 3; ++k)
    xyz[k] = LabCurveTable[(kLabMatrix[k][0] * r + kLabMatrix[k][1] * g + kLabMatrix[k][2] * b + 8192) >> 14];
  const int32_t L = (xyz[1] + 8) >> 4;
  const int32_t a = std::clamp(((xyz[0] - xyz[1]) * 27694 + 0x20000) >> 18, -128, 127) + 128;
  const int32_t bb = std::clamp(((xyz[1] - xyz[2]) * 22156 + 0x40000) >> 19, -128, 127) + 128;
  return ArgbPixel{p.alpha, uint8_t(L), uint8_t(a), uint8_t(bb)};
}

// Nine tables of signed bytes: Y, U and V terms of red, green and blue. Sums are taken modulo 256
// (Y's green term passes 127), and the true sums all lie within a byte.
struct YuvTables {
  int8_t t[9][256];
};
static_assert(sizeof(YuvTables) == 2304);

inline void FillYuvTables(YuvTables& y) {
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t v[9] = {3 * i / 10,       6 * i / 10,        i / 10,           -(15 * i / 128), -(29 * i / 128),
                          44 * i / 128,     61 * i / 128,      -(51 * i / 128),  -(10 * i / 128)};
    for (int k = 0; k < 9; ++k) y.t[k][i] = int8_t(uint8_t(v[k] & 0xFF));
  }
}

inline ArgbPixel YuvOf(int8_t* const t[9], const ArgbPixel& p) {
  auto sum = [&](int k, int32_t bias) {
    return uint8_t(uint32_t(uint8_t(t[k][p.red]) + uint8_t(t[k + 1][p.green]) + uint8_t(t[k + 2][p.blue]) + bias));
  };
  return ArgbPixel{p.alpha, sum(0, 0), sum(3, 127), sum(6, 127)};
}

// 255 less the product of the three memberships (0 inside all three ranges).
inline uint8_t MatteOf(const int16_t* t1, const int16_t* t2, const int16_t* t3, const ArgbPixel& c) {
  return uint8_t(255 - int32_t(t1[c.red]) * t2[c.green] * t3[c.blue] / 65025);
}

/// Narrowing a range away from a sample v (lo <= hi): inside, the nearer bound moves onto it; in a
/// soft band of `len`, the bound moves past it (in steps of a fifth of the band when it is wide).
inline void ExcludeSample(uint8_t* lo, uint8_t* hi, uint8_t v, uint16_t len) {
  const int32_t l = *lo, h = *hi, s = v, n = len;
  if (l < s && s < h) {
    if (std::abs(s - h) <= std::abs(s - l)) *hi = v;
    else *lo = v;
  } else if (l - n < s && s <= l) {
    if (n < 10) {
      *lo = v;
    } else {
      const int32_t f = (n + 2) / 5, d = l - s;
      *lo = uint8_t(std::min(s + f * (d / f + 1), h));
    }
  } else if (h <= s && s < h + n) {
    if (n < 10) {
      *hi = v;
    } else {
      const int32_t f = (n + 2) / 5, d = s - h;
      *hi = uint8_t(std::max(s - f * (d / f + 1), l));
    }
  } else if (s == l && h > l) {
    *lo = uint8_t(l + 1);
  } else if (s == h && h > l) {
    *hi = uint8_t(h - 1);
  }
}

}  // namespace orv::huewindow
