// SPDX-License-Identifier: MIT
#include "dialog_answers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "classlib/dialog_items.h"
#include "classlib/window_host.h"
#include "error_words.h"
#include "mac_roman.h"
#include "shown_text.h"
#include "text_match.h"
#include "toolbox_dialog_hooks.h"

namespace orv::cli {
namespace {

using host::assist::DialogAction;

// The user's UTF-8 in the module's characters; `what` names the text in the refusal.
std::string ModuleText(const std::string& text, const std::string& where, const std::string& what) {
  try {
    return host::Utf8ToMacRoman(text);
  } catch (const host::TextError& e) {
    throw UsageError(where + what + ": " + e.what());
  }
}

// How an answer given with --dialog is placed in messages; one from a file is placed by the file's
// name and line.
constexpr char kDialogOption[] = "--dialog: ";

// Adds one answer as typed; `where` leads its refusal.
void AddAnswer(DialogAnswers& answers, const std::string& text, const std::string& where) {
  if (text.find('\0') != std::string::npos)
    throw UsageError(where + "dialog answer " + host::QuotedText(text.substr(0, text.find('\0'))) +
                     " is followed by a NUL byte, which no field takes");
  if (text == "ok") return answers.actions.Add({DialogAction::Return});
  if (text == "cancel") return answers.actions.Add({DialogAction::Escape});
  const size_t eq = text.find('=');
  const std::string item = text.substr(0, eq);
  const bool byNumber = !item.empty() && std::all_of(item.begin(), item.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  if (eq == std::string::npos || item.empty())
    throw UsageError(where + "dialog answer " + host::QuotedText(text) + ": expected ITEM=VALUE or LABEL=VALUE");
  if (!byNumber) {
    const std::string given = (where == kDialogOption ? "--dialog " : where) + host::QuotedText(text);
    answers.byLabel.push_back({answers.actions.size(), ModuleText(item, where, "the label"), given});
    return answers.actions.Add({DialogAction::Set, 0, ModuleText(text.substr(eq + 1), where, "the value for \"" + item + "\"")});
  }
  DialogAction action;
  try {
    action = host::assist::ParseDialogAnswer(text);
  } catch (const std::invalid_argument& e) {
    throw UsageError(where + e.what());
  }
  action.text = ModuleText(action.text, where, "the value of item " + item);
  answers.actions.Add(action);
}

std::string Trimmed(const std::string& s) {
  const size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// The item the label names in the module's dialogs.
int16_t ItemByLabel(const DialogAnswers::ByLabel& answer, const std::vector<host::assist::ModuleDialog>& dialogs,
                    const std::string& module) {
  std::vector<std::string> labels;
  for (const host::assist::ModuleDialog& d : dialogs) {
    const int16_t item = host::assist::FindItemByLabel(d, answer.label);
    if (item > 0) return item;
    if (item < 0)
      throw UsageError(answer.given + ": several items of " + DialogName(d.title, module) +
                       " are labelled \"" + host::MacRomanToUtf8(answer.label) + "\"; give the item's number (orvane params " + module + ")");
    for (const host::assist::DialogItem& i : d.items)
      if (host::assist::FindItemByLabel(d, i.label) == i.item) labels.push_back(host::MacRomanToUtf8(i.label));
  }
  if (dialogs.empty()) throw UsageError(answer.given + ": " + module + " has no dialog");
  throw UsageError(answer.given + ": no item labelled \"" + host::MacRomanToUtf8(answer.label) + "\" (" +
                   host::NameList(labels) + ")");
}

}  // namespace

DialogAnswers TakeDialogAnswers(Args& args, std::vector<NamedFile>& read) {
  DialogAnswers answers;
  for (const std::string& file : TakeSingleOption(args, "answers")) {
    read.push_back({file, "--answers"});
    std::string text = ReadUserFile(file, "--answers");
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a byte-order mark, as editors may write
    // A line an answer at most, each held in a few bytes more than its text.
    answers.actions.Reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1, text.size());
    size_t at = 0;
    for (int number = 1; at < text.size(); ++number) {
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      const std::string answer = Trimmed(line.substr(0, line.find('#')));
      if (!answer.empty()) AddAnswer(answers, answer, file + ":" + std::to_string(number) + ": ");
      at = end + 1;
    }
  }
  for (const std::string& answer : TakeOption(args, "dialog")) AddAnswer(answers, answer, kDialogOption);
  const bool ok = TakeFlag(args, "ok"), cancel = TakeFlag(args, "cancel");
  if (ok && cancel) throw UsageError("--ok and --cancel exclude each other");
  if (ok) answers.actions.Add({DialogAction::Return});
  if (cancel) answers.actions.Add({DialogAction::Escape});
  return answers;
}

host::assist::DialogScript ResolveDialogAnswers(DialogAnswers answers, const std::string& modulePath) {
  const std::string module = std::filesystem::path(modulePath).stem().string();
  std::vector<host::assist::ModuleDialog> dialogs;
  for (const DialogAnswers::ByLabel& a : answers.byLabel) {
    if (dialogs.empty()) dialogs = host::assist::ReadModuleDialogs(modulePath);
    answers.actions.SetItem(a.index, ItemByLabel(a, dialogs, module));
  }
  return std::move(answers.actions);
}

void ScriptAnswers(host::assist::DialogScript actions) {
  host::assist::SetRefusalEndsDialog(true);
  host::assist::ScriptDialog(0, std::move(actions));
}

std::string DialogName(const std::string& title, const std::string& module) {
  return title.empty() ? "the options dialog of " + module : "the dialog \"" + host::MacRomanToUtf8(title) + "\"";
}

namespace {

// What the dialog came to show the user but let nobody type (a program's errors), a line per CR.
// True when there was any.
bool PrintShownErrors(const host::assist::DialogRecord& d) {
  bool any = false;
  for (size_t i = 0; i < d.atEnd.size() && i < d.atEntry.size(); ++i) {
    const host::assist::ItemSnapshot& item = d.atEnd[i];
    if (item.kind != "edit" || item.editable || item.text.empty() || item.text == d.atEntry[i].text) continue;
    std::string text = host::MacRomanToUtf8(item.text);
    std::replace(text.begin(), text.end(), '\r', '\n');
    std::fprintf(stderr, "%s%s", text.c_str(), text.back() == '\n' ? "" : "\n");
    any = true;
  }
  return any;
}

// The line (from 1) of the text a module selected in a field the user types into, as it points
// at the line a program stopped on; 0 when it selected none. LF, CR LF and CR each end a line.
int32_t SelectedLine(const host::assist::DialogRecord& d) {
  for (size_t i = 0; i < d.atEnd.size() && i < d.atEntry.size(); ++i) {
    const host::assist::ItemSnapshot& item = d.atEnd[i];
    const host::assist::ItemSnapshot& before = d.atEntry[i];
    if (item.kind != "edit" || !item.editable || item.selectionStart >= item.selectionEnd) continue;
    if (item.text == before.text && item.selectionStart == before.selectionStart &&
        item.selectionEnd == before.selectionEnd)
      continue;  // as the dialog opened
    int32_t line = 1;
    const size_t end = std::min(size_t(item.selectionStart), item.text.size());
    for (size_t c = 0; c < end; ++c)
      line += item.text[c] == '\r' || (item.text[c] == '\n' && (c == 0 || item.text[c - 1] != '\r'));
    return line;
  }
  return 0;
}

}  // namespace

std::string ModuleRefusal() {
  const host::assist::Refusal& r = host::assist::FirstRefusal();
  if (r.words.empty()) return "";
  return r.alert ? "the module's alert \"" + host::MacRomanToUtf8(r.words) + "\"" : r.words;
}

std::string ErrorInWords(int32_t code) {
  return host::WordsWithCode(host::assist::ErrorWords(code), code);
}

void CheckDialogsAnswered(const std::string& module, const std::string& outcome) {
  for (const host::assist::DialogRecord& d : host::assist::DialogHistory()) {
    const std::string name = DialogName(d.title, module);
    if (!d.refused.empty())
      throw UsageError(name + " refused an answer (" + host::MacRomanToUtf8(d.refused.front()) +
                       (d.untypedOutOfRange ? "; give it with --dialog " + std::to_string(d.untypedOutOfRange) + "=VALUE"
                                            : std::string()) +
                       "); " + outcome);
    // The answers stopped at the module's refusal: those after it were meant for a dialog that
    // had gone on.
    if (d.stoppedByModule && d.unusedAnswers > 0) {
      PrintShownErrors(d);
      throw UsageError(name + " took no answer after " + ModuleRefusal() + " and was cancelled (" +
                       std::to_string(d.unusedAnswers) + (d.unusedAnswers == 1 ? " answer" : " answers") +
                       " not taken); " + outcome);
    }
    // An alert (printed before this) kept the dialog open, whether or not a program ran.
    if (d.unanswered && d.alerts > 0) {
      PrintShownErrors(d);
      throw UsageError(name + " was left open after the module's alert and was cancelled; " + outcome);
    }
    if (d.unanswered && PrintShownErrors(d))
      throw UsageError(name + ": the program failed with the errors above and the dialog was cancelled; " + outcome);
    // OK reached the module, which kept the dialog open without a word. Kinescript's program that
    // stopped itself with halt() (the only stop that leaves no message) has its line selected; a
    // failure the host answered, or none selected, is the module's work failing.
    const std::string why = host::assist::LastHostAnswer();
    if (d.unanswered && d.defaultSent && why.empty() && module == "Kinescript")
      if (const int32_t line = SelectedLine(d))
        throw UsageError(name + " stayed open after OK: the program stopped at its halt() on line " +
                         std::to_string(line) + ", and the dialog was cancelled; " + outcome);
    // Otherwise its work failed.
    if (d.unanswered && d.defaultSent) {
      throw UsageError(name + " stayed open after OK: the module's work failed without a message" +
                       (why.empty() ? "" : " (the host had answered it: " + why + ")") + ", and the dialog was cancelled; " +
                       outcome);
    }
    if (d.unanswered)
      throw UsageError(name + " was not answered and was cancelled (give --ok or --cancel, and --dialog ITEM=VALUE for "
                       "its fields); " + outcome);
    if (d.unusedAnswers > 0)
      throw UsageError(name + " ended with " + std::to_string(d.unusedAnswers) +
                       (d.unusedAnswers == 1 ? " answer" : " answers") +
                       " left that it never took (an answer before them closed it); " + outcome);
  }
}

void CheckDialogResources(const std::string& module, const std::string& outcome) {
  const std::string damaged = toolbox::ObserveDialogs().damagedResource;
  if (!damaged.empty())
    throw UsageError(DialogName("", module) + " cannot be shown: its resources are damaged (" + damaged + "); " + outcome);
}

void CheckAnswersTaken(const std::string& module, const std::string& outcome) {
  if (host::assist::DialogScriptPending())
    throw UsageError(module + " opened no dialog to take the dialog answers; " + outcome);
}

}  // namespace orv::cli
