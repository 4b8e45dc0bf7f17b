// SPDX-License-Identifier: MIT
// Bulge: exact copies, the truncated source points and rounded footprint, pinning, progress on
// odd rows, the first non-zero progress answer, rows with padding, and its failure sweep.
#include <gtest/gtest.h>

#include <cmath>

#include "distort_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::bulge_cases {
namespace {

enum { HRadius = 1, VRadius, Center, Height, Taper, Antialias, Pinning };

double LinearFalloff(double t) { return t >= 1 ? 0 : 1 - t; }

class BulgeTest : public ::testing::Test {
 protected:
  BulgeTest() : s(LoadEffect("Bulge")) {
    s.Open();
    s.RegisterRoutine(SelectFalloff, reinterpret_cast<HostRoutine>(&LinearFalloff));
  }
  // Only row 4 lies in the band: radii rx across, 0.5 down, centre (4, 4).
  void OneRowBand(double rx, double height) {
    SetFixed(s, HRadius, Fixed(rx * 65536));
    SetFixed(s, VRadius, 0x8000);
    SetPoint(s, Center, 4 << 16, 4 << 16);
    SetFixed(s, Height, Fixed(height * 65536));
    s.SetLayer(0, Filled(9, 9, {255, 50, 60, 70}));
  }
  host::EffectSession s;
};

// The source point of a pixel at distance dx on the centre row, by the formulas.
Fixed SourceX(double dx, double rx, double h) {
  const double t = std::fabs(dx) / rx;
  const int i = int(t * 628.3185307179587);
  const double scale = t / std::sin(0.0025 * i) * h + (1 - h);
  return Fixed(std::trunc((scale * dx + 4) * 65536));
}

TEST_F(BulgeTest, ExactCopies) {
  const struct {
    const char* what;
    Fixed h, rx, ry;
  } rows[] = {{"height 0", 0, 50 << 16, 50 << 16}, {"horizontal radius 0", 1 << 16, 0, 50 << 16},
              {"vertical radius 0", 1 << 16, 50 << 16, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    SetFixed(s, Height, r.h);
    SetFixed(s, HRadius, r.rx);
    SetFixed(s, VRadius, r.ry);
    s.SetLayer(0, Ramp(7, 5));
    const host::RenderResult res = s.Render({.rowPadBytes = 12});
    EXPECT_EQ(res.error, 0);
    ExpectSameImage(res.output.ToImage(), Ramp(7, 5));
  }
}

TEST_F(BulgeTest, TruncatedSourcePointsOnTheCentreRow) {
  for (double h : {1.0, -1.0, 2.5}) {
    SCOPED_TRACE(h);
    OneRowBand(4, h);
    UseSpySamplers(s);
    const host::RenderResult res = s.Render({.quality = 0});
    EXPECT_EQ(res.error, 0);
    // Columns 1, 2, 3 and 5, 6, 7; the centre (d = 0) and the rim (d = 4) keep the layer.
    ASSERT_EQ(SampleCalls().size(), 6u);
    const int columns[] = {1, 2, 3, 5, 6, 7};
    for (size_t k = 0; k < 6; ++k) {
      SCOPED_TRACE(columns[k]);
      EXPECT_FALSE(SampleCalls()[k].area);
      EXPECT_EQ(SampleCalls()[k].x, SourceX(columns[k] - 4, 4, h));
      EXPECT_EQ(SampleCalls()[k].y, 4 << 16);  // the vertical offset is not scaled
    }
    EXPECT_TRUE(At(res, 4, 4) == ArgbPixel({255, 50, 60, 70}));
    EXPECT_TRUE(At(res, 0, 4) == ArgbPixel({255, 50, 60, 70}));
    EXPECT_TRUE(At(res, 4, 3) == ArgbPixel({255, 50, 60, 70}));
  }
  // With height 1, half-way out samples at 0.5 / sin(pi / 4) of the distance: 1.414 of 2 pixels.
  EXPECT_NEAR(SourceX(2, 4, 1) / 65536.0, 4 + 2 * 0.7071, 0.002);
}

TEST_F(BulgeTest, HighAntialiasingAsksForARoundedFootprint) {
  SetPopup(s, Antialias, 2);
  for (int32_t quality : {0, 1}) {
    for (double h : {1.0, 4.0}) {
      SCOPED_TRACE(h);
      OneRowBand(4, h);
      UseSpySamplers(s);
      s.Render({.quality = quality});
      ASSERT_EQ(SampleCalls().size(), 6u);
      const SampleCall& c = SampleCalls()[4];  // column 6: t = 0.5
      EXPECT_TRUE(c.area);
      const double footprint = std::max(0.25 * (0.5 / std::sin(0.0025 * 314)) * h, 0.25);
      const Fixed f = Fixed(footprint * 65536 + 0.5);
      EXPECT_EQ(c.footprintWidth, f);
      EXPECT_EQ(c.footprintHeight, f);
      EXPECT_EQ(c.footprintArea, Fixed(int64_t(f) * f / 65536 * 4));
    }
  }
  EXPECT_EQ(SampleCalls()[4].footprintWidth, 46359);  // 0.5 / sin(0.785) = 0.7074 pixel at height 4
}

TEST_F(BulgeTest, PinnedEdgesKeepTheirPlace) {
  OneRowBand(8, 1);
  SetCheckbox(s, Pinning, 1);
  UseSpySamplers(s);
  s.Render({.quality = 0});
  // Column 0 lies in the first quarter: scale 1, sampled at its own position.
  ASSERT_FALSE(SampleCalls().empty());
  EXPECT_EQ(SampleCalls()[0].x, 0);
  EXPECT_EQ(SampleCalls()[0].y, 4 << 16);
}

TEST_F(BulgeTest, ProgressAfterEveryOddRow) {
  s.SetLayer(0, Filled(6, 10, {255, 1, 2, 3}));
  std::vector<std::pair<int32_t, int32_t>> calls;
  s.onProgress = [&](int32_t done, int32_t total) { calls.emplace_back(done, total); };
  EXPECT_EQ(s.Render({}).error, 0);
  const std::vector<std::pair<int32_t, int32_t>> want = {{2, 10}, {4, 10}, {6, 10}, {8, 10}, {10, 10}};
  EXPECT_EQ(calls, want);

  // 517 stops at once: rows after the answer keep what the output held.
  s.instrumentation().interruptAt = s.instrumentation().polls + 2;
  const host::RenderResult r = s.Render({});
  EXPECT_EQ(r.error, ErrInterrupted);
  EXPECT_EQ(At(r, 0, 3).alpha, 255);
  EXPECT_EQ(At(r, 0, 4).alpha, 0);
}

int32_t g_answers = 0;
int32_t ScriptedProgress(uint32_t, int32_t, int32_t) {
  ++g_answers;
  return g_answers == 2 ? 7 : (g_answers == 3 ? 9 : 0);
}

TEST_F(BulgeTest, TheFirstNonZeroProgressAnswerIsTheResult) {
  s.SetLayer(0, Filled(6, 10, {255, 1, 2, 3}));
  s.input().progress = ScriptedProgress;
  g_answers = 0;
  const host::RenderResult r = s.Render({});
  EXPECT_EQ(r.error, 7);
  EXPECT_EQ(g_answers, 5);  // the render went on
  EXPECT_EQ(At(r, 0, 9).alpha, 255);
}

TEST_F(BulgeTest, BothWorldsWalkedByTheirOwnRows) {
  s.SetLayer(0, Ramp(12, 9));
  SetFixed(s, HRadius, 3 << 16);
  SetFixed(s, VRadius, 2 << 16);
  const host::RenderResult r = s.Render({.rowPadBytes = 20});
  EXPECT_EQ(r.error, 0);
  const host::Image layer = Ramp(12, 9);
  for (int32_t y : {0, 1, 7, 8})
    for (int32_t x = 0; x < 12; ++x) EXPECT_TRUE(At(r, x, y) == layer.at(x, y)) << x << "," << y;
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

TEST_F(BulgeTest, FailureSweep) {
  s.SetLayer(0, Ramp(9, 9));
  SetFixed(s, HRadius, 3 << 16);
  SetFixed(s, Taper, 1 << 16);
  SetCheckbox(s, Pinning, 1);
  for (int32_t antialias : {1, 2}) {
    SetPopup(s, Antialias, antialias);
    UseSpySamplers(s);  // their answers are not examined
    EXPECT_TRUE(FailureSweep(s, {.rowPadBytes = 8}));
  }
  SetFixed(s, Height, 0);
  EXPECT_TRUE(FailureSweep(s, {.rowPadBytes = 8}));
}

}  // namespace
}  // namespace orv::test::bulge_cases
