// SPDX-License-Identifier: MIT
// The one way a double becomes an integer in this project: truncation or rounding as the caller
// states, with NaN giving 0 and out-of-range values saturating (a plain cast is undefined there).
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "effect_records.h"

namespace orv {

// Toward zero.
constexpr int32_t TruncToInt32(double v) {
  if (!std::is_constant_evaluated()) {
    // The processor's conversion answers INT32_MIN for NaN and for every value out of range, so
    // one comparison leaves only those (and INT32_MIN itself) to the tests below.
    const int32_t t = _mm_cvttsd_si32(_mm_set_sd(v));
    if (t != INT32_MIN) return t;
  }
  if (v != v) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Toward zero, for the tables whose intermediate values pass 32 bits. Values within 32 bits take
// the 32-bit conversion: on x86-32 the 64-bit one switches the x87 control word each time.
constexpr int64_t TruncToInt64(double v) {
  if (v > -2147483648.0 && v < 2147483648.0) return static_cast<int32_t>(v);
  if (v != v) return 0;
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// 64-bit integers as doubles, rounded as a direct conversion rounds them, from their two 32-bit
// halves (one rounding, in the final sum): on x86-32 the direct conversion goes through the x87
// unit and memory.
constexpr double Uint64ToDouble(uint64_t n) { return double(uint32_t(n >> 32)) * 4294967296.0 + double(uint32_t(n)); }
constexpr double Int64ToDouble(int64_t n) {
  // The low half less 2^31 as a signed value, so that both halves convert as signed integers.
  const auto low = int32_t(uint32_t(uint64_t(n)) ^ 0x80000000u);
  return double(int32_t(uint64_t(n) >> 32)) * 4294967296.0 + (double(low) + 2147483648.0);
}

// Half away from zero: add 0.5 with the sign of the value, then truncate.
constexpr int32_t RoundToInt32(double v) { return TruncToInt32(v < 0 ? v - 0.5 : v + 0.5); }

// Half away from zero, for the sums that pass 32 bits.
constexpr int64_t RoundToInt64(double v) { return TruncToInt64(v < 0 ? v - 0.5 : v + 0.5); }

constexpr int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

constexpr Fixed DoubleToFixed(double v) { return RoundToInt32(v * 65536.0); }
constexpr Fixed DoubleToFixedTrunc(double v) { return TruncToInt32(v * 65536.0); }
constexpr double FixedToDouble(Fixed f) { return f / 65536.0; }

}  // namespace orv
