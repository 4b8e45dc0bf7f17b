// SPDX-License-Identifier: MIT
// The modal loop without a person: DoModalDialog runs the script registered for the dialog,
// refusing what a person could not do, and ends an unanswered dialog as cancelled.
#include "dialog_runtime.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <stdexcept>

#include "dialog_state.h"
#include "host_state.h"
#include "text_match.h"
#include "toolbox.h"
#include "window_classes.h"
#include "window_host.h"

namespace orv::host::assist {
namespace {

struct Script {
  int16_t dlogId;
  DialogScript actions;
};

std::deque<Script>& Scripts() {
  static std::deque<Script> scripts;
  return scripts;
}

std::vector<DialogRecord>& History() {
  static std::vector<DialogRecord> history;
  return history;
}

bool& RefusalEnds() {
  static bool ends = false;
  return ends;
}

// The first script queued for this dialog (or for any dialog); false when there is none.
bool TakeScript(int16_t dlogId, DialogScript* out) {
  for (auto it = Scripts().begin(); it != Scripts().end(); ++it) {
    if (it->dlogId != 0 && it->dlogId != dlogId) continue;
    *out = std::move(it->actions);
    Scripts().erase(it);
    return true;
  }
  return false;
}

using gp::DialogState;

// The actions below reach the module (commands, broadcasts), whose failure jumps out past
// destructors: a refusal's text is made only when it is refused.

// A command as a button sends it. The default command is held back while a number field is out of
// its range, before the module sees it: a module that handles its default command itself (and then
// ends the dialog with OK) never reaches the director's check.
void SendCommand(gp::CDirDLOG* dialog, DialogState& s, int32_t command) {
  if (command == s.defaultCommand && !dialog->Validate()) return s.RefuseOutOfRange();
  if (command == s.defaultCommand) s.record.defaultSent = true;
  dialog->DoCommand(command);
}

// A click on an item as a person makes it: hidden and disabled items refuse it.
void Click(gp::CDirDLOG* dialog, DialogState& s, int16_t item) {
  const ItemSpec* spec = s.Spec(item);
  gp::CPane* pane = s.Pane(item);
  auto refuse = [&](const std::string& why) { s.Refuse("click on item " + std::to_string(item) + ": " + why); };
  if (!spec) return refuse("no such item");
  if (!pane->IsShown()) return refuse("the item is hidden");
  if (!pane->IsEnabled()) return refuse("the item is disabled");
  switch (spec->kind) {
    case ItemSpec::Button: return SendCommand(dialog, s, static_cast<gp::CButton*>(pane)->Command());
    case ItemSpec::Radio: {
      if (gp::CRadioGroupPane* group = s.GroupOf(item)) group->SetSelectedItem(item);
      else static_cast<gp::CRadioControl*>(pane)->SetValue(1);
      int16_t on = 1;
      pane->BroadcastChange(gp::kReasonControlValue, &on);
      return;
    }
    case ItemSpec::CheckBox: {
      auto* box = static_cast<gp::CCheckBox*>(pane);
      box->SetValue(box->GetValue() ? 0 : 1);
      int16_t value = int16_t(box->GetValue());
      pane->BroadcastChange(gp::kReasonControlValue, &value);
      return;
    }
    default: return refuse("a " + std::string(KindName(spec->kind)) + " item takes no click");
  }
}

// A typed text as a refusal quotes it: its first line, cut after a few words.
std::string Quoted(const std::string& text) {
  constexpr size_t kShown = 40;
  const size_t end = std::min(text.find_first_of("\r\n"), kShown);
  std::string quoted(1, '"');
  quoted.append(text, 0, end);
  quoted += end < text.size() ? "...\"" : "\"";
  return quoted;
}

void Type(DialogState& s, int16_t item, const std::string& text) {
  const ItemSpec* spec = s.Spec(item);
  auto refuse = [&](const std::string& why) {
    s.Refuse("typing " + Quoted(text) + " into item " + std::to_string(item) + ": " + why);
  };
  if (!spec || (spec->kind != ItemSpec::Edit && spec->kind != ItemSpec::Number)) return refuse("not a text field");
  auto* field = static_cast<gp::CEditText*>(s.Pane(item));
  if (!field->IsShown() || !field->IsEnabled()) return refuse("the field is hidden or disabled");
  if (!field->Editable()) return refuse("the field only shows the module's text; nobody can type into it");
  // Lines end in a carriage return in the fields, whatever the answer's source used.
  std::string typed = text;
  std::replace(typed.begin(), typed.end(), '\n', '\r');
  if (typed.size() > size_t(spec->maxLength))
    return refuse("the field holds at most " + std::to_string(spec->maxLength) + " characters, the text has " +
                  std::to_string(typed.size()));
  if (!field->Accepts(typed.c_str()))
    return refuse(spec->kind != ItemSpec::Number ? "the field does not take this text"
                  : spec->decimals                ? "the field takes only a number"
                                                  : "the field takes only a whole number");
  field->SetTextCString(typed.c_str());
  s.record.typedInto.push_back(item);
}

// `given` is the entry as the answer named it, for the refusal; empty: its number.
void Pick(DialogState& s, int16_t item, int32_t menuItem, const std::string& given = "") {
  const ItemSpec* spec = s.Spec(item);
  auto refuse = [&](const std::string& why) {
    s.Refuse("picking " + (given.empty() ? "entry " + std::to_string(menuItem) : "\"" + given + "\"") + " in item " +
             std::to_string(item) + ": " + why);
  };
  if (!spec || spec->kind != ItemSpec::Popup) return refuse("not a popup");
  auto* popup = static_cast<gp::CPopupPanePlus*>(s.Pane(item));
  if (!popup->IsShown() || !popup->IsEnabled()) return refuse("the popup is hidden or disabled");
  const gp::MenuHandle menu = popup->GetPopupMenu()->GetMacMenu();
  if (menuItem < 1 || menuItem > CountMItems(menu)) return refuse("no such entry (it has " + NameList(MenuItemsOf(menu)) + ")");
  if (!MenuItemEnabled(menu, int16_t(menuItem))) return refuse("the entry is disabled");
  popup->SelectMenuItem(int16_t(menuItem));  // tells the dialog
}

// A popup entry given by its number, or by its text without regard to case; 0 when it has none
// such (Pick refuses it).
int32_t EntryNumber(DialogState& s, int16_t item, const std::string& text) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (!text.empty() && *end == 0) return n >= 1 && n <= INT16_MAX ? int32_t(n) : 0;
  if (s.Spec(item)->kind != ItemSpec::Popup) return 0;
  const std::vector<std::string> entries =
      MenuItemsOf(static_cast<gp::CPopupPanePlus*>(s.Pane(item))->GetPopupMenu()->GetMacMenu());
  for (size_t i = 0; i < entries.size(); ++i)
    if (SameText(entries[i], text)) return int32_t(i + 1);
  return 0;
}

// A button with this command, clicked; without one the command goes to the dialog directly.
void PressCommand(gp::CDirDLOG* dialog, DialogState& s, int32_t command) {
  for (size_t i = 0; i < s.specs.size(); ++i)
    if (s.specs[i].kind == ItemSpec::Button && static_cast<gp::CButton*>(s.panes[i])->Command() == command)
      return Click(dialog, s, int16_t(i + 1));
  SendCommand(dialog, s, command);
}

void TypeKey(gp::CDirDLOG* dialog, const DialogAction& a) {
  const char c = a.text.empty() ? 0 : a.text[0];
  const uint8_t virtualKey = uint8_t(std::toupper(static_cast<unsigned char>(c)));
  gp::EventRecord event = KeyEvent(gp::kKeyDown, c, virtualKey, 0, false, a.modifiers);
  dialog->DoKeyDown(c, virtualKey, &event);
}

void Act(gp::CDirDLOG* dialog, DialogState& s, const DialogAction& a) {
  switch (a.kind) {
    case DialogAction::Key: return TypeKey(dialog, a);
    case DialogAction::Click: return Click(dialog, s, a.item);
    case DialogAction::Type: return Type(s, a.item, a.text);
    case DialogAction::Pick: return Pick(s, a.item, a.value);
    case DialogAction::Return: return PressCommand(dialog, s, s.defaultCommand);
    case DialogAction::Escape: return PressCommand(dialog, s, kCancelCommand);
    case DialogAction::Set: {
      const ItemSpec* spec = s.Spec(a.item);
      if (!spec) return s.Refuse("setting item " + std::to_string(a.item) + ": no such item");
      const bool onOff = a.text == "0" || a.text == "1";
      const int32_t v = std::atoi(a.text.c_str());
      switch (spec->kind) {
        case ItemSpec::Popup: return Pick(s, a.item, EntryNumber(s, a.item, a.text), a.text);
        case ItemSpec::Radio:
        case ItemSpec::Button:
        case ItemSpec::CheckBox:
          if (!onOff) return s.Refuse("setting item " + std::to_string(a.item) + " to \"" + a.text + "\": it takes 0 or 1");
          if (spec->kind != ItemSpec::CheckBox) {
            if (v) Click(dialog, s, a.item);
          } else if (static_cast<gp::CControl*>(s.Pane(a.item))->GetValue() != v) {
            Click(dialog, s, a.item);
          }
          return;
        default: return Type(s, a.item, a.text);
      }
    }
  }
}

// One action with its modifier keys held down.
void Apply(gp::CDirDLOG* dialog, DialogState& s, const DialogAction& a) {
  SetHeldModifiers(a.modifiers);
  Act(dialog, s, a);
  SetHeldModifiers(s.modifiersBefore);
}

}  // namespace

