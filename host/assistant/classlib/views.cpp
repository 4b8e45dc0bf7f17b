// SPDX-License-Identifier: MIT
// Views of a window: placement in an enclosure, sizing when the enclosure changes size, hit
// testing, preparing the port, panoramas and scroll panes, and the window forms of the text,
// button and popup panes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture.h"
#include "dialog_state.h"
#include "host_state.h"
#include "toolbox_text.h"
#include "window_classes.h"

namespace orv::gp {

using orv::host::assist::Enter;
using orv::host::assist::FindResource;
using orv::host::assist::HostAllocation;
using orv::host::assist::kResNotFound;
using orv::host::assist::Log;
using orv::host::assist::MnuuItem;
using orv::host::assist::NewMenu;
using orv::host::assist::ParseMnuu;
using orv::host::assist::Problem;
using orv::host::assist::RaiseHostFailure;
using orv::host::assist::ResourceError;
using orv::host::assist::ShownText;

struct CView::Subviews {
  std::vector<CView*> list;
};

namespace {

constexpr int16_t kBar = 16;  // scroll bars and the size box

bool Contains(const Rect16& r, Point16 p) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }

Rect16 Moved(Rect16 r, int dh, int dv) {
  return {int16_t(r.top + dv), int16_t(r.left + dh), int16_t(r.bottom + dv), int16_t(r.right + dh)};
}

}  // namespace

CView::~CView() { delete subviews_; }

void CView::Dispose() {
  while (subviews_ && !subviews_->list.empty()) subviews_->list.back()->Dispose();
  if (enclosure_ && enclosure_->subviews_) std::erase(enclosure_->subviews_->list, this);
  DropDependencies();
  delete this;
}

uint8_t CView::IsEnabled() const { return enabled_; }
uint8_t CView::IsShown() const { return shown_; }

void CView::IView(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                  int16_t vEncl, int16_t hSizing, int16_t vSizing) {
  supervisor_ = supervisor;
  enclosure_ = enclosure;
  hSizing_ = hSizing;
  vSizing_ = vSizing;
  if (!enclosure) {
    frame_ = {0, 0, height, width};
    return;
  }
  window_ = enclosure->window_;
  const Point16 o = enclosure->Origin();
  const int16_t left = int16_t(enclosure->frame_.left + hEncl - o.h), top = int16_t(enclosure->frame_.top + vEncl - o.v);
  frame_ = {top, left, int16_t(top + height), int16_t(left + width)};
  if (!enclosure->subviews_) {
    HostAllocation host;
    enclosure->subviews_ = new Subviews;
  }
  enclosure->subviews_->list.push_back(this);
}

