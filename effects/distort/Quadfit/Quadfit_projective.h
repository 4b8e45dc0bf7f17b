// SPDX-License-Identifier: MIT
// Quadfit's projective renderer: the map from the unit square onto the corner quadrilateral,
// inverted by its adjoint and walked in 16.16 forward differences of whole numbers.
#pragma once

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

#include "distort_kit.h"
#include "numeric.h"
#include "utility_table.h"

namespace orv::quadfit {

struct QuadMapRecord {
  int32_t width, height;
  double adj[9];
  int32_t boxLeft, boxRight, boxTop, boxBottom;
  double scaleX, scaleY;
  Fixed scaleXFixed, scaleYFixed;
  SampleSpec spec;
  uint32_t effectRef;
  SampleFn sampler;
};

// Corners in the cyclic order upper-left, upper-right, lower-right, lower-left, in output pixels.
struct Corners {
  double x[4], y[4];
};

/// The adjoint of the map carrying (0,0), (1,0), (1,1), (0,1) to the corners, normalised so its
/// largest coefficient is 8, and the corners' box widened by 5.
inline void ComputeQuadHomography(const Corners& q, QuadMapRecord& rec) {
  const double* x = q.x;
  const double* y = q.y;
  const double px = x[0] - x[1] + x[2] - x[3], py = y[0] - y[1] + y[2] - y[3];
  const double dx1 = x[1] - x[2], dx2 = x[3] - x[2], dy1 = y[1] - y[2], dy2 = y[3] - y[2];
  const double den = dx1 * dy2 - dx2 * dy1;
  const double g = (px * dy2 - py * dx2) / den, h = (dx1 * py - px * dy1) / den;
  const double a = x[1] * (g + 1) - x[0], b = x[3] * (h + 1) - x[0], c = x[0];
  const double d = y[1] * (g + 1) - y[0], e = y[3] * (h + 1) - y[0], f = y[0];
  double* m = rec.adj;
  m[0] = e - f * h, m[1] = c * h - b, m[2] = b * f - c * e;
  m[3] = f * g - d, m[4] = a - c * g, m[5] = c * d - a * f;
  m[6] = d * h - e * g, m[7] = g * b - a * h, m[8] = a * e - b * d;
  double hi = 1.0, lo = -1.0;
  for (int i = 0; i < 9; ++i) hi = std::max(hi, m[i]), lo = std::min(lo, m[i]);
  if (-lo > hi) hi = lo;
  for (int i = 0; i < 9; ++i) m[i] /= hi / 8;

  rec.boxLeft = rec.boxRight = TruncToInt32(x[0]);
  rec.boxTop = rec.boxBottom = TruncToInt32(y[0]);
  for (int i = 1; i < 4; ++i) {
    if (x[i] < rec.boxLeft) rec.boxLeft = TruncToInt32(x[i]);
    if (x[i] > rec.boxRight) rec.boxRight = TruncToInt32(x[i]);
    if (y[i] < rec.boxTop) rec.boxTop = TruncToInt32(y[i]);
    if (y[i] > rec.boxBottom) rec.boxBottom = TruncToInt32(y[i]);
  }
  rec.boxLeft -= 5, rec.boxTop -= 5, rec.boxRight += 5, rec.boxBottom += 5;
}

// The homogeneous values of the walk, whole numbers. Doubles hold them exactly while every sum
// stays below 2^53, which worlds up to kDoubleWalkLimit pixels a side guarantee (the adjoint's
// coefficients are at most 8); wider worlds walk in 64-bit integers.
template <typename Acc>
struct Uvw {
  Acc u, v, w;
};
constexpr int32_t kDoubleWalkLimit = 32767;

// The walk's values as doubles, whichever type holds them.
inline double ToDouble(int64_t n) { return Int64ToDouble(n); }
inline double ToDouble(double n) { return n; }

// (trunc(u / w * 65536), trunc(v / w * 65536)), saturated, for w not 0.
inline void Project(int64_t u, int64_t v, int64_t w, Fixed& s, Fixed& t) {
  s = TruncToInt32(ToDouble(u) / ToDouble(w) * 65536.0);
  t = TruncToInt32(ToDouble(v) / ToDouble(w) * 65536.0);
}
// The same with both quotients in one packed division. They are finite (|w| is at least 1), so
// clamping to the 32-bit range before the truncation saturates as TruncToInt32 does.
inline void Project(double u, double v, double w, Fixed& s, Fixed& t) {
  __m128d q = _mm_mul_pd(_mm_div_pd(_mm_set_pd(v, u), _mm_set1_pd(w)), _mm_set1_pd(65536.0));
  q = _mm_min_pd(_mm_max_pd(q, _mm_set1_pd(-2147483648.0)), _mm_set1_pd(2147483647.0));
  const __m128i i = _mm_cvttpd_epi32(q);
  s = _mm_cvtsi128_si32(i);
  t = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1));
}

