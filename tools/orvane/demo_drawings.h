// SPDX-License-Identifier: MIT
// Inline SVG drawings of what a keyframe assistant did to a stream: its value over time, or its
// path over the composition, before and after.
#pragma once

#include <string>
#include <vector>

#include "assistant_host.h"

namespace orv::cli::demo {

/// How a stream's values read: internal value x factor, followed by the unit.
struct ValueUnit {
  double factor = 1;
  const char* unit = "";
};

/// Dimension `dimension` of both streams over the first `seconds`: before dashed in grey, after
/// in colour, each key a dot.
std::string CurveSvg(const host::assist::StreamValue& before, const host::assist::StreamValue& after, int dimension,
                     double seconds, ValueUnit unit);

/// The two-dimensional path of both streams over the first `seconds` in a width x height frame,
/// over the pictures given (files of the demo's folder, drawn faintly one over the other).
std::string PathSvg(const host::assist::StreamValue& before, const host::assist::StreamValue& after, int width,
                    int height, double seconds, const std::vector<std::string>& backgrounds);

}  // namespace orv::cli::demo
