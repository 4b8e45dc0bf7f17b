// SPDX-License-Identifier: MIT
// The failure sweep: the strongest single test of an effect's render path. It renders once to
// count the failable host calls and the polls for interruption, then fails each call in turn and
// interrupts each poll in turn, checking each time that the effect cleaned up after itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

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
///    denominators);
///  - cause no contract fault in the host's instrumentation.
/// The session is opened first when it is not; its parameters and layers are used as they stand.
::testing::AssertionResult FailureSweep(host::EffectSession& session, const host::RenderRequest& request,
                                        SweepCounts* counts = nullptr, int32_t newHandleCode = ErrOutOfMemory);

}  // namespace orv::test
