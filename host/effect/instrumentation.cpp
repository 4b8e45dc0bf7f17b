// SPDX-License-Identifier: MIT
// The host's instrumentation: routine ids and their counts, and the slow path of a failable call
// (count, log, injected failure), taken only while a test counts, logs or arms a failure.
#include <deque>

#include "effect_host.h"

namespace orv::host {
namespace {

// The names of the ids, in the order of RoutineId, then the toolbox's names as they arrive. A deque
// keeps every name where it is while more arrive.
std::deque<std::string>& Names() {
  static std::deque<std::string> names{
      "sample",       "sampleArea",    "iterate",     "iterateOrigin", "getRoutine",   "copyWorld",
      "fillWorld",    "newWorld",      "worldPort",   "convertWorld",  "transferWorld", "blendWorlds",
      "blur",         "hostTable",     "newHandle",   "lockHandle",    "checkoutParam", "checkinParam",
      "addParam",     "registerUi",    "newBall"};
  return names;
}

}  // namespace

RoutineId RoutineIdOf(std::string_view name) {
  std::deque<std::string>& names = Names();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return RoutineId(i);
  names.emplace_back(name);
  return RoutineId(names.size() - 1);
}

const std::string& RoutineName(RoutineId id) { return Names()[id]; }

int64_t& RoutineCounts::operator[](std::string_view name) {
  const RoutineId id = RoutineIdOf(name);
  if (id >= counts_.size()) counts_.resize(size_t(id) + 1, 0);
  return counts_[id];
}

size_t RoutineCounts::count(std::string_view name) const {
  const RoutineId id = RoutineIdOf(name);
  return id < counts_.size() && counts_[id] != 0 ? 1 : 0;
}

int32_t EffectSession::EnterInstrumented(RoutineId id, std::string args) {
  const int64_t n = ++instr_.failableCalls;
  const int64_t byName = instr_.callsByRoutine.Add(id);
  if (instr_.logCalls) instr_.log.push_back({RoutineName(id), std::move(args)});
  const bool hit = instr_.failAt > 0 && (instr_.failRoutine.empty()
                                             ? n == instr_.failAt
                                             : (byName == instr_.failAt && instr_.failRoutine == RoutineName(id)));
  if (!hit) return ErrNone;
  instr_.failed = true;
  if (instr_.logCalls) instr_.log.push_back({"injected failure", RoutineName(id)});
  return instr_.failCode;
}

int32_t EffectSession::ReportProgress(int32_t done, int32_t total) {
  instr_.lastProgressDone = done;
  instr_.lastProgressTotal = total;
  if (onProgress) onProgress(done, total);
  return Poll();
}

}  // namespace orv::host
