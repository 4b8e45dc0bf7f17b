// SPDX-License-Identifier: MIT
// Rectangle intersection shared by the effects that size their output to the layer's overlap.
#pragma once

#include "effect_records.h"

namespace orv {

/// Intersection of a and b (signed 16-bit). When it is empty, out (if given) becomes all zero.
/// out may alias a or b. Returns whether the intersection is not empty.
bool IntersectRect16(const Rect16* a, const Rect16* b, Rect16* out);

/// Prepare-frame of the effects whose output is the layer's overlap with the output world:
/// outWidth, outHeight and the 16-bit origins from IntersectRect16 (0 by 0 at 0 when disjoint).
void SizeOutputToOverlap(const Rect16& layer, const Rect16& output, EffectReply* reply);

/// Whether p lies in r, whose bottom and right are exclusive.
inline bool Contains(const Rect16& r, Point16 p) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }

}  // namespace orv
