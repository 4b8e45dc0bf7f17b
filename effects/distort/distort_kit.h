// SPDX-License-Identifier: MIT
// Pieces the distortion effects share: the table-driven distance of Ripple and Twirl, and 16.16
// products computed wide enough that they cannot overflow.
#pragma once

#include <array>
#include <cstdint>

#include "effect_frame.h"
#include "effect_records.h"

namespace orv::distort {

// HypotTable[i] = round(16384 * sqrt(1 + (i / 256)^2)), i = 0 .. 256.
using HypotTable = std::array<uint16_t, 257>;

namespace detail {
constexpr uint64_t RoundSqrt(uint64_t n) {
  uint64_t k = 0;
  for (uint64_t bit = uint64_t(1) << 20; bit != 0; bit >>= 1)
    if ((k + bit) * (k + bit) <= n) k += bit;
  return n - k * k > k ? k + 1 : k;  // n > (k + 1/2)^2 exactly when n - k^2 > k
}
constexpr HypotTable BuildHypotTable() {
  HypotTable t{};
  // 16384^2 (1 + i^2 / 65536) = 4096 (65536 + i^2)
  for (uint64_t i = 0; i < 257; ++i) t[i] = uint16_t(RoundSqrt(4096 * (65536 + i * i)));
  return t;
}
}  // namespace detail

inline constexpr HypotTable kHypotTable = detail::BuildHypotTable();

/// Fills a table with the constants (no square roots at run time).
inline void InitHypotTable(HypotTable& table) { table = kHypotTable; }

/// sqrt(a^2 + b^2) with the ratio of the shorter to the longer side quantised to 1/256; a and b in
/// any common unit (the effects pass sixteenths of a pixel). Computed in 32 and 64 bits, so large
/// offsets do not wrap.
inline int32_t FastHypot(const HypotTable& table, int32_t a, int32_t b) {
  // Unsigned magnitudes hold |-2^31|, and keep the work in single registers on x86-32.
  const uint32_t x = a < 0 ? 0u - uint32_t(a) : uint32_t(a), y = b < 0 ? 0u - uint32_t(b) : uint32_t(b);
  const uint32_t big = x > y ? x : y, small = x > y ? y : x;
  if (big == 0) return 0;
  // The ratio in 32 bits where it fits: a 64-bit division is a library call on x86-32.
  const uint32_t i = big < (1u << 23) ? (small << 8) / big : uint32_t((uint64_t(small) << 8) / big);
  return int32_t((uint64_t(table[i]) * big) >> 14);  // one 32 x 32 -> 64 multiplication
}

/// A parameter row that writes `flags` into the reused slot's paramFlags (the "Wave Speed" sliders
/// set 4, and the row after them writes 0 back).
constexpr ParamDef WithParamFlags(ParamDef d, int64_t flags) {
  d.paramFlags = flags;
  return d;
}

/// trunc(a * b / c) in 64 bits, saturated to 32 (c not 0).
constexpr int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
  const int64_t v = a * b / c;
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : int32_t(v));
}
/// trunc(a * b / 65536): the 16.16 product.
constexpr int32_t FixMul(int64_t a, int64_t b) { return MulDiv(a, b, 65536); }
/// The sampler's footprint area of two half-widths that are not negative: trunc(w h / 65536) x 4,
/// saturated; the product is unsigned, which x86-32 forms and shifts in registers.
constexpr Fixed FootprintArea(Fixed w, Fixed h) {
  const uint64_t area = (uint64_t(uint32_t(w)) * uint32_t(h) >> 16) * 4;
  return area > INT32_MAX ? INT32_MAX : Fixed(area);
}
/// a + b saturated to 32 bits.
constexpr int32_t AddSat(int64_t a, int64_t b) {
  const int64_t v = a + b;
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : int32_t(v));
}


// The effects that sample every pixel map a run of pixels before they sample any of it, so that
// the divisions of the run overlap one another instead of each waiting for the sampler call
// before it. The calls keep their order and their requests.
constexpr int32_t kSampleRun = 64;

// One sampler call of a run: the output column, the source point and, for the area sampler, the
// footprint's half-widths.
struct SampleJob {
  int32_t column;
  Fixed x, y;
  Fixed footprintWidth, footprintHeight;
};

/// The run's calls in order; with footprints, each request carries its job's half-widths and area.
inline void SampleRun(const SampleJob* jobs, int32_t count, bool footprints, SampleFn sampler, uint32_t effectRef,
                      SampleSpec& spec, ArgbPixel* row) {
  for (int32_t i = 0; i < count; ++i) {
    const SampleJob& job = jobs[i];
    if (footprints) {
      spec.footprintWidth = job.footprintWidth;
      spec.footprintHeight = job.footprintHeight;
      spec.footprintArea = FootprintArea(job.footprintWidth, job.footprintHeight);
    }
    sampler(effectRef, job.x, job.y, &spec, &row[job.column]);  // the sampler's result is not examined
  }
}
}  // namespace orv::distort
