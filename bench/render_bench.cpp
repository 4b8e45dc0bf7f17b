// SPDX-License-Identifier: MIT
// The rendering effects on the frame: Lightning at its defaults one second in (the frame renders
// again at the same time, so it draws without simulating), Planeturn turned with its highlight.
#include <algorithm>
#include <climits>
#include <string>

#include "bench_support.h"
#include "param_text.h"

namespace orv::bench {
namespace {

const Settings kTurned = {{"Swivel", "30"}, {"Tilt", "20"}, {"Specular Highlight", "on"}};

void BM_Lightning(benchmark::State& s) { RenderBench(s, "Lightning", {}, 1, 1.0); }
void BM_PlaneturnDraft(benchmark::State& s) { RenderBench(s, "Planeturn", kTurned, 0); }
void BM_PlaneturnBest(benchmark::State& s) { RenderBench(s, "Planeturn", kTurned, 1); }

// ImageMagick's perspective warp of the frame onto the corners Planeturn's best render shows (the
// extreme opaque pixels along the diagonals), in the same run.
void BM_ConvertPerspective(benchmark::State& state) {
  host::EffectSession s(host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/Planeturn.so"));
  s.Open();
  for (const auto& [name, value] : kTurned) host::SetParamFromText(s.params()[size_t(s.FindParam(name)) - 1], value);
  s.SetLayer(0, Frame());
  const host::RenderResult r = s.Render({});
  const host::Image out = r.output.ToImage();
  // Corners: top-left minimises x + y, top-right maximises x - y, and so on.
  int32_t best[4] = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX}, at[4][2] = {};
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) {
      if (out.at(x, y).alpha < 128) continue;
      const int32_t keys[4] = {x + y, x - y, x + y, x - y};
      for (int i = 0; i < 4; ++i) {
        const bool better = (i == 0 || i == 3) ? keys[i] < best[i] : keys[i] > best[i];
        if (better) best[i] = keys[i], at[i][0] = x, at[i][1] = y;
      }
    }
  // Top-left, top-right, bottom-right, bottom-left of the frame onto the corners found.
  const int32_t order[4] = {0, 1, 2, 3}, from[4][2] = {{0, 0}, {kWidth - 1, 0}, {kWidth - 1, kHeight - 1}, {0, kHeight - 1}};
  std::string points;
  for (int i : order)
    points += std::to_string(from[i][0]) + "," + std::to_string(from[i][1]) + " " + std::to_string(at[i][0]) + "," +
              std::to_string(at[i][1]) + " ";
  ConvertBench(state, "-virtual-pixel transparent -distort Perspective '" + points + "'");
}

BENCHMARK(BM_Lightning)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaneturnDraft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaneturnBest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertPerspective)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