DialogScript::DialogScript(const std::vector<DialogAction>& actions) {
  for (const DialogAction& a : actions) Add(a);
}

void DialogScript::Reserve(size_t actions, size_t textBytes) {
  actions_.reserve(actions);
  text_.reserve(textBytes);
}

void DialogScript::Add(const DialogAction& a) {
  text_ += a.text;
  actions_.push_back({a.value, uint32_t(text_.size()), a.item, a.modifiers, uint8_t(a.kind)});
}

DialogAction DialogScript::operator[](size_t i) const {
  const Packed& p = actions_[i];
  const uint32_t begin = i == 0 ? 0 : actions_[i - 1].textEnd;
  return {DialogAction::Kind(p.kind), p.item, text_.substr(begin, p.textEnd - begin), p.value, p.modifiers};
}

void ScriptDialog(int16_t dlogId, DialogScript actions) { Scripts().push_back({dlogId, std::move(actions)}); }

DialogAction ParseDialogAnswer(const std::string& answer) {
  const size_t eq = answer.find('=');
  char* end = nullptr;
  const long item = eq == std::string::npos ? 0 : std::strtol(answer.c_str(), &end, 10);
  if (eq == std::string::npos || end != answer.c_str() + eq || item < 1 || item > 255)
    throw std::invalid_argument("dialog answer \"" + answer + "\": expected ITEM=VALUE with an item number from 1");
  DialogAction a;
  a.kind = DialogAction::Set;
  a.item = int16_t(item);
  a.text = answer.substr(eq + 1);
  return a;
}

