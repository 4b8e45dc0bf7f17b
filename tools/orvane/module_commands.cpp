// SPDX-License-Identifier: MIT
// Commands that read modules: list, info, params, about.
#include <cstdio>
#include <sstream>

#include "commands.h"
#include "effect_host.h"
#include "param_text.h"

namespace orv::cli {
namespace {

bool Help(Args& args, const char* text) {
  if (!TakeFlag(args, "help")) return false;
  std::printf("%s", text);
  return true;
}

void NoMoreArgs(const Args& args) {
  if (!args.empty()) throw UsageError("unexpected argument \"" + args.front() + "\"");
}

std::string Printable(std::string s) {
  for (char& c : s)
    if (c == '\r') c = '\n';
  return s;
}

std::string Quoted(const std::string& text) {
  std::string quoted(1, '"');
  quoted += text;
  quoted += '"';
  return quoted;
}

// A property value as text: codes and strings by the key's known type, other values in hex.
std::string DescribeProperty(const host::Property& p) {
  const std::string key = host::CodeToString(p.key);
  std::ostringstream s;
  if (key == "kind") return host::CodeToString(p.AsU32());
  if (key == "name" || key == "catg" || key == "eMNA") return Quoted(p.AsCountedString());
  if (key == "wx86") return Quoted(p.AsCString());
  if (p.value.size() == 2) {
    s << "0x" << std::hex << p.AsU16();
    return s.str();
  }
  if (p.value.size() == 4) {
    s << "0x" << std::hex << p.AsU32();
    return s.str();
  }
  for (uint8_t b : p.value) s << std::hex << (b < 16 ? "0" : "") << int(b) << ' ';
  return s.str();
}

std::shared_ptr<host::LoadedEffect> LoadEffect(Args& args) {
  const std::string dir = TakePluginDir(args);
  if (args.empty()) throw UsageError("which module?");
  const std::string path = ResolveModule(args.front(), dir);
  args.erase(args.begin());
  return host::LoadedEffect::Load(path);
}

}  // namespace

int RunList(Args args) {
  if (Help(args, "usage: orvane list [DIR]\nLists the modules of a plug-in folder (default: the built one) with "
                 "their kind, name and category, read from their property lists.\n"))
    return 0;
  const std::string dir = args.empty() ? DefaultPluginDir() : args.front();
  if (args.size() > 1) NoMoreArgs(Args(args.begin() + 1, args.end()));
  for (const std::string& file : ModuleFiles(dir)) {
    try {
      const host::PropertyList list = host::ReadPropertyList(file);
      const host::Property* catg = list.Find(host::StringToCode("catg"));
      std::printf("%-4s  %-32s  %-14s  %s\n", list.Kind().c_str(), list.Name().c_str(),
                  catg ? catg->AsCountedString().c_str() : "", file.c_str());
    } catch (const host::ModuleError& e) {
      std::printf("????  (not a module: %s)\n", e.what());
    }
  }
  return 0;
}

int RunInfo(Args args) {
  if (Help(args, "usage: orvane info MODULE [--plugins DIR]\nPrints a module's property list, decoded, in file "
                 "order. The module is not loaded.\n"))
    return 0;
  const std::string dir = TakePluginDir(args);
  if (args.empty()) throw UsageError("which module?");
  const std::string path = ResolveModule(args.front(), dir);
  NoMoreArgs(Args(args.begin() + 1, args.end()));
  const host::PropertyList list = host::ReadPropertyList(path);
  std::printf("%s: %zu properties\n", path.c_str(), list.properties.size());
  for (const host::Property& p : list.properties)
    std::printf("  %s  %s\n", host::CodeToString(p.key).c_str(), DescribeProperty(p).c_str());
  return 0;
}

int RunParams(Args args) {
  if (Help(args, "usage: orvane params MODULE [--plugins DIR]\nLists an effect's parameters: number, name, kind, "
                 "range, default and choices.\n"))
    return 0;
  auto module = LoadEffect(args);
  NoMoreArgs(args);
  host::EffectSession session(module);
  session.Open();
  std::printf("0  (the layer)\n");
  for (size_t i = 0; i < session.params().size(); ++i) {
    const host::ParamState& p = session.params()[i];
    std::printf("%zu  \"%s\"  %s  %s\n", i + 1, p.KnownAs().c_str(), host::ParamKindName(p.definition.kind),
                host::DescribeParam(p).c_str());
  }
  return 0;
}

int RunAbout(Args args) {
  if (Help(args, "usage: orvane about MODULE [--plugins DIR]\nPrints an effect's about text.\n")) return 0;
  auto module = LoadEffect(args);
  NoMoreArgs(args);
  host::EffectSession session(module);
  session.Open();
  std::printf("%s\n", Printable(session.About()).c_str());
  return 0;
}

}  // namespace orv::cli
