// SPDX-License-Identifier: MIT
// assist MODULE PROJECT.json (--out FILE | --in-place) [--command TEXT] [dialog answers]: loads the assistant,
// updates its menu, refuses when the command is not enabled for the project, else runs it (its
// dialog answered as given) and writes the project back. The plug-in folder's effects are the
// installed effects; layers' footage is read as render reads its input.
#include "assist_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "built_modules.h"
#include "capture.h"
#include "host_api_curves.h"
#include "host_api_files.h"
#include "dialog_answers.h"
#include "effect_bridge.h"
#include "loader.h"
#include "png_io.h"
#include "project_json.h"
#include "session_args.h"
#include "window_actions.h"
#include "window_host.h"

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

// What a command may need besides its dialog answers: the host's random seed and a mouse script.
struct AssistInput {
  std::string commandText;  // the menu command's text; empty: the first command the module inserted
  std::optional<int32_t> seed;
  std::vector<toolbox::TimedPoint> mouse;
  std::vector<std::string> files;  // the answers of the module's file dialogs, in turn
  std::vector<WindowAction> window;  // what is done in a window the command opens
};

// A mouse file: lines "TICK H V", ticks ascending from 0 at the command's start, window
// coordinates; blank lines and lines from '#' on are skipped.
std::vector<toolbox::TimedPoint> ReadMouseFile(const std::string& name) {
  std::ifstream in(name);
  if (!in) throw UsageError("cannot read the mouse file " + name);
  std::vector<toolbox::TimedPoint> points;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    long long tick = 0, h = 0, v = 0;
    std::string rest;
    if (!(fields >> tick)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    } else if ((fields >> h >> v) && !(fields >> rest) && tick >= 0 && tick <= UINT32_MAX && h >= INT16_MIN &&
               h <= INT16_MAX && v >= INT16_MIN && v <= INT16_MAX &&
               (points.empty() || uint32_t(tick) >= points.back().tick)) {
      points.push_back({uint32_t(tick), int16_t(h), int16_t(v)});
      continue;
    }
    throw UsageError(name + ":" + std::to_string(number) +
                     ": expected \"TICK H V\" (ticks ascending from 0, coordinates within 16 bits)");
  }
  if (points.empty()) throw UsageError(name + ": no mouse points");
  return points;
}

// Runs the module's command (the first it inserted, or the one named in the input) on the project
// in place; throws UsageError when there is none or it is not enabled.
void Assist(const std::string& modulePath, ProjectValue& project, const std::vector<DialogAction>& answers,
            const AssistInput& input = {}) {
  ResetHost();
  ResetDialogRuntime();
  toolbox::Reset();
  if (input.seed) gp::qd.randSeed = *input.seed;
  if (!input.mouse.empty()) toolbox::SetTimedMouse(input.mouse.data(), input.mouse.size());
  if (!answers.empty()) ScriptDialog(0, answers);
  ScriptFileDialogs(input.files);
  LoadProject(project);
  // The project goes before the process ends whatever happens: its layers' effects are lists the
  // host frees through its own state, which static destruction would already have torn down.
  struct Cleanup {
    ~Cleanup() { ResetHost(); }
  } cleanup;
  std::unique_ptr<LoadedAssistant> module = LoadedAssistant::Load(modulePath);
  const std::vector<int32_t> commands = module->commands();
  if (commands.empty()) throw UsageError(module->name() + ": the module inserted no menu command");
  int32_t command = input.commandText.empty() ? commands.front() : 0;
  std::string text, known;
  for (const MenuItem& m : MenuItems()) {
    if (std::find(commands.begin(), commands.end(), m.command) == commands.end()) continue;
    known += (known.empty() ? "\"" : ", \"") + m.text + "\"";
    if (!input.commandText.empty() && m.text == input.commandText && command == 0) command = m.command;
  }
  if (command == 0)
    throw UsageError(module->name() + ": no menu command \"" + input.commandText + "\" (it has " + known +
                     "); nothing was written");
  for (const MenuItem& m : MenuItems())
    if (m.command == command) text = m.text;
  module->UpdateMenus(2);
  if (!module->IsEnabled(command))
    throw UsageError(module->name() + ": \"" + text +
                     "\" is not enabled for this project (the active layer or its keyframe selection does not "
                     "qualify); nothing was written");
  const CallOutcome outcome = module->DoCommand(command);
  const bool windowLeft = outcome.failure == 0 && RunWindowActions(*module, input.window);
  if (windowLeft) CancelOpenWindows(*module);
  for (const std::string& alert : Alerts()) std::fprintf(stderr, "orvane assist: alert: %s\n", alert.c_str());
  CheckDialogsAnswered(module->name());
  if (outcome.failure == gp::kHostErrWatchdog && input.mouse.empty())
    throw UsageError(module->name() + ": \"" + text +
                     "\" waits for the mouse in the composition window; give its path with --mouse FILE; "
                     "nothing was written");
  for (const std::string& p : outcome.problems) std::fprintf(stderr, "orvane assist: warning: %s\n", p.c_str());
  if (outcome.failure != 0)
    throw std::runtime_error(module->name() + ": \"" + text + "\" failed with error " +
                             std::to_string(outcome.failure) + "; nothing was written");
  if (windowLeft)
    throw UsageError(module->name() + ": its window was still open after the --window actions and was "
                     "cancelled (end with --window Apply or --window Cancel); nothing was written");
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
  layer.source.width = 320, layer.source.height = 240;
  CompValue comp{.name = "Sample", .frameDuration = {1, 30}, .duration = {2, 1}, .layers = {layer},
                 .selection = {{0, 4, {0, 1, 2}}}};
  return {.comps = {comp}, .activeComp = 0, .activeLayer = 0};
}

