// SPDX-License-Identifier: MIT
// Views of a window: placement in an enclosure, sizing when the enclosure changes size, hit
// testing, preparing the port, and the window forms of the text (its lines as a panorama), button
// and popup panes. Panoramas and scroll panes are in scroll_panes.cpp.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture.h"
#include "dialog_state.h"
#include "host_state.h"
#include "rect16.h"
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

// The subviews in the order they were made. The order carries meaning: HitView searches it from
// the back, and Dispose empties it from the back.
struct CView::Subviews {
  std::vector<CView*> list;
};

namespace {

Rect16 Moved(Rect16 r, int dh, int dv) {
  return {int16_t(r.top + dv), int16_t(r.left + dh), int16_t(r.bottom + dv), int16_t(r.right + dh)};
}

}  // namespace

CView::~CView() { delete subviews_; }

// Subviews go first, and each takes itself off this list as it goes, which is what ends the loop.
// The view deletes itself last, so it must have been made with new and must not be touched after
// this call.
void CView::Dispose() {
  while (subviews_ && !subviews_->list.empty()) subviews_->list.back()->Dispose();
  // Without this the enclosure would keep a dangling pointer, and its own Dispose would call
  // through it.
  if (enclosure_ && enclosure_->subviews_) std::erase(enclosure_->subviews_->list, this);
  DropDependencies();
  delete this;
}

uint8_t CView::IsEnabled() const { return enabled_; }
uint8_t CView::IsShown() const { return shown_; }

