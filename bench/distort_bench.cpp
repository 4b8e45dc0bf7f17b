// SPDX-License-Identifier: MIT
// The distortion effects on the frame with settings that work every pixel.
#include "bench_support.h"

namespace orv::bench {
namespace {

// Times the distortion effects through RenderBench, which loads the named module and renders the
// shared frame. The setting lists are constants used by the benchmarks below, and an empty list
// leaves a module at its defaults. The number after the settings is the quality, 0 in the Draft
// cases and 1 in the others, so a Draft and Best pair with the same settings differs in quality
// alone.
const Settings kQuad = {{"Upper Left", "100,50"}, {"Upper Right", "1800,0"}, {"Lower Left", "0,1080"},
                        {"Lower Right", "1920,1000"}};
// The lower corners change sides: Lower Left sits at x = 1920 and Lower Right at x = 0.
const Settings kQuadBowTie = {{"Lower Left", "1920,1080"}, {"Lower Right", "0,1080"}};
const Settings kBulge = {{"Horizontal Radius", "1100"}, {"Vertical Radius", "1100"}};
const Settings kRipple = {{"Radius", "50"}};
const Settings kTwirl = {{"Angle", "180"}, {"Twirl Radius", "50"}};

void BM_QuadfitProjectiveDraft(benchmark::State& s) { RenderBench(s, "Quadfit", kQuad, 0); }
void BM_QuadfitProjectiveBest(benchmark::State& s) { RenderBench(s, "Quadfit", kQuad, 1); }
void BM_QuadfitScanline(benchmark::State& s) { RenderBench(s, "Quadfit", kQuadBowTie, 1); }
void BM_BulgeLow(benchmark::State& s) { RenderBench(s, "Bulge", kBulge, 1); }
void BM_BulgeHigh(benchmark::State& s) {
  // Works on a copy because kBulge is const and also serves BM_BulgeLow, so the two runs differ
  // only in the antialiasing setting.
  Settings high = kBulge;
  high.push_back({"Antialiasing (Best Quality Only)", "High"});
  RenderBench(s, "Bulge", high, 1);
}
void BM_SinewobbleDraft(benchmark::State& s) { RenderBench(s, "Sinewobble", {}, 0); }
void BM_SinewobbleBestLow(benchmark::State& s) { RenderBench(s, "Sinewobble", {}, 1); }
void BM_Ripple(benchmark::State& s) { RenderBench(s, "Ripple", kRipple, 1); }
void BM_Twirl(benchmark::State& s) { RenderBench(s, "Twirl", kTwirl, 1); }
void BM_Displacement(benchmark::State& s) { RenderBench(s, "Displacement", {}, 1); }
void BM_Chronoshift(benchmark::State& s) { RenderBench(s, "Chronoshift", {}, 1); }

// Registration only records the function; it runs later from the main function that BENCHMARK_MAIN
// defines, with times shown in milliseconds.
BENCHMARK(BM_QuadfitProjectiveDraft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadfitProjectiveBest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadfitScanline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulgeLow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulgeHigh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SinewobbleDraft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SinewobbleBestLow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ripple)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Twirl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Displacement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chronoshift)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
