// SPDX-License-Identifier: MIT
// Chronoshift's time table, map placement and frame reads.
#pragma once

#include "keying.h"
#include "numeric.h"
#include "utility_table.h"

namespace orv::chronoshift {

constexpr Fixed kMinResolution = 655;  // 0.01 frames per second

struct TimeTable {
  int16_t levelToGroup[256];
  Fixed groupTimes[256];  // seconds
  int32_t lastGroup;
};

/// Map level i shows the time (i - 127) / 128 * maxT from now, snapped toward zero to a multiple
/// of 1 / resolution; consecutive levels with the same time form one group.
inline void BuildTimeTable(EffectInput* input, Fixed maxTime, Fixed resolution, TimeTable& table) {
  const double now = double(input->currentTime) / double(input->timeScale);
  // A resolution below the valid range (through keys or a damaged project) is taken at its minimum.
  const double step = 65536.0 / double(resolution < kMinResolution ? kMinResolution : resolution);
  const double maxT = FixedToDouble(maxTime);
  Fixed times[256];
  for (int i = 0; i < 256; ++i) {
    double t = (i - 127) * maxT * 0.0078125 + now;
    t = t - input->utils->fmod(t, step);
    times[i] = DoubleToFixed(t);
  }
  int16_t g = 0;
  table.groupTimes[0] = times[0];
  table.levelToGroup[0] = 0;
  for (int i = 1; i < 256; ++i) {
    if (times[i] != times[i - 1]) table.groupTimes[++g] = times[i];
    table.levelToGroup[i] = g;
  }
  table.lastGroup = g;
}

/// One axis of the centred placement of a map of size `map` over an output of size `out`:
/// d = (out - map) >> 1; a smaller map goes whole into [d, d + map), a larger one has [-d, map + d)
/// copied over the whole output.
inline void CentreSpan(int32_t out, int32_t map, int16_t& dst0, int16_t& dst1, int16_t& src0, int16_t& src1) {
  const int16_t d = int16_t((out - map) >> 1);
  if (d >= 0) {
    dst0 = d, dst1 = int16_t(d + map), src0 = 0, src1 = int16_t(map);
  } else {
    dst0 = 0, dst1 = int16_t(out), src0 = int16_t(-d), src1 = int16_t(map + d);
  }
}

inline ArgbPixel FramePixel(const PixelWorld& frame, int32_t x, int32_t y) {
  if (frame.data == nullptr || x >= frame.width || y >= frame.height) return ArgbPixel{0, 0, 0, 0};
  return *PixelAt(frame, x, y);
}

}  // namespace orv::chronoshift
