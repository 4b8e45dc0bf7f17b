// SPDX-License-Identifier: MIT
// Displacement Map and Chronoshift: channel values and the alpha pull, the wrapping sampler,
// map placement, exact copies; time groups, map placement, frames smaller than the output,
// cadence, failures and sweeps.
#include <gtest/gtest.h>

#include <cmath>

#include "Chronoshift/Chronoshift_kernel.h"
#include "Displacement/Displacement_kernel.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::displacementchronoshift_cases {
namespace {

using displacement::PullTowardGrey;
using displacement::WrapSampleBilinear;

TEST(DisplacementKernel, AlphaPullTowardGrey) {
  struct Row {
    uint8_t c, a, want;
  } rows[] = {{200, 255, 200}, {0, 255, 0},   {200, 0, 128}, {0, 0, 128},  {255, 0, 128},
              {64, 128, 96},   {192, 128, 160}, {127, 1, 128}, {128, 77, 128}};
  for (const Row& r : rows) EXPECT_EQ(PullTowardGrey(r.c, r.a), r.want) << int(r.c) << "," << int(r.a);
}

ArgbPixel Wrap(const host::World& w, Fixed x, Fixed y) {
  SampleSpec spec{};
  spec.world = const_cast<PixelWorld*>(&w.record());
  ArgbPixel out{9, 9, 9, 9};
  EXPECT_EQ(WrapSampleBilinear(0, x, y, &spec, &out), 0);
  return out;
}

TEST(DisplacementKernel, WrapSampleBilinear) {
  host::Image row(2, 1);
  row.at(0, 0) = {255, 255, 255, 255};
  row.at(1, 0) = {0, 0, 0, 0};
  const host::World w = host::World::FromImage(row, 8);
  EXPECT_TRUE(Wrap(w, 0x8000, 0) == ArgbPixel({128, 255, 255, 255}));  // transparent does not darken
  EXPECT_TRUE(Wrap(w, 1 << 16, 0) == ArgbPixel({0, 0, 0, 0}));
  EXPECT_TRUE(Wrap(w, 0x18000, 0) == ArgbPixel({128, 255, 255, 255}));  // the right edge wraps to column 0
  // However far out: by modulo, not one wrap.
  for (int32_t k : {-5, -1, 2, 40, 3000})
    EXPECT_TRUE(Wrap(w, (k * 2) << 16, 0) == ArgbPixel({255, 255, 255, 255})) << k;
  host::Image grid(3, 2);
  for (ArgbPixel& p : grid.pixels) p = {255, 10, 20, 30};
  grid.at(2, 1) = {255, 110, 20, 30};
  const host::World g = host::World::FromImage(grid, 4);
  EXPECT_TRUE(Wrap(g, 0x4000, 0x4000) == ArgbPixel({255, 10, 20, 30}));  // four equal neighbours
  // Between (2, 1) and its wrapped neighbours (0, 1), (2, 0), (0, 0): a quarter of 110.
  EXPECT_TRUE(Wrap(g, 0x28000, 0x18000) == ArgbPixel({255, 35, 20, 30}));
  EXPECT_TRUE(Wrap(g, -(1 << 16), -(1 << 16)) == ArgbPixel({255, 110, 20, 30}));
  // Four neighbours of one alpha: the colour is the plain weighted mean, and none at alpha 0.
  host::Image square(2, 2);
  square.at(0, 0) = {100, 10, 0, 0};
  square.at(1, 0) = {100, 200, 0, 0};
  square.at(0, 1) = {100, 30, 0, 0};
  square.at(1, 1) = {100, 255, 0, 0};
  const host::World sq = host::World::FromImage(square);
  // Weights 24576, 24576, 8192, 8192 of 65536: 7495680 / 65536 = 114.4
  EXPECT_TRUE(Wrap(sq, 0x8000, 0x4000) == ArgbPixel({100, 114, 0, 0}));
  for (ArgbPixel& p : square.pixels) p.alpha = 0;
  EXPECT_TRUE(Wrap(host::World::FromImage(square), 0x8000, 0x4000) == ArgbPixel({0, 0, 0, 0}));
}

TEST(DisplacementKernel, TiledMapPositions) {
  const Fixed tile = 1920 << 16;
  const struct {
    Fixed m, want;
  } rows[] = {
      {0, 0},
      {tile, tile},                     // equal to the tile: stays
      {tile + 1, 1},
      {2 * tile, tile},                 // a multiple comes down to the tile, not to 0
      {32767 << 16, 127 << 16},
      {-1, tile - 1},
      {-tile, 0},
      {INT32_MIN, (1920 - 128) << 16},  // column -32768 = -18 x 1920 + 1792
  };
  for (const auto& r : rows) EXPECT_EQ(displacement::IntoTile(r.m, tile), r.want) << r.m;
}

enum { DMap = 1, UseH, MaxH, UseV, MaxV, Behavior, Edge };

class DisplacementTest : public ::testing::Test {
 protected:
  DisplacementTest() : s(LoadEffect("Displacement")) {
    s.Open();
    s.SetLayer(0, Filled(6, 4, {255, 1, 1, 1}));
    SetCheckbox(s, Edge, 0);  // the layer through the (spy) point sampler
  }
  // The layer samples of a render without a map, through the spy.
  std::vector<SampleCall> LayerCalls() {
    UseSpySamplers(s);
    EXPECT_EQ(s.Render({.rowPadBytes = 8}).error, 0);
    return SampleCalls();
  }
  host::EffectSession s;
};

TEST_F(DisplacementTest, ChannelValuesWithoutAMap) {
  const struct {
    int32_t h, v;
    Fixed dx, dy;
  } rows[] = {
      {1, 2, -2560, -2560},         // no map: 127 on both axes, -max / 128 (max 5: 327680 / 128)
      {10, 10, -2560, 0},            // "Half": 127 across, 128 down
      {9, 11, 127 * 2560, -327680},  // "Full" and "Off"
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.h);
    SetPopup(s, UseH, r.h);
    SetPopup(s, UseV, r.v);
    const std::vector<SampleCall> calls = LayerCalls();
    ASSERT_EQ(calls.size(), 24u);
    if (r.h == 1) {
      for (size_t k = 0; k < calls.size(); ++k) {
        EXPECT_EQ(calls[k].x, (int32_t(k % 6) << 16) + r.dx);
        EXPECT_EQ(calls[k].y, (int32_t(k / 6) << 16) + r.dy);
      }
    }
  }
}

