// SPDX-License-Identifier: MIT
// Per-pixel arithmetic the keyers share: a byte scaled by an alpha, and a hue turned on the circle.
#pragma once

#include <cstdint>

#include "effect_records.h"

namespace orv {

constexpr Fixed kFull360 = 360 << 16;

// A byte scaled by an alpha: the short paths give the same as v * a / 255.
inline uint8_t ScaleBy(uint32_t v, uint32_t a) {
  if (a == 0) return 0;
  if (a == 255) return uint8_t(v);
  return uint8_t(v * a / 255);
}

// A hue (Fixed degrees) turned by a rotation: below 0 wraps up, above 360 wraps down; 360 itself stays.
inline Fixed WrapHue(Fixed hue, Fixed rotation) {
  const Fixed h = Fixed(uint32_t(hue) + uint32_t(rotation));  // hues and rotations lie within +-360
  if (h < 0) return h + kFull360;
  if (h > kFull360) return h - kFull360;
  return h;
}

}  // namespace orv
