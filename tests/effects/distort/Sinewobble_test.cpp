// SPDX-License-Identifier: MIT
// Sinewobble: the wave tables and noise generator, the start phase, time, pinning ramps, the
// supersampled strip and its reductions, and failures.
#include <gtest/gtest.h>

#include <cmath>

#include "Sinewobble/Sinewobble_kernel.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::sinewobble_cases {
namespace {

using namespace orv::sinewobble;

enum { Type = 1, Height, Width, Direction, Speed, Pinning, Phase, Antialias };

double Sin(double v) { return std::sin(v); }
double Sqrt(double v) { return std::sqrt(v); }

TEST(SinewobbleTables, EveryWaveType) {
  WaveTable t;
  BuildWaveTable(Sine, Sin, Sqrt, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[255], 0);  // the step is 2 pi / 255
  EXPECT_EQ(t[64], Fixed(std::lround(std::sin(64 * 2 * M_PI / 255) * 65536)));
  BuildWaveTable(Square, Sin, Sqrt, t);
  EXPECT_EQ(t[127], 65536);
  EXPECT_EQ(t[128], -65536);
  BuildWaveTable(Triangle, Sin, Sqrt, t);
  EXPECT_EQ(t[0], -65536);
  EXPECT_EQ(t[32], -32768);
  EXPECT_EQ(t[128], 65536);
  EXPECT_EQ(t[224], -32768);
  BuildWaveTable(Sawtooth, Sin, Sqrt, t);
  EXPECT_EQ(t[0], -65536);
  EXPECT_EQ(t[192], 32768);
  BuildWaveTable(Circle, Sin, Sqrt, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[64], 65536);    // x = 0
  EXPECT_EQ(t[192], -65536);
  EXPECT_EQ(t[96], Fixed(std::lround(std::sqrt(0.75) * 65536)));  // x = 1/2
  BuildWaveTable(Semicircle, Sin, Sqrt, t);
  EXPECT_EQ(t[0], 65536);
  EXPECT_EQ(t[128], -65536);
  BuildWaveTable(Uncircle, Sin, Sqrt, t);
  EXPECT_EQ(t[64], 0);
  EXPECT_EQ(t[0], 65536);
  EXPECT_EQ(t[128], -65536);
}

TEST(SinewobbleTables, NoiseAndItsSmoothing) {
  uint32_t state = 17245;
  EXPECT_EQ(NextRandom15(state), 15321u);
  EXPECT_EQ(NextRandom15(state), 7667u);
  EXPECT_EQ(NextRandom15(state), 11311u);
  WaveTable noise, smooth;
  BuildWaveTable(Noise, Sin, Sqrt, noise);
  EXPECT_EQ(noise[0], -4252);
  EXPECT_EQ(noise[1], -34868);
  EXPECT_EQ(noise[2], -20292);
  // Ten rounds of two circular three-tap passes, each sum divided by 3 toward zero.
  std::vector<int32_t> w(noise, noise + 256), n(256);
  for (int round = 0; round < 20; ++round) {
    for (int j = 0; j < 256; ++j) n[size_t(j)] = (w[size_t((j + 255) % 256)] + w[size_t(j)] + w[size_t((j + 1) % 256)]) / 3;
    w.swap(n);
  }
  BuildWaveTable(SmoothNoise, Sin, Sqrt, smooth);
  for (int j = 0; j < 256; ++j) EXPECT_EQ(smooth[j], w[size_t(j)]) << j;
  // The same wave on every build.
  WaveTable again;
  BuildWaveTable(Noise, Sin, Sqrt, again);
  EXPECT_TRUE(std::equal(noise, noise + 256, again));
}

class SinewobbleTest : public ::testing::Test {
 protected:
  SinewobbleTest() : s(LoadEffect("Sinewobble")) { s.Open(); }
  // One row 40 wide; a sawtooth one pixel high with wave width 128 (one table entry per column),
  // so each column's vertical offset tells its table index: offset = -(index - 128) * 512.
  std::vector<int32_t> Indices(double seconds) {
    s.SetLayer(0, Filled(40, 1, {255, 1, 1, 1}));
    SetPopup(s, Type, Sawtooth);
    SetFixed(s, Height, 1 << 16);
    SetFixed(s, Width, 128 << 16);
    UseSpySamplers(s);
    EXPECT_EQ(s.Render({.seconds = seconds, .quality = 0}).error, 0);
    std::vector<int32_t> indices;
    for (const SampleCall& c : SampleCalls()) indices.push_back(128 - c.y / 512);
    return indices;
  }
  host::EffectSession s;
};

TEST_F(SinewobbleTest, StartPhaseAndTime) {
  const std::vector<int32_t> zero = Indices(0);
  ASSERT_EQ(zero.size(), 40u);
  EXPECT_EQ(zero[0], 1);  // column c uses c + 1 steps
  EXPECT_EQ(zero[39], 40);
  // "Phase" 90 gives 90 * 46603 = 4194270, just short of 64 entries: 63 more.
  SetAngle(s, Phase, 90 << 16);
  EXPECT_EQ(Indices(0)[0], 64);
  SetAngle(s, Phase, 0);
  // One period per second: the same wave at 1 s; half a period at 0.5 s.
  EXPECT_EQ(Indices(1.0), zero);
  EXPECT_EQ(Indices(0.5)[0], 1 + 128);
  // Speed 0.5 at 1000.5 s: 500.25 periods, a quarter table back, however far the sum runs.
  SetFixed(s, Speed, 0x8000);
  EXPECT_EQ(Indices(1000.5)[0], (1 - 64) & 0xFF);
  SetFixed(s, Speed, 100 << 16);
  EXPECT_EQ(Indices(5000.0), zero);
}

TEST_F(SinewobbleTest, DirectionNinetyDisplacesVertically) {
  s.SetLayer(0, Filled(8, 3, {255, 1, 1, 1}));
  UseSpySamplers(s);
  std::vector<std::pair<int32_t, int32_t>> progress;
  s.onProgress = [&](int32_t d, int32_t t) { progress.emplace_back(d, t); };
  s.Render({.quality = 0});
  EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}, {3, 3}}));  // after every row
  ASSERT_EQ(SampleCalls().size(), 24u);
  for (size_t k = 0; k < 24; ++k) EXPECT_EQ(SampleCalls()[k].x, int32_t(k % 8) << 16) << k;
}