template <typename Acc>
inline Uvw<Acc> Whole(int64_t u, int64_t v, int64_t w) {
  return {Acc(ToDouble(u)), Acc(ToDouble(v)), Acc(ToDouble(w))};
}
template <>
inline Uvw<int64_t> Whole(int64_t u, int64_t v, int64_t w) {
  return {u, v, w};
}

template <typename Acc>
inline Uvw<Acc> RowStart(const QuadMapRecord& rec, int32_t r) {
  const double* a = rec.adj;
  return Whole<Acc>(RoundToInt64((r * a[1] + a[2]) * rec.width * 65536.0),
                    RoundToInt64((r * a[4] + a[5]) * rec.height * 65536.0), RoundToInt64((r * a[7] + a[8]) * 65536.0));
}

template <typename Acc>
inline Uvw<Acc> ColumnStep(const QuadMapRecord& rec) {
  return Whole<Acc>(RoundToInt64(rec.width * rec.adj[0] * 65536.0), RoundToInt64(rec.height * rec.adj[3] * 65536.0),
                    RoundToInt64(rec.adj[6] * 65536.0));
}

template <typename Acc>
inline Uvw<Acc> RowStep(const QuadMapRecord& rec) {
  return Whole<Acc>(RoundToInt64(rec.width * rec.adj[1] * 65536.0), RoundToInt64(rec.height * rec.adj[4] * 65536.0),
                    RoundToInt64(rec.adj[7] * 65536.0));
}

/// Draft: one point sample per pixel inside the box; pixels outside it are left as they are.
template <typename Acc>
inline int32_t ScanQuadDraft(QuadMapRecord& rec, EffectInput* input, PixelWorld& output) {
  const Uvw<Acc> step = ColumnStep<Acc>(rec);
  for (int32_t r = 0; r < rec.height; ++r) {
    if (r >= rec.boxTop && r <= rec.boxBottom) {
      ArgbPixel* row = PixelAt(output, 0, r);
      Uvw<Acc> p = RowStart<Acc>(rec, r);
      for (int32_t run = 0; run < rec.width; run += distort::kSampleRun) {
        distort::SampleJob jobs[distort::kSampleRun];
        int32_t count = 0;
        for (int32_t c = run; c < std::min(run + distort::kSampleRun, rec.width); ++c) {
          p.u += step.u, p.v += step.v, p.w += step.w;
          if (c < rec.boxLeft || c > rec.boxRight) continue;
          if (p.w == 0) {
            row[c] = ArgbPixel{0, 0, 0, 0};
            continue;
          }
          Fixed uf, vf;
          Project(p.u, p.v, p.w, uf, vf);
          const Fixed x = TruncToInt32(double(uf) * rec.scaleXFixed / 65536.0);
          const Fixed y = TruncToInt32(double(vf) * rec.scaleYFixed / 65536.0);
          jobs[count++] = {c, x, y, 0, 0};
        }
        distort::SampleRun(jobs, count, false, rec.sampler, rec.effectRef, rec.spec, row);
      }
    }
    if (int32_t err = input->progress(input->effectRef, r, rec.height)) return err;
  }
  return ErrNone;
}

