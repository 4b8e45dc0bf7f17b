// SPDX-License-Identifier: MIT
// The distortion effects on a 1920x1080 frame with settings that work every pixel, beside a plain
// copy of the frame. Each render is the render command as the host issues it (after its
// prepare-frame where the effect has one), with the layer and output worlds made once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "effect_host.h"
#include "numeric.h"
#include "param_text.h"

namespace {

using namespace orv;

constexpr int32_t kWidth = 1920, kHeight = 1080;

const host::Image& Frame() {
  static const host::Image img = [] {
    host::Image i(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) i.at(x, y) = {255, uint8_t(x), uint8_t(y), uint8_t(x ^ y)};
    return i;
  }();
  return img;
}

using Settings = std::vector<std::pair<const char*, const char*>>;

void Render(benchmark::State& state, const char* module, const Settings& settings, int32_t quality) {
  host::EffectSession s(host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/" + module + ".so"));
  s.Open();
  for (const auto& [name, value] : settings) host::SetParamFromText(s.params()[size_t(s.FindParam(name)) - 1], value);
  for (int32_t i = 0; i < s.paramCount(); ++i)  // the frame is also every other layer (maps)
    if (i == 0 || s.params()[size_t(i) - 1].definition.kind == ParamLayer) s.SetLayer(i, Frame());
  host::World layer = host::World::FromImage(Frame());
  std::vector<ParamSlot> slots(size_t(s.paramCount()));
  std::vector<ParamSlot*> params;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (i > 0) {
      const host::ParamState& p = s.params()[i - 1];
      slots[i] = p.value;
      if (p.value.kind == ParamPoint && p.pointInPercent) {
        slots[i].u.point.x = DoubleToFixed(FixedToDouble(p.value.u.point.x) / 100 * kWidth);
        slots[i].u.point.y = DoubleToFixed(FixedToDouble(p.value.u.point.y) / 100 * kHeight);
      }
    }
    params.push_back(&slots[i]);
  }
  slots[0].kind = ParamLayer;
  slots[0].u.world = layer.record();
  EffectInput& in = s.input();
  in.quality = quality;
  in.layerWidth = kWidth;
  in.layerHeight = kHeight;
  in.originX = in.originY = 0;
  in.extentRect = Rect16{0, 0, int16_t(kHeight), int16_t(kWidth)};
  PixelWorld requested{};
  requested.width = kWidth;
  requested.height = kHeight;
  requested.extent = in.extentRect;
  s.reply().outWidth = -1;
  int32_t w = kWidth, h = kHeight;
  if (s.Call(CmdPrepareFrame, params.data(), &requested) == 0 && s.reply().outWidth > 0) {
    w = s.reply().outWidth, h = s.reply().outHeight;
    in.originX = s.reply().outOriginX;
    in.originY = s.reply().outOriginY;
  }
  host::World output(w, h);
  in.extentRect = Rect16{0, 0, int16_t(h), int16_t(w)};
  for (auto _ : state) {
    if (s.Call(CmdRender, params.data(), &output.record()) != 0) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(output.record().data);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}

const Settings kQuad = {{"Upper Left", "100,50"}, {"Upper Right", "1800,0"}, {"Lower Left", "0,1080"},
                        {"Lower Right", "1920,1000"}};
const Settings kQuadBowTie = {{"Lower Left", "1920,1080"}, {"Lower Right", "0,1080"}};
const Settings kBulge = {{"Horizontal Radius", "1100"}, {"Vertical Radius", "1100"}};
const Settings kRipple = {{"Radius", "50"}};
const Settings kTwirl = {{"Angle", "180"}, {"Twirl Radius", "50"}};

void BM_QuadfitProjectiveDraft(benchmark::State& s) { Render(s, "Quadfit", kQuad, 0); }
void BM_QuadfitProjectiveBest(benchmark::State& s) { Render(s, "Quadfit", kQuad, 1); }
void BM_QuadfitScanline(benchmark::State& s) { Render(s, "Quadfit", kQuadBowTie, 1); }
void BM_BulgeLow(benchmark::State& s) { Render(s, "Bulge", kBulge, 1); }
void BM_BulgeHigh(benchmark::State& s) {
  Settings high = kBulge;
  high.push_back({"Antialiasing (Best Quality Only", "High"});  // the host keeps 31 characters of a name
  Render(s, "Bulge", high, 1);
}
void BM_SinewobbleDraft(benchmark::State& s) { Render(s, "Sinewobble", {}, 0); }
void BM_SinewobbleBestLow(benchmark::State& s) { Render(s, "Sinewobble", {}, 1); }
void BM_Ripple(benchmark::State& s) { Render(s, "Ripple", kRipple, 1); }
void BM_Twirl(benchmark::State& s) { Render(s, "Twirl", kTwirl, 1); }
void BM_Displacement(benchmark::State& s) { Render(s, "Displacement", {}, 1); }
void BM_Chronoshift(benchmark::State& s) { Render(s, "Chronoshift", {}, 1); }

void BM_CopyRows(benchmark::State& state) {
  host::World src = host::World::FromImage(Frame());
  host::World dst(kWidth, kHeight);
  for (auto _ : state) {
    for (int32_t y = 0; y < kHeight; ++y)
      std::memcpy(PixelAt(dst.record(), 0, y), PixelAt(src.record(), 0, y), size_t(kWidth) * 4);
    benchmark::DoNotOptimize(dst.record().data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

BENCHMARK(BM_CopyRows)->Unit(benchmark::kMillisecond);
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

BENCHMARK_MAIN();
