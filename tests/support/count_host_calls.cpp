// SPDX-License-Identifier: MIT
// Every test program counts the effect host's calls: the failure sweeps and the tests that read the
// counters rely on them, and each session takes the setting when it is made.
#include "call_counting.h"

namespace {
const bool kCounting = (orv::host::countHostCallsByDefault = true);
}  // namespace
