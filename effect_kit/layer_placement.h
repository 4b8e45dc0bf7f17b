// SPDX-License-Identifier: MIT
// Placing a second layer over the output world, as the effects that combine two layers do.
#pragma once

#include <cstdint>

#include "effect_records.h"

namespace orv {

enum LayerSizing : int32_t {
  SizingCenter = 1,        // centred at its own size, clipped, over transparent black
  SizingStretchToFit = 2,  // scaled onto the whole output
};

/// The output world after this holds `layer` placed by `sizing`; a layer with no pixels (no layer
/// chosen) gives transparent black. Centring rounds an odd or negative size difference down.
/// Returns the first error of the host's fill and copy.
int32_t PlaceLayer(EffectInput* input, PixelWorld* layer, int32_t sizing, PixelWorld* output);

}  // namespace orv
