// SPDX-License-Identifier: MIT
// An answers file (`--answers FILE`: one "ITEM=VALUE", "LABEL=VALUE", "ok" or "cancel" a line,
// "#" starting a comment) through the front end's reader: its lines, comments, labels and the
// turn of its UTF-8 into the module's character set; answers given by label are then looked up
// in Zezududi's dialog. Input: the file.
#include <algorithm>

#include "dialog_answers.h"
#include "fuzz_input.h"
#include "mac_roman.h"
#include "module_file.h"

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  using host::assist::DialogAction;
  const std::string file = WriteWorkFile("answers.txt", {reinterpret_cast<const char*>(data), size});
  const size_t lines = size_t(std::count(data, data + size, uint8_t('\n'))) + 1;
  try {
    cli::Args args{"--answers", file};
    std::vector<cli::NamedFile> read;
    cli::DialogAnswers answers = cli::TakeDialogAnswers(args, read);
    if (!args.empty() || read.size() != 1) Fault("the answers option was not taken");
    if (answers.actions.size() > lines) Fault("more answers than lines");
    std::vector<size_t> byLabel;
    for (const cli::DialogAnswers::ByLabel& a : answers.byLabel) byLabel.push_back(a.index);
    const host::assist::DialogScript script =
        cli::ResolveDialogAnswers(std::move(answers), ORVANE_FUZZ_DIR "/module_file/corpus/Zezududi.so");
    // Every Macintosh Roman text has one UTF-8 form that turns back into it.
    for (size_t i = 0; i < script.size(); ++i) {
      const DialogAction a = script[i];
      if (host::Utf8ToMacRoman(host::MacRomanToUtf8(a.text)) != a.text) Fault("a value does not survive its round trip");
    }
    for (size_t i : byLabel)
      if (script[i].item <= 0) Fault("an answer by label was left without its item");
  } catch (const cli::UsageError&) {
  } catch (const host::ModuleError&) {
  }
}
