// SPDX-License-Identifier: MIT
// The Rozidad's noise: how many noise keys a span gets and the deviations of one noise key, drawn
// from the host's Random. Shared by the module and its tests.
#pragma once

#include <cmath>
#include <cstdint>

#include "host_api_keys.h"
#include "numeric.h"

namespace orv::rozidad {

constexpr double kWholeFraction = 0.01;  // a span this close above a whole number of periods adds no key

/// The settings MakeDeviations reads.
struct NoiseSettings {
  int16_t dimensionMode;  // -2 all independently, -1 all the same, 0 to 3 that dimension only
  uint8_t smooth;
  uint8_t spatial;  // applied to the spatial path
};

/// One noise key: value deviations v, incoming and outgoing tangent deviations a and b.
struct Deviations {
  double v[4], a[4], b[4];
};
static_assert(sizeof(Deviations) == 12 * sizeof(double));

/// N noise keys for a span of n periods: trunc(n) + 1 when n lies less than 1/100 above a whole
/// number, else trunc(n) + 2 (the last one on the last key).
inline int32_t NoiseKeyCount(double spanSeconds, double period) {
  const double n = spanSeconds / period;
  const double whole = std::trunc(n);
  const int64_t count = TruncToInt64(whole) + (n - whole < kWholeFraction ? 1 : 2);
  return count > INT32_MAX ? INT32_MAX : (count < 0 ? 0 : int32_t(count));
}

/// Per dimension below count: v, a and b, each m x Random() / 32767, drawn in that order ("all
/// the same" copies dimension 0; "one dimension" zeroes the others after their draws). In the
/// temporal graph of a stream without a motion path a and b become velocities (per second) whose
/// Bezier handles, a third of the period away, stay inside [-m, m]; smooth noise in the temporal
/// graph has b equal to a. Always 0.
inline int32_t MakeDeviations(int32_t count, double m, double period, const NoiseSettings& s, bool streamSpatial,
                              Deviations* out) {
  double* v = out->v;
  double* a = out->a;
  double* b = out->b;
  const double h = period / 3;
  for (int32_t d = 0; d < count; ++d) {
    if (s.dimensionMode == -1 && d > 0) {
      v[d] = v[0], a[d] = a[0], b[d] = b[0];
      continue;
    }
    v[d] = m * gp::Random() / 32767;
    a[d] = m * gp::Random() / 32767;
    b[d] = m * gp::Random() / 32767;
    if (s.dimensionMode >= 0 && d != s.dimensionMode) v[d] = a[d] = b[d] = 0;
  }
  for (int32_t d = 0; d < count && !s.spatial; ++d) {
    if (!streamSpatial) {
      a[d] /= period;
      b[d] /= period;
      if (v[d] - h * a[d] > m) a[d] = (v[d] - m) / h;
      else if (v[d] - h * a[d] < -m) a[d] = (v[d] + m) / h;
      if (v[d] + h * b[d] > m) b[d] = (m - v[d]) / h;
      else if (v[d] + h * b[d] < -m) b[d] = -(v[d] + m) / h;
    }
    if (s.smooth) b[d] = a[d];
  }
  return 0;
}

}  // namespace orv::rozidad
