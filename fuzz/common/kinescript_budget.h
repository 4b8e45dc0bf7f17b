// SPDX-License-Identifier: MIT
// The work one Kinescript input may do. A sample's loops may run a million passes (minutes under
// the sanitizers and emulation); the module asks for the user's stop request every
// kStepsPerPoll evaluation steps of a loop, and the host answers it once the input has used its
// steps, so the run ends as a user's stop ends it: interrupted, nothing committed. Counted in
// steps, the bound is the same on every machine.
#pragma once

#include <cstdint>
#include <vector>

#include "assistant_host.h"
#include "run_core.h"

namespace orv::fuzz {

// About a second and a half under the sanitizers and emulation: room for the longest loop the
// module lets one while statement run (5000 passes) with a body of a few statements.
inline constexpr uint32_t kKinescriptSteps = 100000;

// The stop request's answers for the next input: none for its steps, then a stop.
inline void BudgetKinescriptSteps() {
  std::vector<int32_t> answers(kKinescriptSteps / kinescript::kStepsPerPoll, 0);
  answers.push_back(1);
  host::assist::ScriptAbort(std::move(answers));
}

}  // namespace orv::fuzz