// The demo's program file for Kinescript: the layer of row 1 on a circle of 100 pixels about its
// place in the sample composition, once a second.
constexpr char kOrbitProgram[] =
    "// The layer of row 1 goes round a circle of 100 pixels once a second.\r"
    "angle = time() * 6.2831853;\r"
    "value(pop_layer(1), pop_property(1)) = {320 + 100 * cos(angle), 240 + 100 * sin(angle)};\r";

// What the demo gives a command that records the mouse: a press of one second on a circle of 100
// pixels about the layer's place in the sample composition. Kinescript loads the program file
// (Load..., item 20) and applies it.
AssistInput DemoInput(const std::string& module, const std::filesystem::path& outDir,
                      std::vector<DialogAction>* answers) {
  AssistInput input;
  if (module == "Kinescript") {
    const std::filesystem::path program = outDir / "orbit.KS";
    WriteWholeFile(program.string(), kOrbitProgram);
    input.files = {program.string()};
    answers->insert(answers->begin(), ParseDialogAnswer("20=1"));
    return input;
  }
  if (module != "Gesturepath") return input;
  for (uint32_t tick = 0; tick <= 70; ++tick) {
    const double a = 2 * M_PI * tick / 60.0;
    input.mouse.push_back({tick + 5, int16_t(std::lround(320 + 100 * std::cos(a))),
                           int16_t(std::lround(240 + 100 * std::sin(a)))});
  }
  return input;
}

