// SPDX-License-Identifier: MIT
#include "rect16.h"

#include <algorithm>

namespace orv {

// Finds the overlap of two rectangles from the innermost edge on each side, and turns it into an
// effect's output size and origin.
bool IntersectRect16(const Rect16* a, const Rect16* b, Rect16* out) {
  const int16_t left = std::max(a->left, b->left), right = std::min(a->right, b->right);
  const int16_t top = std::max(a->top, b->top), bottom = std::min(a->bottom, b->bottom);
  const bool overlap = right > left && bottom > top;
  // All edges are already in locals, so writing out cannot disturb a or b.
  if (out != nullptr) *out = overlap ? Rect16{top, left, bottom, right} : Rect16{0, 0, 0, 0};
  return overlap;
}

void SizeOutputToOverlap(const Rect16& layer, const Rect16& output, EffectReply* reply) {
  Rect16 r;
  IntersectRect16(&layer, &output, &r);
  reply->outWidth = r.right - r.left;
  reply->outHeight = r.bottom - r.top;
  // An overlap whose top is 10 gives an origin of -10.
  reply->outOriginY = static_cast<int16_t>(-r.top);
  reply->outOriginX = static_cast<int16_t>(-r.left);
}

}  // namespace orv
