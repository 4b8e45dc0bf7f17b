// SPDX-License-Identifier: MIT
// render: an effect applied to a PNG, written to a PNG.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "commands.h"
#include "dialog_answers.h"
#include "effect_host.h"
#include "frame_plan.h"
#include "mac_roman.h"
#include "param_keys.h"
#include "param_text.h"
#include "png_io.h"
#include "png_sequence.h"
#include "progress_line.h"
#include "session_args.h"
#include "text_match.h"

namespace orv::cli {
namespace {

constexpr char kHelp[] =
    "usage: orvane render MODULE IN.png OUT.png [--set NAME=VALUE]... [--key \"NAME=T:V[,T:V]...\"]...\n"
    "                     [--layer \"NAME=FILE.png\"]... [--time SECONDS] [--quality draft|best]\n"
    "                     [--fps RATE] [--frames N] [--load-instance FILE] [--save-instance FILE]\n"
    "                     [--quiet] [--plugins DIR]\n"
    "Renders an effect onto IN.png and writes OUT.png (straight alpha in and out). OUT must end in\n"
    ".png; an existing OUT is replaced only once the new picture is whole, and one that is not a\n"
    "regular file (a folder, a FIFO, a device) is refused before any work.\n"
    "  --set NAME=VALUE  a parameter by its name (any case): numbers within its range, angles in\n"
    "                    degrees, checkboxes on/off, popups by choice text (any case) or number,\n"
    "                    colours R,G,B (0 to 255) or #RRGGBB, points X,Y in layer pixels\n"
    "  --key NAME=T:V,.. a parameter keyed over time: value V (as --set takes it) at T seconds;\n"
    "                    between keys numbers, angles, colours and points go linearly, checkboxes\n"
    "                    and popups hold; before the first key and after the last those hold\n"
    "  --layer NAME=FILE a layer parameter's picture\n"
    "  --time SECONDS    the time of the (first) frame (default 0, or a sequence's first frame)\n"
    "  --quality Q       draft or best (default best)\n"
    "  --fps RATE        frames per second of PNG sequences and of the effect's own steps\n"
    "  --frames N        N frames with one instance of the effect, frame k at --time + k / RATE,\n"
    "                    into OUT.png's %0Nd (needs --fps); a sequence IN.png must have them all;\n"
    "                    when a frame fails, the message names it and the frames before it stay\n"
    "  --load-instance FILE  the effect's instance data from FILE before the first frame\n"
    "  --save-instance FILE  the effect's instance data into FILE after the last frame\n"
    "  --dialog ITEM=VALUE, --ok, --cancel, --answers FILE  answer the effect's options dialog\n"
    "                    (as assist does; ITEM a number or label, see orvane params MODULE), run\n"
    "                    before the first frame; --cancel renders the instance as the dialog left\n"
    "                    it. An effect with one must have it answered unless --load-instance is\n"
    "                    given; unanswered, or refusing an answer, nothing is written (status 2)\n"
    "  --quiet           no progress line (shown on a terminal for work over about a second)\n"
    "A file name holding %0Nd (IN.png or a --layer file, e.g. shot-%04d.png) names a PNG sequence:\n"
    "frame n starts at n / RATE seconds; times before the first or after the last frame show those.\n"
    "Its numbers may start anywhere but must have no gap. A sequence IN.png renders every frame\n"
    "(from --time's, for --frames N) into OUT.png's %0Nd, each file numbered as the frame it shows;\n"
    "a single picture needs --frames for a %0Nd OUT.png, and files are numbered from 0. An OUT.png\n"
    "without %0Nd takes one frame: a sequence IN.png then needs --time.\n"
    "An output of no pixels (a quadrilateral on one line, say) writes no file and is no error.\n";

}  // namespace

std::pair<std::string, std::string> SplitAssignment(const std::string& text, const char* option) {
  const size_t eq = text.rfind('=');
  if (eq == std::string::npos || eq == 0)
    throw UsageError(std::string(option) + " \"" + text + "\": expected NAME=VALUE");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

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

double ParseFps(const std::vector<std::string>& values) {
  if (values.empty()) return 0;
  char* end = nullptr;
  const double fps = std::strtod(values.back().c_str(), &end);
  if (values.back().empty() || *end != 0 || !(fps > 0 && fps <= 1000))
    throw UsageError("--fps \"" + values.back() + "\": expected frames per second above 0");
  return fps;
}

double ParseTime(const std::string& text) {
  char* end = nullptr;
  const double t = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != 0 || !(t >= 0 && t < 100000))
    throw UsageError("--time \"" + text + "\": expected seconds from 0");
  return t;
}

int32_t ParseFrames(const std::string& text) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || n < 1 || n > 100000)
    throw UsageError("--frames \"" + text + "\": expected a number of frames from 1");
  return int32_t(n);
}

// A failure inside a sequence names its frame and what stays written before it.
std::string AtFrame(bool sequence, int32_t k, int32_t frames, int32_t written, const std::string& what) {
  if (!sequence) return what;
  const std::string before = written == 0 ? "no frame was written"
                             : written == 1 ? "the frame before it is written"
                                            : "the " + std::to_string(written) + " frames before it are written";
  return "at frame " + std::to_string(k + 1) + " of " + std::to_string(frames) + ": " + what + "; " + before;
}

