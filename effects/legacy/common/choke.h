// SPDX-License-Identifier: MIT
// The choke of the legacy keyers: a blur of the matte followed by a ramp that re-thresholds it.
#pragma once

#include <cstdint>

#include "effect_records.h"
#include "matte_blur.h"  // ChokeThresholds: the levels and blur radius of a signed choke

namespace orv {

/// The choke table C and the blur radius for a signed "Choke Matte" (Fixed): with a choke of 0
/// the identity and radius 0 (no blur), otherwise the ramp between ChokeThresholds' levels.
void BuildChokeTable(EffectInput* input, Fixed choke, uint8_t table[256], double* radius);

}  // namespace orv
