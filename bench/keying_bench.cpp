// SPDX-License-Identifier: MIT
// Linear Color Key in RGB and in chroma (each render also refreshes the control's thumbnail), beside
// the plain copy of the frame in the same program.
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

BENCHMARK(BM_LinearSourceOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearChroma)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