void CPane::IPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                  int16_t vEncl, int16_t hSizing, int16_t vSizing) {
  Log("CPane::IPane", "%d, %d, %d, %d, %d, %d", width, height, hEncl, vEncl, hSizing, vSizing);
  IView(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
}

size_t CView::SubviewCount() const { return subviews_ ? subviews_->list.size() : 0; }
CView* CView::Subview(size_t i) const { return subviews_->list[i]; }

Point16 CView::Origin() const { return {0, 0}; }
Rect16 CView::Interior() const { return frame_; }

void CView::GetFrame(Rect16* out) const {
  const Point16 o = Origin();
  *out = {o.v, o.h, int16_t(o.v + Height()), int16_t(o.h + Width())};
}

Point16 CView::WindowToLocal(Point16 p) const {
  const Point16 o = Origin();
  return {int16_t(p.v - frame_.top + o.v), int16_t(p.h - frame_.left + o.h)};
}

// The last made subview lies on top.
CView* CView::HitView(Point16 p) {
  if (!shown_ || !Contains(frame_, p)) return nullptr;
  for (size_t i = SubviewCount(); i-- > 0;)
    if (CView* hit = subviews_->list[i]->HitView(p)) return hit;
  return this;
}

void CView::Prepare() {
  if (!window_ || !window_->Port()) return;
  SetGWorld(window_->Port(), nullptr);
  const Point16 o = Origin();
  SetOrigin(int16_t(o.h - frame_.left), int16_t(o.v - frame_.top));
}

void CView::Draw(const Rect16*) {}

void CView::Refresh() {
  if (window_) window_->InvalidateRect(frame_);
}

void CView::Show() {
  Log("CView::Show", "%s", "");
  shown_ = 1;
  Refresh();
}

void CView::Hide() {
  Log("CView::Hide", "%s", "");
  Refresh();
  shown_ = 0;
}

void CView::DoClick(Point16, int16_t, int32_t) {}
void CView::AdjustCursor(Point16, int16_t) {}

void CView::MoveFrame(const Rect16& frame) {
  const int dh = frame.left - frame_.left, dv = frame.top - frame_.top;
  frame_ = frame;
  for (size_t i = 0; i < SubviewCount(); ++i) {
    CView* s = subviews_->list[i];
    s->MoveFrame(Moved(s->frame_, dh, dv));
  }
}

void CView::ChangeSize(const Rect16* delta, uint8_t redraw) {
  Log("CView::ChangeSize", "%d,%d,%d,%d, %d", delta->top, delta->left, delta->bottom, delta->right, redraw);
  if (redraw) Refresh();
  const Rect16 old = frame_;
  MoveFrame(Moved(frame_, delta->left, delta->top));
  frame_.bottom = int16_t(old.bottom + delta->bottom);
  frame_.right = int16_t(old.right + delta->right);
  const int16_t dw = int16_t(delta->right - delta->left), dh = int16_t(delta->bottom - delta->top);
  if (dw || dh)
    for (size_t i = 0; i < SubviewCount(); ++i) subviews_->list[i]->EnclosureResized(dw, dh);
  if (redraw) Refresh();
}

// Sizing options: horizontally 1 follows the right edge and 5 stretches; vertically 3 follows the
// bottom and 5 stretches; the others stay.
void CView::EnclosureResized(int16_t dw, int16_t dh) {
  Rect16 delta{};
  if (hSizing_ == 1) delta.left = delta.right = dw;
  if (hSizing_ == 5) delta.right = dw;
  if (vSizing_ == 3) delta.top = delta.bottom = dh;
  if (vSizing_ == 5) delta.bottom = dh;
  if (delta.top || delta.left || delta.bottom || delta.right) ChangeSize(&delta, 0);
}

void CView::Offset(int16_t dh, int16_t dv, uint8_t redraw) {
  if (redraw) Refresh();
  MoveFrame(Moved(frame_, dh, dv));
  if (redraw) Refresh();
}

namespace {

Rect16 FitDelta(const Rect16& frame, const Rect16& target, bool h, bool v) {
  Rect16 d{};
  if (h) {
    d.left = int16_t(target.left - frame.left);
    d.right = int16_t(target.right - frame.right);
  }
  if (v) {
    d.top = int16_t(target.top - frame.top);
    d.bottom = int16_t(target.bottom - frame.bottom);
  }
  return d;
}

}  // namespace

void CView::FitToEnclosure(uint8_t h, uint8_t v) {
  if (!enclosure_) return;
  const Rect16 d = FitDelta(frame_, enclosure_->Interior(), h, v);
  ChangeSize(&d, 0);
}

void CView::FitToEnclFrame(uint8_t h, uint8_t v) {
  if (!enclosure_) return;
  const Rect16 d = FitDelta(frame_, enclosure_->frame_, h, v);
  ChangeSize(&d, 0);
}

// Panoramas.

void CPanorama::IPanorama(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                          int16_t vEncl, int16_t hSizing, int16_t vSizing) {
  IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
}

void CPanorama::SetBounds(const Rect16* bounds) {
  Log("CPanorama::SetBounds", "%d,%d,%d,%d", bounds->top, bounds->left, bounds->bottom, bounds->right);
  bounds_ = *bounds;
}

void CPanorama::GetBounds(Rect16* out) const { *out = bounds_; }
void CPanorama::GetPosition(Point16* out) const { *out = position_; }
Point16 CPanorama::Origin() const { return position_; }

// The frame stays over the picture where it can; a picture smaller than the frame stays at its
// top-left corner.
void CPanorama::ScrollTo(Point16 p, uint8_t redraw) {
  const int maxH = std::max<int>(bounds_.left, bounds_.right - Width());
  const int maxV = std::max<int>(bounds_.top, bounds_.bottom - Height());
  p.h = int16_t(std::clamp<int>(p.h, bounds_.left, maxH));
  p.v = int16_t(std::clamp<int>(p.v, bounds_.top, maxV));
  Log("CPanorama::ScrollTo", "%d,%d, %d", p.h, p.v, redraw);
  const int dh = p.h - position_.h, dv = p.v - position_.v;
  position_ = p;
  // Subviews keep their places in the picture.
  for (size_t i = 0; i < SubviewCount(); ++i) Subview(i)->Offset(int16_t(-dh), int16_t(-dv), 0);
  if (redraw) Refresh();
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
  if (hasHoriz) {
    hBar_ = new CScrollBar;
    hBar_->IView(this, supervisor, int16_t(w - kBar), kBar, 0, int16_t(h - kBar), 5, 3);
  }
  if (hasVert) {
    vBar_ = new CScrollBar;
    vBar_->IView(this, supervisor, kBar, int16_t(h - kBar), int16_t(w - kBar), 0, 1, 5);
  }
  if (hasSizeBox) {
    sizeBox_ = new CSizeBox;
    sizeBox_->IView(this, supervisor, kBar, kBar, int16_t(w - kBar), int16_t(h - kBar), 1, 3);
  }
}

Rect16 CScrollPane::Interior() const {
  Rect16 r = frame_;
  if (vBar_ || sizeBox_) r.right = int16_t(r.right - kBar);
  if (hBar_ || sizeBox_) r.bottom = int16_t(r.bottom - kBar);
  return r;
}

void CScrollPane::InstallPanorama(CPanorama* panorama) {
  Log("CScrollPane::InstallPanorama", "%s", "");
  panorama_ = panorama;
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
  panorama_->ScrollTo({int16_t(p.v + vSteps * vStep_), int16_t(p.h + hSteps * hStep_)}, redraw);
}

// Texts in windows.

void CEditText::IEditText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                          int16_t vEncl, int16_t hSizing, int16_t vSizing, int16_t lineWidth) {
  IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
  lineWidth_ = lineWidth;
  HostAllocation host;
  text_ = strdup("");
}