// The tracker's demo plate: a textured patch under a soft envelope moving 2 pixels right and 1
// down per frame, 160 x 120, 12 frames at 30 per second, written as a PNG sequence beside the
// project; a second layer of the same size takes the motion.
ProjectValue TrackingDemoProject(const std::filesystem::path& outDir) {
  const std::filesystem::path plate = outDir / "latchpoint-plate";
  std::filesystem::create_directories(plate);
  for (int k = 0; k < 12; ++k) {
    host::Image frame(160, 120);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        const double dx = x - 2.0 * k - 70, dy = y - 1.0 * k - 55;
        const double envelope = std::exp(-(dx * dx + dy * dy) / (2 * 18.0 * 18.0));
        uint8_t c[3];
        for (int i = 0; i < 3; ++i) {
          const double wave = std::sin(0.41 * dx + 0.23 * dy + i) + std::cos(0.29 * dy - 0.37 * dx + 2 * i);
          c[i] = uint8_t(std::clamp<long>(std::lround(120 + 50 * envelope * wave), 0, 255));
        }
        frame.at(x, y) = {255, c[0], c[1], c[2]};
      }
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", k);
    WritePng((plate / name).string(), frame);
  }
  const std::string streams = R"("streams": [{"index": 2, "name": "Anchor Point", "dimensions": 2, "constant": [80, 60]},
      {"index": 3, "name": "Position", "dimensions": 2, "spatial": true, "constant": [160, 120]},
      {"index": 4, "name": "Scale", "dimensions": 2, "constant": [1, 1]},
      {"index": 5, "name": "Rotation", "dimensions": 1, "constant": [0]}])";
  const std::string json = R"({"compositions": [{"name": "Tracking", "width": 320, "height": 240,
    "frameDuration": [1, 30], "duration": [1, 1], "layers": [
      {"name": "Plate", "source": {"footage": "latchpoint-plate/%04d.png", "fps": 30}, )" + streams + R"(},
      {"name": "Title", "source": {"width": 160, "height": 120}, )" + streams + R"(}]}],
  "active": {"composition": 0, "layer": 0}})";
  const std::filesystem::path file = outDir / "tracking-project.json";
  WriteWholeFile(file.string(), json);
  return ReadProjectFile(file.string(), ReadFootage);
}

// Both commands of Latchpoint on the demo plate: the window tracks from the in point to the out
// point and applies.
int TrackingDemos(const std::string& module, const std::string& pluginDir, const std::filesystem::path& outDir) {
  InstallHostSetUp(pluginDir);  // the matcher samples and blurs with the effect host's routines
  int failures = 0;
  for (const char* command : {"Latchpoint...", "Steadypoint..."}) {
    const std::string name(command, std::strlen(command) - 3);
    const std::filesystem::path out = outDir / (name + ".json");
    try {
      ProjectValue project = TrackingDemoProject(outDir);
      AssistInput input;
      input.commandText = command;
      Args actions{"--window", name == "Latchpoint" ? "Track" : "Stabilize", "--window", "Apply"};
      input.window = TakeWindowActions(actions);
      Assist(module, project, {}, input);
      WriteProjectFile(out.string(), project);
      std::printf("wrote %s\n", out.filename().string().c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "orvane demo: %s: %s\n", command, e.what());
      ++failures;
    }
  }
  return failures;
}

}  // namespace

