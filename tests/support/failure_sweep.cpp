// SPDX-License-Identifier: MIT
#include "failure_sweep.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "toolbox.h"

namespace orv::test {
namespace {

using host::EffectSession;
using host::Instrumentation;
using host::RenderRequest;

// The host records an effect may change during a call, as the host set them.
struct InputSnapshot {
  int32_t quality;
  uint32_t downsampleXDen, downsampleYDen;
  int32_t downsampleXNum, downsampleYNum;

  // Copies the fields by value, so the result stays as it was while the effect writes to the live
  // input; RenderInjected takes one before the frame is prepared and one after the render and
  // compares them.
  static InputSnapshot Of(const EffectInput& in) {
    return {in.quality, in.downsampleXDen, in.downsampleYDen, in.downsampleXNum, in.downsampleYNum};
  }
};

// Leaves `failCode`, `faults` and the running counters `failableCalls` and `polls` as they are.
// Callers therefore arm an injection relative to the current counter and tell new faults by their
// index. The log is emptied too, so read anything needed from it first.
void ClearInjection(Instrumentation& instr) {
  instr.failAt = 0;
  instr.failRoutine.clear();
  instr.failed = false;
  instr.interruptAt = 0;
  instr.logCalls = false;
  instr.log.clear();
}

// The routine the host failed, from the call log.
std::string FailedRoutine(const Instrumentation& instr) {
  // Needs `logCalls` to have been on during the run. The injected failure has its own log entry,
  // whose `args` names the routine; without such an entry the result is empty.
  for (const host::HostCall& c : instr.log)
    if (c.routine == "injected failure") return c.args;
  return {};
}

// One render with the injection already set; problems are appended to `problems`.
void RenderInjected(EffectSession& s, const RenderRequest& request, std::string what, bool isCall,
                    int32_t newHandleCode, std::ostringstream& problems) {
  Instrumentation& instr = s.instrumentation();
  // The session is reused from one injected render to the next, so leaks and faults are judged by
  // the difference from these starting values, not against zero.
  const size_t worlds = s.LiveWorlds(), handles = s.LiveHandles(), faults = instr.faults.size();
  const InputSnapshot before = InputSnapshot::Of(s.input());
  host::PreparedFrame frame = s.PrepareFrame(request);
  // Copied after preparation and before the effect runs, so the byte comparison below shows what
  // the render itself left changed in the slots.
  const std::vector<ParamSlot> handedOver = frame.slots;
  // A failure or interruption may already strike during preparation, and an identity frame needs
  // no render; in both cases the result in the frame is the one to judge.
  if (frame.result.error == 0 && !frame.result.identityFrame) s.RenderPrepared(frame);
  const host::RenderResult& r = frame.result;
  const InputSnapshot after = InputSnapshot::Of(s.input());

  // A poll injection must give this code; a call injection replaces it below, once the log has
  // told which routine was failed.
  int32_t expected = ErrInterrupted;
  if (isCall) {
    const std::string routine = FailedRoutine(instr);
    // If the render took another path than the clean one, nothing was failed and the checks below
    // would blame the wrong thing, so this is reported alone.
    if (!instr.failed) {
      problems << what << ": the call was not reached on the second render\n";
      return;
    }
    what += " (" + routine + ")";
    // newHandle is taken out of the general rule here because an effect may answer it with its own
    // code, handed in by the caller of the sweep.
    expected = routine == "newHandle" ? newHandleCode : ExpectedFailureCode(routine, instr.failCode);
  }
  if (r.error != expected) problems << what << ": result " << r.error << ", expected " << expected << "\n";
  if (s.LiveCheckouts() != 0) problems << what << ": " << s.LiveCheckouts() << " check-out(s) left\n";
  if (s.LiveWorlds() != worlds) problems << what << ": live worlds " << s.LiveWorlds() << ", before " << worlds << "\n";
  if (s.LiveHandles() != handles)
    problems << what << ": live handles " << s.LiveHandles() << ", before " << handles << "\n";
  // Compared with the request, not with `before`: that snapshot predates PrepareFrame and may hold
  // the quality of an earlier request.
  if (after.quality != request.quality) problems << what << ": quality left at " << after.quality << "\n";
  if (after.downsampleXDen != before.downsampleXDen || after.downsampleYDen != before.downsampleYDen ||
      after.downsampleXNum != before.downsampleXNum || after.downsampleYNum != before.downsampleYNum)
    problems << what << ": downsample factors left changed\n";
  // params[] are the host's: a slot changed for a while (a layer's world, a view) must be put back.
  for (size_t i = 0; i < handedOver.size(); ++i)
    if (std::memcmp(&handedOver[i], &frame.slots[i], sizeof(ParamSlot)) != 0)
      problems << what << ": params[" << i << "] left changed\n";
  for (size_t i = faults; i < instr.faults.size(); ++i) problems << what << ": host fault: " << instr.faults[i] << "\n";
}

}  // namespace

int32_t ExpectedFailureCode(const std::string& routine, int32_t failCode) {
  // Case matters: `newHandle` is the host's allocator and gives 4, while the toolbox's `NewHandle`
  // in the next test gives -108. Another routine, such as copyWorld, passes `failCode` through.
  if (routine == "newHandle") return ErrOutOfMemory;
  if (routine == "NewHandle" || routine == "NewHandleClear" || routine == "NewPtrClear" || routine == "NewGWorld")
    return ErrToolboxMemory;
  return failCode;
}

namespace {

// Equality in both directions: an object released once too often is as much a difference as one
// left live.
bool SameCounts(const toolbox::LiveCounts& a, const toolbox::LiveCounts& b) {
  return a.handles == b.handles && a.pointers == b.pointers && a.gworlds == b.gworlds && a.ports == b.ports &&
         a.polygons == b.polygons;
}

// One run of the scenario on a fresh session with the injection `arm` sets; problems appended.
void RunScenario(const SessionFactory& make, const Scenario& scenario, bool resultMayBeDropped,
                 const std::function<void(Instrumentation&)>& arm, bool isCall, const std::string& what,
                 const std::map<std::string, int32_t>& ownCodes, std::ostringstream& problems) {
  // Taken before the session exists and compared after the inner block has destroyed it, so what
  // the session itself holds in the toolbox does not count as a leak.
  const toolbox::LiveCounts before = toolbox::Live();
  const size_t toolboxFaults = toolbox::FaultCount();
  {
    std::unique_ptr<EffectSession> s = make();
    s->Open();
    Instrumentation& instr = s->instrumentation();
    instr.logCalls = true;
    // Armed after Open, because the clean run also starts counting there; otherwise call `i` here
    // would not be call `i` of the scenario.
    arm(instr);
    const int32_t result = scenario(*s);
    std::string label = what;
    int32_t expected = ErrInterrupted;
    bool mayDrop = resultMayBeDropped;
    if (isCall) {
      const std::string routine = FailedRoutine(instr);
      if (!instr.failed) {
        problems << what << ": the call was not reached on this run\n";
        return;
      }
      label += " (" + routine + ")";
      // A code of the effect's own takes precedence over the general rule, even for the
      // allocators.
      const auto own = ownCodes.find(routine);
      expected = own != ownCodes.end() ? own->second : ExpectedFailureCode(routine, instr.failCode);
      mayDrop = mayDrop || routine == "LockPixels";
    }
    // Where the result may be dropped, 0 is accepted beside the expected code; a different error
    // is still a problem.
    if (result != expected && !(mayDrop && result == ErrNone))
      problems << label << ": result " << result << ", expected " << expected << "\n";
    // Checked before Close, so that a check-out the scenario left is seen at the point where it
    // should have been returned.
    if (s->LiveCheckouts() != 0) problems << label << ": " << s->LiveCheckouts() << " check-out(s) left\n";
    // An injection that has not struck yet must not hit a call or poll made by Close. The
    // routine's name is already in `label`, so losing the log does no harm.
    ClearInjection(instr);
    s->Close();
    if (s->LiveHandles() != 0 || s->LiveWorlds() != 0 || s->LiveBalls() != 0)
      problems << label << ": left " << s->LiveHandles() << " handle(s), " << s->LiveWorlds() << " world(s), "
               << s->LiveBalls() << " ball(s)\n";
    // The session is fresh, so its whole fault list belongs to this run, including faults raised
    // by Close.
    for (const std::string& f : instr.faults) problems << label << ": host fault: " << f << "\n";
  }
  if (!SameCounts(toolbox::Live(), before)) problems << what << ": toolbox objects left live\n";
  for (size_t i = toolboxFaults; i < toolbox::FaultCount(); ++i) problems << what << ": toolbox fault: " << toolbox::Fault(i) << "\n";
}

}  // namespace

::testing::AssertionResult FailureSweepScenario(const SessionFactory& make, const Scenario& scenario,
                                                bool resultMayBeDropped, SweepCounts* counts,
                                                const std::map<std::string, int32_t>& ownCodes) {
  SweepCounts n;
  {
    const toolbox::LiveCounts before = toolbox::Live();
    std::unique_ptr<EffectSession> s = make();
    s->Open();
    Instrumentation& instr = s->instrumentation();
    // Counted from after Open to before Close: calls made by opening and closing the session are
    // not swept.
    const int64_t calls = instr.failableCalls, polls = instr.polls;
    const int32_t result = scenario(*s);
    n = SweepCounts{instr.failableCalls - calls, instr.polls - polls};
    s->Close();
    if (result != 0) return ::testing::AssertionFailure() << "the clean run failed with " << result;
    if (!instr.faults.empty()) return ::testing::AssertionFailure() << "the clean run caused a host fault: " << instr.faults[0];
    if (!SameCounts(toolbox::Live(), before)) return ::testing::AssertionFailure() << "the clean run left toolbox objects";
  }
  if (counts != nullptr) *counts = n;
  std::ostringstream problems;
  // Positions are absolute in the running counter: with 7 calls counted after Open, `i` = 2 sets
  // `failAt` to 9, the scenario's second call. Problems of all runs are gathered into one report
  // rather than stopping at the first.
  for (int64_t i = 1; i <= n.calls; ++i)
    RunScenario(make, scenario, resultMayBeDropped,
                [i](Instrumentation& instr) { instr.failAt = instr.failableCalls + i; }, true,
                "failing call " + std::to_string(i) + " of " + std::to_string(n.calls), ownCodes, problems);
  for (int64_t i = 1; i <= n.polls; ++i)
    RunScenario(make, scenario, resultMayBeDropped,
                [i](Instrumentation& instr) { instr.interruptAt = instr.polls + i; }, false,
                "interrupting poll " + std::to_string(i) + " of " + std::to_string(n.polls), ownCodes, problems);
  if (problems.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << problems.str();
}

::testing::AssertionResult FailureSweep(EffectSession& s, const RenderRequest& request, SweepCounts* counts,
                                        int32_t newHandleCode) {
  Instrumentation& instr = s.instrumentation();
  // Drops an injection the caller may have left set, which would otherwise strike in Open or in
  // the clean render.
  ClearInjection(instr);
  s.Open();

  // The clean render: how many calls and polls there are to fail.
  const size_t faults = instr.faults.size();
  const int64_t callsBefore = instr.failableCalls, pollsBefore = instr.polls;
  instr.logCalls = true;
  const host::RenderResult clean = s.Render(request);
  std::string calls;
  // The log is turned into text now because the ClearInjection that follows empties it; the text
  // is used if the clean render failed.
  for (const host::HostCall& c : instr.log) calls += "\n  " + c.routine + " " + c.args;
  ClearInjection(instr);
  SweepCounts n{instr.failableCalls - callsBefore, instr.polls - pollsBefore};
  // Handed out before the checks, so the caller gets the counts even when the clean render is
  // rejected.
  if (counts != nullptr) *counts = n;
  if (clean.error != 0) return ::testing::AssertionFailure() << "the clean render failed with " << clean.error << "; its calls:" << calls;
  if (instr.faults.size() != faults)
    return ::testing::AssertionFailure() << "the clean render caused a host fault: " << instr.faults.back();
  // Without this, both loops would run zero times and the sweep would succeed having tested
  // nothing.
  if (n.calls == 0 && n.polls == 0)
    return ::testing::AssertionFailure() << "the render made no failable host call and no poll";

  std::ostringstream problems;
  for (int64_t i = 1; i <= n.calls; ++i) {
    // Resets `failed` and the log from the previous round; a stale flag or entry would make a call
    // that was not reached look failed.
    ClearInjection(instr);
    instr.logCalls = true;
    instr.failAt = instr.failableCalls + i;
    RenderInjected(s, request, "failing call " + std::to_string(i) + " of " + std::to_string(n.calls), true,
                   newHandleCode, problems);
  }
  for (int64_t i = 1; i <= n.polls; ++i) {
    ClearInjection(instr);
    // Logging stays off here, since the routine's name is looked up for failed calls and not for
    // polls.
    instr.interruptAt = instr.polls + i;
    RenderInjected(s, request, "interrupting poll " + std::to_string(i) + " of " + std::to_string(n.polls), false,
                   newHandleCode, problems);
  }
  // The caller keeps the session, so the last injection must not outlive the sweep.
  ClearInjection(instr);
  if (problems.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << problems.str();
}

}  // namespace orv::test
