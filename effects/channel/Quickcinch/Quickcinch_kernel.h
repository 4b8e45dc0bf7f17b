// SPDX-License-Identifier: MIT
// Quickcinch's row kernels over the output world (source and destination are the same world).
#pragma once

#include <cstdint>

#include "effect_records.h"

namespace orv::quickcinch {

enum View : int32_t { FinalOutput = 1, Matte };

struct QuickcinchRecord {
  int32_t width;  // pixels per row, at the head of the record for the row kernel
  const uint8_t* table;
};

// Final Output: only alpha changes.
inline int32_t FinalOutputKernel(void* refcon, int32_t, int32_t, ArgbPixel*, ArgbPixel* out) {
  const auto& r = *static_cast<const QuickcinchRecord*>(refcon);
  for (int32_t x = 0; x < r.width; ++x) out[x].alpha = r.table[out[x].alpha];
  return 0;
}

// Matte: the processed alpha shown as opaque grey.
inline int32_t MatteKernel(void* refcon, int32_t, int32_t, ArgbPixel*, ArgbPixel* out) {
  const auto& r = *static_cast<const QuickcinchRecord*>(refcon);
  for (int32_t x = 0; x < r.width; ++x) {
    const uint8_t v = r.table[out[x].alpha];
    out[x] = ArgbPixel{255, v, v, v};
  }
  return 0;
}

}  // namespace orv::quickcinch
