// SPDX-License-Identifier: MIT
// The failure sweep: the strongest single test of an effect's render path. It renders once to
// count the failable host calls and the polls for interruption, then fails each call in turn and
// interrupts each poll in turn, checking each time that the effect cleaned up after itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <memory>

#include "effect_host.h"

namespace orv::test {

struct SweepCounts {
  int64_t calls = 0;  // failable host calls of one clean render
  int64_t polls = 0;  // progress, abortCheck and row polls of one clean render
};

/// Renders `request` once without failures (which must succeed), then for every failable host call
/// of that render renders again with that call failing, and for every poll renders again with
/// that poll answering the user's interruption. Each failed render must:
///  - return the injected code (a failed newHandle: out of memory, 4, or `newHandleCode` for an
///    effect that answers it with its own code), so the first error wins;
///  - leave nothing checked out, and as many live worlds and handles as before the render;
///  - restore the EffectInput fields an effect may change for a while (quality and the downsample
///    denominators) and leave every params[] slot as it was handed over (the layer's world record,
///    a view value);
///  - cause no contract fault in the host's instrumentation.
/// The session is opened first when it is not; its parameters and layers are used as they stand.
::testing::AssertionResult FailureSweep(host::EffectSession& session, const host::RenderRequest& request,
                                        SweepCounts* counts = nullptr, int32_t newHandleCode = ErrOutOfMemory);

/// The code an effect must answer when the host fails a call of this routine with `failCode`:
/// out of memory for the allocators (4 for newHandle, -108 for the toolbox's), else the code.
int32_t ExpectedFailureCode(const std::string& routine, int32_t failCode);

using SessionFactory = std::function<std::unique_ptr<host::EffectSession>()>;
using Scenario = std::function<int32_t(host::EffectSession&)>;

/// The sweep over any sequence of commands and control events: each run starts on a fresh opened
/// session, fails one failable call (or interrupts one poll) of the scenario, then closes the
/// session. The scenario's result must be the injected code (see ExpectedFailureCode), or 0 where
/// `resultMayBeDropped` (events whose handlers' results are not returned) or the routine is
/// LockPixels (a picture that cannot be locked is skipped). After the close nothing may be left:
/// no handle, world, ball or check-out in the session, the toolbox's live counts as before, no
/// contract fault.
/// `ownCodes` names routines whose failure the effect answers with a code of its own (routine -> code).
::testing::AssertionResult FailureSweepScenario(const SessionFactory& make, const Scenario& scenario,
                                                bool resultMayBeDropped, SweepCounts* counts = nullptr,
                                                const std::map<std::string, int32_t>& ownCodes = {});

}  // namespace orv::test
