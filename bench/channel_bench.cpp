// SPDX-License-Identifier: MIT
// Tonelift, Blend and Edgecinch at their default settings, and the host's copyWorld of the frame:
// the floor for effects that start with a copy.
#include "bench_support.h"

namespace orv::bench {
namespace {

void BM_Tonelift(benchmark::State& s) { RenderBench(s, "Tonelift", {}); }
void BM_Blend(benchmark::State& s) { RenderBench(s, "Blend", {}); }
void BM_Edgecinch(benchmark::State& s) { RenderBench(s, "Edgecinch", {}); }

void BM_CopyWorld(benchmark::State& state) {
  host::EffectSession s(host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/Blend.so"));
  host::World src = host::World::FromImage(Frame());
  host::World dst(kWidth, kHeight);
  for (auto _ : state) {
    s.utils().copyWorld(s.input().effectRef, &src.record(), &dst.record(), nullptr, nullptr);
    benchmark::DoNotOptimize(dst.record().data);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

BENCHMARK(BM_Tonelift)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edgecinch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyWorld)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
