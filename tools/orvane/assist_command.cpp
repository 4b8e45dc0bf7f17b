// SPDX-License-Identifier: MIT
// assist MODULE PROJECT.json (--out FILE | --in-place) [--command TEXT] [dialog answers]: loads the assistant,
// updates its menu, refuses when the command is not enabled for the project, else runs it (its
// dialog answered as given) and writes the project back. The plug-in folder's effects are the
// installed effects; layers' footage is read as render reads its input.
#include "assist_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include "capture.h"
#include "host_api_curves.h"
#include "host_api_files.h"
#include "decimal_text.h"
#include "dialog_answers.h"
#include "effect_bridge.h"
#include "loader.h"
#include "mac_roman.h"
#include "project_json.h"
#include "session_args.h"
#include "shown_text.h"
#include "window_actions.h"
#include "classlib/window_host.h"

namespace orv::cli {
namespace {

// Footage as the project reader takes it; the files it reads (every frame of a sequence) are
// added to `read` where one is given: inputs no output may overwrite.
std::shared_ptr<host::FrameCache<host::assist::SourceFrame>> Footage(const std::string& path, double& fps,
                                                                     std::vector<NamedFile>* read) {
  // A project gives a sequence's rate with its footage, there being no --fps here.
  if (fps <= 0 && NamesSequence(path))
    throw UsageError(host::QuotedText(path, host::kShownPathLimit) +
                     " is a PNG sequence: give its rate as \"fps\" beside \"footage\"");
  host::LayerSource layer = ReadLayer(path, fps);
  if (read)
    for (NamedFile& f : LayerFiles(path, layer, "the footage")) read->push_back(std::move(f));
  fps = layer.fps;
  // Each frame is read into the assistant host's form and kept there only (the layer's own
  // cache gives up the first frame it read).
  const int32_t count = layer.Count();
  return std::make_shared<host::FrameCache<host::assist::SourceFrame>>(count, [layer = std::move(layer)](int32_t i) {
    const host::Image image = layer.reader ? layer.reader->Take(i) : layer.frames[size_t(i)];
    host::assist::SourceFrame f{image.width, image.height, std::vector<uint8_t>(image.pixels.size() * 4)};
    std::memcpy(f.argb.data(), image.pixels.data(), f.argb.size());
    return f;
  });
}

}  // namespace

std::shared_ptr<host::FrameCache<host::assist::SourceFrame>> ReadFootage(const std::string& path, double& fps) {
  return Footage(path, fps, nullptr);
}

namespace {

using namespace host::assist;

// The installed effects are the plug-in folder's; the effect host lends its pixel routines. A
// file that is no usable module is passed over with a warning, and named again only when the
// project needs its effect.
void InstallHostSetUp(const std::string& pluginDir) {
  LogCalls(false);  // no test reads it here, and a long track would fill memory with it
  KeepUndoStates(false);  // nothing is undone here, and each would copy the whole project
  PluginFolder folder;
  try {
    folder = ReadPluginFolder(pluginDir);
  } catch (const std::exception& e) {
    throw UsageError("--plugins \"" + pluginDir + "\": " + e.what());
  }
  for (const SkippedModule& m : folder.skipped) WarnPassedOver(m.path, m.why);
  SetInstalledEffects(std::move(folder.effects), std::move(folder.skipped));
  InstallEffectHostPixels();
}

// What a command may need besides its dialog answers: the host's random seed and a mouse script.
struct AssistInput {
  std::string commandText;  // the menu command's text; empty: the first command the module inserted
  std::optional<int32_t> seed;
  std::vector<toolbox::TimedPoint> mouse;
  std::vector<std::string> files;  // the answers of the module's file dialogs, in turn
  std::vector<WindowAction> window;  // what is done in a window the command opens
  std::vector<ProtectedFile> protect;  // what the module may not write: the command's own files
};

// A mouse file: lines "TICK H V", ticks ascending from 0 at the command's start, window
// coordinates; blank lines and lines from '#' on are skipped.
std::vector<toolbox::TimedPoint> ReadMouseFile(const std::string& name) {
  std::istringstream in(ReadUserFile(name, "--mouse"));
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

// Why the command ended cancelled, or "": a window command whose window closed without an edit
// (its Cancel), else a command whose dialog ended with its Cancel. A dialog cancelled within a
// window (Latchpoint's options) leaves the window's outcome to decide.
std::string Cancellation(const std::string& module, const AssistInput& input, bool windowLeft) {
  if (!input.window.empty())
    return windowLeft || !UndoNames().empty() ? "" : "its window was closed without applying anything (cancelled)";
  const std::vector<DialogRecord>& dialogs = DialogHistory();
  if (dialogs.empty() || dialogs.back().answer != kCancelCommand) return "";
  return DialogName(dialogs.back().title, module) + " was cancelled";
}

// Runs the module's command (the first it inserted, or the one named in the input) on the project
// in place; throws UsageError when there is none or it is not enabled.
void Assist(const std::string& modulePath, ProjectValue& project, DialogScript answers,
            const AssistInput& input = {}) {
  ResetHost();
  ResetDialogRuntime();
  toolbox::Reset();
  if (input.seed) gp::qd.randSeed = *input.seed;
  if (!input.mouse.empty()) toolbox::SetTimedMouse(input.mouse.data(), input.mouse.size());
  if (!answers.empty()) ScriptAnswers(std::move(answers));
  ScriptFileDialogs(input.files);
  ProtectFiles(input.protect);
  // The engine holds the project while the command runs, and gives it back: its keys are never
  // held twice.
  LoadProject(std::move(project));
  project = {};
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
    throw UsageError(module->name() + ": no menu command " + host::QuotedText(input.commandText) + " (it has " +
                     known + "); nothing was written");
  for (const MenuItem& m : MenuItems())
    if (m.command == command) text = m.text;
  module->UpdateMenus(2);
  if (!module->IsEnabled(command))
    throw UsageError(module->name() + ": \"" + text +
                     "\" is not enabled for this project (the active layer or its keyframe selection does not "
                     "qualify); nothing was written");
  const CallOutcome outcome = module->DoCommand(command);
  const std::string refused =
      outcome.failure == 0 && ModuleRefusal().empty() ? RunWindowActions(*module, input.window) : "";
  const bool windowLeft = !OpenWindows().empty();
  if (windowLeft) CancelOpenWindows(*module);
  // The files the module wrote, by the names it made (it may add an extension); what went wrong
  // with a file it named explains its failure.
  std::string fileTrouble, saved;
  for (const std::string& note : FileNotes()) {
    if (note.rfind("wrote ", 0) == 0) {
      std::printf("%s\n", note.c_str());
      saved += (saved.empty() ? "" : ", ") + note.substr(6);
    } else {
      fileTrouble += (fileTrouble.empty() ? "" : "; ") + note;
    }
  }
  // A save the module made at the user's word (a dialog's Save button) stays whatever follows.
  const std::string nothing =
      saved.empty() ? "nothing was written" : "the project was not written (the module had saved " + saved + ")";
  // A failure of the host's (a frame it could not fetch) is said once, by the closing line: the
  // alerts after it only show it, or follow from it.
  if (FirstRefusal().alert)
    for (const std::string& alert : Alerts())
      std::fprintf(stderr, "orvane assist: alert: %s\n", host::MacRomanToUtf8(alert).c_str());
  if (!RefusedWrites().empty())
    throw UsageError(module->name() + ": " + RefusedWrites().front() +
                     " (a module may not write a file the command reads or writes); " + nothing);
  if (!refused.empty()) throw UsageError(module->name() + ": " + refused + "; " + nothing);
  CheckDialogsAnswered(module->name(), nothing);
  // Whatever the module did after it refused or failed is not the user's work to keep.
  if (const std::string refusal = ModuleRefusal(); !refusal.empty())
    throw UsageError(module->name() + ": \"" + text + "\": " + refusal + "; " + nothing);
  if (const std::string cancelled = Cancellation(module->name(), input, windowLeft); !cancelled.empty())
    throw UsageError(module->name() + ": " + cancelled + "; " + nothing);
  if (outcome.failure == gp::kHostErrWatchdog && input.mouse.empty())
    throw UsageError(module->name() + ": \"" + text +
                     "\" waits for the mouse in the composition window; give its path with --mouse FILE; " +
                     nothing);
  for (const std::string& p : outcome.problems)
    std::fprintf(stderr, "orvane assist: warning: %s\n", host::MacRomanToUtf8(p).c_str());
  if (outcome.failure != 0)
    throw std::runtime_error(module->name() + ": \"" + text + "\" failed: " +
                             (fileTrouble.empty() ? ErrorInWords(outcome.failure) : fileTrouble) + "; " + nothing);
  if (!fileTrouble.empty()) std::fprintf(stderr, "orvane assist: warning: %s\n", fileTrouble.c_str());
  CheckAnswersTaken(module->name(), nothing);
  if (windowLeft)
    throw UsageError(module->name() +
                     ": its window was still open after the --window actions and was cancelled (end with --window Apply or --window Cancel); " +
                     nothing);
  project = TakeProject();
  module.reset();
  ResetHost();
}

}  // namespace

int RunAssist(Args args) {
  if (TakeHelp(args)) {
    std::printf(
        "usage: orvane assist MODULE PROJECT.json (--out FILE | --in-place) [--plugins DIR]\n"
        "                     [--command TEXT] [--dialog ITEM=VALUE]... [--ok | --cancel] [--answers FILE]\n"
        "                     [--window ACTION]...\n"
        "Runs a keyframe assistant's command on the active layer of a project file and writes the\n"
        "project to FILE, or over PROJECT.json with --in-place; one of the two is needed. Every file\n"
        "written (the project, a module's program or settings file) replaces the earlier one only\n"
        "once it is whole. Before any work, --out (or the project with --in-place) is refused when it\n"
        "is empty, not a regular file, this user may not write it or its folder, or it is a file the\n"
        "command reads: the project (but for --in-place), its footage (every frame) and sound, the\n"
        "--answers or --mouse file, the module and every module of the plug-in folder (links and\n"
        "other spellings included). A module's save over one of them or --out, by the name it\n"
        "writes (Kinescript adds .KS), fails the command.\n"
        "Every file read must be a regular file: a FIFO or a device is refused unread.\n"
        "--command picks the command by its menu text (default: the first the module inserted).\n"
        "The command must be enabled for the project, as the assistant's menu test decides. Stream\n"
        "values in the file are in internal units (scale 1.0 is 100 %%).\n"
        "A layer may name its footage, {\"footage\": \"plate/%%04d.png\", \"fps\": 30} (a PNG, or a PNG\n"
        "sequence as render reads it, relative to the project file; a sequence needs its \"fps\"),\n"
        "and its effects, [{\"match\": \"VORN Quadfit\"}], from the installed effects: those of the\n"
        "plug-in folder.\n"
        "A module's dialog is answered with --dialog ITEM=VALUE (ITEM a DITL item number, or the\n"
        "item's label as orvane params MODULE lists it: a field takes the text, a radio button is\n"
        "turned on by 1, a check box is set to 0 or 1, a popup takes its entry's number or text) and\n"
        "ended with --ok or --cancel; an answer file holds the same, one \"ITEM=VALUE\", \"ok\" or\n"
        "\"cancel\" a line. A dialog ended with Cancel, left unanswered or refusing an answer is\n"
        "cancelled: status 2 and the project is not written; so are answers left over, or given to a\n"
        "command with no dialog, and a window closed without applying anything. When the module\n"
        "refuses or fails at a step (an alert, a footage frame it cannot read), no answer or action\n"
        "after it is taken: status 2, a line saying the step and why, nothing written. A file the\n"
        "module saved before (a dialog's Save button) stays, and the message says so.\n"
        "Answers are UTF-8; a character outside the module's Macintosh Roman is refused.\n"
        "--seed N sets the host's random seed (1 otherwise) before the command. --mouse FILE gives\n"
        "the mouse of a command that records it: lines \"TICK H V\", ticks (60 a second) ascending from\n"
        "0 at the command's start, window coordinates (the composition at 100 %%, its origin at the\n"
        "window's); the button is down from the first line's tick to the last line's.\n"
        "--file PATH answers the module's next file dialog (save or open) with that file; give it\n"
        "once per dialog, in turn. A file dialog beyond them is cancelled. As it may be a save, a\n"
        "--file may not name the project or --out, an existing one must be a regular file, and a new\n"
        "one's folder must exist and be writable.\n");
    std::fputs(kWindowActionsHelp, stdout);
    return 0;
  }
  const std::string plugins = TakePluginDir(args);
  std::vector<NamedFile> inputs;  // every file the command reads
  DialogAnswers answers = TakeDialogAnswers(args, inputs);
  const std::vector<std::string> outs = TakeSingleOption(args, "out");
  const bool inPlace = TakeFlag(args, "in-place");
  const std::vector<std::string> commandTexts = TakeSingleOption(args, "command");
  AssistInput input;
  const std::vector<std::string> seeds = TakeSingleOption(args, "seed"), mice = TakeSingleOption(args, "mouse");
  if (!seeds.empty()) {
    const std::optional<int64_t> seed = host::WholeNumber(seeds[0]);
    if (!seed || *seed < INT32_MIN || *seed > INT32_MAX)
      throw UsageError("--seed: expected a whole number (32 bits), not " + host::QuotedText(seeds[0]));
    input.seed = int32_t(*seed);
  }
  if (!mice.empty()) {
    input.mouse = ReadMouseFile(mice[0]);
    inputs.push_back({mice[0], "--mouse"});
  }
  input.files = TakeOption(args, "file");
  input.window = TakeWindowActions(args);
  for (const std::string& file : input.files)
    if (file.empty() || file.size() >= size_t(gp::kFileNameSize))
      throw UsageError("--file: expected a path of 1 to " + std::to_string(gp::kFileNameSize - 1) + " bytes");
  RefuseUnknownOptions(args);
  if (args.size() != 2) throw UsageError("expected MODULE PROJECT.json (see orvane assist --help)");
  if (outs.empty() && !inPlace)
    throw UsageError("give --out FILE for the result, or --in-place to write over the project; nothing was written");
  if (!outs.empty() && inPlace) throw UsageError("--out and --in-place: give one of them");
  const std::string out = inPlace ? args[1] : outs.front();
  CheckOutputPath(out, inPlace ? "--in-place" : "--out");
  // A module's save may not go over the project or the result, and a --file may be a save, so
  // none may name them; two may name one file (a save, then a load of it).
  const NamedFile projectFile{args[1], "the project"}, result{out, inPlace ? "--in-place" : "--out"};
  for (const std::string& file : input.files) {
    CheckFileAnswerPath(file);
    CheckOutputsApart({projectFile, result}, {{file, "--file"}});
  }
  const std::string modulePath = ResolveModule(args[0], plugins);
  inputs.push_back({modulePath, "the module"});
  // The module named is refused in its own words before the folder's files are passed over.
  host::ReadPropertyList(modulePath);
  host::CheckLoadableFile(modulePath);
  InstallHostSetUp(plugins);
  // The host loads every module of the plug-in folder, the installed effects among them.
  for (const std::string& file : ModuleFiles(plugins)) inputs.push_back({file, "the plug-in module"});
  ProjectValue project;
  std::vector<NamedFile> footage;
  try {
    project = ReadProjectFile(args[1], [&footage](const std::string& path, double& fps) {
      return Footage(path, fps, &footage);
    });
  } catch (const ProjectError& e) {
    throw UsageError(std::string(e.what()) + "; nothing was written");
  }
  // What the result could not hold (a footage path that is not UTF-8 from --out's folder) is
  // refused now, not after the work.
  try {
    CheckProjectWritable(out, project);
  } catch (const ProjectError& e) {
    throw UsageError(e.what());
  }
  // Reading is no work: every file read is known now, before the command runs. --in-place writes
  // over the project by request, but over nothing else the command reads.
  inputs.insert(inputs.end(), footage.begin(), footage.end());
  for (const CompValue& comp : project.comps)
    for (const LayerValue& layer : comp.layers)
      if (!layer.source.audio.empty()) inputs.push_back({layer.source.audio, "the sound"});
  if (!inPlace) inputs.push_back(projectFile);
  CheckOutputsApart(inputs, {result});
  inputs.push_back(inPlace ? projectFile : result);
  for (const NamedFile& f : inputs) input.protect.push_back({f.path, f.what});
  input.commandText = commandTexts.empty() ? std::string() : commandTexts.front();
  Assist(modulePath, project, ResolveDialogAnswers(std::move(answers), modulePath), input);
  try {
    WriteProjectFile(out, project);
  } catch (const ProjectError& e) {
    throw UsageError(e.what());
  }
  std::printf("wrote %s\n", out.c_str());
  return 0;
}

}  // namespace orv::cli
