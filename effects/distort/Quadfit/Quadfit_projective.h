// SPDX-License-Identifier: MIT
// Quadfit's projective renderer: the map from the unit square onto the corner quadrilateral,
// inverted by its adjoint and walked in 16.16 forward differences (kept in 64 bits).
#pragma once

#include <algorithm>
#include <cstdlib>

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

// The homogeneous values of the walk.
struct Uvw {
  int64_t u, v, w;
};

// trunc(n / w * 65536), saturated.
inline Fixed Project(int64_t n, int64_t w) { return TruncToInt32(double(n) / double(w) * 65536.0); }

inline Uvw RowStart(const QuadMapRecord& rec, int32_t r) {
  const double* a = rec.adj;
  return {RoundToInt64((r * a[1] + a[2]) * rec.width * 65536.0),
          RoundToInt64((r * a[4] + a[5]) * rec.height * 65536.0), RoundToInt64((r * a[7] + a[8]) * 65536.0)};
}

inline Uvw ColumnStep(const QuadMapRecord& rec) {
  return {RoundToInt64(rec.width * rec.adj[0] * 65536.0), RoundToInt64(rec.height * rec.adj[3] * 65536.0),
          RoundToInt64(rec.adj[6] * 65536.0)};
}

inline Uvw RowStep(const QuadMapRecord& rec) {
  return {RoundToInt64(rec.width * rec.adj[1] * 65536.0), RoundToInt64(rec.height * rec.adj[4] * 65536.0),
          RoundToInt64(rec.adj[7] * 65536.0)};
}

/// Draft: one point sample per pixel inside the box; pixels outside it are left as they are.
inline int32_t ScanQuadDraft(QuadMapRecord& rec, EffectInput* input, PixelWorld& output) {
  const Uvw step = ColumnStep(rec);
  for (int32_t r = 0; r < rec.height; ++r) {
    if (r >= rec.boxTop && r <= rec.boxBottom) {
      ArgbPixel* row = PixelAt(output, 0, r);
      Uvw p = RowStart(rec, r);
      for (int32_t c = 0; c < rec.width; ++c) {
        p.u += step.u, p.v += step.v, p.w += step.w;
        if (c < rec.boxLeft || c > rec.boxRight) continue;
        if (p.w == 0) {
          row[c] = ArgbPixel{0, 0, 0, 0};
          continue;
        }
        const Fixed x = TruncToInt32(double(Project(p.u, p.w)) * rec.scaleXFixed / 65536.0);
        const Fixed y = TruncToInt32(double(Project(p.v, p.w)) * rec.scaleYFixed / 65536.0);
        rec.sampler(rec.effectRef, x, y, &rec.spec, &row[c]);
      }
    }
    if (int32_t err = input->progress(input->effectRef, r, rec.height)) return err;
  }
  return ErrNone;
}

/// Best: an area sample over the footprint of the pixel, from where its right, lower and
/// lower-right neighbours map; every pixel outside the box becomes transparent black.
inline int32_t ScanQuadHigh(QuadMapRecord& rec, EffectInput* input, PixelWorld& output) {
  const Uvw step = ColumnStep(rec), down = RowStep(rec);
  for (int32_t r = 0; r < rec.height; ++r) {
    ArgbPixel* row = PixelAt(output, 0, r);
    const bool rowInBox = r >= rec.boxTop && r <= rec.boxBottom;
    Uvw p = RowStart(rec, r);
    // A pixel's right and lower-right neighbours are the next pixel's own point and lower
    // neighbour, so each pixel maps two new points and takes the other two from the pixel before.
    bool carried = false;
    int64_t s0 = 0, t0 = 0, s3 = 0, t3 = 0;
    for (int32_t c = 0; c < rec.width; ++c) {
      row[c] = ArgbPixel{0, 0, 0, 0};
      if (!rowInBox) continue;
      p.u += step.u, p.v += step.v, p.w += step.w;
      const bool fromBefore = carried;
      carried = false;
      if (c < rec.boxLeft || c > rec.boxRight || p.w == 0) continue;
      const Uvw n1{p.u + step.u, p.v + step.v, p.w + step.w};
      const Uvw n2{n1.u + down.u, n1.v + down.v, n1.w + down.w};
      const Uvw n3{p.u + down.u, p.v + down.v, p.w + down.w};
      if (n1.w == 0 || n2.w == 0 || n3.w == 0) continue;
      if (!fromBefore) {
        s0 = Project(p.u, p.w), t0 = Project(p.v, p.w);
        s3 = Project(n3.u, n3.w), t3 = Project(n3.v, n3.w);
      }
      const int64_t s1 = Project(n1.u, n1.w), t1 = Project(n1.v, n1.w);
      const int64_t s2 = Project(n2.u, n2.w), t2 = Project(n2.v, n2.w);
      const int64_t fx = std::max({std::llabs(s1 - s0), std::llabs(s2 - s0), std::llabs(s3 - s0)});
      const int64_t fy = std::max({std::llabs(t1 - t0), std::llabs(t2 - t0), std::llabs(t3 - t0)});
      const Fixed footX = std::clamp(TruncToInt32(fx * rec.scaleX), 0x10000, 0x100000);
      const Fixed footY = std::clamp(TruncToInt32(fy * rec.scaleY), 0x10000, 0x100000);
      rec.spec.footprintWidth = footX >> 1;
      rec.spec.footprintHeight = footY >> 1;
      rec.spec.footprintArea = distort::MulDiv(distort::FixMul(footX >> 1, footY >> 1), 4, 1);
      rec.sampler(rec.effectRef, TruncToInt32(s0 * rec.scaleX), TruncToInt32(t0 * rec.scaleY), &rec.spec, &row[c]);
      s0 = s1, t0 = t1, s3 = s2, t3 = t2;
      carried = true;
    }
    if (int32_t err = input->progress(input->effectRef, r, rec.height)) return err;
  }
  return ErrNone;
}

}  // namespace orv::quadfit
