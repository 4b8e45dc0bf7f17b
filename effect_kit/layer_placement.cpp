// SPDX-License-Identifier: MIT
#include "layer_placement.h"

#include "utility_table.h"

namespace orv {

// Fills the output from one layer: cleared when there is no layer, stretched over the whole, or
// centred. Centring clears the output first, then clips source and destination rectangles together
// so that the copy stays unscaled.
int32_t PlaceLayer(EffectInput* input, PixelWorld* layer, int32_t sizing, PixelWorld* output) {
  UtilityTable& u = *input->utils;
  if (layer->data == nullptr) return u.fillWorld(input->effectRef, nullptr, &output->extent, output);
  if (sizing == SizingStretchToFit) return u.copyWorld(input->effectRef, layer, output, nullptr, nullptr);

  const int32_t lw = layer->width, lh = layer->height, ow = output->width, oh = output->height;
  const int32_t top = (oh - lh) >> 1, left = (ow - lw) >> 1;
  Rect16 d{int16_t(top), int16_t(left), int16_t(top + lh), int16_t(left + lw)};
  if (int32_t err = u.fillWorld(input->effectRef, nullptr, &output->extent, output)) return err;
  Rect16 s{0, 0, int16_t(lh), int16_t(lw)};
  // A layer 140 wide in an output 100 wide spans -20 to 120. This line cuts the source to 0..120,
  // the left clip below to 20..120, leaving 100 columns on both sides.
  if (d.right > ow) s.right = int16_t(s.right - (d.right - ow)), d.right = int16_t(ow);
  if (d.bottom > oh) s.bottom = int16_t(s.bottom - (d.bottom - oh)), d.bottom = int16_t(oh);
  if (d.top < 0) s.top = int16_t(-d.top), d.top = 0;
  if (d.left < 0) s.left = int16_t(-d.left), d.left = 0;
  // An empty layer leaves nothing to copy.
  if (s.right <= s.left || s.bottom <= s.top) return ErrNone;
  return u.copyWorld(input->effectRef, layer, output, &s, &d);
}

}  // namespace orv
