// SPDX-License-Identifier: MIT
// Peak memory of `orvane assist Latchpoint` tracking 100, 1000 and 2000 frames of a 160x120 PNG
// sequence (hard links to the twelve frames of the tracking test's plate, in turn): a long track
// holds a few frames and what it keys, not a record of the work.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_support.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;

// A folder holding the tracking test's project, its footage `count` frames long.
std::string TrackOf(int32_t count) {
  const fs::path data = ORVANE_TEST_DATA, dir = fs::temp_directory_path() / ("orvane_bench_track_" +
                                                                           std::to_string(getpid()) + "_" +
                                                                           std::to_string(count));
  fs::remove_all(dir);
  fs::create_directories(dir / "track-plate");
  for (int32_t n = 0; n < count; ++n) {
    char from[16], to[16];
    std::snprintf(from, sizeof from, "%04d.png", int(n % 12));
    std::snprintf(to, sizeof to, "%04d.png", int(n));
    fs::create_hard_link(data / "track-plate" / from, dir / "track-plate" / to);
  }
  fs::copy_file(data / "track-project.json", dir / "track-project.json");
  return dir.string();
}

void TrackingPeakMemory(benchmark::State& state) {
  const std::string dir = TrackOf(int32_t(state.range(0)));
  OrvanePeakMemory(state, "assist --plugins " + Quoted(ORVANE_PLUGIN_DIR) + " Latchpoint " +
                              Quoted(dir + "/track-project.json") + " --out " + Quoted(dir + "/tracked.json") +
                              " --window Track --window Apply");
  fs::remove_all(dir);
}

BENCHMARK(TrackingPeakMemory)
    ->ArgNames({"frames"})
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace orv::bench
