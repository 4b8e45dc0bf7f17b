// SPDX-License-Identifier: MIT
#include "dialog_answers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "classlib/dialog_items.h"
#include "text_match.h"

namespace orv::cli {
namespace {

using host::assist::DialogAction;

DialogAnswer Answer(const std::string& text, const std::string& where) {
  if (text == "ok") return {{DialogAction::Return}, "", text};
  if (text == "cancel") return {{DialogAction::Escape}, "", text};
  const size_t eq = text.find('=');
  const std::string item = text.substr(0, eq);
  const bool byNumber = !item.empty() && std::all_of(item.begin(), item.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  if (eq == std::string::npos || item.empty())
    throw UsageError(where + "dialog answer \"" + text + "\": expected ITEM=VALUE or LABEL=VALUE");
  if (!byNumber) return {{DialogAction::Set, 0, text.substr(eq + 1)}, item, text};
  try {
    return {host::assist::ParseDialogAnswer(text), "", text};
  } catch (const std::invalid_argument& e) {
    throw UsageError(where + e.what());
  }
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
                       " are labelled \"" + answer.label + "\"; give the item's number (orvane params " + module + ")");
    for (const host::assist::DialogItem& i : d.items)
      if (host::assist::FindItemByLabel(d, i.label) == i.item) labels.push_back(i.label);
  }
  if (dialogs.empty()) throw UsageError("--dialog \"" + answer.given + "\": " + module + " has no dialog");
  throw UsageError("--dialog \"" + answer.given + "\": no item labelled \"" + answer.label + "\" (" +
                   host::NameList(labels) + ")");
}

}  // namespace

std::vector<DialogAnswer> TakeDialogAnswers(Args& args) {
  std::vector<DialogAnswer> answers;
  for (const std::string& file : TakeSingleOption(args, "answers")) {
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
  return title.empty() ? "the options dialog of " + module : "the dialog \"" + title + "\"";
}

void CheckDialogsAnswered(const std::string& module) {
  for (const host::assist::DialogRecord& d : host::assist::DialogHistory()) {
    if (!d.refused.empty())
      throw UsageError(DialogName(d.title, module) + " refused an answer (" + d.refused.front() +
                       "); nothing was written");
    if (!d.unanswered) continue;
    // What the dialog came to show the user but let nobody type (a program's errors), a line per CR.
    for (size_t i = 0; i < d.atEnd.size(); ++i) {
      const host::assist::ItemSnapshot& item = d.atEnd[i];
      if (item.kind != "edit" || item.editable || item.text.empty() || item.text == d.atEntry[i].text) continue;
      std::string text = item.text;
      std::replace(text.begin(), text.end(), '\r', '\n');
      std::fprintf(stderr, "%s%s", text.c_str(), text.back() == '\n' ? "" : "\n");
    }
    throw UsageError(DialogName(d.title, module) + " was not answered and was cancelled (give --ok or --cancel, and --dialog ITEM=VALUE for "
                     "its fields); nothing was written");
  }
}

}  // namespace orv::cli