std::vector<uint8_t> ReadInstanceFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw UsageError("--load-instance \"" + name + "\": cannot read the file");
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void ApplyParamArgs(host::EffectSession& session, const Args& sets, const Args& layers, double fps) {
  for (const std::string& s : sets) {
    const auto [name, value] = SplitAssignment(s, "--set");
    host::ParamState& p = session.params()[size_t(ParamIndex(session, name)) - 1];
    if (p.definition.kind == ParamLayer) throw UsageError("\"" + name + "\" is a layer: give it with --layer");
    try {
      host::SetParamFromText(p, value);
    } catch (const host::ParamValueError& e) {
      throw UsageError(e.what());
    }
  }
  for (const std::string& l : layers) {
    const auto [name, file] = SplitAssignment(l, "--layer");
    const int32_t index = ParamIndex(session, name);
    if (session.params()[size_t(index) - 1].definition.kind != ParamLayer)
      throw UsageError("\"" + name + "\" is not a layer parameter");
    session.SetLayer(index, ReadLayer(file, fps));
  }
}

int RunRender(Args args) {
  if (TakeHelp(args)) {
    std::printf("%s", kHelp);
    return 0;
  }
  const std::string dir = TakePluginDir(args);
  const std::vector<std::string> sets = TakeOption(args, "set");
  const std::vector<std::string> keys = TakeOption(args, "key");
  const std::vector<std::string> layers = TakeOption(args, "layer");
  const std::vector<std::string> times = TakeOption(args, "time");
  const std::vector<std::string> qualities = TakeOption(args, "quality");
  const double fps = ParseFps(TakeOption(args, "fps"));
  const std::vector<std::string> frameCounts = TakeOption(args, "frames");
  const std::vector<std::string> loads = TakeOption(args, "load-instance");
  const std::vector<std::string> saves = TakeOption(args, "save-instance");
  const std::vector<DialogAnswer> answers = TakeDialogAnswers(args);
  const bool quiet = TakeFlag(args, "quiet");
  RefuseUnknownOptions(args);
  if (args.size() != 3) throw UsageError("expected MODULE IN.png OUT.png (see --help)");

  const std::optional<int32_t> frames =
      frameCounts.empty() ? std::nullopt : std::optional<int32_t>(ParseFrames(frameCounts.back()));
  const std::optional<double> time = times.empty() ? std::nullopt : std::optional<double>(ParseTime(times.back()));
  CheckPngName(args[2]);
  if (!saves.empty()) CheckOutputPath(saves.back(), "--save-instance");

  host::RenderRequest request;
  request.fps = fps;
  if (!qualities.empty()) {
    if (qualities.back() == "draft") request.quality = 0;
    else if (qualities.back() == "best") request.quality = 1;
    else throw UsageError("--quality \"" + qualities.back() + "\": expected draft or best");
  }

  host::LayerSource input = ReadLayer(args[1], fps);
  const std::vector<PlannedFrame> plan = PlanFrames(input, args[1], args[2], time, frames, fps);
  for (const PlannedFrame& f : plan) CheckOutputPath(f.file);
  ProgressLine progress("render", !quiet && ProgressLine::OnTerminal());  // outlives the session
  host::EffectSession session(host::LoadedEffect::Load(ResolveModule(args[0], dir)));
  session.Open();
  session.SetLayer(0, std::move(input));
  ApplyParamArgs(session, sets, layers, fps);
  ApplyKeyArgs(session, keys, sets);

  if ((!loads.empty() || !saves.empty()) && !session.HasInstanceData())
    throw UsageError(session.module().name() + " keeps no instance data to load or save");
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
  if (hasDialog && (!answers.empty() || loads.empty())) {
    ScriptAnswers(ResolveDialogAnswers(answers, session.module().path()));
    const int32_t err = session.OptionsDialog();
    CheckDialogsAnswered(session.module().name());
    if (err != 0 && err != ErrInterrupted) {
      const bool shown = session.reply().outFlags & OutShowMessage;
      std::fprintf(stderr, "orvane render: the options dialog of %s failed with code %d%s%s\n",
                   session.module().name().c_str(), err, shown ? ": " : "",
                   shown ? host::MacRomanToUtf8(session.reply().message).c_str() : "");
      return 2;
    }
    CheckAnswersTaken(session.module().name());
  }

  session.onProgress = [&](int32_t done, int32_t total) { progress.Within(done, total); };
  const bool sequence = plan.size() > 1 || NamesSequence(args[2]);
  const int32_t frameCount = int32_t(plan.size());
  int32_t written = 0;
  for (int32_t k = 0; k < frameCount; ++k) {
    progress.Frame(k + 1, frameCount);
    request.seconds = plan[size_t(k)].seconds;
    const std::string& out = plan[size_t(k)].file;
    host::RenderResult result = session.Render(request);
    if (result.error != 0) {
      progress.Clear();
      const std::string failed = session.module().name() + " failed with code " + std::to_string(result.error) +
                                 (result.message.empty() ? "" : ": " + host::MacRomanToUtf8(result.message));
      std::fprintf(stderr, "orvane render: %s\n", AtFrame(sequence, k, frameCount, written, failed).c_str());
      return 2;
    }
    if (result.output.width() == 0 || result.output.height() == 0) {
      progress.Clear();
      std::printf("orvane render: the output of %s has no pixels; %s not written\n", session.module().name().c_str(),
                  out.c_str());
      continue;
    }
    try {
      WritePng(out, result.output.ToImage());
    } catch (const UsageError& e) {
      progress.Clear();
      throw UsageError(AtFrame(sequence, k, frameCount, written, e.what()));
    }
    ++written;
  }
  if (!saves.empty()) {
    const std::vector<uint8_t> stored = session.StoreInstance();
    WriteWholeFile(saves.back(), std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()));
  }
  return 0;
}

}  // namespace orv::cli
