// SPDX-License-Identifier: MIT
// The tracking window's time ruler: its times, drawing, drags and the in and out buttons.
#include "time_controls.h"

#include "capture.h"
#include "failure_frame.h"
#include "host_api_capture.h"
#include "host_api_curves.h"
#include "host_api_timeline.h"
#include "toolbox.h"
#include "toolbox_text.h"
#include "tracker_director.h"
#include "tracker_view.h"

namespace orv::latchpoint {

// Keeps the ruler's times, paints them and changes them with the mouse. Pixel positions are not
// stored but worked out from the times whenever they are needed, so drawing and hit tests agree. A
// click goes through FindPart to DragPart or PressButton, and both change times through
// SetRulerTime, which leaves limits and rounding to MoveRulerTime. Draw sets two file-wide flags
// that the drawing under it reads: one for colour, one that stops DrawScrub from changing the
// port. Host errors are raised through ORV_FAIL.
bool SameTime(const TDB_TimeRecord& a, const TDB_TimeRecord& b) {
  int32_t sign = 0;
  ORV_FAIL(TDB_CompareTime(&a, &b, &sign));
  return sign == 0;
}

namespace {

constexpr int16_t kControlsHeight = 48;
constexpr int16_t kOptionKeyMask = 0x800;

// Whether the ruler's last drawing went to a screen of more than 4 bits (DrawParts paints in
// colour then).
uint8_t rulerIsColor = 0;

// The button TrackMouse1 follows (its drawing callback has no context).
int16_t gPressedPart = 0;

// Set while Draw draws the whole ruler, perhaps into an offscreen port that DrawScrub must keep.
bool gDrawingRuler = false;

// Takes ints so that callers can pass sums such as right - 1 without a cast.
void Line(int h0, int v0, int h1, int v1) {
  _MoveTo(int16_t(h0), int16_t(v0));
  _LineTo(int16_t(h1), int16_t(v1));
}

// A marker: the triangle through three points, painted in `colour` on a colour screen, framed.
void DrawMarker(Point16 a, Point16 b, Point16 c, const RGBColor& colour) {
  // Between OpenPoly and ClosePoly the lines are recorded and not drawn. The polygon is ours, and
  // KillPoly has to free it.
  PolyHandle poly = OpenPoly();
  Line(a.h, a.v, b.h, b.v);
  _LineTo(c.h, c.v);
  _LineTo(a.h, a.v);
  ClosePoly();
  if (rulerIsColor) {
    RGBColor saved;
    // The old colour is put back before FramePoly, so that the outline is not drawn in the fill
    // colour.
    GetForeColor(&saved);
    RGBForeColor(&colour);
    PaintPoly(poly);
    RGBForeColor(&saved);
  }
  FramePoly(poly);
  KillPoly(poly);
}

// TrackMouse1 calls this with the button's state; gPressedPart has to be set by then, as it alone
// says which pair of pictures to use.
void DrawPressedButton(const Rect16* rect, uint8_t pressed) {
  PicHandle picture = gPressedPart == PartInButton
                          ? (pressed ? CPaneItemControls::i_inButtonPressed : CPaneItemControls::i_inButton)
                          : (pressed ? CPaneItemControls::i_outButtonPressed : CPaneItemControls::i_outButton);
  BlitPict(picture, rect->left, rect->top);
}

}  // namespace

void TrackTimeControls::ITrackTimeControls(CView* enclosure, TrackerDirector* supervisor) {
  IPaneItemControls(enclosure, supervisor, kControlsHeight);
  layer = supervisor->layer;
  compItem = (*layer)->compItem;
  director = supervisor;
  const int32_t fps = GetLayerUnderlyingFPS(layer, 1);
  ORV_FAIL(TDB_FrameRate2Duration(fps, &frameDuration));
  // The model is given the same step as the ruler, so that both count in the same frames.
  ORV_FAIL(SetFrameDuration(director->view->model, &frameDuration, nullptr));
  ORV_FAIL(BEE_GetLayerTime(layer, 0, &inPoint, nullptr));
  ORV_FAIL(BEE_GetLayerTime(layer, 1, &outPoint, nullptr));
  currentTime = inPoint;
}

int16_t TrackTimeControls::GetControlsKind() { return 2; }

// Built anew for each conversion, so it follows the pane's present frame. It may ask for PartRuler
// only: another part would need Xs, which converts times through RulerX and would come back here
// without end.
FEE_RulerSpec TrackTimeControls::RulerSpec() {
  Rect16 strip;
  GetPartRect(PartRuler, &strip);
  return FEE_RulerSpec{strip, 2, 0, layer};
}

int16_t TrackTimeControls::RulerX(const TDB_TimeRecord& t) {
  const FEE_RulerSpec spec = RulerSpec();
  int16_t x = 0;
  ORV_FAIL(RulerTimeToScreen(&spec, &t, &x));
  return x;
}

RulerXs TrackTimeControls::Xs() { return RulerXs{RulerX(currentTime), RulerX(inPoint), RulerX(outPoint)}; }

void TrackTimeControls::GetPartRect(int16_t part, Rect16* out) {
  Rect16 frame;
  GetFrame(&frame);
  // The strip does not depend on the times (and the times' positions depend on the strip).
  *out = PartRect(frame, part == PartRuler ? RulerXs{} : Xs(), part);
}

int16_t TrackTimeControls::FindPart(Point16 where, Rect16* rect) {
  Rect16 frame;
  GetFrame(&frame);
  return PartAt(frame, Xs(), where, rect);
}

void TrackTimeControls::SetRulerTime(int16_t part, const TDB_TimeRecord* time) {
  TDB_TimeRecord duration{};
  ORV_FAIL(BEE_GetSourceDuration(layer, &duration));
  // Works on a copy, so a failing move raises before the ruler's own times have changed.
  RulerTimes times{currentTime, inPoint, outPoint, frameDuration};
  ORV_FAIL(MoveRulerTime(&times, part, *time, duration));
  currentTime = times.current;
  inPoint = times.in;
  outPoint = times.out;
  // The director's info pane and texts are brought up to date for the needle only; moving the in
  // or out point leaves them alone.
  if (part == PartNeedle) {
    director->UpdateInfoPane();
    director->FormatTrackInfo();
  }
}

void TrackTimeControls::DrawScrub(const Rect16* area) {
  if (!gDrawingRuler) Prepare();
  CPaneItemControls::DrawScrub(area);
}

void TrackTimeControls::RefreshRuler() {
  Prepare();
  Refresh();
}

void TrackTimeControls::DoClick(Point16 where, int16_t, int32_t) {
  Rect16 rect;
  const int16_t part = FindPart(where, &rect);
  if (part == PartNeedle || part == PartOutMarker || part == PartInMarker)
    DragPart(part);
  else if (part == PartInButton || part == PartOutButton)
    PressButton(part, rect);
}

void TrackTimeControls::DragPart(int16_t part) {
  TrackerView* view = director->view;
  // Remembers whether the in marker stood at the current time, to tell after the drag whether that
  // has changed.
  const bool wasAtIn = part == PartInMarker && SameTime(inPoint, currentTime);
  TDB_TimeRecord last = currentTime;
  int16_t lastH = 0;
  bool first = true;
  while (Button()) {
    // GetMouse answers in the current port's coordinates, and the redrawing further down may leave
    // another port current, so the ruler's is set again on each pass.
    Prepare();
    Point16 mouse;
    GetMouse(&mouse);
    // Passes without sideways movement are skipped, except the first: a plain click on the strip
    // has to bring the needle there even if the mouse never moves.
    if (!first && mouse.h == lastH) continue;
    first = false;
    lastH = mouse.h;
    const FEE_RulerSpec spec = RulerSpec();
    TDB_TimeRecord t{};
    ORV_FAIL(RulerFloatScreenToTime(&spec, mouse.h, &t));
    // Compares mouse times before rounding; last is not the rounded time that SetRulerTime stores.
    if (SameTime(t, last)) continue;
    SetRulerTime(part, &t);
    if (U_ModKeyDown(kOptionKeyMask)) view->RefreshImage(nullptr);  // the image follows live
    DrawScrub(nullptr);
    Prepare();
    last = t;
  }
  SetRulerTime(part, &last);
  Prepare();
  Refresh();
  // The needle and the out marker bring a new image. The in marker redraws the regions only when
  // it reaches or leaves the current time: dragged from step 10 to 12 with the needle at 10, it
  // leaves, so they are redrawn.
  if (part == PartNeedle || part == PartOutMarker) {
    view->RefreshImage(nullptr);
  } else if (SameTime(inPoint, currentTime) != wasAtIn) {
    // The regions are edited at the in point only: their drawing changes with it.
    view->Prepare();
    view->DrawRegions(true, nullptr);
  }
}

void TrackTimeControls::PressButton(int16_t part, const Rect16& rect) {
  gPressedPart = part;
  // A false result ends the press without changing a time.
  if (!TrackMouse1(&rect, DrawPressedButton)) return;
  if (part == PartInButton) {
    const TDB_TimeRecord before = inPoint;
    SetRulerTime(PartInButton, &currentTime);
    Refresh();
    // Pressing the button with the in point already at the current time changes nothing, so the
    // regions need no redrawing then.
    if (!SameTime(before, inPoint)) {
      director->view->Prepare();
      director->view->DrawRegions(true, nullptr);
    }
  } else {
    TDB_TimeRecord next{};
    // The out point is the first time after the range, so one step is added to keep the current
    // frame inside: at step 10 it becomes 11, and the label, which shows the last frame, reads
    // step 10.
    ORV_FAIL(TDB_AddTime(&currentTime, &frameDuration, 0, &next));
    SetRulerTime(PartOutButton, &next);
    Refresh();
  }
}

namespace {

// Without this reset after a failure, later calls of DrawScrub would go on skipping Prepare and
// draw into whatever port is current.
void EndDrawing(void*, int32_t) { gDrawingRuler = false; }

void GiveBackOffscreen(void* context, int32_t code) {
  EndDrawing(context, code);
  StopDrawingOffscreen();
  CopyFromOffscreen(nullptr);
}

}  // namespace

void TrackTimeControls::Draw(const Rect16* area) {
  const int32_t fps = GetLayerUnderlyingFPS(layer, 1);
  CPaneItemControls::Draw(area);
  Rect16 whole, global;
  GetPartRect(PartWhole, &whole);
  LocalRectToGlobal(&whole, &global);
  // RectDepth is given global coordinates, hence the conversion just before.
  rulerIsColor = RectDepth(&global, 1) > 4;
  // May be false; the ruler is then drawn straight to the screen, and there is no copy to give
  // back.
  const bool offscreen = DrawOffscreen(&whole);
  // A failure while drawing gives the offscreen copy back before it goes on.
  struct Drawing {
    TrackTimeControls* self;
    Rect16 whole;
    int32_t fps;
  } drawing{this, whole, fps};
  gDrawingRuler = true;
  // The failure frame takes plain functions, so the lambda captures nothing and gets what it needs
  // through the Drawing struct.
  gp::RunFailureFrame([](void* c) {
        auto* d = static_cast<Drawing*>(c);
        d->self->DrawStrip(d->whole, d->fps);
      },
      offscreen ? GiveBackOffscreen : EndDrawing, &drawing);
  gDrawingRuler = false;
  if (offscreen) {
    StopDrawingOffscreen();
    CopyFromOffscreen(&whole);
  }
}

// Draws from back to front: the grey ground first, then ruler and ticks, then the lower area over
// the grey, and the labels last, on top of its picture.
void TrackTimeControls::DrawStrip(const Rect16& whole, int32_t fps) {
  Rect16 inner = whole;
  InsetRect(&inner, 1, 1);
  _FillRect(&inner, reinterpret_cast<const Pattern*>(qd.gray));
  DrawRuler();
  DrawKeyTicks();
  Rect16 lower;
  GetPartRect(PartLowerArea, &lower);
  InsetRect(&lower, 1, 1);
  EraseRect(&lower);
  // Subtracting 1 undoes the inset, so the picture starts at the corner of the lower area.
  BlitPict(i_inOutPane, int16_t(lower.left - 1), int16_t(lower.top - 1));
  Line(lower.right - 1, lower.top, lower.right - 1, lower.bottom - 1);
  Line(inner.right - 1, inner.top, inner.right - 1, inner.bottom - 1);
  Line(inner.left, inner.bottom - 1, inner.right - 1, inner.bottom - 1);
  TDB_TimeRecord labels[3];
  ORV_FAIL(LabelTimes(RulerTimes{currentTime, inPoint, outPoint, frameDuration}, labels));
  const int16_t parts[3] = {PartInLabel, PartOutLabel, PartDurationLabel};
  for (int i = 0; i < 3; ++i) {
    char text[32];
    if (i < 2)
      FormatTime(&labels[i], fps, text);
    else
      FormatDuration(&labels[i], fps, text);
    Rect16 origin;
    GetPartRect(parts[i], &origin);
    // Label rectangles are empty and only give the point where the text starts.
    _MoveTo(origin.left, origin.bottom);
    DrawCString(text);
  }
}

// A box on the line under the ruler for every step that holds a region key.
void TrackTimeControls::DrawKeyTicks() {
  Rect16 band;
  GetFrame(&band);
  InsetRect(&band, 1, 1);
  // The band takes rows 23 to 26 below the frame's top, between the strip, which ends before row
  // 22, and the lower area, which starts at row 27.
  band.top = int16_t(band.top + 22);
  band.bottom = int16_t(band.top + 4);
  EraseRect(&band);
  Line(band.left, band.bottom - 1, band.right - 1, band.bottom - 1);
  // A step of 0 or less (a damaged settings file) would never reach the end.
  if (frameDuration.timeValue <= 0 || frameDuration.timeScale == 0) return;
  TDB_TimeRecord duration{};
  ORV_FAIL(BEE_GetSourceDuration(layer, &duration));
  const TrackerModel* model = director->view->model;
  TDB_TimeRecord t{0, frameDuration.timeScale};
  for (;;) {
    int32_t sign = 0;
    ORV_FAIL(TDB_CompareTime(&t, &duration, &sign));
    // The end is exclusive: a step that starts at the layer's duration gets no box.
    if (sign >= 0) return;
    TDB_TimeRecord next{};
    ORV_FAIL(TDB_AddTime(&t, &frameDuration, 0, &next));
    uint8_t key = 0;
    ORV_FAIL(HasRegionKeyAt(model, &t, &key));
    if (key) {
      // The box reaches from this step's position to the next one's, so neighbouring keys form a
      // continuous row; it ends just above the line drawn along the band's bottom.
      const Rect16 box{int16_t(band.bottom - 3), RulerX(t), int16_t(band.bottom - 1), RulerX(next)};
      _FrameRect(&box);
    }
    t = next;
  }
}

void TrackTimeControls::DrawParts() {
  static const RGBColor kInColour{0, 0xBAE0, 0}, kOutColour{0xCCCC, 0, 0x3333}, kSpanWeights{0x3333, 0x3333, 0x6666};
  Rect16 span;
  GetPartRect(PartSpan, &span);
  _FrameRect(&span);
  const int16_t t = span.top, l = span.left, b = span.bottom, r = span.right;
  // The marker's upright edge stands exactly on the in point. With the in point at x 100 the span
  // starts at 99, the edge is at 100 and the tip at 89. The out marker mirrors this.
  DrawMarker({int16_t(t - 2), int16_t(l + 1)}, {b, int16_t(l + 1)}, {b, int16_t(l - 10)}, kInColour);
  DrawMarker({int16_t(t - 1), int16_t(r - 1)}, {b, int16_t(r - 1)}, {b, int16_t(r + 9)}, kOutColour);
  Rect16 inner = span;
  InsetRect(&inner, 1, 1);
  // With the in and out points on the same pixel the span is 2 wide and the inset leaves nothing,
  // so the white line is skipped.
  if (inner.right > inner.left && inner.bottom > inner.top) {
    PenPat(reinterpret_cast<const Pattern*>(qd.white));
    Line(inner.left, inner.top + 1, inner.right - 1, inner.top + 1);
  }
  if (rulerIsColor) {
    PenPat(reinterpret_cast<const Pattern*>(qd.black));
    // The weights set how much of the black pen is mixed in: 0x3333 is a fifth and 0x6666 two
    // fifths, so white keeps 80% of its red and green and 60% of its blue.
    OpColor(&kSpanWeights);
    PenMode(kBlend);
  } else {
    Pattern pattern;
    GetIndPattern(&pattern, 0, 22);
    PenPat(&pattern);
    PenMode(kPatOr);
  }
  PaintRect(&inner);
  // Mode and pattern stay with the port, so they are reset here; otherwise later drawing would be
  // blended or patterned too.
  PenMode(kPatCopy);
  PenPat(reinterpret_cast<const Pattern*>(qd.black));
}

}  // namespace orv::latchpoint