/// Best: an area sample over the footprint of the pixel, from where its right, lower and
/// lower-right neighbours map; every pixel outside the box becomes transparent black.
template <typename Acc>
inline int32_t ScanQuadHigh(QuadMapRecord& rec, EffectInput* input, PixelWorld& output) {
  const Uvw<Acc> step = ColumnStep<Acc>(rec), down = RowStep<Acc>(rec);
  for (int32_t r = 0; r < rec.height; ++r) {
    ArgbPixel* row = PixelAt(output, 0, r);
    std::fill(row, row + rec.width, ArgbPixel{0, 0, 0, 0});
    if (r >= rec.boxTop && r <= rec.boxBottom) {
      Uvw<Acc> p = RowStart<Acc>(rec, r);
      // A pixel's right and lower-right neighbours are the next pixel's own point and lower
      // neighbour, so each pixel maps two new points and takes the other two from the pixel before.
      bool carried = false;
      Fixed s0 = 0, t0 = 0, s3 = 0, t3 = 0;
      for (int32_t run = 0; run < rec.width; run += distort::kSampleRun) {
        distort::SampleJob jobs[distort::kSampleRun];
        int32_t count = 0;
        for (int32_t c = run; c < std::min(run + distort::kSampleRun, rec.width); ++c) {
          p.u += step.u, p.v += step.v, p.w += step.w;
          const bool fromBefore = carried;
          carried = false;
          if (c < rec.boxLeft || c > rec.boxRight || p.w == 0) continue;
          const Uvw<Acc> n1{p.u + step.u, p.v + step.v, p.w + step.w};
          const Uvw<Acc> n2{n1.u + down.u, n1.v + down.v, n1.w + down.w};
          const Uvw<Acc> n3{p.u + down.u, p.v + down.v, p.w + down.w};
          if (n1.w == 0 || n2.w == 0 || n3.w == 0) continue;
          if (!fromBefore) {
            Project(p.u, p.v, p.w, s0, t0);
            Project(n3.u, n3.v, n3.w, s3, t3);
          }
          Fixed s1, t1, s2, t2;
          Project(n1.u, n1.v, n1.w, s1, t1);
          Project(n2.u, n2.v, n2.w, s2, t2);
          // Differences of two Fixed values are exact in doubles.
          const double fx =
              std::max({std::fabs(double(s1) - s0), std::fabs(double(s2) - s0), std::fabs(double(s3) - s0)});
          const double fy =
              std::max({std::fabs(double(t1) - t0), std::fabs(double(t2) - t0), std::fabs(double(t3) - t0)});
          const Fixed footX = std::clamp(TruncToInt32(fx * rec.scaleX), 0x10000, 0x100000);
          const Fixed footY = std::clamp(TruncToInt32(fy * rec.scaleY), 0x10000, 0x100000);
          jobs[count++] = {c, TruncToInt32(s0 * rec.scaleX), TruncToInt32(t0 * rec.scaleY), footX >> 1, footY >> 1};
          s0 = s1, t0 = t1, s3 = s2, t3 = t2;
          carried = true;
        }
        distort::SampleRun(jobs, count, true, rec.sampler, rec.effectRef, rec.spec, row);
      }
    }
    if (int32_t err = input->progress(input->effectRef, r, rec.height)) return err;
  }
  return ErrNone;
}

/// The scan of the quality, walking in doubles where they are exact.
inline int32_t ScanQuad(QuadMapRecord& rec, EffectInput* input, PixelWorld& output) {
  const bool exactInDoubles = rec.width <= kDoubleWalkLimit && rec.height <= kDoubleWalkLimit;
  if (input->quality == 1)
    return exactInDoubles ? ScanQuadHigh<double>(rec, input, output) : ScanQuadHigh<int64_t>(rec, input, output);
  return exactInDoubles ? ScanQuadDraft<double>(rec, input, output) : ScanQuadDraft<int64_t>(rec, input, output);
}

}  // namespace orv::quadfit
