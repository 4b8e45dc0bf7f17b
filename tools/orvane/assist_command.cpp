// SPDX-License-Identifier: MIT
// assist MODULE PROJECT.json [--out FILE] [--command TEXT] [dialog answers]: loads the assistant,
// updates its menu, refuses when the command is not enabled for the project, else runs it (its
// dialog answered as given) and writes the project back. The plug-in folder's effects are the
// installed effects; layers' footage is read as render reads its input.
#include "assist_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "built_modules.h"
#include "dialog_answers.h"
#include "effect_bridge.h"
#include "loader.h"
#include "project_json.h"
#include "session_args.h"

namespace orv::cli {
namespace {

using namespace host::assist;

// Footage as `render` reads its input: a PNG, or a PNG sequence when the name holds %0Nd.
std::vector<SourceFrame> ReadFootage(const std::string& path, double& fps) {
  host::LayerSource layer = ReadLayer(path, fps);
  fps = layer.fps;
  std::vector<SourceFrame> frames;
  for (const host::Image& image : layer.frames) {
    SourceFrame f{image.width, image.height, std::vector<uint8_t>(image.pixels.size() * 4)};
    std::memcpy(f.argb.data(), image.pixels.data(), f.argb.size());
    frames.push_back(std::move(f));
  }
  return frames;
}

// The installed effects are the plug-in folder's; the effect host lends its pixel routines.
void InstallHostSetUp(const std::string& pluginDir) {
  try {
    SetInstalledEffects(ReadPluginFolder(pluginDir));
  } catch (const std::exception& e) {
    throw UsageError("--plugins \"" + pluginDir + "\": " + e.what());
  }
  InstallEffectHostPixels();
}

// Runs the module's command (the first it inserted, or the one whose menu text is `commandText`)
// on the project in place; throws UsageError when there is none or it is not enabled.
void Assist(const std::string& modulePath, ProjectValue& project, const std::vector<DialogAction>& answers,
            const std::string& commandText = "") {
  ResetHost();
  ResetDialogRuntime();
  if (!answers.empty()) ScriptDialog(0, answers);
  LoadProject(project);
  // The project goes before the process ends whatever happens: its layers' effects are lists the
  // host frees through its own state, which static destruction would already have torn down.
  struct Cleanup {
    ~Cleanup() { ResetHost(); }
  } cleanup;
  std::unique_ptr<LoadedAssistant> module = LoadedAssistant::Load(modulePath);
  const std::vector<int32_t> commands = module->commands();
  if (commands.empty()) throw UsageError(module->name() + ": the module inserted no menu command");
  int32_t command = commandText.empty() ? commands.front() : 0;
  std::string text, known;
  for (const MenuItem& m : MenuItems()) {
    if (std::find(commands.begin(), commands.end(), m.command) == commands.end()) continue;
    known += (known.empty() ? "\"" : ", \"") + m.text + "\"";
    if (!commandText.empty() && m.text == commandText && command == 0) command = m.command;
  }
  if (command == 0)
    throw UsageError(module->name() + ": no menu command \"" + commandText + "\" (it has " + known +
                     "); nothing was written");
  for (const MenuItem& m : MenuItems())
    if (m.command == command) text = m.text;
  module->UpdateMenus(2);
  if (!module->IsEnabled(command))
    throw UsageError(module->name() + ": \"" + text +
                     "\" is not enabled for this project (the active layer or its keyframe selection does not "
                     "qualify); nothing was written");
  const CallOutcome outcome = module->DoCommand(command);
  CheckDialogsAnswered(module->name());
  for (const std::string& p : outcome.problems) std::fprintf(stderr, "orvane assist: warning: %s\n", p.c_str());
  if (outcome.failure != 0)
    throw std::runtime_error(module->name() + ": \"" + text + "\" failed with error " +
                             std::to_string(outcome.failure) + "; nothing was written");
  project = SaveProject();
  module.reset();
  ResetHost();
}

// One composition at 30 frames per second with a layer whose scale grows from 100 % to 400 % in
// one second, its three scale keys selected.
ProjectValue SampleProject() {
  StreamValue anchor{.index = 2, .name = "Anchor Point", .dimensions = 2, .flags = gp::StreamConstant};
  anchor.constant[0] = 160, anchor.constant[1] = 120;
  StreamValue position{.index = 3, .name = "Position", .dimensions = 2,
                       .flags = gp::StreamConstant | gp::StreamSpatial};
  position.constant[0] = 320, position.constant[1] = 240;
  StreamValue scale{.index = 4, .name = "Scale", .dimensions = 2, .keyTimeScale = 600};
  KeyValue from, to;
  KeyValue middle;
  from.time = 0, from.value[0] = from.value[1] = 1.0;
  middle.time = 300, middle.value[0] = middle.value[1] = 1.8;
  to.time = 600, to.value[0] = to.value[1] = 4.0;
  scale.keys = {from, middle, to};
  StreamValue rotation{.index = 5, .name = "Rotation", .dimensions = 1, .flags = gp::StreamConstant};
  LayerValue layer{.name = "Zooming layer", .streams = {anchor, position, scale, rotation}};
  CompValue comp{.name = "Sample", .frameDuration = {1, 30}, .duration = {2, 1}, .layers = {layer},
                 .selection = {{0, 4, {0, 1, 2}}}};
  return {.comps = {comp}, .activeComp = 0, .activeLayer = 0};
}

}  // namespace

int RunAssist(Args args) {
  if (TakeFlag(args, "help")) {
    std::printf(
        "usage: orvane assist MODULE PROJECT.json [--out FILE] [--plugins DIR] [--command TEXT]\n"
        "                     [--dialog ITEM=VALUE]... [--ok | --cancel] [--answers FILE]\n"
        "Runs a keyframe assistant's command on the active layer of a project file and writes the\n"
        "project back (to FILE when given). --command picks the command by its menu text (default:\n"
        "the first the module inserted). The command must be enabled for the project, as the\n"
        "assistant's menu test decides. Stream values in the file are in internal units (scale 1.0\n"
        "is 100 %%).\n"
        "A layer may name its footage, {\"footage\": \"plate/%%04d.png\", \"fps\": 30} (a PNG, or a PNG\n"
        "sequence as render reads it, relative to the project file), and its effects,\n"
        "[{\"match\": \"VORN Quadfit\"}], from the installed effects: those of the plug-in folder.\n"
        "A module's dialog is answered with --dialog ITEM=VALUE (by DITL item number: a field takes\n"
        "the text, a radio button is turned on by 1, a check box is set to 0 or 1, a popup takes its\n"
        "entry number) and ended with --ok or --cancel; an answer file holds the same, one\n"
        "\"ITEM=VALUE\", \"ok\" or \"cancel\" a line. A dialog left unanswered is cancelled and nothing\n"
        "is written.\n");
    return 0;
  }
  const std::string plugins = TakePluginDir(args);
  const std::vector<DialogAction> answers = TakeDialogAnswers(args);
  const std::vector<std::string> outs = TakeOption(args, "out");
  if (outs.size() > 1) throw UsageError("--out given more than once");
  const std::vector<std::string> commandTexts = TakeOption(args, "command");
  if (commandTexts.size() > 1) throw UsageError("--command given more than once");
  if (args.size() != 2) throw UsageError("expected MODULE PROJECT.json (see orvane assist --help)");
  const std::string modulePath = ResolveModule(args[0], plugins);
  InstallHostSetUp(plugins);
  ProjectValue project;
  try {
    project = ReadProjectFile(args[1], ReadFootage);
  } catch (const ProjectError& e) {
    throw UsageError(std::string(e.what()) + "; nothing was written");
  }
  Assist(modulePath, project, answers, commandTexts.empty() ? std::string() : commandTexts.front());
  const std::string out = outs.empty() ? args[1] : outs.front();
  try {
    WriteProjectFile(out, project);
  } catch (const ProjectError& e) {
    throw UsageError(e.what());
  }
  std::printf("wrote %s\n", out.c_str());
  return 0;
}

int RunAssistantDemos(const std::string& pluginDir, const std::filesystem::path& outDir) {
  const ProjectValue sample = SampleProject();
  WriteProjectFile((outDir / "sample-project.json").string(), sample);
  int failures = 0;
  for (const char* const* name = kBuiltAssistants; *name; ++name) {
    ProjectValue project = sample;
    const std::filesystem::path out = outDir / (std::string(*name) + ".json");
    try {
      Assist(ResolveModule(*name, pluginDir), project, {{DialogAction::Return}});
      WriteProjectFile(out.string(), project);
      std::printf("wrote %s\n", out.filename().string().c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "orvane demo: %s: %s\n", *name, e.what());
      ++failures;
    }
  }
  return failures;
}

}  // namespace orv::cli
