// SPDX-License-Identifier: MIT
// render: an effect applied to a PNG, written to a PNG.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "commands.h"
#include "effect_host.h"
#include "param_text.h"
#include "png_io.h"
#include "session_args.h"

namespace orv::cli {
namespace {

constexpr char kHelp[] =
    "usage: orvane render MODULE IN.png OUT.png [--set NAME=VALUE]... [--layer \"NAME=FILE.png\"]...\n"
    "                     [--time SECONDS] [--quality draft|best] [--plugins DIR]\n"
    "Renders an effect onto IN.png and writes OUT.png (straight alpha in and out).\n"
    "  --set NAME=VALUE  a parameter by its name: numbers within its range, angles in degrees,\n"
    "                    checkboxes on/off, popups by choice text or number, colours R,G,B or\n"
    "                    #RRGGBB, points X,Y in layer pixels\n"
    "  --layer NAME=FILE a layer parameter's picture\n"
    "  --time SECONDS    the time of the frame (default 0)\n"
    "  --quality Q       draft or best (default best)\n"
    "  --fps RATE        frames per second of PNG sequences\n"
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
  if (args.size() != 3) throw UsageError("expected MODULE IN.png OUT.png (see --help)");
  for (const std::string& a : args)
    if (a.rfind("--", 0) == 0) throw UsageError("unknown option \"" + a + "\"");

  host::RenderRequest request;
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

  host::RenderResult result = session.Render(request);
  if (result.error != 0) {
    std::fprintf(stderr, "orvane render: %s failed with code %d%s%s\n", session.module().name().c_str(),
                 result.error, result.message.empty() ? "" : ": ", result.message.c_str());
    return 1;
  }
  if (result.output.width() == 0 || result.output.height() == 0) {
    std::printf("orvane render: the output of %s has no pixels; %s not written\n", session.module().name().c_str(),
                args[2].c_str());
    return 0;
  }
  WritePng(args[2], result.output.ToImage());
  return 0;
}

}  // namespace orv::cli
