// SPDX-License-Identifier: MIT
// The panes: texts, number fields with their range, decimals and length rules, controls, radio
// groups and popups over toolbox menus.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialog_state.h"
#include "host_state.h"

namespace orv::gp {

using namespace orv::host::assist;

void CPane::Enable() {
  Log("CPane::Enable", "%d", item_);
  enabled_ = 1;
}

void CPane::Disable() {
  Log("CPane::Disable", "%d", item_);
  enabled_ = 0;
}

CEditText::~CEditText() { std::free(text_); }

void CEditText::SetTextCString(const char* text) {
  Log("CEditText::SetTextCString", "%d, \"%s\"", item_, text ? text : "");
  std::free(text_);
  text_ = strdup(text ? text : "");
}

const char* CEditText::GetTextCString() const { return text_ ? text_ : ""; }

bool CEditText::Accepts(const char* text) const { return std::strlen(text) <= size_t(maxLength_); }

// Shown in plain decimals (never with an exponent, which no one could type back), with up to 15
// decimals and no trailing zeros; an integer field rounds.
void CNumText::SetDoubleValue(double value) {
  Log("CNumText::SetDoubleValue", "%d, %.17g", item_, value);
  char text[400];
  std::snprintf(text, sizeof text, decimals_ ? "%.15f" : "%.0f", value);
  if (decimals_) {
    char* end = text + std::strlen(text);
    while (end[-1] == '0') *--end = 0;
    if (end[-1] == '.') end[-1] = 0;
  }
  std::free(text_);
  text_ = strdup(text);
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
  return digit;
}

bool CNumText::InRange() const {
  const double v = std::strtod(GetTextCString(), nullptr);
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

// A click the user could make: a disabled or hidden button does nothing.
void CButton::SimulateClick() {
  Log("CButton::SimulateClick", "%d", item_);
  if (enabled_ && shown_ && supervisor_) supervisor_->DoCommand(command_);
}

void CRadioGroupPane::SetSelectedItem(int16_t item) {
  Log("CRadioGroupPane::SetSelectedItem", "%d, %d", item_, item);
  if (!IsMember(item)) return;
  for (int16_t i = 0; i < memberCount_; ++i) members_[i]->SetValue(members_[i]->ItemNumber() == item ? 1 : 0);
}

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
  DisposeMenu(popup_->GetMacMenu());
  popup_->Dispose();
}

void CPopupPanePlus::SelectMenuItem(int16_t item) {
  Log("CPopupPanePlus::SelectMenuItem", "%d, %d", item_, item);
  if (item >= 1 && item <= CountMItems(popup_->GetMacMenu())) checked_ = item;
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

void CPopupPanePlus::SetComboBox() {
  if (checked_ > CountMItems(popup_->GetMacMenu())) checked_ = 0;
}

}  // namespace orv::gp
