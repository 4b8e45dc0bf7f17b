// SPDX-License-Identifier: MIT
// Kinescript program files: the input is the file, loaded through the module's dialog (Load...,
// the file dialog answered with it), then applied to a two-layer project. A file longer than the
// program pane is refused before it is read, with an alert, the dialog open and its text as it
// was. The run has the input's steps (kinescript_budget.h). A failure, an alert for a file the
// pane takes, anything the module leaves behind, or a project changed by a run that did not commit
// is a fault.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "assistant_host.h"
#include "classlib/dialog_runtime.h"
#include "classlib/window_host.h"
#include "fuzz_support.h"
#include "kinescript_budget.h"
#include "loader.h"

namespace {

using namespace orv::host::assist;

constexpr int16_t kDialogId = 5010, kLoadItem = 20, kProgramItem = 3;
constexpr size_t kPaneLimit = 4096;

ProjectValue Fixture() {
  CompValue c;
  c.name = "comp";
  c.width = 320;
  c.height = 240;
  c.frameDuration = {1, 10};
  c.duration = {1, 2};  // five samples at the composition's rate
  for (const char* name : {"Solid 1", "Back"}) {
    LayerValue l;
    l.name = name;
    l.source.width = 320;
    l.source.height = 240;
    c.layers.push_back(l);
  }
  ProjectValue p;
  p.comps = {c};
  p.activeComp = 0;
  p.activeLayer = 0;
  return p;
}

struct Session {
  ProjectValue project = Fixture();
  std::string path = "/tmp/orvane_fuzz_kinescript_" + std::to_string(getpid()) + ".KS";
  std::unique_ptr<LoadedAssistant> module;
  int32_t command = 0;

  Session() {
    ResetHost();
    LoadProject(project);
    module = LoadedAssistant::Load(ORVANE_PLUGIN_DIR "/Kinescript.so");
    command = module->commands().front();
    if (module->UpdateMenus(2).failure != 0 || !module->IsEnabled(command)) orv::fuzz::Fault("Kinescript not enabled");
  }
  ~Session() { std::remove(path.c_str()); }
};

}  // namespace

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  static Session s;
  std::ofstream(s.path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  ScriptDialog(kDialogId, {{DialogAction::Set, kLoadItem, "1"}, {DialogAction::Return}, {DialogAction::Escape}});
  ScriptFileDialogs({s.path});
  BudgetKinescriptSteps();
  const CallOutcome out = s.module->DoCommand(s.command);
  if (!out.problems.empty()) Fault(out.problems.front().c_str());
  if (out.failure != 0) Fault("the load or the run failed");
  const bool refused = !Alerts().empty();
  if (refused != (size > kPaneLimit)) Fault(refused ? "a file the pane takes was refused" : "a file beyond the pane was taken");
  if (DialogHistory().empty()) Fault("the dialog did not open");
  const DialogRecord& dialog = DialogHistory().back();
  if (refused && dialog.atEnd[kProgramItem - 1].text != dialog.atEntry[kProgramItem - 1].text)
    Fault("a refused file changed the program text");
  if (GroupOpen() || ModuleOwnership().files != 0 || ModuleOwnership().lists != 0)
    Fault("the command left things open");
  if (UndoNames().empty() && !(SaveProject() == s.project)) Fault("a run that did not commit changed the project");
  // What this input made (the project and the host's records of its calls) goes before the next.
  LoadProject(s.project);
  ResetDialogRuntime();
  ResetWindowState();
  ClearCallLog();
  ClearFileRequests();
}
