// SPDX-License-Identifier: MIT
// The times the hosts hold. The effect host counts time in 32-bit units of 1/3000 s (host/README.md,
// "Rendering a frame"): a frame's time, a key's time and a frame's step (3000 / fps units) stay
// within 32 bits, and a step is at least 3 units. The front end's options and the project files
// keep to the same, so every time either gives can be rendered.
#pragma once

#include <cstdint>

namespace orv::host {

constexpr int64_t kLatestSeconds = 715827;        // 2^31 - 1 units, in whole seconds
constexpr int64_t kHighestFps = 1000;             // a step of 3 units
constexpr int64_t kLongestFrameSeconds = 500000;  // a step of 1.5e9 units
constexpr double kLowestFps = 1.0 / kLongestFrameSeconds;

// The ranges as messages give them.
constexpr char kSecondsRange[] = "seconds from 0 to 715827";
constexpr char kSignedSecondsRange[] = "seconds from -715827 to 715827";
constexpr char kFpsRange[] = "frames per second from 0.000002 to 1000";
constexpr char kFrameRange[] = "a frame of 0.001 to 500000 seconds";

constexpr bool HoldsFps(double fps) { return fps >= kLowestFps && fps <= kHighestFps; }

/// Whether a frame of value / scale seconds is one of a rate the hosts hold.
constexpr bool HoldsFrame(int64_t value, uint32_t scale) {
  return value * kHighestFps >= scale && value <= kLongestFrameSeconds * scale;
}

/// Whether value / scale seconds lies within the latest time of 0 (from 0 on unless `signedTime`).
constexpr bool HoldsTime(int64_t value, uint32_t scale, bool signedTime) {
  return value <= kLatestSeconds * scale && value >= (signedTime ? -kLatestSeconds * scale : 0);
}

}  // namespace orv::host
