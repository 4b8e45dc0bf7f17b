// SPDX-License-Identifier: MIT
// Expression programs: the text through the scanner and parser and one sample of evaluation over
// two layers (one with an effect, one with sound), then whatever the run ends in, within the
// input's steps (kinescript_budget.h). Nothing may crash, and a run that does not commit must
// leave the project as it was.
#include <string>

#include "assistant_host.h"
#include "fuzz_support.h"
#include "kinescript_budget.h"
#include "run_core.h"

namespace {

using namespace orv::host::assist;

ProjectValue Fixture() {
  static const ProjectValue project = [] {
    SetInstalledEffects({{"Glow.so", "Glow Fx", "Glow", {{0, "layer"}, {2, "Radius", 1, {5}}}}});
    CompValue c;
    c.name = "comp";
    c.width = 320;
    c.height = 240;
    LayerValue a, b;
    a.name = "Solid 1";
    a.source.width = 100;
    a.source.height = 50;
    StreamValue position;
    position.index = orv::gp::kPositionStream;
    position.dimensions = 2;
    position.flags = orv::gp::StreamSpatial;
    position.keys.resize(2);
    position.keys[1].time = 600;
    position.keys[1].value[0] = 30;
    a.streams = {position, DefaultParamStream(InstalledEffects()[0].params[1], 64, 600, a.source)};
    a.effects = {{"Glow Fx"}};
    b.name = "Back";
    b.stretch = {-1, 2};
    b.source.sound = HeldSound({100, -100, 32767, -32768});
    c.layers = {a, b};
    ProjectValue p;
    p.comps = {c};
    return p;
  }();
  return project;
}

}  // namespace

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  using namespace orv::kinescript;
  const ProjectValue& project = Fixture();
  LoadProject(project);
  std::string text(reinterpret_cast<const char*>(data), size);
  RunSettings s;
  s.composition = CompHandle(0);
  s.start = s.end = {1, 3};
  s.step = {1, 44100};  // one frame of sound
  s.layerChoice[1] = 1;
  s.propertyChoice[0] = 3;
  s.channelChoice[0] = -2;
  RunResult result;
  BudgetKinescriptSteps();
  RunCore(text.data(), int32_t(text.size()) + 1, s, RunHooks{}, &result);
  if (result.messageLength < 0 || result.messageLength > kMessageBytes) Fault("message length out of its buffer");
  if (result.outcome != RunOutcome::Committed && !(SaveProject() == project))
    Fault("a run that did not commit changed the project");
  if (ModuleOwnership().streams != 0 || ModuleOwnership().handles != 0 || ModuleOwnership().lists != 0)
    Fault("a run left objects behind");
  ResetHost();  // the project, its undo step and the call log go with the input
}
