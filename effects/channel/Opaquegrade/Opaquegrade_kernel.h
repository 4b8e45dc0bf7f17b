// SPDX-License-Identifier: MIT
// Opaquegrade's alpha table and row kernel.
#pragma once

#include <algorithm>
#include <cstdint>

#include "numeric.h"
#include "utility_table.h"

namespace orv::opaquegrade {

struct Levels {
  int32_t inBlack, inWhite;  // 0 to 255
  Fixed gamma;
  int32_t outBlack, outWhite;
};

/// The alpha table in 16.16: input levels to a 0..1.0 ramp, the gamma (exponent 1/gamma) through
/// the host's pow, then the output levels, rounded half up. Products are 64-bit: t * span passes
/// 32 bits. A gamma at or below 0 counts as the smallest positive one.
inline void OpaquegradeTable(const Levels& l, Math2Fn pow, uint8_t table[256]) {
  int64_t inB = int64_t(l.inBlack) * 0x10000, inW = int64_t(l.inWhite) * 0x10000;
  if (inW < inB) inB = inW = (inB + inW) / 2;
  const int64_t span = (int64_t(l.outWhite) - l.outBlack) * 0x10000;
  const Fixed gamma = std::max<Fixed>(l.gamma, 1);
  for (int32_t i = 0; i < 256; ++i) {
    const int64_t x = int64_t(i) * 0x10000;
    int64_t t = x <= inB ? 0 : (x >= inW ? 0x10000 : TruncToInt32(double(x - inB) / double(inW - inB) * 65536));
    if (gamma != 0x10000) t = RoundToInt32(pow(double(t) / 65536, 65536.0 / gamma) * 65536);
    // Output black is added as a 16.16 level: the ramp must start at it for the identity to hold.
    const int64_t v = t * span / 65536 + int64_t(l.outBlack) * 0x10000;
    const int64_t level = v + 0x8000 >= 0 ? (v + 0x8000) / 65536 : -((-(v + 0x8000) + 65535) / 65536);
    table[i] = static_cast<uint8_t>(std::clamp<int64_t>(level, 0, 255));
  }
}

struct OpaquegradeRecord {
  int32_t width;  // pixels per row, at the head of the record for the row kernel
  uint8_t table[256];
};

inline int32_t OpaquegradeKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const auto& r = *static_cast<const OpaquegradeRecord*>(refcon);
  for (int32_t x = 0; x < r.width; ++x) {
    out[x] = in[x];
    out[x].alpha = r.table[in[x].alpha];
  }
  return 0;
}

}  // namespace orv::opaquegrade
