// SPDX-License-Identifier: MIT
// The effect host's sampler and blur as plain routines, for the assistant host to lend.
#pragma once

#include "effect_records.h"

namespace orv::host {

/// `sample`: pixel (i, j) at (i << 16, j << 16), bilinear between, transparent black outside.
ArgbPixel SampleAt(const PixelWorld& world, Fixed x, Fixed y);
/// The blur (selector -2) on all four channels in place; a radius not above 0 changes nothing.
void BlurFourChannels(PixelWorld& world, double radius);

}  // namespace orv::host
