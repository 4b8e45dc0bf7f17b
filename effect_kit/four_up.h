// SPDX-License-Identifier: MIT
// The four-up view of the colour-difference keyers: four views rendered at half size from a
// half-size copy of the layer and scaled into the output's quadrants. The host records changed
// for the while (downsample factors, the layer's world record, the view value) are put back on
// every exit.
#pragma once

#include <cstdint>

#include "effect_records.h"

namespace orv {

struct FourUpViews {
  int32_t viewParam;  // the index of the view popup in params
  int32_t views[4];   // rendered into the quadrants top-left, top-right, bottom-left, bottom-right
  void* context;      // handed to the callbacks
  /// The progress units of one view rendered into dst (the view popup holds `view`).
  int32_t (*count)(void* context, int32_t view, PixelWorld* dst);
  /// One view into dst with progress from done toward total (the view popup holds `view`).
  int32_t (*render)(void* context, int32_t view, int32_t done, int32_t total, PixelWorld* dst);
};

/// Renders the four views into the quadrants of `output` (right and bottom quadrants take the odd
/// pixel). The downsample denominators are doubled meanwhile. An output too small to split
/// (one pixel wide or high) gets the last view rendered straight into it. The first error wins.
int32_t RenderFourUp(EffectInput* input, ParamSlot** params, PixelWorld* output, const FourUpViews& v);

}  // namespace orv
