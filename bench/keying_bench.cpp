// SPDX-License-Identifier: MIT
// Chromasplit ("Faster" and "More Accurate"), Huewindow in Lab, Linear Color Key in RGB and in
// chroma (each render also refreshes the control's thumbnail), Extract, Difference Matte and Spill
// Suppressor, beside the plain copy of the frame in the same program.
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

// Extract counts its histogram as it keys; Difference compares against the frame itself (every
// layer parameter shows it), with and without its blur; Spill's full and partial forms.
void BM_ExtractLuminance(benchmark::State& s) {
  RenderBench(s, "Extract", {{"Black Point", "60"}, {"White Point", "200"}, {"Black Softness", "20"},
                             {"White Softness", "30"}});
}
void BM_ExtractRed(benchmark::State& s) {
  RenderBench(s, "Extract", {{"Channel", "Red"}, {"Black Point", "60"}, {"Black Softness", "20"}});
}
void BM_Difference(benchmark::State& s) { RenderBench(s, "Difference", {{"Matching Softness", "10"}}); }
void BM_DifferenceBlurred(benchmark::State& s) {
  RenderBench(s, "Difference", {{"Matching Softness", "10"}, {"Blur Before Difference", "2"}});
}
void BM_SpillFull(benchmark::State& s) { RenderBench(s, "Spill", {}); }
void BM_SpillPartial(benchmark::State& s) { RenderBench(s, "Spill", {{"Suppression", "50"}}); }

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
BENCHMARK(BM_ExtractLuminance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractRed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Difference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DifferenceBlurred)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpillFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpillPartial)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
