// SPDX-License-Identifier: MIT
#include "four_up.h"

#include "utility_table.h"

namespace orv {

// Renders four views of one effect into the four quadrants of the output. The layer is copied into
// a half-size world that takes its place in params[0], then each view is rendered into one reused
// quadrant world and copied to its rectangle. The view value, the layer record and the
// denominators are changed in the host's own records, so every path has to reach the code that
// restores them.
int32_t RenderFourUp(EffectInput* input, ParamSlot** params, PixelWorld* output, const FourUpViews& v) {
  const int32_t w2 = output->width / 2, h2 = output->height / 2;
  int32_t& view = params[v.viewParam]->u.popup.value;
  const int32_t savedView = view;
  if (w2 == 0 || h2 == 0) {  // no quadrant would hold a pixel: show the last view whole
    view = v.views[3];
    int32_t err = v.render(v.context, view, 0, v.count(v.context, view, output), output);
    view = savedView;
    return err;
  }
  const UtilityTable& u = *input->utils;
  const int32_t xNum = input->downsampleXNum, yNum = input->downsampleYNum;
  const uint32_t xDen = input->downsampleXDen, yDen = input->downsampleYDen;
  PixelWorld& layer = params[0]->u.world;
  const PixelWorld savedLayer = layer;
  input->downsampleXDen = xDen * 2;
  input->downsampleYDen = yDen * 2;

  PixelWorld half{}, quadrant{};
  bool haveHalf = false, haveQuadrant = false;
  int32_t err = u.newWorld(input->effectRef, w2, h2, 0, &half);
  haveHalf = err == ErrNone;
  if (err == ErrNone) {
    err = u.newWorld(input->effectRef, w2, h2, 0, &quadrant);
    haveQuadrant = err == ErrNone;
  }
  if (err == ErrNone) err = u.copyWorld(input->effectRef, &layer, &half, nullptr, nullptr);
  if (err == ErrNone) {
    // Only the record is copied, so params[0] now points at the pixels of `half`, which must
    // outlive the last render.
    layer = half;
    int32_t units[4], total = 0;
    // All views are counted before the first render, because each render call takes the total of
    // all four.
    for (int i = 0; i < 4; ++i) {
      view = v.views[i];
      total += units[i] = v.count(v.context, view, &quadrant);
    }
    const int16_t W = int16_t(output->width), H = int16_t(output->height), x = int16_t(w2), y = int16_t(h2);
    // In an output 5 wide x is 2, so the right quadrants cover columns 2 to 4 and the 2-pixel-wide
    // quadrant world is stretched to 3.
    const Rect16 quads[4] = {{0, 0, y, x}, {0, x, y, W}, {y, 0, H, x}, {y, x, H, W}};
    int32_t done = 0;
    for (int i = 0; i < 4 && err == ErrNone; ++i) {
      view = v.views[i];
      err = v.render(v.context, view, done, total, &quadrant);
      done += units[i];
      if (err == ErrNone) err = u.copyWorld(input->effectRef, &quadrant, output, nullptr, &quads[i]);
    }
  }
  // A disposal error is reported only when nothing failed before it.
  if (haveQuadrant) {
    const int32_t e = u.disposeWorld(input->effectRef, &quadrant);
    if (err == ErrNone) err = e;
  }
  if (haveHalf) {
    const int32_t e = u.disposeWorld(input->effectRef, &half);
    if (err == ErrNone) err = e;
  }
  layer = savedLayer;
  view = savedView;
  input->downsampleXNum = xNum, input->downsampleYNum = yNum;
  input->downsampleXDen = xDen, input->downsampleYDen = yDen;
  return err;
}

}  // namespace orv
