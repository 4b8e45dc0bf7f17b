// SPDX-License-Identifier: MIT
// Opaquegrade's alpha table and row kernel.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ramp_table.h"
#include "utility_table.h"

namespace orv::opaquegrade {

struct Levels {
  int32_t inBlack, inWhite;  // 0 to 255
  Fixed gamma;
  int32_t outBlack, outWhite;
};

/// The alpha table: the kit's levels table with the exponent 1/gamma. A gamma at or below 0
/// counts as the smallest positive one.
inline void OpaquegradeTable(const Levels& l, Math2Fn pow, uint8_t table[256]) {
  const Fixed gamma = std::max<Fixed>(l.gamma, 1);
  LevelsTable({l.inBlack, l.inWhite, l.outBlack, l.outWhite}, 65536.0 / gamma, pow, table);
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
