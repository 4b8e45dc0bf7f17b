// SPDX-License-Identifier: MIT
// The scripted dialog runtime: DoModalDialog never waits for a person. It runs the answers a
// caller registered before the command (click an item, type into it, pick a popup entry, press
// Return or Escape) and records a snapshot of every item at entry. A click on a disabled or
// hidden item is refused and logged; a script that runs out, or a dialog with no script, ends as
// cancelled (command 101) and is reported as a host problem, so nothing can hang.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace orv::host::assist {

constexpr int32_t kOkCommand = 100;
constexpr int32_t kCancelCommand = 101;

struct DialogAction {
  enum Kind {
    Click,   // item: a button sends its command, a radio button turns on, a check box toggles
    Type,    // item, text: the text replaces the field's, by the field's rules
    Pick,    // item, value: the popup's menu item (from 1)
    Set,     // item, text: by the item's kind: type into a field, pick a popup entry, turn a
             // radio button on ("1"), set a check box ("0" or "1")
    Return,  // the default button (DoModalDialog's argument)
    Escape,  // the cancel command 101
    Key,     // text: one key typed to the dialog (DoKeyDown), its letter's virtual key code
  };
  Kind kind = Click;
  int16_t item = 0;
  std::string text = {};
  int32_t value = 0;
  uint16_t modifiers = 0;  // held during the action (0x0100 command, 0x0800 option)
};

/// A dialog's answers, packed: an answers file may hold millions of them, and each is held in
/// a few bytes more than its text.
class DialogScript {
 public:
  DialogScript() = default;
  // Not explicit: callers (tests above all) give a script as a list of actions.
  DialogScript(std::initializer_list<DialogAction> actions) : DialogScript(std::vector<DialogAction>(actions)) {}
  DialogScript(const std::vector<DialogAction>& actions);
  void Reserve(size_t actions, size_t textBytes);
  void Add(const DialogAction& action);
  size_t size() const { return actions_.size(); }
  bool empty() const { return actions_.empty(); }
  DialogAction operator[](size_t i) const;
  /// Sets the item of action i (an answer given by its label, once the label is looked up).
  void SetItem(size_t i, int16_t item) { actions_[i].item = item; }

 private:
  struct Packed {
    int32_t value;
    uint32_t textEnd;  // the text runs from the previous action's end to here
    int16_t item;
    uint16_t modifiers;
    uint8_t kind;
  };
  static_assert(sizeof(Packed) == 16);
  std::vector<Packed> actions_;
  std::string text_;
};

/// Queues a script for the next dialog with that DLOG id (0: the next dialog, whatever its id).
void ScriptDialog(int16_t dlogId, DialogScript actions);

/// Parses "ITEM=VALUE" into a Set action; throws std::invalid_argument with a message.
DialogAction ParseDialogAnswer(const std::string& answer);

struct ItemSnapshot {
  int16_t item = 0;
  std::string kind;  // "user", "static", "edit", "number", "button", "checkbox", "radio", "radiogroup", "popup"
  std::string text;  // shown text (a button's label, a field's contents)
  int32_t value = 0;  // control value; a radio group's selected item; a popup's checked item; a bar's progress
  bool enabled = true, shown = true;
  int32_t command = 0;  // a button's
  std::vector<std::string> popupItems;
  std::vector<int16_t> disabledPopupItems;
  int32_t selectionStart = 0, selectionEnd = 0;  // a text field's
  int32_t scrollTop = 0;                          // a text field's first row in view (pixels)
  bool editable = true;                           // a text field the user may type into
};

struct DialogRecord {
  int16_t dlogId = 0;
  std::string title;
  std::vector<ItemSnapshot> atEntry;  // taken when DoModalDialog starts
  std::vector<ItemSnapshot> atEnd;    // taken when it ends
  std::vector<std::string> refused;   // actions the dialog refused, with the reason
  int32_t answer = 0;                 // the command that ended it
  bool unanswered = false;            // the script ran out (or there was none): cancelled
  int32_t unusedAnswers = 0;          // answers still queued when an answer ended it, or the
                                      // module's refusal stopped them
  int32_t alerts = 0;                 // ErrorAlerts the module showed while it was open
  bool stoppedByModule = false;       // with SetRefusalEndsDialog on, left open at the module's
                                      // refusal (FirstRefusal), the answers after it not taken
  bool defaultSent = false;           // its default command (OK) reached the module
  std::vector<int16_t> typedInto;     // the text fields answers typed into
  int16_t untypedOutOfRange = 0;      // a number field whose value, the dialog's own and typed by
                                      // no answer, kept OK back
};

/// True while a script with answers in it waits for a dialog that has not come.
bool DialogScriptPending();

/// Every dialog run since the last reset, oldest first.
const std::vector<DialogRecord>& DialogHistory();
/// For the toolbox's own dialog manager (effects' dialogs): takes the first script queued for that
/// DLOG id (or for any dialog), false when none is; and adds a dialog to the history.
bool TakeDialogScript(int16_t dlogId, DialogScript* out);
void RecordDialog(DialogRecord record);
/// When on, the first answer a dialog refuses, and the module's first refusal (an alert, see
/// FirstRefusal), end it at once as cancelled, the answers after it not run: the front end's
/// answers must not go on to save or apply after one was refused. Off after ResetDialogRuntime.
void SetRefusalEndsDialog(bool on);
bool RefusalEndsDialog();
/// Dialog objects (directors and panes) alive now.
int32_t LiveDialogObjects();
/// Drops the queued scripts and the history, and turns SetRefusalEndsDialog off.
void ResetDialogRuntime();

}  // namespace orv::host::assist
