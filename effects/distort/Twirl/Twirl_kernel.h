// SPDX-License-Identifier: MIT
// Twirl's kernel record and per-pixel kernel.
#pragma once

#include <cmath>

#include "distort_kit.h"
#include "numeric.h"
#include "utility_table.h"

namespace orv::twirl {

using distort::FixMul;
using distort::HypotTable;
using distort::InitHypotTable;

// The rotation's sine and cosine (Fixed, rounded) at a distance, kept for the next pixel at that
// distance: pixels of a twirl share few distances, and each takes two calls of the host's trig.
struct Rotation {
  int32_t distance;  // FastHypot's result; -1 while empty
  int32_t sine, cosine;
};
constexpr int32_t kRotationMemo = 4096;  // a power of two: distances fall into slots by their low bits

inline void ClearRotations(Rotation* memo) {
  for (int32_t k = 0; k < kRotationMemo; ++k) memo[k] = {-1, 0, 0};
}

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
};

inline int32_t TwirlKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out) {
  const TwirlRecord& r = *static_cast<const TwirlRecord*>(refcon);
  if (x < r.box.left || x > r.box.right || y < r.box.top || y > r.box.bottom) {
    *out = *in;
    return 0;
  }
  const int64_t dx = TruncToInt32(r.aspect / 65536.0 * ((int64_t(x) << 16) - r.centreX));
  const int64_t dy = (int64_t(y) << 16) - r.centreY;
  const int32_t h = distort::FastHypot(r.hypotTable, int32_t(dx >> 12), int32_t(dy >> 12));
  const int64_t d = int64_t(h) << 12;
  if (d > r.radius) {
    *out = *in;
    return 0;
  }
  const int32_t i = int32_t(d >> 15), frac = int32_t(d & 0x7FFF);
  Rotation& rotation = r.rotations[h & (kRotationMemo - 1)];
  if (rotation.distance != h) {
    const int32_t w = r.weights[i] + int32_t(int64_t(frac) * (int64_t(r.weights[i + 1]) - r.weights[i]) / 32768);
    const Fixed rot = FixMul(r.angle, w);
    rotation = {h, RoundToInt32(r.sin(rot / 65536.0) * 65536.0), RoundToInt32(r.cos(rot / 65536.0) * 65536.0)};
  }
  const double s = rotation.sine, c = rotation.cosine;

  int64_t t = FixMul(r.spread[i], r.angle);
  t = (t < 0 ? -t : t) + 0x8000;
  if (t > 0x100000) t = 0x100000;
  SampleSpec spec = r.spec;
  spec.footprintWidth = spec.footprintHeight = Fixed(t);
  spec.footprintArea = Fixed(4 * t * t / 65536);

  double xc = dx * c / 65536.0;
  if (r.aspect != kFixedOne) xc = xc * r.inverseAspect / 65536.0;
  const Fixed sx = TruncToInt32(double(FixMul(-dy, int64_t(s))) + r.centreX + xc);
  const Fixed sy = TruncToInt32(dx * s / 65536.0 + double(FixMul(dy, int64_t(c))) + r.centreY);
  return r.sampleArea(r.effectRef, sx, sy, &spec, out);
}

}  // namespace orv::twirl
