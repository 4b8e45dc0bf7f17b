// SPDX-License-Identifier: MIT
// The rendering effects on the frame: Lightning at its defaults one second in (the frame renders
// again at the same time, so it draws without simulating), Planeturn turned with its highlight.
#include "bench_support.h"

namespace orv::bench {
namespace {

const Settings kTurned = {{"Swivel", "30"}, {"Tilt", "20"}, {"Specular Highlight", "on"}};

void BM_Lightning(benchmark::State& s) { RenderBench(s, "Lightning", {}, 1, 1.0); }
void BM_PlaneturnDraft(benchmark::State& s) { RenderBench(s, "Planeturn", kTurned, 0); }
void BM_PlaneturnBest(benchmark::State& s) { RenderBench(s, "Planeturn", kTurned, 1); }

BENCHMARK(BM_Lightning)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaneturnDraft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaneturnBest)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
