// SPDX-License-Identifier: MIT
// The obsolete colour-difference keyer's final output with a green key, by the mask ("Faster") and
// by turning every hue ("More Accurate"), each with and without a choke, beside the plain copy.
#include "bench_support.h"

namespace orv::bench {
namespace {

void BM_Duokey4Faster(benchmark::State& s) { RenderBench(s, "Duokey4", {{"Key Color", "0,255,0"}}); }
void BM_Duokey4FasterChoke(benchmark::State& s) {
  RenderBench(s, "Duokey4", {{"Key Color", "0,255,0"}, {"Choke Matte", "5"}});
}
void BM_Duokey4MoreAccurate(benchmark::State& s) {
  RenderBench(s, "Duokey4", {{"Key Color", "0,255,0"}, {"Color Matching Accuracy", "More Accurate"}});
}
void BM_Duokey4MoreAccurateChoke(benchmark::State& s) {
  RenderBench(s, "Duokey4",
              {{"Key Color", "0,255,0"}, {"Color Matching Accuracy", "More Accurate"}, {"Choke Matte", "5"}});
}

BENCHMARK(BM_Duokey4Faster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Duokey4FasterChoke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Duokey4MoreAccurate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Duokey4MoreAccurateChoke)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
