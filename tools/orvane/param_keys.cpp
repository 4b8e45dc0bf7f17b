// SPDX-License-Identifier: MIT
#include "param_keys.h"

#include <sstream>

#include "decimal_text.h"
#include "param_text.h"
#include "session_args.h"
#include "time_limits.h"

namespace orv::cli {
namespace {

// A key's time when `item` begins with "T:", T a number of seconds from 0.
bool KeyTime(const std::string& item, double& seconds) {
  const size_t colon = item.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::optional<double> number = host::DecimalNumber(std::string_view(item).substr(0, colon));
  if (number) seconds = *number;
  return number.has_value();
}

}  // namespace

std::vector<std::pair<double, std::string>> ParseKeyList(const std::string& text, const std::string& name) {
  std::vector<std::pair<double, std::string>> keys;
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    double seconds = 0;
    if (KeyTime(item, seconds)) {
      if (!(seconds >= 0 && seconds <= host::kLatestSeconds))
        throw UsageError("--key \"" + name + "\": a key's time is " + host::kSecondsRange + " (\"" + item + "\")");
      keys.emplace_back(seconds, item.substr(item.find(':') + 1));
    } else if (!keys.empty()) {
      keys.back().second += "," + item;
    } else {
      break;
    }
  }
  if (keys.empty() || text.empty() || text.back() == ',')
    throw UsageError("--key \"" + name + "=" + text + "\": expected keys T:VALUE separated by commas (T in seconds)");
  return keys;
}

void ApplyKeyArgs(host::EffectSession& session, const Args& keys, const Args& sets) {
  for (const std::string& k : keys) {
    const auto [name, list] = SplitAssignment(k, "--key");
    const int32_t index = ParamIndex(session, name);
    for (const std::string& s : sets)
      if (ParamIndex(session, SplitAssignment(s, "--set").first) == index)
        throw UsageError("\"" + name + "\" is given with --set and with --key: give one");
    host::ParamState& p = session.params()[size_t(index) - 1];
    if (p.definition.kind == ParamLayer) throw UsageError("\"" + name + "\" is a layer: give it with --layer");
    for (const auto& [seconds, value] : ParseKeyList(list, name)) {
      for (const host::Keyframe& existing : p.keys)
        if (existing.seconds == seconds)
          throw UsageError("--key \"" + name + "\": two keys at " + NumberText(seconds) + " s");
      host::ParamState keyed = p;  // the value read as --set reads it, then kept as the key's
      try {
        host::SetParamFromText(keyed, value);
      } catch (const host::ParamValueError& e) {
        throw UsageError(e.what());
      }
      p.SetKey(seconds, keyed.value);
      p.pointInPercent = keyed.pointInPercent;
    }
  }
}

}  // namespace orv::cli
