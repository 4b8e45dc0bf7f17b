// SPDX-License-Identifier: MIT
// Rectangle intersection shared by the effects that size their output to the layer's overlap.
#pragma once

#include "effect_records.h"

namespace orv {

/// Intersection of a and b (signed 16-bit). When it is empty, out (if given) becomes all zero.
/// out may alias a or b. Returns whether the intersection is not empty.
bool IntersectRect16(const Rect16* a, const Rect16* b, Rect16* out);

}  // namespace orv
