// SPDX-License-Identifier: MIT
// Panoramas and scroll panes: the scroll bars that show where a panorama's frame lies in its
// picture, drawn as two arrows, a track and a thumb, and that scroll it when pressed.
#include <algorithm>

#include "dialog_state.h"
#include "host_state.h"
#include "toolbox_text.h"
#include "window_classes.h"

namespace orv::gp {

using orv::host::assist::Enter;
using orv::host::assist::HostAllocation;
using orv::host::assist::Log;
using orv::host::assist::RaiseHostFailure;

namespace {

constexpr int16_t kBar = 16;       // scroll bars and the size box
constexpr int kLeastThumb = 16;    // a thumb is never shorter, unless the track is
constexpr Pattern kTrackGray{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

int16_t Saturated(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// A scroll bar along one axis: `length` pixels long and `thickness` across, the arrows square at
// both ends, the thumb in the track between them. Values value..maximum from minimum; `page` is
// the panorama frame's length on the axis.
struct BarLayout {
  int arrow = 0;       // each arrow's length
  int trackStart = 0;  // the track: trackStart .. trackStart + track
  int track = 0;
  int thumb = 0;       // the thumb's length, 0 when the whole picture is in view
  int thumbStart = 0;
  int range = 0;       // maximum - minimum

  BarLayout(int length, int thickness, int value, int minimum, int maximum, int page) {
    arrow = std::min(thickness, length / 2);
    trackStart = arrow;
    track = length - 2 * arrow;
    range = maximum - minimum;
    if (range <= 0 || track <= 0) return;
    const int64_t shown = int64_t(track) * std::max(page, 0) / (int64_t(std::max(page, 0)) + range);
    thumb = int(std::clamp<int64_t>(shown, std::min(kLeastThumb, track), track));
    thumbStart = trackStart + int((int64_t(2) * (value - minimum) * Free() + range) / (int64_t(2) * range));
  }
  int Free() const { return track - thumb; }  // how far the thumb travels
  // The value of a thumb whose start is at `at` (rounded to the nearest).
  int ValueAt(int at, int minimum) const {
    if (Free() <= 0) return minimum;
    const int64_t n = std::clamp(at - trackStart, 0, Free());
    return minimum + int((2 * n * range + Free()) / (int64_t(2) * Free()));
  }
};

}  // namespace

// Panoramas.

void CPanorama::IPanorama(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                          int16_t vEncl, int16_t hSizing, int16_t vSizing) {
  IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
}

void CPanorama::Dispose() {
  if (scrollPane_ && scrollPane_->panorama_ == this) scrollPane_->panorama_ = nullptr;
  scrollPane_ = nullptr;
  CView::Dispose();
}

void CPanorama::ChangeSize(const Rect16* delta, uint8_t redraw) {
  CView::ChangeSize(delta, redraw);
  if (scrollPane_) scrollPane_->Calibrate();
}

void CPanorama::SetBounds(const Rect16* bounds) {
  Log("CPanorama::SetBounds", "%d,%d,%d,%d", bounds->top, bounds->left, bounds->bottom, bounds->right);
  bounds_ = *bounds;
  if (scrollPane_) scrollPane_->Calibrate();
}

void CPanorama::GetBounds(Rect16* out) const { *out = bounds_; }
void CPanorama::GetPosition(Point16* out) const { *out = position_; }
Point16 CPanorama::Origin() const { return position_; }
Point16 CPanorama::ScrollUnit() const { return {1, 1}; }

// The frame stays over the picture where it can; a picture smaller than the frame stays at its
// top-left corner.
Point16 CPanorama::Clamped(Point16 p) const {
  const int maxH = std::max<int>(bounds_.left, bounds_.right - Width());
  const int maxV = std::max<int>(bounds_.top, bounds_.bottom - Height());
  return {int16_t(std::clamp<int>(p.v, bounds_.top, maxV)), int16_t(std::clamp<int>(p.h, bounds_.left, maxH))};
}

void CPanorama::MovePosition(Point16 p, uint8_t redraw) {
  const int dh = p.h - position_.h, dv = p.v - position_.v;
  position_ = p;
  // Subviews keep their places in the picture.
  for (size_t i = 0; i < SubviewCount(); ++i) Subview(i)->Offset(int16_t(-dh), int16_t(-dv), 0);
  if (redraw) Refresh();
  if (scrollPane_) scrollPane_->Calibrate();
}

void CPanorama::ScrollTo(Point16 p, uint8_t redraw) {
  p = Clamped(p);
  Log("CPanorama::ScrollTo", "%d,%d, %d", p.h, p.v, redraw);
  MovePosition(p, redraw);
}

void CPanorama::PlaceBounds(const Rect16& bounds) {
  bounds_ = bounds;
  MovePosition(Clamped(position_), 0);
}

// Scroll panes.

void CScrollPane::IScrollPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                              int16_t hEncl, int16_t vEncl, int16_t hSizing, int16_t vSizing, uint8_t hasHoriz,
                              uint8_t hasVert, uint8_t hasSizeBox) {
  const int32_t failure = Enter("CScrollPane::IScrollPane", "%d, %d, %d, %d, %d, %d, %d, %d, %d", width, height,
                                hEncl, vEncl, hSizing, vSizing, hasHoriz, hasVert, hasSizeBox);
  IView(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
  if (failure != 0) RaiseHostFailure(failure);
  HostAllocation host;
  const int16_t w = width, h = height;
  // A bar runs the pane's whole side unless the other bar or the size box takes the corner.
  const int16_t hLength = int16_t(w - (hasVert || hasSizeBox ? kBar : 0));
  const int16_t vLength = int16_t(h - (hasHoriz || hasSizeBox ? kBar : 0));
  if (hasHoriz) {
    hBar_ = new CScrollBar;
    hBar_->IScrollBar(this, 1, hLength, kBar, 0, int16_t(h - kBar), 5, 3);
  }
  if (hasVert) {
    vBar_ = new CScrollBar;
    vBar_->IScrollBar(this, 0, kBar, vLength, int16_t(w - kBar), 0, 1, 5);
  }
  if (hasSizeBox) {
    sizeBox_ = new CSizeBox;
    sizeBox_->IView(this, supervisor, kBar, kBar, int16_t(w - kBar), int16_t(h - kBar), 1, 3);
  }
}

void CScrollPane::Dispose() {
  if (panorama_ && panorama_->scrollPane_ == this) panorama_->scrollPane_ = nullptr;
  panorama_ = nullptr;
  CView::Dispose();
}

Rect16 CScrollPane::Interior() const {
  Rect16 r = frame_;
  if (vBar_ || sizeBox_) r.right = int16_t(r.right - kBar);
  if (hBar_ || sizeBox_) r.bottom = int16_t(r.bottom - kBar);
  return r;
}

void CScrollPane::InstallPanorama(CPanorama* panorama) {
  Log("CScrollPane::InstallPanorama", "%s", "");
  if (panorama_ && panorama_->scrollPane_ == this) panorama_->scrollPane_ = nullptr;
  panorama_ = panorama;
  if (!panorama) return;
  panorama->scrollPane_ = this;
  const Point16 unit = panorama->ScrollUnit();
  hStep_ = std::max<int16_t>(unit.h, 1);
  vStep_ = std::max<int16_t>(unit.v, 1);
  Calibrate();
}

void CScrollPane::SetSteps(int16_t hStep, int16_t vStep) {
  Log("CScrollPane::SetSteps", "%d, %d", hStep, vStep);
  hStep_ = std::max<int16_t>(hStep, 1);
  vStep_ = std::max<int16_t>(vStep, 1);
}

void CScrollPane::Scroll(int16_t hSteps, int16_t vSteps, uint8_t redraw) {
  if (!panorama_) return;
  Point16 p;
  panorama_->GetPosition(&p);
  panorama_->ScrollTo({Saturated(p.v + vSteps * vStep_), Saturated(p.h + hSteps * hStep_)}, redraw);
}

void CScrollPane::Calibrate() {
  if (!panorama_) return;
  const Rect16& b = panorama_->bounds_;
  const Point16 p = panorama_->position_;
  if (hBar_)
    hBar_->SetValues(p.h, b.left, int16_t(std::max<int>(b.left, b.right - panorama_->Width())), panorama_->Width());
  if (vBar_)
    vBar_->SetValues(p.v, b.top, int16_t(std::max<int>(b.top, b.bottom - panorama_->Height())), panorama_->Height());
}

void CScrollPane::ScrollAxisTo(bool horizontal, int16_t to) {
  if (!panorama_) return;
  Point16 p = panorama_->position_;
  (horizontal ? p.h : p.v) = to;
  p = panorama_->Clamped(p);
  if (p.h == panorama_->position_.h && p.v == panorama_->position_.v) return;
  panorama_->ScrollTo(p, 1);
  if (window_) window_->Update();
}

void CScrollPane::ScrollAxis(bool horizontal, int32_t delta) {
  if (!panorama_) return;
  ScrollAxisTo(horizontal, Saturated((horizontal ? panorama_->position_.h : panorama_->position_.v) + delta));
}

// Scroll bars.

void CScrollBar::IScrollBar(CScrollPane* owner, uint8_t horizontal, int16_t width, int16_t height, int16_t hEncl,
                            int16_t vEncl, int16_t hSizing, int16_t vSizing) {
  owner_ = owner;
  horizontal_ = horizontal;
  IView(owner, owner->Supervisor(), width, height, hEncl, vEncl, hSizing, vSizing);
}

void CScrollBar::SetValues(int16_t value, int16_t minimum, int16_t maximum, int16_t page) {
  if (value == value_ && minimum == minimum_ && maximum == maximum_ && page == page_) return;
  value_ = value;
  minimum_ = minimum;
  maximum_ = maximum;
  page_ = page;
  Refresh();
}

Rect16 CScrollBar::PartRect(Part part) const {
  const int length = horizontal_ ? Width() : Height(), thickness = horizontal_ ? Height() : Width();
  const BarLayout bar(length, thickness, value_, minimum_, maximum_, page_);
  int from = 0, to = 0;
  switch (part) {
    case kNoPart: return {};
    case kLessArrow: to = bar.arrow; break;
    case kMoreArrow: from = length - bar.arrow, to = length; break;
    case kLessPage: from = bar.trackStart, to = bar.thumb ? bar.thumbStart : from; break;
    case kThumb: from = bar.thumbStart, to = bar.thumb ? bar.thumbStart + bar.thumb : from; break;
    case kMorePage:
      from = bar.thumbStart + bar.thumb, to = bar.thumb ? bar.trackStart + bar.track : from;
      break;
  }
  if (to <= from) return {};
  return horizontal_ ? Rect16{0, int16_t(from), int16_t(thickness), int16_t(to)}
                     : Rect16{int16_t(from), 0, int16_t(to), int16_t(thickness)};
}

CScrollBar::Part CScrollBar::FindPart(Point16 where) const {
  for (Part part : {kLessArrow, kMoreArrow, kThumb, kLessPage, kMorePage}) {
    const Rect16 r = PartRect(part);
    if (where.h >= r.left && where.h < r.right && where.v >= r.top && where.v < r.bottom) return part;
  }
  return kNoPart;
}

void CScrollBar::Draw(const Rect16*) {
  Rect16 r{0, 0, Height(), Width()};
  EraseRect(&r);
  _FrameRect(&r);
  const Rect16 thumb = PartRect(kThumb);
  const bool active = thumb.right > thumb.left;
  // Each arrow: a box with a triangle pointing out of the bar (none while nothing scrolls).
  for (Part part : {kLessArrow, kMoreArrow}) {
    const Rect16 a = PartRect(part);
    _FrameRect(&a);
    if (!active) continue;
    const int16_t ch = int16_t((a.left + a.right) / 2), cv = int16_t((a.top + a.bottom) / 2);
    const int out = part == kLessArrow ? -1 : 1;
    for (int16_t i = 0; i < 4; ++i) {
      const int16_t along = int16_t((horizontal_ ? ch : cv) + out * (2 - i));
      if (horizontal_) {
        _MoveTo(along, int16_t(cv - i));
        _LineTo(along, int16_t(cv + i));
      } else {
        _MoveTo(int16_t(ch - i), along);
        _LineTo(int16_t(ch + i), along);
      }
    }
  }
  if (!active) return;
  for (Part part : {kLessPage, kMorePage}) {
    Rect16 page = PartRect(part);
    if (page.right <= page.left) continue;
    InsetRect(&page, horizontal_ ? 0 : 1, horizontal_ ? 1 : 0);
    _FillRect(&page, &kTrackGray);
  }
  EraseRect(&thumb);
  _FrameRect(&thumb);
}

void CScrollBar::DoClick(Point16 where, int16_t, int32_t) {
  const Part part = FindPart(where);
  Log("CScrollBar::DoClick", "%d,%d, part %d", where.h, where.v, part);
  if (part == kThumb) DragThumb(where);
  else if (part != kNoPart) TrackPart(part);
}

// An arrow moves one step; a page area the frame's length in whole steps less one step.
void CScrollBar::Step(Part part) {
  const int step = horizontal_ ? owner_->hStep_ : owner_->vStep_;
  const int page = std::max(1, page_ / step - 1) * step;
  const int delta = part == kLessArrow ? -step : part == kMoreArrow ? step : part == kLessPage ? -page : page;
  owner_->ScrollAxis(horizontal_, delta);
}

// One step at the press, then one for every further moment the button stays down over the part; a
// page area stops once the thumb has come under the mouse.
void CScrollBar::TrackPart(Part part) {
  Step(part);
  StillDown();  // the press's own moment
  while (StillDown()) {
    Prepare();
    Point16 at;
    GetMouse(&at);
    if (FindPart(at) == part) Step(part);
  }
}

// The thumb follows the mouse along the track, and the panorama follows the thumb.
void CScrollBar::DragThumb(Point16 press) {
  const int length = horizontal_ ? Width() : Height(), thickness = horizontal_ ? Height() : Width();
  const BarLayout bar(length, thickness, value_, minimum_, maximum_, page_);
  const int grab = Along(press) - bar.thumbStart;
  while (StillDown()) {
    Prepare();
    Point16 at;
    GetMouse(&at);
    owner_->ScrollAxisTo(horizontal_, Saturated(bar.ValueAt(Along(at) - grab, minimum_)));
  }
}

}  // namespace orv::gp
