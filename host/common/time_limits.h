// SPDX-License-Identifier: MIT
// The times the hosts hold. The effect host counts time in 32-bit units of 1/3000 s (host/README.md,
// "Rendering a frame"): a frame's time, a key's time and a frame's step (3000 / fps units) stay
// within 32 bits, and a step is at least 3 units. The front end's options keep to the same.
#pragma once

#include <cstdint>

namespace orv::host {

constexpr int64_t kLatestSeconds = 715827;        // 2^31 - 1 units, in whole seconds
constexpr int64_t kHighestFps = 1000;             // a step of 3 units
constexpr int64_t kLongestFrameSeconds = 500000;  // a step of 1.5e9 units
constexpr double kLowestFps = 1.0 / kLongestFrameSeconds;

// The ranges as messages give them.
constexpr char kSecondsRange[] = "seconds from 0 to 715827";
constexpr char kFpsRange[] = "frames per second from 0.000002 to 1000";

}  // namespace orv::host
