// SPDX-License-Identifier: MIT
// The tracker's search of one point: a 32 x 32 feature in its 52 x 52 search region and in a
// 96 x 96 one, matched to whole pixels and to half pixels, beside a plain pass that sums the
// squared differences of every placement in full.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "effect_bridge.h"
#include "tracker_model.h"

namespace {

using namespace orv::latchpoint;
using namespace orv::host::assist;
using orv::Fixed;
using orv::Rect16;

constexpr int32_t kW = 160, kH = 120;

uint8_t Texture(double x, double y, int c) {
  const double dx = x - 80, dy = y - 60, e = std::exp(-(dx * dx + dy * dy) / (2 * 18.0 * 18.0));
  return uint8_t(std::lround(120 + 50 * e * (std::sin(0.41 * x + 0.23 * y + c) + std::cos(0.29 * y - 0.37 * x + 2 * c))));
}

// A tracked layer moving by `step` pixels a frame, a model with point 0 placed on the texture.
struct Scene {
  TrackerModel m{};
  BM_WorldH frame = nullptr;
  Rect16 feature{}, search{};

  Scene(int32_t margin, double step, int16_t shift) {
    ResetHost();
    InstallEffectHostPixels();
    auto frames = std::make_shared<std::vector<SourceFrame>>();
    for (int k = 0; k < 2; ++k) {
      SourceFrame f{kW, kH, std::vector<uint8_t>(size_t(kW) * kH * 4)};
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          for (int c = 0; c < 4; ++c) f.argb[size_t(y * kW + x) * 4 + size_t(c)] = c ? Texture(x - k * step, y, c) : 255;
      frames->push_back(std::move(f));
    }
    ProjectValue p;
    CompValue comp;
    LayerValue layer;
    StreamValue position;
    position.index = 3;
    position.dimensions = 2;
    position.flags = orv::gp::StreamConstant;
    layer.streams = {position};
    layer.source = {kW, kH, 0x20, "", 30, frames};
    comp.layers = {layer};
    p.comps = {comp};
    LoadProject(p);
    STR_NewBall(kStrings, kAssistantId, kStrings[0], 1, &Module().ball);
    const Rect16 r{0, 0, kH, kW};
    BM_NewWorld(nullptr, 8, &r, 32, 0, 0, &frame);
    InitTrackerModel(&m, LayerHandle(0, 0), frame, false);
    m.settings.subpixelShift = shift;
    TrackPoint& pt = m.points.point[0];
    const Fixed f[4] = {64 << 16, 44 << 16, 96 << 16, 76 << 16};
    for (int k = 0; k < 4; ++k) {
      pt.featureRect[k] = f[k];
      pt.searchRect[k] = f[k] + (k < 2 ? -margin : margin) * 65536;
    }
    const orv::gp::TDB_TimeRecord t0{0, 600}, t1{20, 600};
    BEE_DrawMattedSourceFrame(LayerHandle(0, 0), &t0, frame);
    SetupTrackWorlds(&m);
    BEE_DrawMattedSourceFrame(LayerHandle(0, 0), &t1, frame);
    feature = m.featureBox[0];
    search = m.searchBox[0];
  }
  ~Scene() {
    ReleaseTrackWorlds(&m);
    DisposeTrackerModel(&m);
    BM_DisposeWorld(frame);
    STR_DisposeBall(Module().ball);
    ResetHost();
  }
  void Reset() {
    m.featureBox[0] = m.currentBox[0] = feature;
    m.searchBox[0] = search;
    m.velocity[0] = {0, 0};
  }
};

void BM_SearchPoint(benchmark::State& state) {
  Scene s(int32_t(state.range(0)), state.range(1) ? 0.5 : 1.0, int16_t(state.range(1)));
  for (auto _ : state) {
    s.Reset();
    double confidence = 0;
    Fixed fx = 0, fy = 0;
    SearchPoint(&s.m, 0, &confidence, 0, 0, &fx, &fy);
    benchmark::DoNotOptimize(confidence);
  }
}
// Margins 10 (52 x 52) and 32 (96 x 96); shift 0 whole pixels, 1 half pixels.
BENCHMARK(BM_SearchPoint)->Args({10, 0})->Args({10, 1})->Args({32, 0})->Args({32, 1})->Unit(benchmark::kMillisecond);

// Every placement summed in full with plain integer arithmetic.
void BM_PlainSquaredDifferences(benchmark::State& state) {
  Scene s(int32_t(state.range(0)), 1.0, 0);
  const uint8_t* img = BMp_GetPixBaseAddr(s.frame);
  const uint8_t* ref = BMp_GetPixBaseAddr(s.m.referenceWorld[0]);
  const Rect16 sb = s.search;
  for (auto _ : state) {
    int64_t best = INT64_MAX;
    for (int y = sb.top; y + 32 <= sb.bottom; ++y)
      for (int x = sb.left; x + 32 <= sb.right; ++x) {
        int64_t sum = 0;
        for (int r = 0; r < 32; ++r)
          for (int c = 0; c < 32; ++c)
            for (int ch = 1; ch < 4; ++ch) {
              const int d = img[((y + r) * kW + x + c) * 4 + ch] - ref[(r * 32 + c) * 4 + ch];
              sum += d * d;
            }
        best = std::min(best, sum);
      }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_PlainSquaredDifferences)->Arg(10)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
