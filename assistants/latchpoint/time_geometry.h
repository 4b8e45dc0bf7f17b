// SPDX-License-Identifier: MIT
// The arithmetic of the tracking window's time controls, apart from any pane: where each part of
// the ruler and the lower area lies, which part a click hits, how a time set on the ruler moves
// the current time, the in point or the out point, the times the three labels show, and the
// zoom ratio's text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tracker_model.h"

namespace orv::latchpoint {

// Part codes of the time controls.
enum TimePart : int16_t {
  PartNone = 0,
  PartWhole = 1,
  PartRuler = 2,
  PartNeedle = 3,
  PartOutMarker = 4,
  PartInMarker = 5,
  PartSpan = 6,
  PartLowerArea = 7,
  PartLowerLeft = 8,
  PartLowerMiddle = 9,
  PartLowerRight = 10,
  PartInButton = 11,
  PartOutButton = 12,
  PartInLabel = 13,
  PartOutLabel = 14,
  PartDurationLabel = 15,
};

/// The lower area never grows wider than this; a wider pane centres it.
constexpr int16_t kLowerAreaWidth = 327;

/// Ruler positions of the current time, the in point and the out point.
struct RulerXs {
  int16_t current, in, out;
};

/// The rectangle of a part within the pane's frame; the label parts give their text origin as
/// left and bottom (an empty rectangle). Codes outside 1 .. 15 give an empty rectangle.
Rect16 PartRect(const Rect16& frame, const RulerXs& xs, int16_t part);

/// The part under a point: the in or out button within the lower area, else the in or out marker
/// on the ruler strip, else anywhere on the strip the needle; else PartNone. `rect` (may be
/// null) gets the part's rectangle.
int16_t PartAt(const Rect16& frame, const RulerXs& xs, Point16 where, Rect16* rect);

/// The times the controls keep; step is one frame (half with fields).
struct RulerTimes {
  TDB_TimeRecord current, in, out, step;
};

/// Sets the time of a part: t is clamped to [0, duration] and rounded to whole steps; the needle
/// takes it as it is, the out point (marker or button) stays a step after the in point and the in
/// point a step before the out point. Other parts change nothing. Host time errors pass through.
int32_t MoveRulerTime(RulerTimes* times, int16_t part, const TDB_TimeRecord& t, const TDB_TimeRecord& duration);

/// The labels' times: the in point, the range's last frame (out - step), its length (out - in).
int32_t LabelTimes(const RulerTimes& times, TDB_TimeRecord out[3]);

/// "n:1" for a zoom n above 0, "1:n" for zoom -n.
void FormatZoomRatio(int16_t zoom, char* text, size_t size);

}  // namespace orv::latchpoint