void CEditText::Specify(uint8_t editable, uint8_t selectable, uint8_t stylable) {
  Log("CEditText::Specify", "%d, %d, %d", editable, selectable, stylable);
  editable_ = editable;
  selectable_ = selectable;
  stylable_ = stylable;
}

void CEditText::SetTextPtr(const char* text, int32_t length) {
  Log("CEditText::SetTextPtr", "\"%.*s\"", int(std::max(length, 0)), text ? text : "");
  char* copy = static_cast<char*>(std::malloc(size_t(std::max(length, 0)) + 1));
  if (!copy) return;
  if (length > 0) std::memcpy(copy, text, size_t(length));
  copy[std::max(length, 0)] = 0;
  std::free(text_);
  text_ = copy;
  length_ = std::max(length, 0);
  selStart_ = selEnd_ = 0;
  if (window_) Refresh();
}

void CEditText::SetAlignment(int16_t alignment) { alignment_ = alignment; }
void CEditText::SetFontNumber(int16_t font) { font_ = font; }
void CEditText::SetFontSize(int16_t size) { size_ = size; }
void CEditText::SetFontStyle(int16_t face) { face_ = face; }

// One line per CR, a line height of the size plus 2, aligned in the frame.
void CEditText::Draw(const Rect16*) {
  Rect16 r;
  GetFrame(&r);
  EraseRect(&r);
  TextFont(font_);
  TextSize(size_);
  TextFace(face_);
  const int16_t lineHeight = int16_t((size_ > 0 ? size_ : 12) + 2);
  const char* text = GetTextCString();
  int16_t base = int16_t(r.top + lineHeight - 3);
  while (*text) {
    const char* end = std::strchr(text, '\r');
    const int16_t n = int16_t(std::min<size_t>(end ? size_t(end - text) : std::strlen(text), 255));
    const int16_t w = TextWidth(text, 0, n);
    const int16_t left = alignment_ < 0 ? int16_t(r.right - w) : alignment_ > 0 ? int16_t((r.left + r.right - w) / 2) : r.left;
    _MoveTo(left, base);
    _DrawText(text, 0, n);
    base = int16_t(base + lineHeight);
    if (!end) break;
    text = end + 1;
  }
}

