// SPDX-License-Identifier: MIT
// Toolbox calls of a real-time mouse capture (the button, the tick clock, a point's mark, a port's
// origin) and the host's timed mouse script; the pen and fills are in toolbox_text.h.
#pragma once

#include "toolbox.h"
#include "toolbox_text.h"  // the pen's state and size, filled rectangles

extern "C" {
ORV_TOOLBOX_EXPORT uint8_t Button();
ORV_TOOLBOX_EXPORT uint32_t TickCount();
/// Drops the queued events of the kinds in `mask` (0x0002: mouse-downs; 0xFFFF: all).
ORV_TOOLBOX_EXPORT void FlushEvents(uint16_t mask, uint16_t stopMask);
/// The square of `radius` pixels around a point: {v - r, h - r, v + r + 1, h + r + 1}.
ORV_TOOLBOX_EXPORT orv::Rect16 PointToRect(orv::Point16 point, int16_t radius, int16_t zero);
/// Gives the current port's top-left corner the coordinates (h, v); the pixels stay where they are.
ORV_TOOLBOX_EXPORT void SetOrigin(int16_t h, int16_t v);
}

namespace orv::toolbox {

/// A point of a timed mouse script: the mouse is at (h, v) in window coordinates from `tick` on.
struct TimedPoint {
  uint32_t tick;
  int16_t h, v;
};

/// The timed mouse: a virtual clock of 60 ticks a second from 0, advanced by one at each call of
/// TickCount, Button and StillDown and at nothing else. The button is down from the first point's
/// tick to the last one's (both included); GetMouse answers the latest point whose tick has come,
/// in the current port's coordinates. Replaces a SetMousePath press.
ORV_TOOLBOX_EXPORT void SetTimedMouse(const TimedPoint* points, size_t count);
ORV_TOOLBOX_EXPORT bool TimedMouseSet();
constexpr uint16_t kMouseDownMask = 0x0002;
/// Puts a mouse-down into the event queue, as a click given while a command keeps the host busy;
/// it stays there until FlushEvents drops it.
ORV_TOOLBOX_EXPORT void PostMouseDown();
ORV_TOOLBOX_EXPORT bool MouseDownQueued();
ORV_TOOLBOX_EXPORT uint32_t Clock();
/// Advances the clock, as a slow step of a loop would (for tests).
ORV_TOOLBOX_EXPORT void AdvanceClock(uint32_t ticks);

/// A wait longer than this many ticks (an hour), or a wait on the button with no mouse script at
/// all, calls the watchdog, which must not return (the assistant host raises a failure).
constexpr uint32_t kWatchdogTicks = 60 * 60 * 60;
using Watchdog = void (*)(const char* message);
ORV_TOOLBOX_EXPORT void SetWatchdog(Watchdog watchdog);

}  // namespace orv::toolbox
