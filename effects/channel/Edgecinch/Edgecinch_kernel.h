// SPDX-License-Identifier: MIT
// Edgecinch's ramp levels and its alpha row kernel (source and destination are the same world).
#pragma once

#include <algorithm>
#include <cstdint>

#include "numeric.h"

namespace orv::edgecinch {

struct EdgecinchRecord {
  int32_t width;  // pixels per row, at the head of the record for the row kernel
  double low, high;
  uint8_t table[256];
};

/// The ramp's levels for a choke (-127 to 127) and a grey softness (Fixed 0 to 1.0): centred on
/// choke + 127, softness * 255 levels to each side, clamped to 0..255.
inline void EdgecinchLevels(int32_t choke, Fixed softness, double* low, double* high) {
  const int32_t g = TruncToInt32(softness / 65536.0 * 255);
  *low = std::clamp(double(choke) + 127 - g, 0.0, 255.0);
  *high = std::clamp(double(choke) + 127 + g, 0.0, 255.0);
}

inline int32_t EdgecinchKernel(void* refcon, int32_t, int32_t, ArgbPixel*, ArgbPixel* out) {
  const auto& r = *static_cast<const EdgecinchRecord*>(refcon);
  for (int32_t x = 0; x < r.width; ++x) out[x].alpha = r.table[out[x].alpha];
  return 0;
}

}  // namespace orv::edgecinch
