// SPDX-License-Identifier: MIT
// Dialog answers for `assist` and `render`: --dialog ITEM=VALUE or "LABEL=VALUE" (repeatable),
// --ok or --cancel, or an answer file (--answers FILE: one "ITEM=VALUE", "LABEL=VALUE", "ok" or
// "cancel" a line, "#" starts a comment). A refused answer ends the command: nothing is written.
#pragma once

#include <string>
#include <vector>

#include "classlib/dialog_runtime.h"
#include "cli.h"

namespace orv::cli {

// The answers as given, in order: packed, as an answers file may hold millions. Those given by
// label wait for their item number, looked up in the module's dialogs.
struct DialogAnswers {
  struct ByLabel {
    size_t index;       // in `actions`
    std::string label;  // in the module's characters
    std::string given;  // where it was given and as typed, for messages: --dialog "X", FILE:LINE: "X"
  };
  host::assist::DialogScript actions;
  std::vector<ByLabel> byLabel;
  bool empty() const { return actions.empty(); }
};

/// Removes the answer options from args and returns the answers in order, the ending answer
/// (OK or Cancel) last; empty when none were given. The answer file read is added to `read`.
/// Throws UsageError on a malformed answer.
DialogAnswers TakeDialogAnswers(Args& args, std::vector<NamedFile>& read);

/// The answers as the dialog runtime takes them, labels turned into item numbers from the module's
/// dialog resources. Throws UsageError for a label no item has, or several have.
host::assist::DialogScript ResolveDialogAnswers(DialogAnswers answers, const std::string& modulePath);

/// Queues answers for the next dialog; one the dialog refuses ends it cancelled, the rest unrun.
void ScriptAnswers(host::assist::DialogScript actions);

/// How messages name a dialog: by its title, else as the module's options dialog.
std::string DialogName(const std::string& title, const std::string& module);

/// The module's first refusal in the user's words (its alert's text quoted, or the host's failure
/// as it stands: a footage frame's file and what is wrong with it); "" when there was none.
std::string ModuleRefusal();

/// An error code the host or a module answered with, for messages: its words, the number after
/// them in brackets ("there is not enough memory (error -108)").
std::string ErrorInWords(int32_t code);

/// After a command: throws UsageError when a dialog refused an answer, took no answer after the
/// module's refusal (an alert), was left unanswered (it was cancelled, so nothing was changed) or
/// was closed with answers left over; `outcome` ends the message, what became of the outputs.
/// Prints the errors a dialog showed in a field nobody types into.
void CheckDialogsAnswered(const std::string& module, const std::string& outcome = "nothing was written");

/// After an effect's options dialog: throws UsageError when the toolbox could not show it because
/// one of its resources is damaged, saying what is wrong with it.
void CheckDialogResources(const std::string& module, const std::string& outcome = "nothing was written");

/// After a command that ran without failing: throws UsageError when answers were given but no
/// dialog came to take them.
void CheckAnswersTaken(const std::string& module, const std::string& outcome = "nothing was written");

}  // namespace orv::cli
