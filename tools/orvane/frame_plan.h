// SPDX-License-Identifier: MIT
// Which frames a render writes, at which times, into which files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "effect_host.h"

namespace orv::cli {

struct PlannedFrame {
  double seconds = 0;
  std::string file;
};

/// The frames of `render` for its input and output names, `--time`, `--frames` and `--fps`:
/// - an output without %0Nd: one frame at the time (0 by default); a sequence input needs the time;
/// - a %0Nd output of a single picture: --frames N frames from the time, files numbered from 0;
/// - a %0Nd output of a sequence: from the time's frame (the first by default), N frames or to the
///   last; each file carries the number of the input frame it shows, and every one must exist.
/// Throws UsageError.
std::vector<PlannedFrame> PlanFrames(const host::LayerSource& input, const std::string& inName,
                                     const std::string& outName, std::optional<double> time,
                                     std::optional<int32_t> frames, double fps);

}  // namespace orv::cli
