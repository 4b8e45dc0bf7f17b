// SPDX-License-Identifier: MIT
// Dialog resources through the dialog builder: "DLOG" 200, the "DITL" it names, an "MNUU" under
// every id its popups name, then a modal run with scripted answers ("ITEM=VALUE" lines) and the
// disposal of everything. Input: DLOG, DITL, MNUU and the answers, separated by "----".
#include <cstring>
#include <string>
#include <string_view>

#include "classlib/dialog_runtime.h"
#include "classlib/dialog_state.h"
#include "dialog_input.h"
#include "host_state.h"

namespace {

using namespace orv::gp;
using namespace orv::host::assist;

constexpr int16_t kDlogId = 200;

struct Run {
  CDirDLOG* dialog;
};

}  // namespace

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  const std::vector<Bytes> parts = Split(data, size, 4);
  std::vector<orv::host::Resource> resources = DialogResources(kDlogId, parts[0], parts[1], parts[2]);
  std::vector<DialogAction> script;
  std::string answers(parts[3].begin(), parts[3].end());
  for (size_t at = 0; at < answers.size();) {
    const size_t nl = std::min(answers.find('\n', at), answers.size());
    try {
      script.push_back(ParseDialogAnswer(answers.substr(at, nl - at)));
    } catch (const std::invalid_argument&) {
    }
    at = nl + 1;
  }

  ResetHost();
  ResetDialogRuntime();
  ResFileH file = NewResFile(std::move(resources));
  uint8_t created = 0;
  if (FILE_OpenResFile(1, &created, file) != 0) Fault("cannot open the resource file");
  UseResFile((*file)->refNum);
  ScriptDialog(kDlogId, std::move(script));
  Run run{new CDirDLOG};
  const int32_t failure = RunInHostFrame([](void* p) { static_cast<Run*>(p)->dialog->IDirDLOG(kDlogId, gNib); }, &run);
  if (failure == 0) {
    run.dialog->BeginDialog();
    (void)run.dialog->DoModalDialog(100);
    run.dialog->EndDialog();
  }
  run.dialog->Dispose();
  if (LiveDialogObjects() != 0) Fault("dialog objects left alive after Dispose");
  FILE_CloseResFile(file);
  DisposeResFile(file);
  ResetHost();
  ResetDialogRuntime();
}
