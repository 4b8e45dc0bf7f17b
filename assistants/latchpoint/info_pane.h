// SPDX-License-Identifier: MIT
// The tracking window's info pane (bottom left): the zoom ratio and the current time; a click on
// the time asks for a time to go to.
#pragma once

#include <cstdint>

#include "tracker_model.h"
#include "window_classes.h"

namespace orv::latchpoint {

class TrackerDirector;

constexpr int32_t kViewInfoPaneClass = int32_t(FourCC("LPin"));

class ViewInfoPane : public CPane {
 public:
  /// 106 x 16 at (h, v) of the enclosure, keeping its distance to the bottom.
  void IViewInfoPane(CView* enclosure, TrackerDirector* supervisor, int16_t h, int16_t v, const TDB_TimeRecord* time,
                     int16_t zoom, int32_t fps);
  int32_t MemberOf(int32_t classId) override;
  void DoClick(Point16 where, int16_t modifiers, int32_t when) override;
  void Draw(const Rect16* area) override;
  /// Each stores, prepares and refreshes.
  void SetInfoTime(const TDB_TimeRecord* time);
  void SetInfoZoom(int16_t zoom);

  TrackerDirector* director = nullptr;
  TDB_TimeRecord time{};
  int16_t zoom = 1;  // n > 0: n:1; n < 0: 1:-n
  int32_t fps = 0;   // 16.16, for the time's text
};

}  // namespace orv::latchpoint
