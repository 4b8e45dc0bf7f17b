// SPDX-License-Identifier: MIT
// Dialog resources through the dialog builder: "DLOG" 200, the "DITL" it names, an "MNUU" under
// every id its popups name, then a modal run with scripted answers ("ITEM=VALUE" lines) and the
// disposal of everything. Input: DLOG, DITL, MNUU and the answers, separated by "----".
#include <cstring>
#include <string>
#include <string_view>

#include "classlib/dialog_runtime.h"
#include "classlib/dialog_state.h"
#include "fuzz_support.h"
#include "host_state.h"

namespace {

using namespace orv::gp;
using namespace orv::host::assist;
using Bytes = std::vector<uint8_t>;

constexpr int16_t kDlogId = 200;

std::vector<Bytes> Split(const uint8_t* data, size_t size, size_t parts) {
  std::vector<Bytes> out;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (out.size() + 1 < parts) {
    const size_t at = rest.find("----");
    if (at == std::string_view::npos) break;
    out.emplace_back(rest.begin(), rest.begin() + at);
    rest.remove_prefix(at + 4);
  }
  out.emplace_back(rest.begin(), rest.end());
  out.resize(parts);
  return out;
}

orv::host::Resource Res(const char* type, int32_t id, const Bytes& bytes) { return {type, id, 0, bytes}; }

struct Run {
  CDirDLOG* dialog;
};

}  // namespace

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  const std::vector<Bytes> parts = Split(data, size, 4);
  std::vector<orv::host::Resource> resources{Res("DLOG", kDlogId, parts[0])};
  // The harness only arranges the resources the builder will look for; the builder reads them.
  try {
    const DlogResource d = ParseDlog(parts[0]);
    resources.push_back(Res("DITL", d.ditlId, parts[1]));
    for (const DitlItemResource& item : ParseDitl(parts[1])) {
      const ItemSpec spec = DescribeItem(item);
      if (spec.kind == ItemSpec::Popup) resources.push_back(Res("MNUU", spec.menuId, parts[2]));
    }
  } catch (const ResourceError&) {
  }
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
