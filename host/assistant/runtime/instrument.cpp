// SPDX-License-Identifier: MIT
// The host's instrumentation: every exported operation is logged; the fallible ones can be made to
// fail on a chosen call; ledgers of what the modules own are read after each callback.
#include <cstdarg>
#include <cstdio>

#include "host_state.h"

namespace orv::host::assist {
namespace {

// A call's text is cut at 511 characters, because vsnprintf writes at most the buffer's size with
// the zero. The caller keeps va_start and va_end; args is used up here and cannot be formatted a
// second time.
std::string Format(const char* fmt, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, args);
  return text;
}

}  // namespace

// Built on the first call, so no file depends on another's static initialisation order.
HostState& H() {
  static HostState state;
  return state;
}

void Log(const char* name, const char* fmt, ...) {
  if (!H().logging) return;
  va_list args;
  va_start(args, fmt);
  H().log.push_back({name, Format(fmt, args)});
  va_end(args);
}

// Returns 0 to let the operation go on, or the error it must return. After InjectFailure(2, code,
// "LIST_Insert") the first LIST_Insert brings injectSeen to 1 and passes, the second brings it to
// 2 and gets the code, and the third passes again; calls of other routines are not counted.
int32_t Enter(const char* name, const char* fmt, ...) {
  HostState& h = H();
  if (h.logging) {
    va_list args;
    va_start(args, fmt);
    h.log.push_back({name, Format(fmt, args)});
    va_end(args);
  }
  ++h.fallibleCalls;
  if (h.injectAt <= 0 || (!h.injectRoutine.empty() && h.injectRoutine != name)) return 0;
  if (++h.injectSeen != h.injectAt) return 0;
  // back() is the entry pushed above in this same call, hence the second test of logging.
  if (h.logging) h.log.back().args += " -> injected " + std::to_string(h.injectCode);
  return h.injectCode;
}

int32_t Enter(const char* name) { return Enter(name, "%s", ""); }

void Problem(const std::string& text) { H().problems.push_back(text); }

const std::vector<HostCall>& CallLog() { return H().log; }

void ClearCallLog() {
  H().log.clear();
  H().fallibleCalls = 0;
}

void LogCalls(bool on) { H().logging = on; }

int32_t FallibleCallCount() { return H().fallibleCalls; }

// Counting restarts here, so nth is relative to this call; zero or less disarms.
void InjectFailure(int32_t nth, int32_t code, const std::string& routine) {
  HostState& h = H();
  h.injectAt = nth;
  h.injectCode = code;
  h.injectSeen = 0;
  h.injectRoutine = routine;
}

void ClearInjection() { InjectFailure(0, 0); }

void ScriptAbort(std::vector<int32_t> answers) {
  H().abortScript = std::move(answers);
  H().abortCalls = 0;
}

// Locked lists are counted before the owner test, so one the host owns shows up too. A resource
// file opened twice counts as 2.
Ownership ModuleOwnership() {
  const HostState& h = H();
  Ownership o;
  for (const auto& [handle, list] : h.lists) {
    if (list->locks > 0) ++o.lockedLists;
    if (list->owner != Owner::Module) continue;
    if (list->isSelection) ++o.selections;
    else ++o.lists;
  }
  for (const auto& [handle, stream] : h.streams) o.streams += stream->owner == Owner::Module;
  for (const auto& [handle, block] : h.handles) o.handles += block->owner == Owner::Module;
  o.balls = int32_t(h.balls.size());
  for (const auto& [handle, file] : h.resFiles) o.openResFiles += file->opens;
  for (const auto& [handle, file] : h.files) o.files += file->owner == Owner::Module;
  return o;
}

bool GroupOpen() { return H().groupOpen; }

// Moving the vector out leaves it empty, so the next caller gets only what is reported from then
// on.
std::vector<std::string> TakeProblems() { return std::move(H().problems); }

const std::vector<MenuItem>& MenuItems() { return H().menu; }
const std::vector<std::string>& StatusHistory() { return H().status; }
const std::vector<std::string>& Reports() { return H().reports; }

}  // namespace orv::host::assist
