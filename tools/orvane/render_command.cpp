// SPDX-License-Identifier: MIT
// render: an effect applied to a PNG, written to a PNG.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>

#include "commands.h"
#include "decimal_text.h"
#include "dialog_answers.h"
#include "effect_host.h"
#include "frame_plan.h"
#include "param_keys.h"
#include "param_text.h"
#include "png_io.h"
#include "png_sequence.h"
#include "progress_line.h"
#include "session_args.h"
#include "text_match.h"
#include "time_limits.h"

namespace orv::cli {
namespace {

// Turns a render command line into PNG files by running one loaded effect over a planned list of
// frames. RunRender drives it: options are taken out of the arguments, the frames planned and
// their outputs checked, and then the module is opened and given its layers, parameters, instance
// data and dialog answers before the frame loop. ApplyParamArgs uses SplitAssignment and
// ParamIndex to turn NAME=VALUE texts into session state, and returns the layer files so that they
// can be compared with the outputs. Bad arguments and files travel as UsageError, while a failing
// effect or dialog prints its message and returns 2.
constexpr char kRenderHelp[] =
    "usage: orvane render MODULE IN.png OUT.png [--set NAME=VALUE]... [--key \"NAME=T:V[,T:V]...\"]...\n"
    "                     [--layer \"NAME=FILE.png\"]... [--time SECONDS] [--quality draft|best]\n"
    "                     [--fps RATE] [--frames N] [--load-instance FILE] [--save-instance FILE]\n"
    "                     [--quiet] [--plugins DIR]\n"
    "Renders an effect onto IN.png and writes OUT.png (straight alpha in and out; 16-bit input is\n"
    "reduced to 8 bits). OUT must end in .png; an existing OUT is replaced only once the new picture\n"
    "is whole. Before any work, every output (each frame, --save-instance) is refused that has an\n"
    "empty name, that is not a regular file (a folder, a FIFO, a device), that this user may not\n"
    "write, whose folder is missing or may not be written, or that is an input (IN.png, a --layer,\n"
    "--load-instance or --answers file, the module) or another output, links and other spellings\n"
    "included. Every input must be a regular file: a FIFO or a device is refused unread. Numbers\n"
    "are written in decimal (12, -0.5, 2.5e-3): hex, inf, nan, a plus sign and spaces around a\n"
    "number are refused.\n"
    "  --set NAME=VALUE  a parameter by its name (any case): numbers within its range, angles in\n"
    "                    degrees, checkboxes on/off, popups by choice text or number, colours\n"
    "                    R,G,B (whole numbers 0 to 255) or #RRGGBB, points X,Y in layer pixels;\n"
    "                    words (on/off, choices) in any case; each parameter once\n"
    "  --key NAME=T:V,.. a parameter keyed over time: value V (as --set takes it) at T seconds;\n"
    "                    between keys numbers, angles, colours and points go linearly, checkboxes\n"
    "                    and popups hold; before the first key and after the last those hold\n"
    "  --layer NAME=FILE a layer parameter's picture, once for each layer parameter\n"
    "  --time SECONDS    the time of the (first) frame, 0 to 715827 (default 0, or a sequence's\n"
    "                    first frame); every frame and key time stays within that range\n"
    "  --quality Q       draft or best (default best)\n"
    "  --fps RATE        frames per second of PNG sequences and of the effect's own steps\n"
    "                    (0.000002 to 1000)\n"
    "  --frames N        N frames (1 to 100000) with one instance of the effect, frame k at\n"
    "                    --time + k / RATE, into OUT.png's %0Nd (needs --fps); a sequence IN.png\n"
    "                    must have them all; when a frame fails, the message names it and the\n"
    "                    frames before it stay\n"
    "  --load-instance FILE  the effect's instance data from FILE before the first frame\n"
    "  --save-instance FILE  the effect's instance data into FILE after the last frame; it and\n"
    "                    OUT.png (a sequence's last frame) go in place together, once both are\n"
    "                    written whole\n"
    "  --dialog ITEM=VALUE, --ok, --cancel, --answers FILE  answer the effect's options dialog\n"
    "                    (as assist does; ITEM a number or label, see orvane params MODULE), run\n"
    "                    before the first frame; --cancel renders the instance as the dialog left\n"
    "                    it. An effect with one must have it answered unless --load-instance is\n"
    "                    given; unanswered, refusing an answer, or not shown for a damaged\n"
    "                    resource, nothing is written (status 2)\n"
    "  --quiet           no progress line (shown on a terminal for work over about a second: the\n"
    "                    frame, and the effect's progress within it or else the time spent)\n"
    "A file name holding %0Nd (IN.png or a --layer file, e.g. shot-%04d.png) names a PNG sequence:\n"
    "frame n starts at n / RATE seconds; times before the first or after the last frame show those.\n"
    "Its numbers may start anywhere but must have no gap. Frames are read as they are needed; a\n"
    "frame that cannot be read, or whose size is not the first's, stops the render there, named.\n"
    "A sequence IN.png renders every frame (from --time's, for --frames N) into OUT.png's %0Nd,\n"
    "each file numbered as the frame it shows; a single picture needs --frames for a %0Nd OUT.png,\n"
    "and files are numbered from 0. An OUT.png without %0Nd takes one frame: a sequence IN.png then\n"
    "needs --time. A name holding %0Nd twice is refused.\n"
    "An output of no pixels (a quadrilateral on one line, say) is what the composition shows: a\n"
    "transparent frame of the layer's size is written.\n";

}  // namespace

// The split is at the first "=", so "Map=a=b.png" gives "Map" and "a=b.png". An empty name is
// refused, but "Map=" passes with an empty value, which is left to the caller to judge.
std::pair<std::string, std::string> SplitAssignment(const std::string& text, const char* option) {
  const size_t eq = text.find('=');  // a name holds no "="; a file or a value may
  if (eq == std::string::npos || eq == 0)
    throw UsageError(std::string(option) + " \"" + text + "\": expected NAME=VALUE");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

// The index counts parameters from 1: callers subtract one to reach session.params(), while
// SetLayer takes it as it stands, with 0 for the input picture. An unknown name throws, so callers
// need no check of their own.
int32_t ParamIndex(const host::EffectSession& session, const std::string& name) {
  const int32_t index = session.FindParam(name);
  if (index < 0) {
    std::vector<std::string> names;
    for (const host::ParamState& p : session.params()) names.push_back(p.KnownAs());
    throw UsageError("\"" + name + "\": no such parameter of " + session.module().name() + " (it has " +
                     host::NameList(names) + ")");
  }
  return index;
}

namespace {

// 0 stands for a rate that was not given. ReadLayer refuses that for a sequence, so a still
// picture alone can do without --fps.
double ParseFps(const std::vector<std::string>& values) {
  if (values.empty()) return 0;
  const std::optional<double> fps = host::DecimalNumber(values.back());
  if (!fps || !host::HoldsFps(*fps))
    throw UsageError("--fps \"" + values.back() + "\": expected " + host::kFpsRange);
  return *fps;
}

double ParseTime(const std::string& text) {
  const std::optional<double> t = host::DecimalNumber(text);
  // The range test is negated as a whole rather than split into two "outside" tests: a NaN
  // compares false with everything and so would be refused here too.
  if (!t || !(*t >= 0 && *t <= host::kLatestSeconds))
    throw UsageError("--time \"" + text + "\": expected " + host::kSecondsRange);
  return *t;
}

int32_t ParseFrames(const std::string& text) {
  const std::optional<int64_t> n = host::WholeNumber(text);
  // The range is checked on the 64-bit value before it is narrowed: 4294967297 would otherwise
  // become 1 in an int32_t and pass.
  if (!n || *n < 1 || *n > 100000)
    throw UsageError("--frames \"" + text + "\": expected a number of frames from 1 to 100000");
  return int32_t(*n);
}

// A failure inside a sequence names its frame and what stays written before it.
std::string AtFrame(bool sequence, int32_t k, int32_t frames, int32_t written, const std::string& what) {
  // A lone picture has no frame worth naming, so its message goes out unchanged.
  if (!sequence) return what;
  const std::string before = written == 0 ? "no frame was written"
                             : written == 1 ? "the frame before it is written"
                                            : "the " + std::to_string(written) + " frames before it are written";
  // k counts from 0 and the message from 1: k = 2 of 5 with 2 written reads "at frame 3 of 5: ...;
  // the 2 frames before it are written".
  return "at frame " + std::to_string(k + 1) + " of " + std::to_string(frames) + ": " + what + "; " + before;
}

std::vector<uint8_t> ReadInstanceFile(const std::string& name) {
  const std::string bytes = ReadUserFile(name, "--load-instance");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

// Lists a still as one file and a sequence as one entry for each frame, so that an output can be
// compared with every frame and not just with the pattern. With first = 5 and a count of 3,
// "a-%02d.png" gives a-05.png, a-06.png and a-07.png.
std::vector<NamedFile> LayerFiles(const std::string& name, const host::LayerSource& layer, const std::string& what) {
  if (!NamesSequence(name)) return {NamedFile{name, what}};
  std::vector<NamedFile> files;
  for (int32_t i = 0; i < layer.Count(); ++i) files.push_back({SequenceFileName(name, layer.first + i), what});
  return files;
}

// Applies the --set values first and then the --layer pictures, and returns the files of those
// pictures. An error part way leaves the earlier values set in the session, so a caller should
// give the session up when this throws.
std::vector<NamedFile> ApplyParamArgs(host::EffectSession& session, const Args& sets, const Args& layers, double fps) {
  std::vector<NamedFile> read;
  std::set<int32_t> given;  // a parameter set twice is refused rather than the later value taken
  // Repeats are found by index and not by text, so two spellings that resolve to one parameter
  // count as twice. The index is handed back so that the check can sit inside the expression that
  // uses it.
  const auto once = [&](int32_t index, const std::string& name, const char* option) {
    if (!given.insert(index).second) throw UsageError("\"" + name + "\" is given twice with " + option + ": give it once");
    return index;
  };
  for (const std::string& s : sets) {
    const auto [name, value] = SplitAssignment(s, "--set");
    host::ParamState& p = session.params()[size_t(once(ParamIndex(session, name), name, "--set")) - 1];
    if (p.definition.kind == ParamLayer) throw UsageError("\"" + name + "\" is a layer: give it with --layer");
    try {
      // A value error is turned into UsageError below, so callers have one type to catch for a bad
      // argument.
      host::SetParamFromText(p, value);
    } catch (const host::ParamValueError& e) {
      throw UsageError(e.what());
    }
  }
  for (const std::string& l : layers) {
    const auto [name, file] = SplitAssignment(l, "--layer");
    const int32_t index = once(ParamIndex(session, name), name, "--layer");
    if (session.params()[size_t(index) - 1].definition.kind != ParamLayer)
      throw UsageError("\"" + name + "\" is not a layer parameter");
    host::LayerSource layer = ReadLayer(file, fps);
    // The files are listed while `layer` still owns its frames; SetLayer takes it by move just
    // after.
    for (NamedFile& f : LayerFiles(file, layer, "--layer")) read.push_back(std::move(f));
    session.SetLayer(index, std::move(layer));
  }
  return read;
}

// Returns 0 when all is written or help was asked for, and 2 when the effect or its dialog fails.
int RunRender(Args args) {
  if (TakeHelp(args)) {
    std::printf("%s", kRenderHelp);
    return 0;
  }
  // Each Take call removes its option from args. All of them must come before
  // RefuseUnknownOptions, which would otherwise refuse a valid option, and before the count of
  // three, which expects just the names to be left.
  const std::string dir = TakePluginDir(args);
  const std::vector<std::string> sets = TakeOption(args, "set");
  const std::vector<std::string> keys = TakeOption(args, "key");
  const std::vector<std::string> layers = TakeOption(args, "layer");
  const std::vector<std::string> times = TakeSingleOption(args, "time");
  const std::vector<std::string> qualities = TakeSingleOption(args, "quality");
  const double fps = ParseFps(TakeSingleOption(args, "fps"));
  const std::vector<std::string> frameCounts = TakeSingleOption(args, "frames");
  const std::vector<std::string> loads = TakeSingleOption(args, "load-instance");
  const std::vector<std::string> saves = TakeSingleOption(args, "save-instance");
  std::vector<NamedFile> inputs;  // every file the command reads
  DialogAnswers answers = TakeDialogAnswers(args, inputs);
  const bool quiet = TakeFlag(args, "quiet");
  RefuseUnknownOptions(args);
  if (args.size() != 3) throw UsageError("expected MODULE IN.png OUT.png (see --help)");

  // An absent --frames or --time stays distinct from a given value: "--time 0" asks for time 0,
  // whereas no --time lets a sequence start at its own first frame.
  const std::optional<int32_t> frames =
      frameCounts.empty() ? std::nullopt : std::optional<int32_t>(ParseFrames(frameCounts.back()));
  const std::optional<double> time = times.empty() ? std::nullopt : std::optional<double>(ParseTime(times.back()));
  // Output names are checked before ReadLayer decodes the first picture, so a bad one is refused
  // without that work.
  CheckPngName(args[2]);
  if (!saves.empty()) CheckOutputPath(saves.back(), "--save-instance");

  // One request serves all frames; the loop changes only its seconds. Without --quality the
  // request keeps its own default.
  host::RenderRequest request;
  request.fps = fps;
  if (!qualities.empty()) {
    if (qualities.back() == "draft") request.quality = 0;
    else if (qualities.back() == "best") request.quality = 1;
    else throw UsageError("--quality \"" + qualities.back() + "\": expected draft or best");
  }

  host::LayerSource input = ReadLayer(args[1], fps);
  const std::vector<PlannedFrame> plan = PlanFrames(input, args[1], args[2], time, frames, fps);
  // The plan and this list both need `input` whole, so they are made before SetLayer moves it into
  // the session.
  for (NamedFile& f : LayerFiles(args[1], input, "the input")) inputs.push_back(std::move(f));
  std::vector<NamedFile> outputs;
  // The frames of a sequence share one folder: it is checked once, and each frame's file only
  // where one is there already (100000 frames would otherwise cost seconds before any work); each
  // name's length, which grows with its number, is checked for every frame.
  std::set<std::string> checkedFolders;
  for (const PlannedFrame& f : plan) {
    std::error_code ec;
    // insert(...).second is true for the first frame in a folder only. If just shot-0002.png
    // exists, shot-0000.png gets the full check for its new folder, shot-0001.png the name check,
    // and shot-0002.png the full check again. symlink_status does not follow links, so a dangling
    // link counts as a file that is there.
    if (checkedFolders.insert(std::filesystem::path(f.file).parent_path().string()).second ||
        std::filesystem::exists(std::filesystem::symlink_status(f.file, ec)))
      CheckOutputPath(f.file);
    else
      CheckOutputName(f.file);
    outputs.push_back({f.file, "the output"});
  }
  if (!loads.empty()) inputs.push_back({loads.back(), "--load-instance"});
  if (!saves.empty()) outputs.push_back({saves.back(), "--save-instance"});
  ProgressLine progress("render", !quiet && ProgressLine::OnTerminal());  // outlives the session
  // Declared after the line it ticks, so it is destroyed first and its thread is joined before the
  // line goes.
  const ProgressTicker ticker(progress);
  const std::string modulePath = ResolveModule(args[0], dir);
  inputs.push_back({modulePath, "the module"});
  host::EffectSession session(host::LoadedEffect::Load(modulePath));
  session.Open();
  session.SetLayer(0, std::move(input));
  for (NamedFile& f : ApplyParamArgs(session, sets, layers, fps)) inputs.push_back(std::move(f));
  ApplyKeyArgs(session, keys, sets);
  // The comparison waits until both lists are complete, as the layer files are known only after
  // ApplyParamArgs. It still comes before the first write, so an input is not overwritten by a
  // frame.
  CheckOutputsApart(inputs, outputs);

  // Asked before any frame is rendered, so --save-instance does not fail only after all the work
  // is done.
  if ((!loads.empty() || !saves.empty()) && !session.HasInstanceData())
    throw UsageError(session.module().name() + " keeps no instance data to load or save");
  // The stored instance is restored before the dialog runs, so a dialog that is answered as well
  // starts from the loaded data.
  if (!loads.empty()) {
    const std::vector<uint8_t> stored = ReadInstanceFile(loads.back());
    try {
      session.RestoreInstance(stored);
    } catch (const host::ModuleError& e) {
      throw UsageError("--load-instance \"" + loads.back() + "\": " + e.what());
    }
  }

  // An effect with an options dialog has it answered before the first frame, unless its
  // instance comes from a file; unanswered, it is refused below.
  const bool hasDialog = (session.startupFlags() & OutHasOptions) != 0;
  if (!answers.empty() && !hasDialog) throw UsageError(session.module().name() + " has no options dialog to answer");
  // Given answers run the dialog even with --load-instance; with no answers it is run only when no
  // instance was loaded.
  if (hasDialog && (!answers.empty() || loads.empty())) {
    ScriptAnswers(ResolveDialogAnswers(std::move(answers), session.module().path()));
    const int32_t err = session.OptionsDialog();
    // These two checks come before err is looked at, so a refusal from them is reported in place
    // of the effect's own error code.
    CheckDialogResources(session.module().name());
    CheckDialogsAnswered(session.module().name());
    // ErrInterrupted is let through because a cancelled dialog is no failure: rendering goes on
    // with the instance as it stands.
    if (err != 0 && err != ErrInterrupted) {
      std::fprintf(stderr, "orvane render: the options dialog of %s failed: %s\n", session.module().name().c_str(),
                   host::EffectFailure(err, host::ReplyMessage(session.reply())).c_str());
      return 2;
    }
    CheckAnswersTaken(session.module().name());
  }

  // Set after the dialog, so only work done from here on reaches the progress line. The callback
  // holds `progress` by reference, which is why the line must outlive the session.
  session.onProgress = [&](int32_t done, int32_t total) { progress.Within(done, total); };
  // A plan of one frame still counts as a sequence when OUT holds %0Nd, so its errors name the
  // frame.
  const bool sequence = plan.size() > 1 || NamesSequence(args[2]);
  const int32_t frameCount = int32_t(plan.size());
  int32_t written = 0;
  // The last frame and the instance go in place together: a command that fails leaves both as
  // they were (a sequence's earlier frames are in place as each is written).
  OutputSet last;
  for (int32_t k = 0; k < frameCount; ++k) {
    progress.Frame(k + 1, frameCount);
    request.seconds = plan[size_t(k)].seconds;
    const std::string& out = plan[size_t(k)].file;
    host::RenderResult result;
    try {
      result = session.Render(request);  // reads the frames of sequences it needs
    } catch (const UsageError& e) {
      // The line is cleared before the error leaves, so the message does not land on top of it.
      // The ticker will not draw it again, since Tick does nothing after Clear.
      progress.Clear();
      throw UsageError(AtFrame(sequence, k, frameCount, written, e.what()));
    } catch (const std::bad_alloc&) {
      progress.Clear();
      throw UsageError(AtFrame(sequence, k, frameCount, written, "there is not enough memory to render it"));
    }
    // An error code from the effect ends the command with 2 instead of throwing. Frames already in
    // place stay, and `last` is never committed.
    if (result.error != 0) {
      progress.Clear();
      const std::string failed = session.module().name() + " failed: " + host::EffectFailure(result.error, result.message);
      std::fprintf(stderr, "orvane render: %s\n", AtFrame(sequence, k, frameCount, written, failed).c_str());
      return 2;
    }
    if (result.output.width() == 0 || result.output.height() == 0) {
      // The composition shows nothing there, so neither may an earlier file at the path.
      result.output = host::World(session.input().layerWidth, session.input().layerHeight);
      progress.Clear();
      std::printf("orvane render: the output of %s has no pixels; %s is a transparent %d x %d frame\n",
                  session.module().name().c_str(), out.c_str(), int(result.output.width()),
                  int(result.output.height()));
    }
    // Only the last frame is handed to `last`. Of three frames, k = 0 and 1 are put in place at
    // once, and k = 2 waits for Commit.
    try {
      // Encoded from the output's own rows: no copy of the picture is made.
      WritePng(out, result.output.record(), k + 1 == frameCount ? &last : nullptr);
    } catch (const UsageError& e) {
      progress.Clear();
      throw UsageError(AtFrame(sequence, k, frameCount, written, e.what()));
    }
    // Counted once WritePng has returned, so a failure at index k reports exactly k frames before
    // it.
    ++written;
  }
  if (!saves.empty()) {
    // Taken after the loop, so the data includes whatever the effect changed while rendering. If
    // this throws, the last frame is not put in place either.
    const std::vector<uint8_t> stored = session.StoreInstance();
    last.Add(saves.back(), std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()));
  }
  // Needed without --save-instance too: the last frame, or the only one, is put in place here.
  last.Commit();
  return 0;
}

}  // namespace orv::cli
