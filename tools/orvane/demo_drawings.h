// SPDX-License-Identifier: MIT
// Inline SVG drawings of what a keyframe assistant did to a stream: its value over time, or its
// path over the composition, before and after.
#pragma once

#include <string>
#include <utility>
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

/// The two-dimensional path of both streams over the first `seconds` in a width x height frame.
std::string PathSvg(const host::assist::StreamValue& before, const host::assist::StreamValue& after, int width,
                    int height, double seconds);

/// What a tracker followed on its plate: the plate's first frame (a file of the demo's folder), the
/// feature's centre frame by frame and its radius.
struct TrackedFeature {
  std::string firstFrame;
  std::vector<std::pair<double, double>> centres = {};
  double radius = 0;
};

/// The feature's path over the plate's first frame, ringed where it starts and ends, and over it the
/// path of the stream the track was applied to (`applied` says what that stream is), with a legend.
std::string TrackSvg(const TrackedFeature& feature, const host::assist::StreamValue& stream, const std::string& applied,
                     int width, int height, double seconds);

}  // namespace orv::cli::demo
