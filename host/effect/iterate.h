// SPDX-License-Identifier: MIT
// The host's pixel iteration, shared by iterate and iterateOrigin.
#pragma once

#include "effect_host.h"

namespace orv::host {

/// Calls the kernel for every pixel of `area` of dst (all of dst when null, clipped to dst), row by
/// row, with the source pixel at (x - origin.h, y - origin.v); where there is none the kernel sees
/// a transparent black pixel. `in` and `out` point into the worlds, so a kernel may walk a row.
/// Before each row the progress base + (total - base) * rowsDone / rows is reported and the user's
/// interruption polled; a non-zero kernel result or interruption stops it and is returned.
int32_t IteratePixels(EffectSession& s, int32_t base, int32_t total, const PixelWorld* src, const Rect16* area,
                      Point16 origin, void* refcon, PixelKernel kernel, PixelWorld* dst);

}  // namespace orv::host
