// SPDX-License-Identifier: MIT
// The button and the tick clock of a timed mouse script, the pen's state, filled rectangles,
// point marks and port origins.
#include "capture.h"

#include "toolbox_state.h"

namespace orv::toolbox::detail {
namespace {

// Plays a scripted mouse against a simulated clock, which moves when the button or the ticks are
// polled or when AdvanceClock is called, not with real time. One shared Timed record holds the
// script, the clock and the current wait. Button, TickCount and TimedStillDown take their answer
// before the clock moves, while TimedMouse leaves it where it is. SetTimedMouse drops the old
// script and restarts the clock at 0 before it stores the new points.
struct Timed {
  std::vector<TimedPoint> points;
  uint32_t clock = 0;
  int lastPoll = 0;       // 1 Button, 2 TickCount: a wait is a run of calls of one of them
  uint32_t waitStart = 0;
  Watchdog watchdog = nullptr;
};

Timed& TM() {
  static Timed t;
  return t;
}

// The button is down from the first point's tick to the last one's, both included: points at 5 and
// 9 give down for 5 to 9 and up at 4 and 10. The points must be in tick order.
bool DownAt(uint32_t tick) {
  const auto& p = TM().points;
  return !p.empty() && tick >= p.front().tick && tick <= p.back().tick;
}

// One poll of a busy wait: the clock moves on; a wait of over an hour ends through the watchdog.
void Poll(int routine) {
  Timed& t = TM();
  if (t.lastPoll != routine) {
    t.lastPoll = routine;
    t.waitStart = t.clock;
  } else if (t.clock - t.waitStart > kWatchdogTicks) {
    // Forgetting the routine makes the next poll start a new wait, so the fault is not recorded
    // again on every later call.
    t.lastPoll = 0;
    RecordFault(routine == 1 ? "Button" : "TickCount", "a wait of over an hour of ticks");
    if (t.watchdog) t.watchdog("the mouse wait ran for over an hour of ticks");
  }
  ++t.clock;
}

}  // namespace

bool TimedMouseActive() { return !TM().points.empty(); }

uint8_t TimedStillDown() {
  Timed& t = TM();
  // Ends the current wait, so a loop that also calls this does not build up towards the watchdog.
  t.lastPoll = 0;
  const bool down = DownAt(t.clock);
  ++t.clock;
  return down;
}

Point16 TimedMouse() {
  Timed& t = TM();
  t.lastPoll = 0;
  // The script must not be empty here. Before the first tick the first point applies; after that
  // the position jumps from point to point without interpolation.
  Point16 at{t.points.front().v, t.points.front().h};
  for (const TimedPoint& p : t.points)
    if (p.tick <= t.clock) at = Point16{p.v, p.h};
  return at;
}

void ResetTimedMouse() {
  // The watchdog belongs to no single script, so it outlives the reset.
  Watchdog keep = TM().watchdog;
  TM() = Timed{};
  TM().watchdog = keep;
}

}  // namespace orv::toolbox::detail

using namespace orv;
using namespace orv::toolbox::detail;

extern "C" {

uint8_t Button() {
  TRACE("Button");
  Timed& t = TM();
  if (t.points.empty() && S().mousePath.empty()) {
    RecordFault("Button", "no mouse script for a wait on the button");
    if (t.watchdog) t.watchdog("the command waits for the mouse button and no mouse script was given");
  }
  const bool down = DownAt(t.clock);
  Poll(1);
  return down;
}

uint32_t TickCount() {
  TRACE("TickCount");
  const uint32_t now = TM().clock;
  Poll(2);
  return now;
}

void FlushEvents(uint16_t mask, uint16_t stopMask) {
  TRACE("FlushEvents", "%u %u", mask, stopMask);
  if (mask & toolbox::kMouseDownMask) S().mouseDownQueued = false;
}

Rect16 PointToRect(Point16 point, int16_t radius, int16_t zero) {
  TRACE("PointToRect", "%d,%d %d %d", point.h, point.v, radius, zero);
  // The 1 is added because right and bottom are exclusive: radius 2 around 10 gives 8 to 13, five
  // pixels.
  return Rect16{int16_t(point.v - radius), int16_t(point.h - radius), int16_t(point.v + radius + 1),
                int16_t(point.h + radius + 1)};
}

void SetOrigin(int16_t h, int16_t v) {
  TRACE("SetOrigin", "%d %d", h, v);
  GrafPort* port = DrawingPort("SetOrigin");
  if (!port) return;
  PixMap* pm = *port->portPixMap;
  // Both rectangles shift by the same distance, so sizes and the port's place over its pixels stay
  // the same; repeating the call with the same origin moves nothing.
  const int dh = h - port->portRect.left, dv = v - port->portRect.top;
  for (Rect16* r : {&port->portRect, &pm->bounds}) {
    r->left = int16_t(r->left + dh), r->right = int16_t(r->right + dh);
    r->top = int16_t(r->top + dv), r->bottom = int16_t(r->bottom + dv);
  }
}

}  // extern "C"

namespace orv::toolbox {

void SetTimedMouse(const TimedPoint* points, size_t count) {
  SetMousePath(nullptr, 0);
  ResetTimedMouse();
  // Null points give an empty script whatever count says.
  TM().points.assign(points, points + (points ? count : 0));
}

bool TimedMouseSet() { return TimedMouseActive(); }
void PostMouseDown() { S().mouseDownQueued = true; }
bool MouseDownQueued() { return S().mouseDownQueued; }
uint32_t Clock() { return TM().clock; }
// Ticks added during a wait count towards its length, as waitStart stays put.
void AdvanceClock(uint32_t ticks) { TM().clock += ticks; }
void SetWatchdog(Watchdog watchdog) { TM().watchdog = watchdog; }

}  // namespace orv::toolbox