// A spy that answers the world's pixel at the whole position asked for, so map values are real.
int32_t NearestSpy(uint32_t, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
  SampleCalls().push_back({false, x, y, 0, 0, 0, spec->world});
  const PixelWorld& w = *spec->world;
  const int32_t ix = x >> 16, iy = y >> 16;
  *out = ix >= 0 && iy >= 0 && ix < w.width && iy < w.height ? *PixelAt(w, ix, iy) : ArgbPixel{0, 0, 0, 0};
  return 0;
}

TEST_F(DisplacementTest, ChannelValuesFromAMap) {
  host::Image map(6, 4);
  for (ArgbPixel& p : map.pixels) p = {255, 255, 0, 0};  // opaque red: full right, full up
  map.at(1, 0) = {0, 255, 0, 0};                         // transparent: pulled to 128, no movement
  s.SetLayer(DMap, map);
  SetPopup(s, Behavior, 1);  // centred, same size
  SampleCalls().clear();
  s.utils().sample = NearestSpy;
  EXPECT_EQ(s.Render({}).error, 0);
  std::vector<SampleCall> calls;
  for (size_t k = 1; k < SampleCalls().size(); k += 2) calls.push_back(SampleCalls()[k]);
  ASSERT_EQ(calls.size(), 24u);
  EXPECT_EQ(calls[0].x, 127 * 2560);
  EXPECT_EQ(calls[0].y, -327680);
  EXPECT_EQ(calls[1].x, 1 << 16);
  EXPECT_EQ(calls[1].y, 0);
  EXPECT_EQ(s.LiveCheckouts(), 0u);
}

