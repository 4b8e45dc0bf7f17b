// SPDX-License-Identifier: MIT
// render: an effect applied to a PNG, written to a PNG.
#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "effect_host.h"
#include "param_text.h"
#include "png_io.h"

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
    "  --quality Q       draft or best (default best)\n";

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

double ParseTime(const std::string& text) {
  char* end = nullptr;
  const double t = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != 0 || !(t >= 0 && t < 100000))
    throw UsageError("--time \"" + text + "\": expected seconds from 0");
  return t;
}

}  // namespace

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

  const host::Image input = ReadPng(args[1]);
  host::EffectSession session(host::LoadedEffect::Load(ResolveModule(args[0], dir)));
  session.Open();
  session.SetLayer(0, input);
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
    session.SetLayer(index, ReadPng(file));
  }

  host::RenderResult result = session.Render(request);
  if (result.error != 0) {
    std::fprintf(stderr, "orvane render: %s failed with code %d%s%s\n", session.module().name().c_str(),
                 result.error, result.message.empty() ? "" : ": ", result.message.c_str());
    return 1;
  }
  WritePng(args[2], result.output.ToImage());
  return 0;
}

}  // namespace orv::cli
