// SPDX-License-Identifier: MIT
// Tonelift, Blend and Edgecinch at their default settings on a 1920x1080 frame, beside the host's
// plain copy of the same frame. Each render is the render command as the host issues it, with
// the layer and output worlds made once.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "effect_host.h"

namespace {

using namespace orv;

constexpr int32_t kWidth = 1920, kHeight = 1080;

host::Image Frame() {
  host::Image img(kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) img.at(x, y) = {uint8_t(x + y), uint8_t(x), uint8_t(y), uint8_t(x ^ y)};
  return img;
}

struct Fixture {
  explicit Fixture(const char* name)
      : s(host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/" + name + ".so")),
        layer(host::World::FromImage(Frame())),
        output(kWidth, kHeight) {
    s.Open();
    slots.resize(size_t(s.paramCount()));
    for (size_t i = 0; i < slots.size(); ++i) {
      if (i > 0) slots[i] = s.params()[i - 1].value;
      if (i == 0 || slots[i].kind == ParamLayer) slots[i].u.world = layer.record();
      params.push_back(&slots[i]);
    }
    s.input().layerWidth = kWidth;
    s.input().layerHeight = kHeight;
    s.input().originX = s.input().originY = 0;
    s.input().quality = 1;
  }

  void Run(benchmark::State& state) {
    for (auto _ : state) {
      if (s.Call(CmdRender, params.data(), &output.record()) != 0) state.SkipWithError("render failed");
      benchmark::DoNotOptimize(output.record().data);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
  }

  host::EffectSession s;
  host::World layer, output;
  std::vector<ParamSlot> slots;
  std::vector<ParamSlot*> params;
};

void BM_Tonelift(benchmark::State& state) { Fixture("Tonelift").Run(state); }
void BM_Blend(benchmark::State& state) { Fixture("Blend").Run(state); }
void BM_Edgecinch(benchmark::State& state) { Fixture("Edgecinch").Run(state); }

// The host's copyWorld of the whole frame: the floor for effects that start with a copy.
void BM_CopyWorld(benchmark::State& state) {
  Fixture f("Blend");
  for (auto _ : state) {
    f.s.utils().copyWorld(f.s.input().effectRef, &f.layer.record(), &f.output.record(), nullptr, nullptr);
    benchmark::DoNotOptimize(f.output.record().data);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
}

BENCHMARK(BM_Tonelift)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edgecinch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyWorld)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
