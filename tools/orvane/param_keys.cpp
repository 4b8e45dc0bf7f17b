// SPDX-License-Identifier: MIT
#include "param_keys.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "decimal_text.h"
#include "param_text.h"
#include "session_args.h"
#include "time_limits.h"

namespace orv::cli {
namespace {

// A key's time when `item` begins with "T:", T a number of seconds from 0.
bool KeyTime(const std::string& item, double& seconds) {
  // Only the text before the first colon has to be a number: "0.5:10" gives 0.5, while "red:1" and
  // ":1" are no keys. On false, `seconds` is left as it was.
  const size_t colon = item.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::optional<double> number = host::DecimalNumber(std::string_view(item).substr(0, colon));
  if (number) seconds = *number;
  return number.has_value();
}

}  // namespace

// Splits at every comma, then joins the pieces that start no key to the value before them.
// "0:255,0,0,2:0,0,255" gives two keys: 0 with "255,0,0" and 2 with "0,0,255".
std::vector<std::pair<double, std::string>> ParseKeyList(const std::string& text, const std::string& name) {
  std::vector<std::pair<double, std::string>> keys;
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    double seconds = 0;
    if (KeyTime(item, seconds)) {
      // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
      if (!(seconds >= 0 && seconds <= host::kLatestSeconds))
        throw UsageError("--key \"" + name + "\": a key's time is " + host::kSecondsRange + " (\"" + item + "\")");
      keys.emplace_back(seconds, item.substr(item.find(':') + 1));
    } else if (!keys.empty()) {
      keys.back().second += "," + item;
    } else {
      break;
    }
  }
  // getline yields no last empty piece after a closing comma, so that comma is looked for in the
  // text itself.
  if (keys.empty() || text.empty() || text.back() == ',')
    throw UsageError("--key \"" + name + "=" + text + "\": expected keys T:VALUE separated by commas (T in seconds)");
  return keys;
}

void ApplyKeyArgs(host::EffectSession& session, const Args& keys, const Args& sets) {
  std::set<int32_t> setByName;
  // Compared by index rather than by the name as typed.
  for (const std::string& s : sets) setByName.insert(ParamIndex(session, SplitAssignment(s, "--set").first));
  // Each parameter's keys are gathered, then sorted once: many keys cost no more than their number.
  std::map<int32_t, std::vector<host::Keyframe>> keyed;
  for (const std::string& k : keys) {
    const auto [name, list] = SplitAssignment(k, "--key");
    const int32_t index = ParamIndex(session, name);
    if (setByName.count(index)) throw UsageError("\"" + name + "\" is given with --set and with --key: give one");
    host::ParamState& p = session.params()[size_t(index) - 1];
    if (p.definition.kind == ParamLayer) throw UsageError("\"" + name + "\" is a layer: give it with --layer");
    // The value is read as --set reads it, on a copy without the keys, then kept as the key's.
    host::ParamState value{p.definition, p.value, p.pointInPercent, {}};
    for (const auto& [seconds, text] : ParseKeyList(list, name)) {
      try {
        host::SetParamFromText(value, text);
      } catch (const host::ParamValueError& e) {
        throw UsageError(e.what());
      }
      keyed[index].push_back({seconds, value.value});
      // The flag belongs to the parameter, not to a key, so the last value read decides it.
      p.pointInPercent = value.pointInPercent;
    }
  }
  for (auto& [index, list] : keyed) {
    std::vector<host::Keyframe>& held = session.params()[size_t(index) - 1].keys;
    // Keys the parameter already holds join the new ones, so a clash with them is found as well.
    list.insert(list.end(), held.begin(), held.end());
    std::stable_sort(list.begin(), list.end(), [](const host::Keyframe& a, const host::Keyframe& b) { return a.seconds < b.seconds; });
    // Sorting has put equal times side by side: 2, 0, 2 becomes 0, 2, 2, and one pass over
    // neighbours finds the pair. The parameter's own keys are replaced only after this check.
    const auto twice = std::adjacent_find(list.begin(), list.end(),
                                          [](const host::Keyframe& a, const host::Keyframe& b) { return a.seconds == b.seconds; });
    if (twice != list.end())
      throw UsageError("--key \"" + session.params()[size_t(index) - 1].KnownAs() + "\": two keys at " +
                       NumberText(twice->seconds) + " s");
    held = std::move(list);
  }
}

}  // namespace orv::cli
