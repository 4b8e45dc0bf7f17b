// SPDX-License-Identifier: MIT
// Tonelift's row kernel: red, green and blue through the brightness and contrast table.
#pragma once

#include <cstdint>

#include "effect_records.h"

namespace orv::tonelift {

struct ToneliftRecord {
  int32_t width;  // pixels per row, at the head of the record for the row kernel
  uint8_t table[256];
};

inline int32_t ToneliftKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const auto& r = *static_cast<const ToneliftRecord*>(refcon);
  for (int32_t x = 0; x < r.width; ++x)
    out[x] = ArgbPixel{in[x].alpha, r.table[in[x].red], r.table[in[x].green], r.table[in[x].blue]};
  return 0;
}

}  // namespace orv::tonelift
