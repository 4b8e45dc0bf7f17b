// SPDX-License-Identifier: MIT
// The host's time-ruler pane and what goes with it: pictures of its buttons, drawing a pane
// through an offscreen port, rectangles in global coordinates. The host library (liborvane.so)
// implements them.
#pragma once

#include <cstdint>

#include "window_classes.h"

namespace orv::gp {

/// A host picture: its size and frame (the host draws its own pictures).
struct Picture {
  int16_t picSize;
  Rect16 picFrame;
};
using PicHandle = Picture**;

// A time ruler along the bottom of its enclosure. Where its parts lie is the subclass's
// (GetPartRect, FindPart): part 1 the whole pane, 2 the ruler strip, 3 the needle. The host draws
// the strip with its scale and the needle; a pane of kind 2 draws its in and out markers over
// them in DrawParts, which the host calls after every needle it draws.
class ORV_HOST_EXPORT CPaneItemControls : public CPane {
 public:
  /// `height` pixels high across the enclosure's interior, its bottom on the interior's bottom;
  /// it grows with the enclosure's width and keeps its distance to the bottom.
  void IPaneItemControls(CView* enclosure, CBureaucrat* supervisor, int16_t height);
  /// Erases the frame.
  void Draw(const Rect16* area) override;
  /// The strip framed, then DrawScrub.
  virtual void DrawRuler();
  /// The strip erased with its scale (a mark every 10 pixels, a longer one every 50), the needle
  /// (a line down the middle of part 3 with a head), then DrawParts for kind 2. `area` is not read.
  virtual void DrawScrub(const Rect16* area);
  /// 0: a plain ruler; 2: a ruler with in and out markers.
  virtual int16_t GetControlsKind();
  virtual void DrawParts();
  /// Part 1: the frame (own coordinates); anything else empty.
  virtual void GetPartRect(int16_t part, Rect16* out);
  /// 1 inside the frame, else 0.
  virtual int16_t FindPart(Point16 where, Rect16* rect);

  // The pictures of the in and out buttons (34 x 15) and of their panel (327 x 21).
  static PicHandle i_inButton, i_inButtonPressed, i_outButton, i_outButtonPressed, i_inOutPane;
};

}  // namespace orv::gp

extern "C" {
/// Draws a host picture with its top-left corner at (h, v) of the current port.
ORV_HOST_EXPORT void BlitPict(orv::gp::PicHandle picture, int16_t h, int16_t v);
/// Makes drawing go to an offscreen copy of the current window port until StopDrawingOffscreen;
/// false (drawing stays on the window) when there is no window port or no memory for it.
ORV_HOST_EXPORT uint8_t DrawOffscreen(const orv::Rect16* localRect);
ORV_HOST_EXPORT void StopDrawingOffscreen();
/// Copies a rectangle (port coordinates) of the offscreen copy to the window and frees the copy.
ORV_HOST_EXPORT void CopyFromOffscreen(const orv::Rect16* localRect);
/// A rectangle of the current window port in global coordinates.
ORV_HOST_EXPORT void LocalRectToGlobal(const orv::Rect16* local, orv::Rect16* global);
}
