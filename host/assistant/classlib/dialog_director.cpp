// SPDX-License-Identifier: MIT
// CDirDLOG: the dialog director built from a module's own "DLOG", "DITL" and "MNUU" resources,
// its pane getters, command handling and disposal. The modal loop is in dialog_runtime.cpp.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "dialog_items.h"
#include "dialog_state.h"
#include "host_state.h"
#include "window_host.h"

namespace orv::gp {

using namespace orv::host::assist;

namespace {

// Shared edges count as inside: a group from left 10 to right 100 holds a radio button whose right
// edge is 100, but not one whose right edge is 101.
bool Inside(const orv::host::assist::ResourceRect& inner, const orv::host::assist::ResourceRect& outer) {
  return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
         inner.right <= outer.right;
}

// A pane of the dialog's window at its item's rectangle.
template <class P>
P* Make(CDirDLOG* dialog, CWindowPlus* window, int16_t item, const ItemSpec& spec) {
  P* pane = new P;
  if (!pane) throw std::bad_alloc();
  const auto& r = spec.rect;
  // Width and height come from the edges: left 20, top 10, right 100, bottom 26 gives a pane 80
  // wide and 16 high at (20, 10).
  pane->IView(window, dialog, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top, 0, 2);
  DialogState::SetItem(pane, item, spec.enabled, !spec.hidden);
  // The link is made from both ends: the pane takes the dialog as a dependent, and the dialog
  // takes the pane as a provider.
  pane->CCollaborator::AddDependent(dialog);
  dialog->AddProvider(pane);
  return pane;
}

// Answers the host's error code; everything with a destructor stays inside this frame.
int32_t BuildDialog(CDirDLOG* dialog, DialogState* state, int16_t id) {
  // Whatever Build had stored in the state before it threw stays there, and the caller still uses
  // it. Exceptions of other types are not caught here.
  try {
    HostAllocation host;
    state->Build(dialog, id);
    return 0;
  } catch (const ResourceError& e) {
    Problem("dialog " + std::to_string(id) + ": " + e.what());
    return kResNotFound;
  } catch (const std::bad_alloc&) {
    return kHostErrMemory;
  }
}

// A number as a person types it: plain decimals, no exponent, no trailing zeros.
std::string PlainNumber(double value) {
  // The longest finite double needs a sign, 309 digits, a point, 15 decimals and the closing zero,
  // 327 bytes in all, so it fits.
  char text[400];
  std::snprintf(text, sizeof text, "%.15f", value);
  std::string s = text;
  // The fixed 15 decimals guarantee a point, which stops the stripping before it eats zeros of the
  // whole part: 10 is printed as "10.000000000000000", cut to "10." and then to "10".
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

// The first number field outside its range, by its label, with the range and what it holds; the
// value the dialog opened with, in a field no answer typed into, is said to be the dialog's own
// and the field is noted in the record.
std::string OutOfRange(DialogState& s) {
  for (size_t i = 0; i < s.specs.size(); ++i) {
    const ItemSpec& spec = s.specs[i];
    if (spec.kind != ItemSpec::Number) continue;
    const auto* field = static_cast<const CNumText*>(s.panes[i]);
    if (field->InRange()) continue;
    std::string label = ItemLabel(s.specs, i);
    // Gives for example "Width" field (item 3) with the label in quotes, or the field (item 3)
    // when the item has no label.
    label = (label.empty() ? std::string("the") : '"' + label + '"') + " field (item " + std::to_string(i + 1) + ")";
    const std::string range = PlainNumber(spec.minimum) + " to " + PlainNumber(spec.maximum);
    const std::string value = field->GetTextCString();
    const std::vector<int16_t>& typed = s.record.typedInto;
    const bool untyped = std::find(typed.begin(), typed.end(), int16_t(i + 1)) == typed.end();
    // Outside the modal loop the entry snapshot does not describe the current run, so it is not
    // consulted. A text the module has changed since entry differs from the snapshot and gets the
    // general message below.
    if (s.modal && untyped && i < s.record.atEntry.size() && s.record.atEntry[i].text == value) {
      s.record.untypedOutOfRange = int16_t(i + 1);
      return label + " holds the dialog's own value \"" + value + "\", outside its " + range;
    }
    return label + " takes " + range + ", not \"" + value + "\"";
  }
  // The callers come here after Validate has failed on the same fields, so this is only the
  // fallback for a call made while every number field is in range.
  return "a number field is outside its range";
}

}  // namespace

// The text is built first, which may also note the field in the record; Refuse then logs it, and
// adds it to the record's refusals only while the dialog is modal.
void DialogState::RefuseOutOfRange() { Refuse(OutOfRange(*this)); }

void DialogState::SetItem(CPane* pane, int16_t item, bool enabled, bool shown) {
  pane->item_ = item;
  pane->enabled_ = enabled;
  pane->shown_ = shown;
}

void DialogState::SetEdit(CEditText* pane, const std::string& text, int32_t maxLength) {
  // An item's text may hold zero bytes: copied whole, not up to the first one.
  pane->text_ = static_cast<char*>(std::malloc(text.size() + 1));
  // A failed allocation throws nothing: the text stays null and the length below becomes 0, so the
  // two still agree.
  if (pane->text_) {
    std::memcpy(pane->text_, text.data(), text.size());
    // The closing zero is not part of length_: "abc" takes four bytes and has length 3.
    pane->text_[text.size()] = 0;
  }
  pane->length_ = pane->text_ ? int32_t(text.size()) : 0;
  pane->maxLength_ = maxLength;
  // Runs after the text and its length are in place, as the bounds are fitted to them.
  pane->FitBoundsToText();
}

void DialogState::SetRange(CNumText* pane, double minimum, double maximum, bool decimals) {
  pane->min_ = minimum;
  pane->max_ = maximum;
  pane->decimals_ = decimals;
}

void DialogState::SetButton(CButton* pane, const std::string& title, int32_t command) {
  // Going through "%s" keeps a percent sign in a title literal. A title longer than the array is
  // cut to fit and still ends in a zero.
  std::snprintf(pane->title_, sizeof pane->title_, "%s", title.c_str());
  pane->command_ = command;
}

// memberCount_ is both the count and the next free slot. Once the array is full, a further radio
// button is left out instead of being written past the end.
void DialogState::AddMember(CRadioGroupPane* group, CRadioControl* radio) {
  if (group->memberCount_ < int16_t(std::size(group->members_))) group->members_[group->memberCount_++] = radio;
}

void DialogState::SetPopup(CPopupPane* pane, CPopupMenu* menu, MenuHandle handle, int16_t id) {
  menu->menu_ = handle;
  menu->id_ = id;
  pane->popup_ = menu;
}

// Both resources are found and parsed before a window is made, so a missing "DLOG" or "DITL" fails
// early. A missing "MNUU" shows only in the pane loop, when the window and the panes of earlier
// items already exist.
void DialogState::Build(CDirDLOG* dialog, int16_t id) {
  const orv::host::Resource* dlog = FindResource("DLOG", id);
  if (!dlog) throw ResourceError("no \"DLOG\" resource in the current resource file");
  const DlogResource window = ParseDlog(dlog->bytes);
  const orv::host::Resource* ditl = FindResource("DITL", window.ditlId);
  if (!ditl) throw ResourceError("no \"DITL\" " + std::to_string(window.ditlId) + " in the current resource file");
  dlogId = id;
  title = window.title;
  rect = window.rect;
  for (const DitlItemResource& item : ParseDitl(ditl->bytes)) specs.push_back(DescribeItem(item));
  // Stored in the member at once, so that IDirDLOG can hand the window to the director even if a
  // later step throws. The local named window is the parsed "DLOG", hence the explicit this.
  this->window = new CWindowPlus;
  if (!this->window) throw std::bad_alloc();
  if (!this->window->OpenForDialog({rect.top, rect.left, rect.bottom, rect.right}, dialog)) throw std::bad_alloc();
  CWindowPlus* const w = this->window;

  // With the room reserved, the push_back at the end of each round cannot fail on memory and lose
  // a pane just made.
  panes.reserve(specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    const ItemSpec& s = specs[i];
    const int16_t item = int16_t(i + 1);
    CPane* pane = nullptr;
    switch (s.kind) {
      // Static and editable texts share one pane class, which is why GetEditText can answer both.
      case ItemSpec::Static:
      case ItemSpec::Edit: {
        auto* p = Make<CEditText>(dialog, w, item, s);
        SetEdit(p, s.text, s.maxLength);
        pane = p;
        break;
      }
      case ItemSpec::Number: {
        auto* p = Make<CNumText>(dialog, w, item, s);
        SetEdit(p, s.text, s.maxLength);
        SetRange(p, s.minimum, s.maximum, s.decimals);
        pane = p;
        break;
      }
      case ItemSpec::Button: {
        auto* p = Make<CButton>(dialog, w, item, s);
        SetButton(p, s.text, s.command);
        pane = p;
        break;
      }
      case ItemSpec::CheckBox: pane = Make<CCheckBox>(dialog, w, item, s); break;
      case ItemSpec::Radio: pane = Make<CRadioControl>(dialog, w, item, s); break;
      case ItemSpec::RadioGroup: pane = Make<CRadioGroupPane>(dialog, w, item, s); break;
      case ItemSpec::Popup: {
        // The menu is looked up and parsed before the pane is made, so a missing one throws while
        // this item has no pane yet.
        const orv::host::Resource* mnuu = FindResource("MNUU", s.menuId);
        if (!mnuu) throw ResourceError("item " + std::to_string(item) + ": no \"MNUU\" " + std::to_string(s.menuId));
        std::vector<std::string> texts;
        for (const MnuuItem& m : ParseMnuu(mnuu->bytes).items) texts.push_back(ShownText(m.text));
        auto* p = Make<CPopupPanePlus>(dialog, w, item, s);
        auto* menu = new CPopupMenu;
        if (!menu) throw std::bad_alloc();
        SetPopup(p, menu, NewMenu(texts), s.menuId);
        pane = p;
        break;
      }
      case ItemSpec::User: pane = Make<CPane>(dialog, w, item, s); break;
      case ItemSpec::Thermo: pane = Make<CProgressPane>(dialog, w, item, s); break;
    }
    pane->supervisor_ = dialog;
    // One pane for each spec, in the same order: panes[i] and specs[i] are item i + 1. The static
    // casts by kind throughout the dialog code depend on this.
    panes.push_back(pane);
  }
  // A radio group's members are the radio buttons that lie inside it.
  for (size_t g = 0; g < specs.size(); ++g) {
    // A second pass, because a radio button may be listed before or after its group and both panes
    // must exist. One lying inside two groups is added to both.
    if (specs[g].kind != ItemSpec::RadioGroup) continue;
    for (size_t r = 0; r < specs.size(); ++r)
      if (specs[r].kind == ItemSpec::Radio && Inside(specs[r].rect, specs[g].rect))
        AddMember(static_cast<CRadioGroupPane*>(panes[g]), static_cast<CRadioControl*>(panes[r]));
  }
}

// Only the panes go; the specs and the window are not touched. With the list cleared, Pane answers
// null for every item.
void DialogState::DisposePanes() {
  for (CPane* pane : panes) pane->Dispose();
  panes.clear();
}

// Items count from 1: in a dialog of five, item 5 is panes[4], while 0, 6 and negative numbers
// give null.
CPane* DialogState::Pane(int16_t item) const {
  return item >= 1 && size_t(item) <= panes.size() ? panes[size_t(item - 1)] : nullptr;
}

// The pointer leads into the specs vector, so it holds only as long as that vector is neither
// changed nor destroyed.
const ItemSpec* DialogState::Spec(int16_t item) const {
  return item >= 1 && size_t(item) <= specs.size() ? &specs[size_t(item - 1)] : nullptr;
}

// A command that is neither the default, Cancel or OK, nor carried by one of the dialog's buttons,
// leaves the modal loop running.
bool DialogState::EndsDialog(int32_t command) const {
  if (command == defaultCommand || command == kCancelCommand || command == kOkCommand) return true;
  for (const ItemSpec& s : specs)
    if (s.kind == ItemSpec::Button && s.command == command) return true;
  return false;
}

// Asks the group panes, not the rectangles. The first group in item order wins; null means the
// radio button stands alone, and a click then sets its own value.
CRadioGroupPane* DialogState::GroupOf(int16_t item) const {
  for (size_t g = 0; g < specs.size(); ++g)
    if (specs[g].kind == ItemSpec::RadioGroup && static_cast<CRadioGroupPane*>(panes[g])->IsMember(item))
      return static_cast<CRadioGroupPane*>(panes[g]);
  return nullptr;
}

void CDirDLOG::IDirDLOG(int16_t dlogId, CDirectorOwner* owner) {
  int32_t failure = Enter("CDirDLOG::IDirDLOG", "%d", dlogId);
  supervisor_ = owner;
  if (failure == 0) {
    // The state is kept even when building fails, so that Dispose can take down the panes already
    // made.
    state_ = new (std::nothrow) DialogState;
    failure = state_ ? BuildDialog(this, state_, dlogId) : kHostErrMemory;
    if (state_) itsWindow = state_->window;  // made even when the items were not all
  }
  // Raised last, with only plain values in this frame, because a failure can jump out without
  // running destructors; BuildDialog has already cleaned up its own.
  if (failure != 0) RaiseHostFailure(failure);
}

void CDirDLOG::Dispose() {
  Log("CDirDLOG::Dispose", "%d", state_ ? state_->dlogId : 0);
  if (state_) {
    // Disposed inside its modal loop (a failure jumped out of it): the scripted keys go up.
    if (state_->modal) SetHeldModifiers(state_->modifiersBefore);
    // The panes go before the state, which holds the only list of them used here.
    state_->DisposePanes();
    delete state_;
    state_ = nullptr;
  }
  CDirector::Dispose();
}

// Does not close anything itself: it sets the flag and the answer, and the loop in DoModalDialog
// sees them before its next action.
void CDirDLOG::DoCommand(int32_t command) {
  Log("CDirDLOG::DoCommand", "%d", command);
  if (!state_ || !state_->modal || !state_->EndsDialog(command)) return;
  // Also catches a default command that did not come through the script's SendCommand, which makes
  // the same check. If a field with range 1 to 100 holds 150, the default command is refused and
  // the loop goes on, while a Cancel that is not the default still ends it.
  if (command == state_->defaultCommand && !Validate()) return state_->RefuseOutOfRange();
  state_->ended = true;
  // If a second ending command arrives before the loop looks again, it replaces the first.
  state_->endCommand = command;
}

// Answers 1 in every case, though outside the modal loop the cancel command has no effect.
uint8_t CDirDLOG::Close(uint8_t) {
  DoCommand(kCancelCommand);
  return 1;
}

// Hidden and disabled number fields are checked too. It records nothing; the refusal's text is
// made separately by RefuseOutOfRange.
uint8_t CDirDLOG::Validate() {
  if (!state_) return 1;
  for (size_t i = 0; i < state_->specs.size(); ++i)
    if (state_->specs[i].kind == ItemSpec::Number && !static_cast<CNumText*>(state_->panes[i])->InRange()) return 0;
  return 1;
}

void CDirDLOG::SetTitleC(const char* title) {
  Log("CDirDLOG::SetTitleC", "\"%s\"", title ? title : "");
  // DoModalDialog copies the title into its record on entry, so a title set during the loop does
  // not change that record. Null is taken as an empty title.
  if (state_) state_->title = title ? title : "";
}

// Only logged: the modal state is set up and ended in DoModalDialog.
void CDirDLOG::BeginDialog() { Log("CDirDLOG::BeginDialog", "%d", state_ ? state_->dlogId : 0); }
void CDirDLOG::EndDialog() { Log("CDirDLOG::EndDialog", "%d", state_ ? state_->dlogId : 0); }

namespace {

// The pane of an item when it is of one of the kinds; else null.
CPane* PaneOfKind(const DialogState* s, int16_t item, std::initializer_list<ItemSpec::Kind> kinds) {
  // The kind check is what makes the static casts in the getters below valid, so each getter must
  // list only kinds whose panes Build makes of its class or one derived from it.
  const ItemSpec* spec = s ? s->Spec(item) : nullptr;
  if (!spec) return nullptr;
  for (ItemSpec::Kind k : kinds)
    if (spec->kind == k) return s->Pane(item);
  return nullptr;
}

}  // namespace

CPane* CDirDLOG::FindViewByID(int32_t id) {
  // The range is checked before narrowing to 16 bits; otherwise an id of 65537 would turn into
  // item 1.
  return state_ && id >= 1 && id <= INT16_MAX ? state_->Pane(int16_t(id)) : nullptr;
}

CEditText* CDirDLOG::GetEditText(int16_t item) {
  return static_cast<CEditText*>(PaneOfKind(state_, item, {ItemSpec::Static, ItemSpec::Edit, ItemSpec::Number}));
}
CNumText* CDirDLOG::GetNumText(int16_t item) {
  return static_cast<CNumText*>(PaneOfKind(state_, item, {ItemSpec::Number}));
}
CEditText* CDirDLOG::GetDialogText(int16_t item) { return GetEditText(item); }
CPopupPanePlus* CDirDLOG::GetPopupPanePlus(int16_t item) {
  return static_cast<CPopupPanePlus*>(PaneOfKind(state_, item, {ItemSpec::Popup}));
}
CCheckBox* CDirDLOG::GetCheckBox(int16_t item) {
  return static_cast<CCheckBox*>(PaneOfKind(state_, item, {ItemSpec::CheckBox}));
}
CRadioGroupPane* CDirDLOG::GetRadioGroupPane(int16_t item) {
  return static_cast<CRadioGroupPane*>(PaneOfKind(state_, item, {ItemSpec::RadioGroup}));
}
// Null for every item, as are GetColorPickPane and GetHotText: Build has no item kind for such
// panes.
CPane* CDirDLOG::GetTimeEntry(int16_t) { return nullptr; }
CPane* CDirDLOG::GetColorPickPane(int16_t) { return nullptr; }
CRadioControl* CDirDLOG::GetRadioButton(int16_t item) {
  return static_cast<CRadioControl*>(PaneOfKind(state_, item, {ItemSpec::Radio}));
}
CPane* CDirDLOG::GetHotText(int16_t) { return nullptr; }
// Unlike the getters by kind, this answers the pane of any item.
CPane* CDirDLOG::GetPane(int16_t item) { return state_ ? state_->Pane(item) : nullptr; }
CButton* CDirDLOG::GetButton(int16_t item) {
  return static_cast<CButton*>(PaneOfKind(state_, item, {ItemSpec::Button}));
}
void CDirDLOG::DisableTheMenus() {}
void CDirDLOG::EnableTheMenus() {}

}  // namespace orv::gp