bool DialogScriptPending() {
  return std::any_of(Scripts().begin(), Scripts().end(), [](const Script& s) { return !s.actions.empty(); });
}

const std::vector<DialogRecord>& DialogHistory() { return History(); }
bool TakeDialogScript(int16_t dlogId, DialogScript* out) { return TakeScript(dlogId, out); }
void RecordDialog(DialogRecord record) { History().push_back(std::move(record)); }

void SetRefusalEndsDialog(bool on) { RefusalEnds() = on; }
bool RefusalEndsDialog() { return RefusalEnds(); }

void ResetDialogRuntime() {
  Scripts().clear();
  History().clear();
  RefusalEnds() = false;
}

}  // namespace orv::host::assist

namespace orv::gp {

using namespace orv::host::assist;

void DialogState::Refuse(const std::string& why) {
  Log("DialogRefused", "%s", why.c_str());
  if (modal) record.refused.push_back(why);
}

std::vector<ItemSnapshot> DialogState::Snapshot() const {
  std::vector<ItemSnapshot> items;
  for (size_t i = 0; i < specs.size(); ++i) {
    const ItemSpec& spec = specs[i];
    CPane* pane = panes[i];
    ItemSnapshot snap;
    snap.item = int16_t(i + 1);
    snap.kind = KindName(spec.kind);
    snap.enabled = pane->IsEnabled();
    snap.shown = pane->IsShown();
    switch (spec.kind) {
      case ItemSpec::Static:
      case ItemSpec::Edit:
      case ItemSpec::Number: {
        auto* text = static_cast<CEditText*>(pane);
        snap.text.assign(*text->GetTextHandle() ? *text->GetTextHandle() : "", size_t(text->GetLength()));
        text->GetSelection(&snap.selectionStart, &snap.selectionEnd);
        Point16 position;
        text->GetPosition(&position);
        snap.scrollTop = position.v;
        snap.editable = text->Editable();
        break;
      }
      case ItemSpec::Button:
        snap.text = spec.text;
        snap.command = spec.command;
        break;
      case ItemSpec::CheckBox:
      case ItemSpec::Radio:
        snap.text = spec.text;
        snap.value = static_cast<CControl*>(pane)->GetValue();
        break;
      case ItemSpec::RadioGroup: snap.value = static_cast<CRadioGroupPane*>(pane)->GetSelectedItem(); break;
      case ItemSpec::Popup: {
        auto* popup = static_cast<CPopupPanePlus*>(pane);
        snap.value = popup->GetCheckedItem();
        snap.popupItems = MenuItemsOf(popup->GetPopupMenu()->GetMacMenu());
        for (int16_t m = 1; m <= int16_t(snap.popupItems.size()); ++m)
          if (!MenuItemEnabled(popup->GetPopupMenu()->GetMacMenu(), m)) snap.disabledPopupItems.push_back(m);
        break;
      }
      case ItemSpec::Thermo: snap.value = static_cast<CProgressPane*>(pane)->Value(); break;
      case ItemSpec::User: break;
    }
    items.push_back(std::move(snap));
  }
  return items;
}

int32_t CDirDLOG::DoModalDialog(int32_t defaultCommand) {
  Log("CDirDLOG::DoModalDialog", "%d", defaultCommand);
  if (!state_) return kCancelCommand;
  DialogState& s = *state_;
  s.record = DialogRecord{};
  s.record.dlogId = s.dlogId;
  s.record.title = s.title;
  s.record.atEntry = s.Snapshot();
  s.modal = true;
  s.ended = false;
  s.defaultCommand = defaultCommand;
  s.modifiersBefore = HeldModifiers();
  const size_t alertsBefore = Alerts().size();

  s.script = DialogScript();
  const bool scripted = TakeScript(s.dlogId, &s.script);
  // The port that was current comes back when the loop ends (a module may draw the dialog meanwhile).
  GWorldPtr portBefore = nullptr;
  GDHandle deviceBefore = nullptr;
  GetGWorld(&portBefore, &deviceBefore);
  // The front end's answers stop at a refused answer and at the module's refusal (an alert): the
  // answers after it were meant for a dialog that had gone on.
  size_t next = 0;
  auto stopped = [&] { return RefusalEnds() && (!s.record.refused.empty() || !FirstRefusal().words.empty()); };
  for (; next < s.script.size() && !s.ended && !stopped(); ++next) Apply(this, s, s.script[next]);
  s.record.stoppedByModule = !s.ended && RefusalEnds() && !FirstRefusal().words.empty();
  if (s.ended || s.record.stoppedByModule) s.record.unusedAnswers = int32_t(s.script.size() - next);
  s.record.alerts = int32_t(Alerts().size() - alertsBefore);
  if (!s.ended) {
    s.record.unanswered = true;
    s.endCommand = kCancelCommand;
    Problem("dialog " + std::to_string(s.dlogId) + " \"" + s.title + "\" " +
            (scripted ? "was not ended by its answers" : "was not answered") + ": cancelled");
  }
  SetGWorld(portBefore, deviceBefore);
  s.modal = false;
  s.record.atEnd = s.Snapshot();
  s.record.answer = s.endCommand;
  History().push_back(std::move(s.record));
  Log("CDirDLOG::DoModalDialog", "-> %d", s.endCommand);
  return s.endCommand;
}

}  // namespace orv::gp
