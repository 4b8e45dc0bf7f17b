// SPDX-License-Identifier: MIT
// Chromasplit ("Faster" and "More Accurate"), Huewindow in Lab, Linear Color Key in RGB and in
// chroma (each render also refreshes the control's thumbnail), beside the plain copy of the frame
// in the same program.
#include "bench_support.h"

namespace orv::bench {
namespace {

void BM_LinearRgb(benchmark::State& s) {
  RenderBench(s, "Linear", {{"Matching Tolerance", "20"}, {"Key Color", "40,90,200"}});
}
void BM_LinearChroma(benchmark::State& s) {
  RenderBench(s, "Linear", {{"Match colors", "Using Chroma"}, {"Matching Tolerance", "20"}, {"Key Color", "40,90,200"}});
}

// The thumbnail refresh and a copy: what every render costs before keying.
void BM_LinearSourceOnly(benchmark::State& s) { RenderBench(s, "Linear", {{"View", "Source Only"}}); }

void BM_ChromasplitFaster(benchmark::State& s) { RenderBench(s, "Chromasplit", {{"Key Color", "60,160,80"}}); }
void BM_ChromasplitMoreAccurate(benchmark::State& s) {
  RenderBench(s, "Chromasplit", {{"Key Color", "60,160,80"}, {"Color Matching Accuracy", "More Accurate"}});
}
void BM_HuewindowLab(benchmark::State& s) {
  RenderBench(s, "Huewindow", {{"Min (L, Y, R)", "40"}, {"Max (L, Y, R)", "200"}, {"Fuzziness", "30"}});
}

BENCHMARK(BM_ChromasplitFaster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChromasplitMoreAccurate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HuewindowLab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearSourceOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearChroma)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