TEST_F(DisplacementTest, MapPlacement) {
  s.SetLayer(0, Filled(8, 4, {255, 1, 1, 1}));
  s.SetLayer(DMap, Filled(4, 2, {255, 128, 128, 128}));
  const struct {
    int32_t behavior;
    Fixed mapX5, mapY3;  // where output pixel (5, 3) reads the map
  } rows[] = {{1, 3 << 16, 2 << 16}, {2, 0x28000, 0x18000}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.behavior);
    SetPopup(s, Behavior, r.behavior);
    UseSpySamplers(s);
    s.Render({});
    const SampleCall& mapCall = SampleCalls()[2 * (3 * 8 + 5)];
    EXPECT_EQ(mapCall.x, r.mapX5);
    EXPECT_EQ(mapCall.y, r.mapY3);
  }
  // Tiled: the map read through the wrapping sampler, which the spy does not see.
  SetPopup(s, Behavior, 3);
  UseSpySamplers(s);
  EXPECT_EQ(s.Render({}).error, 0);
  EXPECT_EQ(SampleCalls().size(), 32u);
}

TEST_F(DisplacementTest, ExactCopyAndLargeDisplacementsWrapped) {
  s.SetLayer(0, Ramp(7, 5));
  SetCheckbox(s, Edge, 1);
  SetFixed(s, MaxH, 0);
  SetFixed(s, MaxV, 0);
  ExpectSameImage(s.Render({.rowPadBytes = 8}).output.ToImage(), Ramp(7, 5));
  // The largest maxima, fully on: the wrapped reads stay in the layer.
  SetFixed(s, MaxH, 32000 << 16);
  SetFixed(s, MaxV, -(32000 << 16));
  SetPopup(s, UseH, 9);
  SetPopup(s, UseV, 11);
  const host::RenderResult r = s.Render({.rowPadBytes = 8});
  EXPECT_EQ(r.error, 0);
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

TEST_F(DisplacementTest, FailureSweep) {
  s.SetLayer(0, Ramp(5, 4));
  s.SetLayer(DMap, Ramp(3, 3));
  for (int32_t behavior : {1, 2, 3}) {
    SetPopup(s, Behavior, behavior);
    SetCheckbox(s, Edge, behavior == 3);
    EXPECT_TRUE(FailureSweep(s, {.rowPadBytes = 4})) << behavior;
  }
}

// Chronoshift.

double Fmod(double a, double b) { return std::fmod(a, b); }

TEST(ChronoshiftKernel, TimeGroups) {
  UtilityTable utils{};
  utils.fmod = Fmod;
  EffectInput input{};
  input.utils = &utils;
  input.timeScale = 600;
  chronoshift::TimeTable t{};
  // One frame per second, maximum 1 s: levels 0 .. 254 snap toward zero to 0, 255 to 1 s.
  chronoshift::BuildTimeTable(&input, 1 << 16, 1 << 16, t);
  EXPECT_EQ(t.lastGroup, 1);
  EXPECT_EQ(t.groupTimes[0], 0);
  EXPECT_EQ(t.groupTimes[1], 1 << 16);
  EXPECT_EQ(t.levelToGroup[254], 0);
  EXPECT_EQ(t.levelToGroup[255], 1);
  // A negative maximum runs the other way.
  chronoshift::BuildTimeTable(&input, -(1 << 16), 1 << 16, t);
  EXPECT_EQ(t.lastGroup, 1);
  EXPECT_EQ(t.groupTimes[1], -(1 << 16));
  // Maximum 0: one group at now (2 s), snapped.
  input.currentTime = 1200;
  chronoshift::BuildTimeTable(&input, 0, 60 << 16, t);
  EXPECT_EQ(t.lastGroup, 0);
  EXPECT_EQ(t.groupTimes[0], 2 << 16);
  // -0.01 s at 60 frames per second is 0; a resolution below its range is taken at 0.01.
  input.currentTime = -6;
  chronoshift::BuildTimeTable(&input, 0, 60 << 16, t);
  EXPECT_EQ(t.groupTimes[0], 0);
  input.currentTime = 90000;  // 150 s at 655 / 65536 frames per second: one step of 100.06 s
  chronoshift::BuildTimeTable(&input, 0, 0, t);
  EXPECT_EQ(t.groupTimes[0], std::lround(65536.0 / 655 * 65536));
}

TEST(ChronoshiftKernel, CentredPlacement) {
  const struct {
    int32_t out, map;
    int16_t dst0, dst1, src0, src1;
  } rows[] = {{10, 6, 2, 8, 0, 6}, {10, 10, 0, 10, 0, 10}, {10, 13, 0, 10, 2, 11}, {10, 14, 0, 10, 2, 12}};
  for (const auto& r : rows) {
    int16_t d0, d1, s0, s1;
    chronoshift::CentreSpan(r.out, r.map, d0, d1, s0, s1);
    EXPECT_EQ(d0, r.dst0) << r.map;
    EXPECT_EQ(d1, r.dst1) << r.map;
    EXPECT_EQ(s0, r.src0) << r.map;
    EXPECT_EQ(s1, r.src1) << r.map;  // 13 into 10: 9 columns stretched over 10, as stored projects show
  }
}

enum { CMap = 1, CMaxTime, CResolution, CSizesDiffer };

// A layer whose frame n (10 per second, 40 frames) is a solid colour with red n.
host::LayerSource Clock(int32_t w, int32_t h) {
  host::LayerSource src;
  src.fps = 10;
  for (int n = 0; n < 40; ++n) src.frames.push_back(Filled(w, h, {255, uint8_t(n), 7, 9}));
  return src;
}

class ChronoshiftTest : public ::testing::Test {
 protected:
  ChronoshiftTest() : s(LoadEffect("Chronoshift")) {
    s.Open();
    s.SetLayer(0, Clock(6, 4));
  }
  host::EffectSession s;
};

TEST_F(ChronoshiftTest, NoMapShowsTheSnappedPresent) {
  s.instrumentation().logCalls = true;
  const host::RenderResult r = s.Render({.seconds = 2.0});
  EXPECT_EQ(r.error, 0);
  for (const ArgbPixel& p : r.output.ToImage().pixels) EXPECT_TRUE(p == ArgbPixel({255, 20, 7, 9}));
  EXPECT_EQ(s.instrumentation().callsByRoutine["checkoutParam"], 2);  // the map, then one group
  EXPECT_EQ(s.instrumentation().callsByRoutine["convertWorld"], 1);
}

TEST_F(ChronoshiftTest, NoDisplacementAtTimeZeroIsAnExactCopy) {
  s.SetLayer(0, Ramp(7, 5));
  s.SetLayer(CMap, Ramp(7, 5));
  SetFixed(s, CMaxTime, 0);
  ExpectSameImage(s.Render({.rowPadBytes = 8}).output.ToImage(), Ramp(7, 5));
}

TEST_F(ChronoshiftTest, BlackWhiteAndGreyMapPixels) {
  host::Image map = Filled(6, 4, {255, 127, 127, 127});
  map.at(0, 0) = {255, 0, 0, 0};
  map.at(5, 3) = {255, 255, 255, 255};
  s.SetLayer(CMap, map);
  const host::RenderResult r = s.Render({.seconds = 2.0});
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(At(r, 0, 0).red, 10);  // 2 - 127/128 s = 1.0078, snapped to 1.0 at 60 fps
  EXPECT_EQ(At(r, 5, 3).red, 30);  // 3 s
  EXPECT_EQ(At(r, 2, 2).red, 20);  // now
  EXPECT_EQ(s.LiveCheckouts(), 0u);
}

TEST_F(ChronoshiftTest, ASmallerMapWithoutStretchingLeavesTheBorderAtThePresent) {
  s.SetLayer(CMap, Filled(2, 2, {255, 255, 255, 255}));
  SetCheckbox(s, CSizesDiffer, 0);
  const host::RenderResult r = s.Render({.seconds = 1.0});
  EXPECT_EQ(At(r, 0, 0).red, 10);
  EXPECT_EQ(At(r, 2, 1).red, 20);  // the map sits at (2, 1)
  EXPECT_EQ(At(r, 3, 2).red, 20);
  EXPECT_EQ(At(r, 4, 1).red, 10);
}

TEST_F(ChronoshiftTest, FramesSmallerThanTheOutputAreReadInsideOnly) {
  host::LayerSource src = Clock(6, 4);
  for (int n = 20; n < 40; ++n) src.frames[size_t(n)] = Filled(3, 2, {255, uint8_t(n), 7, 9});
  src.frames[5] = host::Image();  // a frame with no pixels
  s.SetLayer(0, src);
  host::Image map = Filled(6, 4, {255, 255, 255, 255});  // one second later
  map.at(0, 3) = {255, 127, 127, 127};
  s.SetLayer(CMap, map);
  const host::RenderResult r = s.Render({.seconds = 1.0, .rowPadBytes = 8});
  EXPECT_EQ(r.error, 0);
  EXPECT_TRUE(At(r, 1, 1) == ArgbPixel({255, 20, 7, 9}));
  EXPECT_TRUE(At(r, 4, 1) == ArgbPixel({0, 0, 0, 0}));
  EXPECT_TRUE(At(r, 0, 3) == ArgbPixel({255, 10, 7, 9}));
  EXPECT_TRUE(s.instrumentation().faults.empty());
  s.SetLayer(CMap, Filled(6, 4, {255, 0, 0, 0}));  // -127/128 s from 1.5 s: frame 5, empty
  const host::RenderResult empty = s.Render({.seconds = 1.5});
  EXPECT_EQ(empty.error, 0);
  EXPECT_TRUE(At(empty, 3, 3) == ArgbPixel({0, 0, 0, 0}));
}

TEST_F(ChronoshiftTest, AbortChecksEverySixteenRowsAndProgressPerGroup) {
  for (const auto& [rows, polls] : {std::pair{33, 7}, std::pair{32, 5}}) {
    SCOPED_TRACE(rows);
    s.SetLayer(0, Filled(3, rows, {255, 1, 2, 3}));
    SetFixed(s, CMaxTime, 0);
    std::vector<std::pair<int32_t, int32_t>> progress;
    s.onProgress = [&](int32_t d, int32_t t) { progress.emplace_back(d, t); };
    const int64_t before = s.instrumentation().polls;
    EXPECT_EQ(s.Render({}).error, 0);
    // Rows 0, 16 (and 32) in the classification and in the copy, then progress(0, 0).
    EXPECT_EQ(s.instrumentation().polls - before, polls);
    EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
  }
}

TEST_F(ChronoshiftTest, MaskFailure) {
  s.instrumentation().failRoutine = "newHandle";
  s.instrumentation().failAt = s.instrumentation().callsByRoutine["newHandle"] + 1;
  const host::RenderResult r = s.Render({});
  EXPECT_EQ(r.error, ErrToolboxMemory);
  EXPECT_EQ(r.message, "Not enough memory to run Chronoshift.");
}

TEST_F(ChronoshiftTest, FailureSweep) {
  host::Image map = Filled(6, 4, {255, 127, 127, 127});
  map.at(0, 0) = {255, 0, 0, 0};
  map.at(5, 3) = {255, 255, 255, 255};
  s.SetLayer(CMap, map);
  QuietHandles::Install(s);  // a failed mask allocation is -108, tested above
  EXPECT_TRUE(FailureSweep(s, {.seconds = 2.0, .rowPadBytes = 4}));
  SetCheckbox(s, CSizesDiffer, 0);
  s.SetLayer(CMap, Filled(3, 5, {255, 0, 0, 0}));
  EXPECT_TRUE(FailureSweep(s, {.seconds = 2.0}));
  s.SetLayer(CMap, host::LayerSource{});
  EXPECT_TRUE(FailureSweep(s, {.seconds = 2.0}));
}

}  // namespace
}  // namespace orv::test::displacementchronoshift_cases
