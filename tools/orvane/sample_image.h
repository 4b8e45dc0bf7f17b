// SPDX-License-Identifier: MIT
// The built-in sample picture the demo renders on.
#pragma once

#include "effect_host.h"

namespace orv::cli {

/// A 320 x 240 picture with colour ramps, discs, hard edges and a partly transparent band.
host::Image SampleImage(int32_t width = 320, int32_t height = 240);
/// The same picture without its two discs: a clean plate to key the discs out against.
host::Image SamplePlate(int32_t width = 320, int32_t height = 240);

}  // namespace orv::cli
