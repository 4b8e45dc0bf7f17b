// SPDX-License-Identifier: MIT
// render: an effect applied to a PNG, written to a PNG.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "commands.h"
#include "dialog_answers.h"
#include "effect_host.h"
#include "param_text.h"
#include "png_io.h"
#include "session_args.h"

namespace orv::cli {
namespace {

constexpr char kHelp[] =
    "usage: orvane render MODULE IN.png OUT.png [--set NAME=VALUE]... [--layer \"NAME=FILE.png\"]...\n"
    "                     [--time SECONDS] [--quality draft|best] [--fps RATE] [--frames N]\n"
    "                     [--load-instance FILE] [--save-instance FILE] [--plugins DIR]\n"
    "Renders an effect onto IN.png and writes OUT.png (straight alpha in and out). OUT must end in\n"
    ".png; an existing OUT is replaced only once the new picture is whole, and one that is not a\n"
    "regular file (a folder, a FIFO, a device) is refused before any work.\n"
    "  --set NAME=VALUE  a parameter by its name: numbers within its range, angles in degrees,\n"
    "                    checkboxes on/off, popups by choice text or number, colours R,G,B or\n"
    "                    #RRGGBB, points X,Y in layer pixels\n"
    "  --layer NAME=FILE a layer parameter's picture\n"
    "  --time SECONDS    the time of the frame (default 0)\n"
    "  --quality Q       draft or best (default best)\n"
    "  --fps RATE        frames per second of PNG sequences and of the effect's own steps\n"
    "  --frames N        N frames with one instance of the effect, frame k at --time + k / RATE,\n"
    "                    into OUT.png's %0Nd numbered from 0 (needs --fps); when a frame fails,\n"
    "                    the message names it and the frames before it stay written\n"
    "  --load-instance FILE  the effect's instance data from FILE before the first frame\n"
    "  --save-instance FILE  the effect's instance data into FILE after the last frame\n"
    "  --dialog ITEM=VALUE, --ok, --cancel, --answers FILE  answer the effect's options dialog\n"
    "                    (as assist does), run before the first frame; --cancel renders the\n"
    "                    instance as the dialog left it\n"
    "A file name holding %0Nd (IN.png or a --layer file, e.g. shot-%04d.png) names a PNG sequence:\n"
    "frame n starts at n / RATE seconds; times before the first or after the last frame show those.\n"
    "An output of no pixels (a quadrilateral on one line, say) writes no file and is no error.\n";

std::pair<std::string, std::string> SplitAssignment(const std::string& text, const char* option) {
  const size_t eq = text.rfind('=');
  if (eq == std::string::npos || eq == 0)
    throw UsageError(std::string(option) + " \"" + text + "\": expected NAME=VALUE");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

int32_t ParamIndex(const host::EffectSession& session, const std::string& name) {
  const int32_t index = session.FindParam(name);
  if (index < 0) throw UsageError("\"" + name + "\": no such parameter of " + session.module().name());
  return index;
}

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

}  // namespace

// A still, or the frames of a sequence when the name holds %0Nd: frame n from the file numbered
// n, counting from 0 (or 1, the first frame then also standing for frame 0) while files exist.
host::LayerSource ReadLayer(const std::string& name, double fps) {
  static const std::regex kNumber("%0([1-9])d");
  std::smatch m;
  if (!std::regex_search(name, m, kNumber)) return host::LayerSource{{ReadPng(name)}, 0};
  if (fps <= 0) throw UsageError("\"" + name + "\" is a PNG sequence: give its rate with --fps");
  const int digits = std::stoi(m[1]);
  auto file = [&](int n) {
    std::string number = std::to_string(n);
    if (int(number.size()) < digits) number.insert(0, size_t(digits) - number.size(), '0');
    return std::string(m.prefix()) + number + std::string(m.suffix());
  };
  host::LayerSource source{{}, fps};
  int n = std::filesystem::exists(file(0)) ? 0 : 1;
  for (; std::filesystem::exists(file(n)); ++n) source.frames.push_back(ReadPng(file(n)));
  if (source.frames.empty()) throw UsageError("\"" + name + "\": no frame " + file(0) + " or " + file(1));
  if (n > int(source.frames.size())) source.frames.insert(source.frames.begin(), source.frames.front());
  return source;
}

namespace {

// The file name of frame k of an output sequence named with %0Nd.
std::string FrameName(const std::string& pattern, int32_t k) {
  static const std::regex kNumber("%0([1-9])d");
  std::smatch m;
  std::regex_search(pattern, m, kNumber);
  std::string number = std::to_string(k);
  const size_t digits = size_t(std::stoi(m[1]));
  if (number.size() < digits) number.insert(0, digits - number.size(), '0');
  return std::string(m.prefix()) + number + std::string(m.suffix());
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
  if (TakeFlag(args, "help")) {
    std::printf("%s", kHelp);
    return 0;
  }
  const std::string dir = TakePluginDir(args);
  const std::vector<std::string> sets = TakeOption(args, "set");
  const std::vector<std::string> layers = TakeOption(args, "layer");
  const std::vector<std::string> times = TakeOption(args, "time");
  const std::vector<std::string> qualities = TakeOption(args, "quality");
  const double fps = ParseFps(TakeOption(args, "fps"));
  const std::vector<std::string> frameCounts = TakeOption(args, "frames");
  const std::vector<std::string> loads = TakeOption(args, "load-instance");
  const std::vector<std::string> saves = TakeOption(args, "save-instance");
  const std::vector<host::assist::DialogAction> answers = TakeDialogAnswers(args);
  if (args.size() != 3) throw UsageError("expected MODULE IN.png OUT.png (see --help)");
  for (const std::string& a : args)
    if (a.rfind("--", 0) == 0) throw UsageError("unknown option \"" + a + "\"");

  const int32_t frames = frameCounts.empty() ? 1 : ParseFrames(frameCounts.back());
  const bool sequence = !frameCounts.empty();
  if (sequence && fps <= 0) throw UsageError("--frames needs the rate of the frames: give --fps");
  if (sequence && !std::regex_search(args[2], std::regex("%0[1-9]d")))
    throw UsageError("--frames: \"" + args[2] + "\" must name the frames with %0Nd (e.g. out-%04d.png)");
  CheckPngName(args[2]);
  if (sequence)
    for (int32_t k = 0; k < frames; ++k) CheckOutputPath(FrameName(args[2], k));
  else
    CheckOutputPath(args[2]);
  if (!saves.empty()) CheckOutputPath(saves.back(), "--save-instance");

  host::RenderRequest request;
  request.fps = fps;
  if (!times.empty()) request.seconds = ParseTime(times.back());
  if (!qualities.empty()) {
    if (qualities.back() == "draft") request.quality = 0;
    else if (qualities.back() == "best") request.quality = 1;
    else throw UsageError("--quality \"" + qualities.back() + "\": expected draft or best");
  }

  host::LayerSource input = ReadLayer(args[1], fps);
  host::EffectSession session(host::LoadedEffect::Load(ResolveModule(args[0], dir)));
  session.Open();
  session.SetLayer(0, std::move(input));
  ApplyParamArgs(session, sets, layers, fps);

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

  if (!answers.empty()) {
    if ((session.startupFlags() & OutHasOptions) == 0)
      throw UsageError(session.module().name() + " has no options dialog to answer");
    host::assist::ScriptDialog(0, answers);
    const int32_t err = session.OptionsDialog();
    CheckDialogsAnswered(session.module().name());
    if (err != 0 && err != ErrInterrupted) {
      std::fprintf(stderr, "orvane render: the options dialog of %s failed with code %d%s%s\n",
                   session.module().name().c_str(), err, session.reply().outFlags & OutShowMessage ? ": " : "",
                   session.reply().outFlags & OutShowMessage ? session.reply().message : "");
      return 1;
    }
  }

  const double start = request.seconds;
  int32_t written = 0;
  for (int32_t k = 0; k < frames; ++k) {
    request.seconds = start + (sequence ? k / fps : 0.0);
    const std::string out = sequence ? FrameName(args[2], k) : args[2];
    host::RenderResult result = session.Render(request);
    if (result.error != 0) {
      const std::string failed = session.module().name() + " failed with code " + std::to_string(result.error) +
                                 (result.message.empty() ? "" : ": " + result.message);
      std::fprintf(stderr, "orvane render: %s\n", AtFrame(sequence, k, frames, written, failed).c_str());
      return 1;
    }
    if (result.output.width() == 0 || result.output.height() == 0) {
      std::printf("orvane render: the output of %s has no pixels; %s not written\n", session.module().name().c_str(),
                  out.c_str());
      continue;
    }
    try {
      WritePng(out, result.output.ToImage());
    } catch (const UsageError& e) {
      throw UsageError(AtFrame(sequence, k, frames, written, e.what()));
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