TEST_F(SinewobbleTest, PinningRamps) {
  s.SetLayer(0, Filled(16, 8, {255, 1, 1, 1}));
  SetPopup(s, Type, Square);  // entries +1 or -1: the offset is the ramp times the height
  SetFixed(s, Height, 8 << 16);
  const auto offsets = [&](int32_t pinning) {
    SetPopup(s, Pinning, pinning);
    UseSpySamplers(s);
    s.Render({.quality = 0});
    std::vector<int32_t> dy;
    for (size_t k = 0; k < SampleCalls().size(); ++k)
      dy.push_back(std::abs(SampleCalls()[k].y - (int32_t(k / 16) << 16)));
    return dy;
  };
  const std::vector<int32_t> left = offsets(5);
  EXPECT_EQ(left[16 * 2 + 0], 0);             // column 0
  EXPECT_EQ(left[16 * 2 + 2], 4 << 16);       // column 2 of a quarter of 4: half
  EXPECT_EQ(left[16 * 2 + 4], 8 << 16);       // a quarter and beyond: whole
  const std::vector<int32_t> center = offsets(3);
  EXPECT_EQ(center[16 * 4 + 8], 0);           // the centre (8, 4)
  EXPECT_EQ(center[16 * 4 + 8 + 4], 8 << 16); // a quarter width out
  EXPECT_EQ(center[16 * 4 + 8 + 2], 2 << 16); // d^2 4 of 16
  const std::vector<int32_t> top = offsets(6);
  EXPECT_EQ(top[0 * 16 + 5], 0);
  EXPECT_EQ(top[1 * 16 + 5], 4 << 16);
  // A grid under 4 samples high: the quarter is 0 and the edge ramp 0, not 0 / 0.
  s.SetLayer(0, Filled(16, 3, {255, 1, 1, 1}));
  const std::vector<int32_t> bottom = offsets(8);
  EXPECT_EQ(bottom[2 * 16 + 3], 0);
  EXPECT_EQ(bottom[0 * 16 + 3], 8 << 16);
}

