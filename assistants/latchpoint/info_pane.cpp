// SPDX-License-Identifier: MIT
// The info pane: zoom ratio and current time, and the "Goto Time" click.
#include "info_pane.h"

#include "capture.h"
#include "host_api_capture.h"
#include "host_api_timeline.h"
#include "time_controls.h"
#include "time_geometry.h"
#include "toolbox.h"
#include "toolbox_text.h"
#include "tracker_director.h"
#include "tracker_view.h"

namespace orv::latchpoint {

// The divider is drawn in this column, and a click on it still counts as the ratio's side.
constexpr int16_t kRatioRight = 31;  // the ratio's part of the pane ends here

void ViewInfoPane::IViewInfoPane(CView* enclosure, TrackerDirector* supervisor, int16_t h, int16_t v,
                                 const TDB_TimeRecord* t, int16_t z, int32_t rate) {
  director = supervisor;
  time = *t;
  zoom = z;
  fps = rate;
  IPane(enclosure, supervisor, 106, 16, h, v, 0, 3);
}

int32_t ViewInfoPane::MemberOf(int32_t classId) {
  return classId == kViewInfoPaneClass ? 1 : CPane::MemberOf(classId);
}

// The record is copied, so the caller's may change or go away afterwards.
void ViewInfoPane::SetInfoTime(const TDB_TimeRecord* t) {
  time = *t;
  Prepare();
  Refresh();
}

void ViewInfoPane::SetInfoZoom(int16_t z) {
  zoom = z;
  Prepare();
  Refresh();
}

// Draws the whole pane whatever area is asked for. One buffer serves both texts, so the ratio has
// to be drawn before the time is formatted over it. An empty time text leaves its part blank.
void ViewInfoPane::Draw(const Rect16*) {
  const Rect16 r{0, 0, 16, 107};
  EraseRect(&r);
  _FrameRect(&r);
  _MoveTo(kRatioRight, 0);
  _LineTo(kRatioRight, 16);
  char text[32];
  FormatZoomRatio(zoom, text, sizeof text);
  SetFontSizeStyleFromSheet(1);
  _MoveTo(8, 12);
  DrawCString(text);
  FormatTime(&time, fps, text);
  if (text[0]) {
    _MoveTo(40, 12);
    DrawCString(text);
  }
}

void ViewInfoPane::DoClick(Point16 where, int16_t, int32_t) {
  if (where.h <= kRatioRight) return;
  // Starts at 32, just right of the divider, and stays inside the frame, so inverting leaves the
  // lines alone. Inverting the same rectangle again after the button is released restores the
  // pixels.
  const Rect16 flash{1, 32, 15, 106};
  _InvertRect(&flash);
  Refresh();
  while (Button()) {
  }
  _InvertRect(&flash);
  Refresh();
  TrackerView* view = director->view;
  TDB_TimeRecord duration{};
  // Asked for at each click, before the dialog opens; a failure here leaves the view where it was.
  ORV_FAIL(BEE_GetSourceDuration(view->sourceItem, &duration));
  // The dialog starts from the time controls' current time, not from this pane's own copy.
  TDB_TimeRecord value = director->timeControls->currentTime;
  // Zero in the duration's own time scale, the lower end of the range offered.
  const TDB_TimeRecord start{0, duration.timeScale};
  // Cancel leaves the value as it was: going there changes nothing.
  DoCoolTimeDialog(STR_BallStringLookup(Module().ball, StrGotoTime), 0, &start, &duration, &value, fps);
  view->GotoTime(&value);
}

}  // namespace orv::latchpoint
