// SPDX-License-Identifier: MIT
// Tintkey at its defaults (blue key in RGB, tolerance 15 %), beside the plain copy of the frame in
// the same program; Source Only for the copy the effect itself makes.
#include "bench_support.h"

namespace orv::bench {
namespace {

void BM_TintkeyDefaults(benchmark::State& s) { RenderBench(s, "Tintkey", {}); }
void BM_TintkeySourceOnly(benchmark::State& s) { RenderBench(s, "Tintkey", {{"View", "Source Only"}}); }

BENCHMARK(BM_TintkeyDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TintkeySourceOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