TEST_F(SinewobbleTest, HighAntialiasingFillsAStripAndLetsTheHostReduceIt) {
  s.SetLayer(0, Filled(100, 50, {255, 1, 1, 1}));
  SetPopup(s, Antialias, 3);
  UseSpySamplers(s);
  s.instrumentation().logCalls = true;
  int32_t progress = 0, total = 0;
  s.onProgress = [&](int32_t, int32_t t) { ++progress, total = t; };
  EXPECT_EQ(s.Render({.quality = 1}).error, 0);
  EXPECT_EQ(progress, 200);
  EXPECT_EQ(total, 200);
  EXPECT_EQ(s.instrumentation().callsByRoutine["copyWorld"], 50);
  EXPECT_EQ(SampleCalls().size(), 400u * 200u);
  int checked = 0;
  for (const host::HostCall& c : s.instrumentation().log) {
    if (c.routine == "newHandle") {
      EXPECT_EQ(c.args, std::to_string(4 * 401 * 4));
      ++checked;
    }
    if (c.routine == "getRoutine") {
      EXPECT_EQ(c.args, "0, 0, selector 2");
      ++checked;
    }
  }
  EXPECT_EQ(checked, 2);
  // Grid sample (c, r) at (c / 4 + dx - 32767 / 65536, r / 4 + dy - 32767 / 65536); no wave across
  // rows with direction 90, so x carries no offset.
  EXPECT_EQ(SampleCalls()[5].x, 5 * 16384 - 0x7FFF);
  EXPECT_EQ(s.LiveHandles(), 1u);  // the global block only
}

TEST_F(SinewobbleTest, ExactCopiesAtHeightZeroAndTheSameImageWithoutTheSupersampler) {
  s.SetLayer(0, Ramp(9, 6));
  SetFixed(s, Height, 0);
  for (int32_t quality : {0, 1}) ExpectSameImage(s.Render({.quality = quality, .rowPadBytes = 8}).output.ToImage(), Ramp(9, 6));
  SetFixed(s, Height, 3 << 16);
  SetPopup(s, Antialias, 2);
  const host::Image clean = s.Render({.quality = 1}).output.ToImage();
  s.instrumentation().failRoutine = "getRoutine";
  s.instrumentation().failAt = s.instrumentation().callsByRoutine["getRoutine"] + 1;
  const host::RenderResult r = s.Render({.quality = 1});
  EXPECT_TRUE(s.instrumentation().failed);
  EXPECT_EQ(r.error, 0);
  ExpectSameImage(r.output.ToImage(), clean);
}

TEST_F(SinewobbleTest, StripFailures) {
  s.SetLayer(0, Ramp(9, 6));
  s.instrumentation().failRoutine = "newHandle";
  s.instrumentation().failAt = s.instrumentation().callsByRoutine["newHandle"] + 1;
  const host::RenderResult r = s.Render({.quality = 1});
  EXPECT_EQ(r.error, ErrToolboxMemory);
  EXPECT_EQ(r.message, "insufficient memory for Sinewobble.");
  EXPECT_EQ(s.reply().outFlags, uint32_t(OutShowMessage));
  s.SetLayer(0, host::Image());
  const host::RenderResult empty = s.Render({.quality = 1});
  EXPECT_EQ(empty.error, ErrBeyondLimits);
  EXPECT_EQ(empty.message, "insufficient memory for Sinewobble.");
}

HostRoutine g_sampler = nullptr;
int32_t QuietGetRoutine(uint32_t, int32_t, int32_t, int32_t, HostRoutine* out) {
  *out = g_sampler;
  return 0;
}

TEST_F(SinewobbleTest, FailureSweep) {
  s.SetLayer(0, Ramp(7, 5));
  SetPopup(s, Pinning, 2);
  UseSpySamplers(s);  // their answers are not examined
  QuietHandles::Install(s);  // a failed allocation is -108, tested above
  g_sampler = reinterpret_cast<HostRoutine>(&SpySample);
  s.utils().getRoutine = QuietGetRoutine;  // its result is not examined
  for (int32_t quality : {0, 1}) EXPECT_TRUE(FailureSweep(s, {.quality = quality, .rowPadBytes = 4}));
  SetFixed(s, Height, 0);
  EXPECT_TRUE(FailureSweep(s, {.quality = 1}));
}

}  // namespace
}  // namespace orv::test::sinewobble_cases
