// SPDX-License-Identifier: MIT
// The time controls' arithmetic: part rectangles, hit tests, ruler times, labels, zoom text.
#include "time_geometry.h"

#include <cstdio>

#include "host_api_timeline.h"

namespace orv::latchpoint {
namespace {

// Does the ruler's arithmetic from its arguments alone and keeps no state. PartRect holds the
// layout, and PartAt tests clicks against the same rectangles, so a change there moves drawing and
// hit testing together. MoveRulerTime limits and rounds a new time and keeps the in point before
// the out point, while LabelTimes turns the three times into what the labels show. Host errors are
// returned to the caller, not raised.
Rect16 Offset(Rect16 r, int16_t dh) {
  r.left = int16_t(r.left + dh);
  r.right = int16_t(r.right + dh);
  return r;
}

// Right and bottom edges are outside, so rectangles that share an edge never both claim a point.
bool Contains(const Rect16& r, Point16 p) { return r.top <= p.v && p.v < r.bottom && r.left <= p.h && p.h < r.right; }

// The lower area: the pane below the ruler, at most 327 pixels wide and centred when wider.
Rect16 LowerArea(const Rect16& frame) {
  Rect16 a{int16_t(frame.top + 1 + 26), frame.left, frame.bottom, frame.right};
  const int16_t width = int16_t(a.right - a.left);
  if (width > kLowerAreaWidth) {
    // 163 and 164 add up to the full 327 pixels: a pane 500 wide with its left edge at 0 gives 87
    // to 414.
    a.left = int16_t(frame.left + width / 2 - 163);
    a.right = int16_t(frame.left + width / 2 + 164);
  }
  return a;
}

int32_t Compare(const TDB_TimeRecord& a, const TDB_TimeRecord& b, int32_t* sign) { return TDB_CompareTime(&a, &b, sign); }

}  // namespace

// Only the needle, the markers and the span use xs; for other parts it may be left at zero, as
// GetPartRect does for the strip.
Rect16 PartRect(const Rect16& frame, const RulerXs& xs, int16_t part) {
  const int16_t t = int16_t(frame.top + 1), l = int16_t(frame.left + 1), r = int16_t(frame.right - 1);
  const int16_t stripBottom = int16_t(t + 21);
  const Rect16 a = LowerArea(frame);
  const auto column = [&](int16_t from, int16_t to) { return Rect16{a.top, int16_t(a.left + from), a.bottom, int16_t(a.left + to)}; };
  const auto button = [&](int16_t from, int16_t to) {
    return Rect16{int16_t(a.top + 3), int16_t(a.left + from), int16_t(a.bottom - 3), int16_t(a.left + to)};
  };
  // An empty rectangle that stands for a text position, 6 pixels above the bottom of the lower
  // area.
  const auto origin = [&](int16_t h) {
    const int16_t v = int16_t(a.bottom - 6);
    return Rect16{v, int16_t(a.left + h), v, int16_t(a.left + h)};
  };
  switch (part) {
    case PartWhole: return frame;
    case PartRuler: return Rect16{t, l, stripBottom, r};
    case PartNeedle: {
      // Kept 8 pixels inside the pane at either end so that it can always be grabbed.
      Rect16 n{t, int16_t(xs.current - 7), stripBottom, int16_t(xs.current + 8)};
      // With the pane's left edge at 0 and the time at x -20, the needle's box is -27 to -12; it
      // moves right by 20 to -7 to 8, which leaves 8 pixels inside.
      if (n.right < frame.left + 8)
        n = Offset(n, int16_t(frame.left + 8 - n.right));
      else if (n.left > frame.right - 8)
        n = Offset(n, int16_t(frame.right - 8 - n.left));
      return n;
    }
    case PartOutMarker: return Rect16{int16_t(t + 5), int16_t(xs.out - 1), stripBottom, int16_t(xs.out + 8)};
    case PartInMarker: return Rect16{int16_t(t + 5), int16_t(xs.in - 8), stripBottom, int16_t(xs.in + 1)};
    case PartSpan: return Rect16{int16_t(t + 6), int16_t(xs.in - 1), int16_t(t + 20), int16_t(xs.out + 1)};
    case PartLowerArea: return a;
    case PartLowerLeft: return column(0, 120);
    case PartLowerMiddle: return column(120, 240);
    case PartLowerRight: return column(240, kLowerAreaWidth);
    case PartInButton: return button(4, 38);
    case PartOutButton: return button(124, 158);
    case PartInLabel: return origin(48);
    case PartOutLabel: return origin(168);
    case PartDurationLabel: return origin(254);
    default: return Rect16{0, 0, 0, 0};
  }
}

int16_t PartAt(const Rect16& frame, const RulerXs& xs, Point16 where, Rect16* rect) {
  const auto hit = [&](int16_t part) {
    if (rect) *rect = PartRect(frame, xs, part);
    return part;
  };
  if (Contains(PartRect(frame, xs, PartLowerArea), where)) {
    // The rest of the lower area, labels included, counts as no part.
    for (int16_t part : {PartInButton, PartOutButton})
      if (Contains(PartRect(frame, xs, part), where)) return hit(part);
  } else if (Contains(PartRect(frame, xs, PartRuler), where)) {
    // When the in and out points are close, the two markers' rectangles overlap, and the out
    // marker, tested first, gets the click.
    for (int16_t part : {PartOutMarker, PartInMarker})
      if (Contains(PartRect(frame, xs, part), where)) return hit(part);
    return hit(PartNeedle);  // anywhere else on the strip takes the needle there
  }
  return hit(PartNone);
}

int32_t MoveRulerTime(RulerTimes* times, int16_t part, const TDB_TimeRecord& time, const TDB_TimeRecord& duration) {
  static const TDB_TimeRecord kZero{0, 600};
  TDB_TimeRecord t = time;
  int32_t sign = 0;
  if (int32_t e = Compare(t, kZero, &sign)) return e;
  if (sign < 0) {
    t = kZero;
  } else {
    if (int32_t e = Compare(t, duration, &sign)) return e;
    if (sign >= 0) t = duration;
  }
  // The time is first held between 0 and the duration, then rounded to the step, so the
  // comparisons below work on the rounded time.
  if (int32_t e = TDB_RoundToNearestTime(&t, &times->step, &t)) return e;
  switch (part) {
    case PartNeedle:
      times->current = t;
      return 0;
    case PartOutMarker:
    case PartOutButton:
      if (int32_t e = Compare(t, times->in, &sign)) return e;
      // An out point at or before the in point becomes one step after it, so the range is never
      // empty: with the in point at step 10, a drag to 8 gives 11.
      if (sign <= 0) return TDB_AddTime(&times->in, &times->step, 0, &times->out);
      times->out = t;
      return 0;
    case PartInMarker:
    case PartInButton:
      if (int32_t e = Compare(t, times->out, &sign)) return e;
      // The same rule from the other side: with the out point at step 11, an in point dragged to
      // 15 stops at 10.
      if (sign >= 0) return TDB_SubTime(&times->out, &times->step, 0, &times->in);
      times->in = t;
      return 0;
    default: return 0;
  }
}

// The out point lies just past the range, so its label shows one step less: in at step 10 and out
// at 15 give 10, 14 and a duration of 5.
int32_t LabelTimes(const RulerTimes& times, TDB_TimeRecord out[3]) {
  out[0] = times.in;
  if (int32_t e = TDB_SubTime(&times.out, &times.step, 0, &out[1])) return e;
  return TDB_SubTime(&times.out, &times.in, 0, &out[2]);
}

// Positive values enlarge and negative ones reduce: 2 gives "2:1" and -2 gives "1:2".
void FormatZoomRatio(int16_t zoom, char* text, size_t size) {
  if (zoom > 0)
    std::snprintf(text, size, "%hd:1", zoom);
  else
    std::snprintf(text, size, "1:%hd", int16_t(-zoom));
}

}  // namespace orv::latchpoint