// Takes a position in the enclosure's local coordinates and stores the frame in window
// coordinates, the form that all methods here expect in frame_.
void CView::IView(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                  int16_t vEncl, int16_t hSizing, int16_t vSizing) {
  supervisor_ = supervisor;
  enclosure_ = enclosure;
  hSizing_ = hSizing;
  vSizing_ = vSizing;
  // A view without an enclosure starts at 0,0; the given position is not used and window_ stays as
  // it was.
  if (!enclosure) {
    frame_ = {0, 0, height, width};
    return;
  }
  window_ = enclosure->window_;
  const Point16 o = enclosure->Origin();
  // With an enclosure at left 100 whose origin is h 30, hEncl 50 gives 100 + 50 - 30 = 120.
  const int16_t left = int16_t(enclosure->frame_.left + hEncl - o.h), top = int16_t(enclosure->frame_.top + vEncl - o.v);
  frame_ = {top, left, int16_t(top + height), int16_t(left + width)};
  // The list is made with the first subview; until then subviews_ is null and SubviewCount()
  // answers 0.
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
// The index must be below SubviewCount(), as neither the list pointer nor the index is checked.
CView* CView::Subview(size_t i) const { return subviews_->list[i]; }

Point16 CView::Origin() const { return {0, 0}; }
Rect16 CView::Interior() const { return frame_; }

// Gives the frame in local coordinates, starting at the origin: a view 80 wide with origin h 30
// gets left 30 and right 110, wherever it lies in the window.
void CView::GetFrame(Rect16* out) const {
  const Point16 o = Origin();
  *out = {o.v, o.h, int16_t(o.v + Height()), int16_t(o.h + Width())};
}

// Undoes the placement made in IView: with frame left 100 and origin h 30, window h 120 becomes
// local h 50.
Point16 CView::WindowToLocal(Point16 p) const {
  const Point16 o = Origin();
  return {int16_t(p.v - frame_.top + o.v), int16_t(p.h - frame_.left + o.h)};
}

// The last made subview lies on top.
CView* CView::HitView(Point16 p) {
  // A hidden view, or one the point misses, ends the search for its whole branch, so the part of a
  // subview that sticks out of its enclosure is not hit.
  if (!shown_ || !Contains(frame_, p)) return nullptr;
  for (size_t i = SubviewCount(); i-- > 0;)
    if (CView* hit = subviews_->list[i]->HitView(p)) return hit;
  // No subview took the point, so the view itself is the answer; ClickWindow compares this with
  // the window to find clicks on bare background.
  return this;
}

void CView::Prepare() {
  if (!window_ || !window_->Port()) return;
  SetGWorld(window_->Port(), nullptr);
  const Point16 o = Origin();
  // Shifts the port so that local coordinates land on the frame: with frame left 100 and origin h
  // 30 the port's left edge becomes -70, and local 30 falls on window h 100.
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
  // The distance must be taken before frame_ is overwritten. Subview frames are in window
  // coordinates too, so each has to move by the same amount, and the call recurses to carry the
  // move down the tree.
  const int dh = frame.left - frame_.left, dv = frame.top - frame_.top;
  frame_ = frame;
  for (size_t i = 0; i < SubviewCount(); ++i) {
    CView* s = subviews_->list[i];
    s->MoveFrame(Moved(s->frame_, dh, dv));
  }
}

// The delta is no rectangle but a movement for each edge. Refreshing both before and after the
// change covers the old area as well as the new one.
void CView::ChangeSize(const Rect16* delta, uint8_t redraw) {
  Log("CView::ChangeSize", "%d,%d,%d,%d, %d", delta->top, delta->left, delta->bottom, delta->right, redraw);
  if (redraw) Refresh();
  const Rect16 old = frame_;
  MoveFrame(Moved(frame_, delta->left, delta->top));
  // Right and bottom are counted from the old frame, as MoveFrame has already shifted them. A
  // frame from 10 to 110 with delta left 5 and right 25 moves to 15..115, then ends as 15..135,
  // and dw is 20.
  frame_.bottom = int16_t(old.bottom + delta->bottom);
  frame_.right = int16_t(old.right + delta->right);
  const int16_t dw = int16_t(delta->right - delta->left), dh = int16_t(delta->bottom - delta->top);
  // A pure move is complete after MoveFrame; the sizing options of the subviews matter only when
  // the width or height changed.
  if (dw || dh)
    for (size_t i = 0; i < SubviewCount(); ++i) subviews_->list[i]->EnclosureResized(dw, dh);
  if (redraw) Refresh();
}

// Sizing options: horizontally 1 follows the right edge and 5 stretches; vertically 3 follows the
// bottom and 5 stretches; the others stay.
void CView::EnclosureResized(int16_t dw, int16_t dh) {
  Rect16 delta{};
  // The enclosure's own shift has already reached this view through MoveFrame, so only the growth
  // is handled here. With dw 20, option 1 moves both edges by 20, while option 5 moves the right
  // edge alone.
  if (hSizing_ == 1) delta.left = delta.right = dw;
  if (hSizing_ == 5) delta.right = dw;
  if (vSizing_ == 3) delta.top = delta.bottom = dh;
  if (vSizing_ == 5) delta.bottom = dh;
  // A view that stays as it is ends the recursion here. No redraw is asked for, since the
  // enclosure's ChangeSize refreshes when its caller wants it.
  if (delta.top || delta.left || delta.bottom || delta.right) ChangeSize(&delta, 0);
}

// Only moves: the size is unchanged, so the sizing options of the subviews are not applied.
void CView::Offset(int16_t dh, int16_t dv, uint8_t redraw) {
  if (redraw) Refresh();
  MoveFrame(Moved(frame_, dh, dv));
  if (redraw) Refresh();
}

namespace {

// Gives the edge movements that ChangeSize needs to bring frame onto target. A frame from 10 to 50
// and a target from 0 to 100 give left -10 and right 50; a direction not asked for keeps zeros and
// so does not change.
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

// Fits to the enclosure's Interior(), which for a plain CView is its frame, so the result then
// equals that of FitToEnclFrame.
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

// Texts in windows.

void CEditText::IEditText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                          int16_t vEncl, int16_t hSizing, int16_t vSizing, int16_t lineWidth) {
  IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
  lineWidth_ = lineWidth;
  HostAllocation host;
  // The empty text is a heap copy because SetTextPtr hands the old text to std::free.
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
  // When memory runs out the old text, length and selection all stay in place.
  if (!copy) return;
  if (length > 0) std::memcpy(copy, text, size_t(length));
  copy[std::max(length, 0)] = 0;
  // The old text is freed only after the copy is made, so the caller may pass a pointer into the
  // present text.
  std::free(text_);
  text_ = copy;
  length_ = std::max(length, 0);
  // The selection is a pair of offsets into the old text, which mean nothing in the new one.
  selStart_ = selEnd_ = 0;
  FitBoundsToText();
  MovePosition(Clamped({0, 0}), 0);
  if (window_) Refresh();
}

void CEditText::SetAlignment(int16_t alignment) { alignment_ = alignment; }
void CEditText::SetFontNumber(int16_t font) { font_ = font; }
void CEditText::SetFontSize(int16_t size) {
  size_ = size;
  // The line height depends on the size alone, so this is the one font setter that has to fit the
  // bounds again.
  FitBoundsToText();
}
void CEditText::SetFontStyle(int16_t face) { face_ = face; }

// A size of 9 gives 11; a size of zero or less counts as 12 and gives 14.
int16_t CEditText::LineHeight() const { return int16_t((size_ > 0 ? size_ : 12) + 2); }
Point16 CEditText::ScrollUnit() const { return {LineHeight(), 1}; }

void CEditText::FitBoundsToText() {
  // Lines are counted as CRs plus one, so an empty text still has one line. Two lines at size 12
  // give a height of 28; very long texts are capped at what int16_t holds.
  const int32_t lines = 1 + int32_t(std::count(text_, text_ + (text_ ? length_ : 0), '\r'));
  PlaceBounds({0, 0, int16_t(std::min<int32_t>(lines * LineHeight(), INT16_MAX)), Width()});
}

// One line per CR, a line height of the size plus 2, aligned in the frame; only the lines in the
// frame are drawn, and the selection is inverted over them.
void CEditText::Draw(const Rect16*) {
  Rect16 r;
  GetFrame(&r);
  EraseRect(&r);
  ClipRect(&r);
  TextFont(font_);
  TextSize(size_);
  TextFace(face_);
  const int16_t lineHeight = LineHeight();
  const char* const text = text_ ? text_ : "";
  int32_t start = 0;
  // The test is <= so that an empty text, or the empty line after a last CR, gets its turn: "ab"
  // plus CR has length 3 and gives lines starting at 0 and 3, then start becomes 4 and the loop
  // ends.
  for (int32_t line = 0; start <= length_; ++line) {
    const char* cr = static_cast<const char*>(std::memchr(text + start, '\r', size_t(length_ - start)));
    const int32_t end = cr ? int32_t(cr - text) : length_;
    const int32_t top = line * lineHeight;
    if (top >= r.bottom) break;
    if (top + lineHeight > r.top) {
      const int16_t n = int16_t(std::min<int32_t>(end - start, 255));
      const int16_t w = TextWidth(text + start, 0, n);
      const int16_t left = alignment_ < 0   ? int16_t(r.right - w)
                           : alignment_ > 0 ? int16_t((r.left + r.right - w) / 2)
                                            : r.left;
      _MoveTo(left, int16_t(top + lineHeight - 3));
      _DrawText(text + start, 0, n);
      // The selected part of the line; a selection that goes on past the line's end reaches the
      // frame's right edge.
      const int32_t from = std::max(selStart_, start), to = std::min(selEnd_, end);
      // The case from == to matters for an empty line inside a longer selection: nothing in it has
      // width, but selEnd_ > end still gives it a band up to the right edge.
      if (selStart_ < selEnd_ && from <= to && (from < to || selEnd_ > end)) {
        // Offsets are capped at n so that the band is measured only over characters that were
        // drawn.
        const int16_t x0 = int16_t(left + TextWidth(text + start, 0, int16_t(std::min<int32_t>(from - start, n))));
        const int16_t x1 = selEnd_ > end ? r.right
                                         : int16_t(left + TextWidth(text + start, 0, int16_t(std::min<int32_t>(to - start, n))));
        const Rect16 band{int16_t(top), x0, int16_t(top + lineHeight), x1};
        _InvertRect(&band);
      }
    }
    start = end + 1;
  }
  const Rect16 everything{INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX};
  // The clip to the frame is lifted again, or later drawing in this port would stay confined to
  // this pane.
  ClipRect(&everything);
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
  // strncpy writes no closing zero when the title fills the space.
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
  // Centres the title: in a button from 0 to 80, a title 30 wide starts at 25.
  _MoveTo(int16_t((r.left + r.right - TextWidth(title_, 0, n)) / 2), int16_t(r.bottom - 6));
  _DrawText(title_, 0, n);
}

// Popups in windows.

void CPopupPanePlus::IPopupPanePlus(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                                    int16_t hEncl, int16_t vEncl, int16_t hSizing, int16_t vSizing, int16_t menuId) {
  int32_t failure = Enter("CPopupPanePlus::IPopupPanePlus", "%d", menuId);
  // The pane is placed even when a failure is already due, so it is in its enclosure's list and
  // goes when the enclosure is disposed.
  IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
  if (failure == 0) {
    HostAllocation host;
    std::vector<std::string> texts;
    try {
      const orv::host::Resource* mnuu = FindResource("MNUU", menuId);
      // Goes to the catch below, which turns it into kResNotFound.
      if (!mnuu) throw ResourceError("no \"MNUU\" " + std::to_string(menuId));
      for (const MnuuItem& m : ParseMnuu(mnuu->bytes).items) texts.push_back(ShownText(m.text));
      auto* menu = new CPopupMenu;
      DialogState::SetPopup(this, menu, NewMenu(texts), menuId);
      // Makes the supervisor a dependent of this pane, for the change that PickItem broadcasts.
      // Unlike in IView, the supervisor must not be null here.
      supervisor->DependUpon(this);
    } catch (const ResourceError& e) {
      Problem("popup " + std::to_string(menuId) + ": " + e.what());
      failure = kResNotFound;
    }
  }
  // Raised only after the inner block has ended, so the strings and the HostAllocation are already
  // gone if the raise jumps out.
  if (failure != 0) RaiseHostFailure(failure);
}

// Returns false and changes nothing when the pane has no menu, is disabled or hidden, or the item
// is out of range or disabled. Picking the item already checked broadcasts again.
bool CPopupPanePlus::PickItem(int16_t item) {
  Log("CPopupPanePlus::PickItem", "%d", item);
  if (!popup_ || !enabled_ || !shown_) return false;
  const MenuHandle menu = popup_->GetMacMenu();
  if (item < 1 || item > CountMItems(menu) || !orv::host::assist::MenuItemEnabled(menu, item)) return false;
  checked_ = item;
  // The menu number goes in the high half and the item in the low half: menu 128, item 3 gives
  // 0x00800003. The item is at least 1 here, so no sign bits spill into the menu number.
  int32_t info = (int32_t(popup_->MenuId()) << 16) | item;
  // checked_ is set before this, so dependents see the new choice. They get the address of a
  // local, which is good only during the call.
  BroadcastChange(kReasonPopupChoice, &info);
  return true;
}

}  // namespace orv::gp
