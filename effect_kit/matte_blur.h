// SPDX-License-Identifier: MIT
// Blurs of a matte through the host's blur routine, and the thresholds of a choke.
#pragma once

#include <cstdint>

#include "effect_records.h"

namespace orv {

/// Blurs the alpha of `world` in place by `radius` pixels with the host's blur (getRoutine
/// selector -2, mode 113): in best quality two passes at half the radius, in draft one at the
/// full radius. Each pass adds width + height to *progressDone, also when it fails. A radius of
/// +-0 does nothing. Returns the getRoutine error or the first failing pass's error.
int32_t MatteBlur(double radius, EffectInput* input, EffectReply* reply, int32_t* progressDone, PixelWorld* world);

/// A signed choke (Fixed) as the two levels of a ramp and the radius of the blur before it:
/// a positive choke puts a narrow ramp high in the alpha range (the matte shrinks), a negative
/// one low (it spreads); the radius grows with |choke| and the downsample factors. Returns 0.
int32_t ChokeThresholds(EffectInput* input, Fixed choke, int32_t* low, int32_t* high, double* radius);

}  // namespace orv
