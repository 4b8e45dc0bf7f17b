// SPDX-License-Identifier: MIT
// The tracking window's grow box (bottom right, over the scroll pane's size box): a press resizes
// the window.
#pragma once

#include <cstdint>

#include "tracker_model.h"
#include "window_classes.h"

namespace orv::latchpoint {

class TrackerDirector;

constexpr int32_t kGrowBoxPaneClass = int32_t(FourCC("LPgb"));

class GrowBoxPane : public CPane {
 public:
  /// 16 x 16 at (h, v) of the enclosure, keeping its distance to the right and the bottom.
  void IGrowBoxPane(CView* enclosure, TrackerDirector* supervisor, int16_t h, int16_t v);
  int32_t MemberOf(int32_t classId) override;
  /// The press goes to the window's Resize as a mouse-down event; the director then repaints the
  /// content inside the margins.
  void DoClick(Point16 where, int16_t modifiers, int32_t when) override;

  CWindowPlus* window = nullptr;
};

}  // namespace orv::latchpoint
