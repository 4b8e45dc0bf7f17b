// SPDX-License-Identifier: MIT
// Twirl's kernel record and per-pixel kernel.
#pragma once

#include <cmath>
#include <cstdlib>

#include "distort_kit.h"
#include "numeric.h"
#include "utility_table.h"

namespace orv::twirl {

using distort::HypotTable;
using distort::InitHypotTable;

// The rotation's sine and cosine (Fixed, rounded) at a distance, kept for the next pixel at that
// distance: pixels of a twirl share few distances, and each takes two calls of the host's trig.
struct Rotation {
  int32_t distance;  // FastHypot's result; -1 while empty
  int32_t sine, cosine;
  Fixed footprint;  // the sampled square's half side, which the distance's half pixel gives
};
// A power of two: distances fall into slots by their low bits. One row of a frame up to 2048
// pixels wide spans fewer distances than this, so a row finds those of the row before in place.
constexpr int32_t kRotationMemo = 16384;

inline void ClearRotations(Rotation* memo) {
  for (int32_t k = 0; k < kRotationMemo; ++k) memo[k] = {-1, 0, 0, 0};
}

// What the pixels of one row share.
struct TwirlRow {
  int32_t y;        // the row these belong to; INT32_MIN before the first
  double dy;        // y × 65536 − centreY, a whole number below 2^48 and so exact
  int32_t hypotDy;  // its part in the distance, DY >> 12
};

struct TwirlRecord {
  Rect16 box;       // the circle's bounding box in whole pixels
  Fixed angle;      // radians, negated
  Fixed radius;
  Fixed centreX, centreY;
  Fixed* weights;   // 2r + 2 entries, one per half pixel of distance
  Fixed* spread;    // 2r + 1 anti-aliasing factors
  uint32_t effectRef;
  SampleSpec spec;
  SampleFn sampleArea;
  Math1Fn cos, sin;
  Fixed aspect, inverseAspect;
  HypotTable hypotTable;
  Rotation* rotations;  // kRotationMemo slots
  SampleSpec request;   // the kernel's own copy of spec; only its footprint changes per pixel
  TwirlRow row;
};

// trunc(a × b / 65536) saturated to 32 bits, as distort::FixMul, for whole numbers held in doubles
// whose product stays below 2^53 (so it is exact, and so is the division by a power of two).
inline Fixed FixMulExact(double a, double b) { return TruncToInt32(a * b / 65536.0); }

inline int32_t TwirlKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out) {
  TwirlRecord& r = *static_cast<TwirlRecord*>(refcon);
  if (x < r.box.left || x > r.box.right || y < r.box.top || y > r.box.bottom) {
    *out = *in;
    return 0;
  }
  if (y != r.row.y) r.row = {y, y * 65536.0 - r.centreY, int32_t(((int64_t(y) << 16) - r.centreY) >> 12)};
  const double dy = r.row.dy;
  // x × 65536 − centreX is a whole number below 2^48: exact in a double.
  const int32_t dx = TruncToInt32(r.aspect / 65536.0 * (x * 65536.0 - r.centreX));
  const int32_t h = distort::FastHypot(r.hypotTable, dx >> 12, r.row.hypotDy);
  if (h > r.radius >> 12) {  // D = h << 12 beyond the radius
    *out = *in;
    return 0;
  }
  // D = h << 12, so D >> 15 = h >> 3 and D & 0x7FFF = (h & 7) << 12.
  const int32_t i = h >> 3, frac = (h & 7) << 12;
  Rotation& rotation = r.rotations[h & (kRotationMemo - 1)];
  if (rotation.distance != h) {
    const int32_t w = r.weights[i] + int32_t(int64_t(frac) * (int64_t(r.weights[i + 1]) - r.weights[i]) / 32768);
    const double rot = distort::FixMul(r.angle, w) / 65536.0;
    const int64_t t = std::llabs(distort::FixMul(r.spread[i], r.angle)) + 0x8000;
    rotation = {h, RoundToInt32(r.sin(rot) * 65536.0), RoundToInt32(r.cos(rot) * 65536.0),
                Fixed(t > 0x100000 ? 0x100000 : t)};
  }
  const double s = rotation.sine, c = rotation.cosine;
  const uint32_t t = uint32_t(rotation.footprint);
  r.request.footprintWidth = r.request.footprintHeight = Fixed(t);
  r.request.footprintArea = Fixed(uint64_t(4 * t) * t / 65536);  // 4t² below 2^42

  double xc = dx * c / 65536.0;
  if (r.aspect != kFixedOne) xc = xc * r.inverseAspect / 65536.0;
  const Fixed sx = TruncToInt32(double(FixMulExact(-dy, s)) + r.centreX + xc);
  const Fixed sy = TruncToInt32(dx * s / 65536.0 + double(FixMulExact(dy, c)) + r.centreY);
  return r.sampleArea(r.effectRef, sx, sy, &r.request, out);
}

}  // namespace orv::twirl
