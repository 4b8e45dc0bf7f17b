// SPDX-License-Identifier: MIT
// Arithmetic on a 1920x1080 frame through the host's iterateOrigin, beside a plain copy of the
// same frame: the copy is the floor any per-pixel effect is measured against.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect_host.h"

namespace {

using namespace orv;

constexpr int32_t kWidth = 1920, kHeight = 1080;

host::Image Frame() {
  host::Image img(kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      img.at(x, y) = {255, uint8_t(x), uint8_t(y), uint8_t(x ^ y)};
  return img;
}

// The render command as the host issues it, with the layer and output worlds made once.
void ArithmeticRender(benchmark::State& state, int32_t op) {
  host::EffectSession s(host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/Arithmetic.so"));
  s.Open();
  s.params()[0].value.u.popup.value = op;
  s.params()[1].value.u.intSlider.value = 200;
  s.params()[2].value.u.intSlider.value = 100;
  s.params()[3].value.u.intSlider.value = 50;
  host::World layer = host::World::FromImage(Frame());
  host::World output(kWidth, kHeight);
  std::vector<ParamSlot> slots(size_t(s.paramCount()));
  std::vector<ParamSlot*> params;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (i > 0) slots[i] = s.params()[i - 1].value;
    params.push_back(&slots[i]);
  }
  slots[0].kind = ParamLayer;
  slots[0].u.world = layer.record();
  s.input().layerWidth = kWidth;
  s.input().layerHeight = kHeight;
  s.input().originX = s.input().originY = 0;
  for (auto _ : state) {
    if (s.Call(CmdRender, params.data(), &output.record()) != 0) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(output.record().data);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
}

void BM_ArithmeticAdd(benchmark::State& state) { ArithmeticRender(state, 4); }
void BM_ArithmeticXor(benchmark::State& state) { ArithmeticRender(state, 3); }

void BM_CopyRows(benchmark::State& state) {
  host::World src = host::World::FromImage(Frame());
  host::World dst(kWidth, kHeight);
  for (auto _ : state) {
    for (int32_t y = 0; y < kHeight; ++y)
      std::memcpy(PixelAt(dst.record(), 0, y), PixelAt(src.record(), 0, y), size_t(kWidth) * 4);
    benchmark::DoNotOptimize(dst.record().data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
}

BENCHMARK(BM_ArithmeticAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArithmeticXor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
