// SPDX-License-Identifier: MIT
#include "dialog_answers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "classlib/dialog_items.h"
#include "mac_roman.h"
#include "text_match.h"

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

DialogAnswer Answer(const std::string& text, const std::string& where) {
  if (text == "ok") return {{DialogAction::Return}, "", text};
  if (text == "cancel") return {{DialogAction::Escape}, "", text};
  const size_t eq = text.find('=');
  const std::string item = text.substr(0, eq);
  const bool byNumber = !item.empty() && std::all_of(item.begin(), item.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  if (eq == std::string::npos || item.empty())
    throw UsageError(where + "dialog answer \"" + text + "\": expected ITEM=VALUE or LABEL=VALUE");
  if (!byNumber) {
    const std::string label = ModuleText(item, where, "the label");
    return {{DialogAction::Set, 0, ModuleText(text.substr(eq + 1), where, "the value for \"" + item + "\"")}, label, text};
  }
  DialogAnswer answer;
  try {
    answer = {host::assist::ParseDialogAnswer(text), "", text};
  } catch (const std::invalid_argument& e) {
    throw UsageError(where + e.what());
  }
  answer.action.text = ModuleText(answer.action.text, where, "the value of item " + item);
  return answer;
}

std::string Trimmed(const std::string& s) {
  const size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// The item the label names in the module's dialogs.
int16_t ItemByLabel(const DialogAnswer& answer, const std::vector<host::assist::ModuleDialog>& dialogs,
                    const std::string& module) {
  std::vector<std::string> labels;
  for (const host::assist::ModuleDialog& d : dialogs) {
    const int16_t item = host::assist::FindItemByLabel(d, answer.label);
    if (item > 0) return item;
    if (item < 0)
      throw UsageError("--dialog \"" + answer.given + "\": several items of " + DialogName(d.title, module) +
                       " are labelled \"" + host::MacRomanToUtf8(answer.label) + "\"; give the item's number (orvane params " + module + ")");
    for (const host::assist::DialogItem& i : d.items)
      if (host::assist::FindItemByLabel(d, i.label) == i.item) labels.push_back(host::MacRomanToUtf8(i.label));
  }
  if (dialogs.empty()) throw UsageError("--dialog \"" + answer.given + "\": " + module + " has no dialog");
  throw UsageError("--dialog \"" + answer.given + "\": no item labelled \"" + host::MacRomanToUtf8(answer.label) + "\" (" +
                   host::NameList(labels) + ")");
}

}  // namespace

std::vector<DialogAnswer> TakeDialogAnswers(Args& args, std::vector<NamedFile>& read) {
  std::vector<DialogAnswer> answers;
  for (const std::string& file : TakeSingleOption(args, "answers")) {
    read.push_back({file, "--answers"});
    std::istringstream in(ReadUserFile(file, "--answers"));
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      line = Trimmed(line.substr(0, line.find('#')));
      if (!line.empty()) answers.push_back(Answer(line, file + ":" + std::to_string(number) + ": "));
    }
  }
  for (const std::string& answer : TakeOption(args, "dialog")) answers.push_back(Answer(answer, "--dialog: "));
  const bool ok = TakeFlag(args, "ok"), cancel = TakeFlag(args, "cancel");
  if (ok && cancel) throw UsageError("--ok and --cancel exclude each other");
  if (ok) answers.push_back({{DialogAction::Return}, "", "--ok"});
  if (cancel) answers.push_back({{DialogAction::Escape}, "", "--cancel"});
  return answers;
}

std::vector<DialogAction> ResolveDialogAnswers(const std::vector<DialogAnswer>& answers, const std::string& modulePath) {
  const std::string module = std::filesystem::path(modulePath).stem().string();
  std::vector<host::assist::ModuleDialog> dialogs;
  std::vector<DialogAction> actions;
  for (const DialogAnswer& a : answers) {
    actions.push_back(a.action);
    if (a.label.empty()) continue;
    if (dialogs.empty()) dialogs = host::assist::ReadModuleDialogs(modulePath);
    actions.back().item = ItemByLabel(a, dialogs, module);
  }
  return actions;
}

void ScriptAnswers(std::vector<DialogAction> actions) {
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

}  // namespace

void CheckDialogsAnswered(const std::string& module) {
  for (const host::assist::DialogRecord& d : host::assist::DialogHistory()) {
    const std::string name = DialogName(d.title, module);
    if (!d.refused.empty())
      throw UsageError(name + " refused an answer (" + host::MacRomanToUtf8(d.refused.front()) + "); nothing was written");
    // An alert (printed before this) kept the dialog open, whether or not a program ran.
    if (d.unanswered && d.alerts > 0) {
      PrintShownErrors(d);
      throw UsageError(name + " was left open after the module's alert and was cancelled; nothing was written");
    }
    if (d.unanswered && PrintShownErrors(d))
      throw UsageError(name + ": the program failed with the errors above and the dialog was cancelled; nothing was written");
    if (d.unanswered)
      throw UsageError(name + " was not answered and was cancelled (give --ok or --cancel, and --dialog ITEM=VALUE for "
                       "its fields); nothing was written");
    if (d.unusedAnswers > 0)
      throw UsageError(name + " ended with " + std::to_string(d.unusedAnswers) +
                       (d.unusedAnswers == 1 ? " answer" : " answers") +
                       " left that it never took (an answer before them closed it); nothing was written");
  }
}

void CheckAnswersTaken(const std::string& module) {
  if (host::assist::DialogScriptPending())
    throw UsageError(module + " opened no dialog to take the dialog answers; nothing was written");
}

}  // namespace orv::cli