int RunAssist(Args args) {
  if (TakeFlag(args, "help")) {
    std::printf(
        "usage: orvane assist MODULE PROJECT.json (--out FILE | --in-place) [--plugins DIR]\n"
        "                     [--command TEXT] [--dialog ITEM=VALUE]... [--ok | --cancel] [--answers FILE]\n"
        "Runs a keyframe assistant's command on the active layer of a project file and writes the\n"
        "project to FILE, or over PROJECT.json with --in-place; one of the two is needed. Every file\n"
        "written (the project, a module's program or settings file) replaces the earlier one only\n"
        "once it is whole; an existing path that is not a regular file is refused before any work.\n"
        "--command picks the command by its menu text (default: the first the module inserted).\n"
        "The command must be enabled for the project, as the assistant's menu test decides. Stream\n"
        "values in the file are in internal units (scale 1.0 is 100 %%).\n"
        "A layer may name its footage, {\"footage\": \"plate/%%04d.png\", \"fps\": 30} (a PNG, or a PNG\n"
        "sequence as render reads it, relative to the project file), and its effects,\n"
        "[{\"match\": \"VORN Quadfit\"}], from the installed effects: those of the plug-in folder.\n"
        "A module's dialog is answered with --dialog ITEM=VALUE (by DITL item number: a field takes\n"
        "the text, a radio button is turned on by 1, a check box is set to 0 or 1, a popup takes its\n"
        "entry number) and ended with --ok or --cancel; an answer file holds the same, one\n"
        "\"ITEM=VALUE\", \"ok\" or \"cancel\" a line. A dialog left unanswered is cancelled and nothing\n"
        "is written.\n"
        "--seed N sets the host's random seed (1 otherwise) before the command. --mouse FILE gives\n"
        "the mouse of a command that records it: lines \"TICK H V\", ticks (60 a second) ascending from\n"
        "0 at the command's start, window coordinates (the composition at 100 %%, its origin at the\n"
        "window's); the button is down from the first line's tick to the last line's.\n"
        "--file PATH answers the module's next file dialog (save or open) with that file; give it\n"
        "once per dialog, in turn. A file dialog beyond them is cancelled.\n"
        "--window ACTION acts in the window a command opens, in the order given: a button's title\n"
        "clicks it (refused while inactive); popup=ENTRY picks an entry of its popup by text or\n"
        "number; key=[shift+][option+][command+]NAME presses a key (a letter, a digit, Enter,\n"
        "KeypadEnter, Delete, Escape, Up, Down, Left, Right, Home, End, PageUp, PageDown, Space, '.',\n"
        "',', '=', '-', '/'); drag=X0,Y0,X1,Y1 presses at an image point of the view (pixels from the\n"
        "image's top-left corner at the opening zoom) and lets go at the other. A window still open\n"
        "after the actions is cancelled and nothing is written.\n");
    return 0;
  }
  const std::string plugins = TakePluginDir(args);
  const std::vector<DialogAction> answers = TakeDialogAnswers(args);
  const std::vector<std::string> outs = TakeOption(args, "out");
  if (outs.size() > 1) throw UsageError("--out given more than once");
  const bool inPlace = TakeFlag(args, "in-place");
  if (outs.empty() && !inPlace)
    throw UsageError("give --out FILE for the result, or --in-place to write over the project; nothing was written");
  if (!outs.empty() && inPlace) throw UsageError("--out and --in-place: give one of them");
  const std::vector<std::string> commandTexts = TakeOption(args, "command");
  if (commandTexts.size() > 1) throw UsageError("--command given more than once");
  AssistInput input;
  const std::vector<std::string> seeds = TakeOption(args, "seed"), mice = TakeOption(args, "mouse");
  if (seeds.size() > 1 || mice.size() > 1) throw UsageError("--seed and --mouse may be given once each");
  if (!seeds.empty()) {
    char* end = nullptr;
    const long long seed = std::strtoll(seeds[0].c_str(), &end, 10);
    if (seeds[0].empty() || *end != 0 || seed < INT32_MIN || seed > INT32_MAX)
      throw UsageError("--seed: expected a whole number (32 bits), not \"" + seeds[0] + "\"");
    input.seed = int32_t(seed);
  }
  if (!mice.empty()) input.mouse = ReadMouseFile(mice[0]);
  input.files = TakeOption(args, "file");
  input.window = TakeWindowActions(args);
  for (const std::string& file : input.files)
    if (file.empty() || file.size() >= size_t(gp::kFileNameSize))
      throw UsageError("--file: expected a path of 1 to " + std::to_string(gp::kFileNameSize - 1) + " bytes");
  if (args.size() != 2) throw UsageError("expected MODULE PROJECT.json (see orvane assist --help)");
  const std::string out = inPlace ? args[1] : outs.front();
  CheckOutputPath(out, inPlace ? "--in-place" : "--out");
  for (const std::string& file : input.files) CheckOutputPath(file, "--file");
  const std::string modulePath = ResolveModule(args[0], plugins);
  InstallHostSetUp(plugins);
  ProjectValue project;
  try {
    project = ReadProjectFile(args[1], ReadFootage);
  } catch (const ProjectError& e) {
    throw UsageError(std::string(e.what()) + "; nothing was written");
  }
  input.commandText = commandTexts.empty() ? std::string() : commandTexts.front();
  Assist(modulePath, project, answers, input);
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
    // Latchpoint tracks a plate of its own.
    if (std::string(*name) == "Latchpoint") {
      failures += TrackingDemos(ResolveModule(*name, pluginDir), pluginDir, outDir);
      continue;
    }
    ProjectValue project = sample;
    const std::filesystem::path out = outDir / (std::string(*name) + ".json");
    try {
      std::vector<DialogAction> answers = {{DialogAction::Return}};
      const AssistInput input = DemoInput(*name, outDir, &answers);
      Assist(ResolveModule(*name, pluginDir), project, answers, input);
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