// Buttons in windows.

void CButton::IButton(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                      int16_t vEncl, int16_t hSizing, int16_t vSizing, const char* title) {
  IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
  SetTitleC(title);
}

// Longer titles are cut to what the button holds.
void CButton::SetTitleC(const char* title) {
  Log("CButton::SetTitleC", "\"%s\"", title ? title : "");
  std::strncpy(title_, title ? title : "", sizeof title_ - 1);
  title_[sizeof title_ - 1] = 0;
  if (window_) Refresh();
}

void CButton::DoClick(Point16, int16_t, int32_t) { SimulateClick(); }

void CButton::Draw(const Rect16*) {
  Rect16 r;
  GetFrame(&r);
  EraseRect(&r);
  FrameRoundRect(&r, 8, 8);
  if (default_) {
    Rect16 ring = r;
    InsetRect(&ring, 2, 2);
    FrameRoundRect(&ring, 6, 6);
  }
  const int16_t n = int16_t(std::strlen(title_));
  _MoveTo(int16_t((r.left + r.right - TextWidth(title_, 0, n)) / 2), int16_t(r.bottom - 6));
  _DrawText(title_, 0, n);
}

// Popups in windows.

void CPopupPanePlus::IPopupPanePlus(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                                    int16_t hEncl, int16_t vEncl, int16_t hSizing, int16_t vSizing, int16_t menuId) {
  int32_t failure = Enter("CPopupPanePlus::IPopupPanePlus", "%d", menuId);
  IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
  if (failure == 0) {
    HostAllocation host;
    std::vector<std::string> texts;
    try {
      const orv::host::Resource* mnuu = FindResource("MNUU", menuId);
      if (!mnuu) throw ResourceError("no \"MNUU\" " + std::to_string(menuId));
      for (const MnuuItem& m : ParseMnuu(mnuu->bytes).items) texts.push_back(ShownText(m.text));
      auto* menu = new CPopupMenu;
      DialogState::SetPopup(this, menu, NewMenu(texts), menuId);
      supervisor->DependUpon(this);
    } catch (const ResourceError& e) {
      Problem("popup " + std::to_string(menuId) + ": " + e.what());
      failure = kResNotFound;
    }
  }
  if (failure != 0) RaiseHostFailure(failure);
}

bool CPopupPanePlus::PickItem(int16_t item) {
  Log("CPopupPanePlus::PickItem", "%d", item);
  if (!popup_ || !enabled_ || !shown_) return false;
  const MenuHandle menu = popup_->GetMacMenu();
  if (item < 1 || item > CountMItems(menu) || !orv::host::assist::MenuItemEnabled(menu, item)) return false;
  checked_ = item;
  int32_t info = (int32_t(popup_->MenuId()) << 16) | item;
  BroadcastChange(kReasonPopupChoice, &info);
  return true;
}

}  // namespace orv::gp
