// SPDX-License-Identifier: MIT
// The panes: texts, number fields with their range, decimals and length rules, controls, radio
// groups and popups over toolbox menus.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialog_state.h"
#include "host_state.h"
#include "toolbox_text.h"

namespace orv::gp {

using namespace orv::host::assist;

// Keeps what each pane holds and shows, and turns changes into redraws, commands or broadcasts. A
// text field has a zero-terminated heap buffer with its length and selection; typing and
// EM_REPLACESEL both go through ReplaceSelection, which builds a new buffer, then fits the bounds
// and scrolls to the caret. Number fields format into and parse from that same buffer. A radio
// group stores no choice of its own but reads it from its members' values, while a popup keeps a
// 1-based item number into its toolbox menu.
void CView::Enable() {
  Log("CView::Enable", "%d", IsEnabled());
  enabled_ = 1;
}

void CView::Disable() {
  Log("CView::Disable", "%d", IsEnabled());
  enabled_ = 0;
}

CEditText::~CEditText() { std::free(text_); }

void CEditText::SetTextCString(const char* text) {
  Log("CEditText::SetTextCString", "%d, \"%s\"", item_, text ? text : "");
  // Null becomes an empty text of length 0, so SetTextPtr gets a valid pointer either way.
  SetTextPtr(text ? text : "", text ? int32_t(std::strlen(text)) : 0);
}

const char* CEditText::GetTextCString() const { return text_ ? text_ : ""; }

// The limit counts bytes, and a text exactly maxLength_ long still passes.
bool CEditText::Accepts(const char* text) const { return std::strlen(text) <= size_t(maxLength_); }

void CEditText::SetSelection(int32_t start, int32_t end, uint8_t redraw) {
  Log("CEditText::SetSelection", "%d, %d, %d, %d", item_, start, end, redraw);
  // The end is clamped first and the start against it, which keeps 0 <= selStart_ <= selEnd_ <=
  // length_, as ReplaceSelection's copies require. In a text of 5, a request for 7 to 9 gives 5 to
  // 5; an inverted 4 to 2 gives 2 to 2.
  selEnd_ = std::clamp(end, 0, length_);
  selStart_ = std::clamp(start, 0, selEnd_);
  if (redraw && window_) Refresh();
}

void CEditText::ScrollToSelection() {
  Log("CEditText::ScrollToSelection", "%d", item_);
  ShowSelection(1);
}

// The least scroll that brings the line of the selection's start into the frame.
void CEditText::ShowSelection(uint8_t redraw) {
  // Lines end at '\r', so the returns before the selection give its line, counted from 0.
  const int32_t line = int32_t(std::count(text_, text_ + selStart_, '\r'));
  const int32_t top = line * LineHeight(), bottom = top + LineHeight();
  Point16 p = position_;
  if (top < p.v) p.v = int16_t(std::min<int32_t>(top, INT16_MAX));
  else if (bottom > p.v + Height()) p.v = int16_t(std::min<int32_t>(bottom - Height(), INT16_MAX));
  p = Clamped(p);
  if (p.v != position_.v) MovePosition(p, redraw);
}

uint8_t CEditText::BecomeGopher(uint8_t become) {
  Log("CEditText::BecomeGopher", "%d, %d", item_, become);
  gopher_ = become != 0;
  return 1;
}

bool CEditText::ReplaceSelection(const char* bytes, int32_t count) {
  // The new length is settled before anything changes, so a refused edit leaves text and selection
  // as they were. With 10 bytes, 2 to 5 selected and 4 inserted, it is 10 - 3 + 4 = 11.
  const int32_t length = length_ - (selEnd_ - selStart_) + count;
  if (count < 0 || length > maxLength_) return false;
  char* text = static_cast<char*>(std::malloc(size_t(length) + 1));
  if (!text) return false;
  // The new text is the part before the selection, the inserted bytes and the part after it. The
  // old buffer is freed only after these copies, so `bytes` may point into it.
  if (selStart_) std::memcpy(text, text_, size_t(selStart_));
  if (count) std::memcpy(text + selStart_, bytes, size_t(count));
  if (length_ > selEnd_) std::memcpy(text + selStart_ + count, text_ + selEnd_, size_t(length_ - selEnd_));
  text[length] = 0;
  std::free(text_);
  text_ = text;
  length_ = length;
  // The caret lands behind the inserted bytes. This and the new bounds must be in place before
  // ShowSelection, which finds the line from selStart_ and clamps the scroll.
  selStart_ = selEnd_ = selStart_ + count;
  FitBoundsToText();
  ShowSelection(0);  // the caret stays in view
  if (window_) Refresh();
  return true;
}

void CEditText::TypeChar(char c, int16_t modifiers, int32_t repeat) {
  Log("CEditText::TypeChar", "%d, %d, %d, %d", item_, c, modifiers, repeat);
  // The character replaces any selection, and is dropped when the field is full.
  ReplaceSelection(&c, 1);
}

int32_t CEditText::GetLength() const { return length_; }

// This is the address of the member itself, so it outlives a change of buffer. A char* read
// through it does not: ReplaceSelection and SetDoubleValue free the old text.
char** CEditText::GetTextHandle() { return &text_; }

// Shown in plain decimals (never with an exponent, which no one could type back), with up to 15
// decimals and no trailing zeros; an integer field rounds.
void CNumText::SetDoubleValue(double value) {
  Log("CNumText::SetDoubleValue", "%d, %.17g", item_, value);
  // The largest double has 309 digits; with sign, point, 15 decimals and the final zero it still
  // fits.
  char text[400];
  std::snprintf(text, sizeof text, decimals_ ? "%.15f" : "%.0f", value);
  if (decimals_) {
    // 2.5 is printed as 2.500000000000000 and cut to "2.5"; 3 is cut to "3." and then to "3". The
    // point stops the loop, so zeros of the whole part stay.
    char* end = text + std::strlen(text);
    while (end[-1] == '0') *--end = 0;
    if (end[-1] == '.') end[-1] = 0;
  }
  std::free(text_);
  text_ = strdup(text);
  length_ = text_ ? int32_t(std::strlen(text_)) : 0;
  selStart_ = selEnd_ = 0;
  FitBoundsToText();
  if (window_) Refresh();
}

double CNumText::GetDoubleValue() const {
  const double v = std::strtod(GetTextCString(), nullptr);
  Log("CNumText::GetDoubleValue", "%d -> %.17g", item_, v);
  return v;
}

// Digits, one leading minus where the range has negatives, one point where decimals are allowed,
// and no longer than the field's length.
bool CNumText::Accepts(const char* text) const {
  if (!CEditText::Accepts(text) || *text == 0) return false;
  bool point = false, digit = false;
  for (const char* c = text; *c; ++c) {
    if (*c >= '0' && *c <= '9') digit = true;
    else if (*c == '.' && decimals_ && !point) point = true;
    else if (*c == '-' && c == text && min_ < 0) continue;
    else return false;
  }
  // A digit is required, so "-" and "." fail, while "-.5" passes where negatives and decimals are
  // allowed.
  return digit;
}

bool CNumText::InRange() const {
  const double v = std::strtod(GetTextCString(), nullptr);
  // Both limits belong to the range. Empty text reads as 0 here; it is Accepts that refuses it.
  return v >= min_ && v <= max_;
}

void CControl::Activate() {
  Log("CControl::Activate", "%d", item_);
  enabled_ = 1;
}

void CControl::Deactivate() {
  Log("CControl::Deactivate", "%d", item_);
  enabled_ = 0;
}

void CControl::SetValue(int32_t value) {
  Log("CControl::SetValue", "%d, %d", item_, value);
  value_ = value;
}

int32_t CControl::GetValue() const { return value_; }

void CButton::SetDefault(uint8_t isDefault) {
  if (window_) Log("CButton::SetDefault", "\"%s\", %d", title_, isDefault);
  if (default_ != isDefault && window_) Refresh();
  default_ = isDefault;
}

void CButton::SetClickCmd(int32_t command) {
  Log("CButton::SetClickCmd", "%d, %d", item_, command);
  command_ = command;
}

void CProgressPane::SetProgressValue(int32_t value, int32_t maximum) {
  Log("CProgressPane::SetProgressValue", "%d, %d, %d", item_, value, maximum);
  value_ = value;
  maximum_ = maximum;
  // A bar on the screen shows its new value at once, as a thermometer does.
  if (window_ && shown_) {
    Prepare();
    Draw(nullptr);
  }
}

void CProgressPane::Draw(const orv::Rect16*) {
  orv::Rect16 r;
  GetFrame(&r);
  EraseRect(&r);
  _FrameRect(&r);
  // Without a positive maximum only the empty frame is drawn, which also keeps the division below
  // from dividing by zero.
  if (maximum_ <= 0) return;
  orv::Rect16 done = r;
  InsetRect(&done, 1, 1);
  // The product is taken in 64 bits so that large values can't overflow. For 100 pixels inside the
  // border, 30 of 120 fills 25; values below 0 or above the maximum give an empty or a full bar.
  const int64_t part = std::clamp<int64_t>(int64_t(done.right - done.left) * value_ / maximum_, 0, done.right - done.left);
  done.right = int16_t(done.left + part);
  PaintRect(&done);
}

// A click the user could make: a disabled or hidden button does nothing.
void CButton::SimulateClick() {
  Log("CButton::SimulateClick", "%d", item_);
  if (enabled_ && shown_ && supervisor_) supervisor_->DoCommand(command_);
}

void CRadioGroupPane::SetSelectedItem(int16_t item) {
  Log("CRadioGroupPane::SetSelectedItem", "%d, %d", item_, item);
  // Without this check, an item outside the group would switch every member off.
  if (!IsMember(item)) return;
  for (int16_t i = 0; i < memberCount_; ++i) members_[i]->SetValue(members_[i]->ItemNumber() == item ? 1 : 0);
}

// Returns the first member whose value is set, or 0 when none is.
int16_t CRadioGroupPane::GetSelectedItem() const {
  for (int16_t i = 0; i < memberCount_; ++i)
    if (members_[i]->GetValue()) return members_[i]->ItemNumber();
  return 0;
}

bool CRadioGroupPane::IsMember(int16_t item) const {
  for (int16_t i = 0; i < memberCount_; ++i)
    if (members_[i]->ItemNumber() == item) return true;
  return false;
}

MenuHandle CPopupMenu::GetMacMenu() const { return menu_; }

CPopupMenu* CPopupPane::GetPopupMenu() const { return popup_; }

CPopupPane::~CPopupPane() {
  if (!popup_) return;
  // The menu goes first, because its handle is fetched from the popup object.
  DisposeMenu(popup_->GetMacMenu());
  popup_->Dispose();
}

void CPopupPanePlus::SelectMenuItem(int16_t item) {
  Log("CPopupPanePlus::SelectMenuItem", "%d, %d", item_, item);
  // Items count from 1. Anything outside the menu keeps the old choice and broadcasts nothing.
  if (item < 1 || item > CountMItems(popup_->GetMacMenu())) return;
  checked_ = item;
  // The menu's id fills the high word and the item the low word: menu 128, item 3 gives
  // 0x00800003. Listeners get a pointer to this local, valid only during the broadcast; checked_
  // is already new by then.
  int32_t choice = int32_t(uint32_t(uint16_t(popup_->MenuId())) << 16 | uint32_t(uint16_t(item)));
  BroadcastChange(kReasonPopupChoice, &choice);
}

int16_t CPopupPanePlus::GetCheckedItem() const { return checked_; }

void CPopupPanePlus::Activate() {
  Log("CPopupPanePlus::Activate", "%d", item_);
  enabled_ = 1;
}

void CPopupPanePlus::Deactivate() {
  Log("CPopupPanePlus::Deactivate", "%d", item_);
  enabled_ = 0;
}

void CPopupPanePlus::ClearMenu() {
  Log("CPopupPanePlus::ClearMenu", "%d", item_);
  ClearMenuItems(popup_->GetMacMenu());
  checked_ = 0;
}

void CPopupPanePlus::Draw(const orv::Rect16*) {
  orv::Rect16 r;
  GetFrame(&r);
  EraseRect(&r);
  _FrameRect(&r);
  const std::vector<std::string> items = MenuItemsOf(popup_->GetMacMenu());
  // The menu may have shrunk since the choice was made, so the item is checked again; 0 or a
  // number past the end draws no text.
  if (checked_ >= 1 && size_t(checked_) <= items.size()) {
    const std::string& text = items[size_t(checked_ - 1)];
    _MoveTo(int16_t(r.left + 4), int16_t(r.bottom - 3));
    _DrawText(text.data(), 0, int16_t(std::min<size_t>(text.size(), 255)));
  }
  // The menu's mark: a small triangle pointing down at the right.
  const int16_t h = int16_t(r.right - 9), v = int16_t((r.top + r.bottom) / 2 - 1);
  // The rows are five, three and one pixels wide, centred on h.
  for (int16_t i = 0; i < 3; ++i) {
    _MoveTo(int16_t(h - 2 + i), int16_t(v + i));
    _LineTo(int16_t(h + 2 - i), int16_t(v + i));
  }
}

void CPopupPanePlus::SetComboBox() {
  // A choice past the menu's present end is dropped; one still within it stays.
  if (checked_ > CountMItems(popup_->GetMacMenu())) checked_ = 0;
}

// Only EM_REPLACESEL is served. The handle must really be a CEditText, since it is cast straight
// back; the result is 1 when the text went in and 0 when it was refused.
int32_t SendMessageA(NativeEdit* control, uint32_t message, uint32_t wParam, const char* lParam) {
  Log("SendMessageA", "%p, 0x%X, %u, \"%s\"", (void*)control, message, wParam, lParam ? lParam : "");
  auto* pane = reinterpret_cast<CEditText*>(control);
  if (!pane || message != EM_REPLACESEL || !lParam) return 0;
  return pane->ReplaceSelection(lParam, int32_t(std::strlen(lParam))) ? 1 : 0;
}

}  // namespace orv::gp
