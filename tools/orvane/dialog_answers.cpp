// SPDX-License-Identifier: MIT
#include "dialog_answers.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace orv::cli {
namespace {

using host::assist::DialogAction;

DialogAction Answer(const std::string& text, const std::string& where) {
  if (text == "ok") return {DialogAction::Return};
  if (text == "cancel") return {DialogAction::Escape};
  try {
    return host::assist::ParseDialogAnswer(text);
  } catch (const std::invalid_argument& e) {
    throw UsageError(where + e.what());
  }
}

std::string Trimmed(const std::string& s) {
  const size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

}  // namespace

std::vector<DialogAction> TakeDialogAnswers(Args& args) {
  std::vector<DialogAction> answers;
  for (const std::string& file : TakeOption(args, "answers")) {
    std::ifstream in(file);
    if (!in) throw UsageError("cannot read the answer file " + file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      line = Trimmed(line.substr(0, line.find('#')));
      if (!line.empty()) answers.push_back(Answer(line, file + ":" + std::to_string(number) + ": "));
    }
  }
  for (const std::string& answer : TakeOption(args, "dialog")) answers.push_back(Answer(answer, "--dialog: "));
  const bool ok = TakeFlag(args, "ok"), cancel = TakeFlag(args, "cancel");
  if (ok && cancel) throw UsageError("--ok and --cancel exclude each other");
  if (ok) answers.push_back({DialogAction::Return});
  if (cancel) answers.push_back({DialogAction::Escape});
  return answers;
}

void CheckDialogsAnswered(const std::string& module) {
  for (const host::assist::DialogRecord& d : host::assist::DialogHistory()) {
    for (const std::string& refused : d.refused)
      std::fprintf(stderr, "orvane assist: dialog \"%s\" refused an answer: %s\n", d.title.c_str(), refused.c_str());
    if (!d.unanswered) continue;
    // What the dialog came to show the user but let nobody type (a program's errors), a line per CR.
    for (size_t i = 0; i < d.atEnd.size(); ++i) {
      const host::assist::ItemSnapshot& item = d.atEnd[i];
      if (item.kind != "edit" || item.editable || item.text.empty() || item.text == d.atEntry[i].text) continue;
      std::string text = item.text;
      std::replace(text.begin(), text.end(), '\r', '\n');
      std::fprintf(stderr, "%s%s", text.c_str(), text.back() == '\n' ? "" : "\n");
    }
    throw UsageError(module + ": its dialog \"" + d.title +
                       "\" was not answered and was cancelled (give --ok or --cancel, and --dialog ITEM=VALUE for "
                       "its fields); nothing was written");
  }
}

}  // namespace orv::cli
