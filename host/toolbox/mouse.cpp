// SPDX-License-Identifier: MIT
// The mouse during a modal loop, played from a path the host or a test sets before the press.
#include "toolbox_state.h"

using namespace orv;
using namespace orv::toolbox::detail;

extern "C" {

uint8_t StillDown() {
  TRACE("StillDown");
  if (TimedMouseActive()) return TimedStillDown();
  State& s = S();
  // A loop that polls without end is stopped here, so no test can hang on it.
  if (++s.mouseCalls > static_cast<size_t>(toolbox::kPollCap)) {
    if (!s.capFaulted) RecordFault("StillDown", "more than %d polls in one press", toolbox::kPollCap);
    s.capFaulted = true;
    s.pressOver = true;
  }
  if (s.pressOver) return 0;
  const size_t n = s.mousePath.size(), k = s.mouseCalls;
  if (k >= 2 && k <= n) {  // the first call stays on the click
    s.mouse = s.mousePath[k - 1];
    s.mouseReached = k;
  }
  if (k <= n + 1) return 1;  // once more after the last point, so the loop sees it
  s.pressOver = true;
  return 0;
}

void GetMouse(Point16* where) {
  TRACE("GetMouse");
  Point16 at = TimedMouseActive() ? TimedMouse() : S().mouse;
  // In the current port's coordinates: a port over window pixels may have moved its origin.
  if (const GrafPort* port = S().current; port && TimedMouseActive()) {
    at.h = int16_t(at.h + (*port->portPixMap)->bounds.left);
    at.v = int16_t(at.v + (*port->portPixMap)->bounds.top);
  }
  if (where) *where = at;
}

}  // extern "C"

namespace orv::toolbox {

void SetMousePath(const Point16* points, size_t count) {
  ResetTimedMouse();
  State& s = S();
  s.mousePath.assign(points, points + (points ? count : 0));
  s.mouseCalls = 0;
  s.capFaulted = false;
  s.pressOver = s.mousePath.empty();
  s.mouseReached = s.mousePath.empty() ? 0 : 1;
  if (!s.mousePath.empty()) s.mouse = s.mousePath.front();
}

size_t MousePointsReached() { return S().mouseReached; }
Point16 MousePosition() { return S().mouse; }

}  // namespace orv::toolbox
