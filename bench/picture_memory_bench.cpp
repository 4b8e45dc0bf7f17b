// SPDX-License-Identifier: MIT
// Peak memory of `orvane render` on one large picture, 4096 and 8192 pixels square, through an
// iterated effect (Arithmetic), a sampled distortion (Twirl), a rendering effect (Planeturn at
// best quality, which samples areas) and an effect that reports the frame unchanged (Tonelift at its
// neutral values, which the host copies rather than renders), as a ratio to the picture's bytes
// (width x height x 4).
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench_support.h"
#include "png_io.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;

struct Run {
  const char* module;
  const char* settings;
};

constexpr Run kRuns[] = {
    {"Arithmetic", "--set Operator=Add --set 'Red Value=1'"},
    {"Twirl", "--set Angle=180 --set 'Twirl Radius=50'"},
    {"Planeturn", "--set Swivel=30 --set Tilt=20 --set 'Specular Highlight=on'"},
    {"Tonelift", "--set Brightness=0 --set Contrast=0"},
};

// A folder holding a side x side picture of colour ramps, opaque.
std::string PictureOf(int32_t side) {
  const fs::path dir = fs::temp_directory_path() / ("orvane_bench_picture_" + std::to_string(getpid()) + "_" +
                                                   std::to_string(side));
  fs::remove_all(dir);
  fs::create_directories(dir);
  host::Image picture(side, side);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) picture.at(x, y) = {255, uint8_t(x), uint8_t(y), uint8_t(x ^ y)};
  cli::WritePng((dir / "in.png").string(), picture);
  return dir.string();
}

void PicturePeakMemory(benchmark::State& state) {
  const int32_t side = int32_t(state.range(0));
  const Run& run = kRuns[state.range(1)];
  state.SetLabel(run.module);
  const std::string dir = PictureOf(side);
  OrvanePeakMemory(state, "render --plugins " + Quoted(ORVANE_PLUGIN_DIR) + " " + run.module + " " +
                              Quoted(dir + "/in.png") + " " + Quoted(dir + "/out.png") + " --quiet " + run.settings);
  state.counters["times_picture"] = state.counters["peak_MiB"] * 1024 * 1024 / (double(side) * side * 4);
  fs::remove_all(dir);
}

BENCHMARK(PicturePeakMemory)
    ->ArgNames({"side", "effect"})
    ->ArgsProduct({{4096, 8192}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace orv::bench
