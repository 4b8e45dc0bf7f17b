// SPDX-License-Identifier: MIT
// Quadfit: output size and origin, classification, the projective walk through a spy sampler,
// best-quality footprints, the scanline mapper's coverage, cadence and failures.
#include <gtest/gtest.h>

#include <cstdint>

#include "Quadfit/Quadfit_projective.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::quadfit_cases {
namespace {

enum { UpperLeft = 1, UpperRight, LowerLeft, LowerRight };
constexpr Fixed P(double v) { return Fixed(v * 65536); }

class QuadfitTest : public ::testing::Test {
 protected:
  QuadfitTest() : s(LoadEffect("Quadfit")) { s.Open(); }
  void Corners(double ulx, double uly, double urx, double ury, double llx, double lly, double lrx, double lry) {
    SetPoint(s, UpperLeft, P(ulx), P(uly));
    SetPoint(s, UpperRight, P(urx), P(ury));
    SetPoint(s, LowerLeft, P(llx), P(lly));
    SetPoint(s, LowerRight, P(lrx), P(lry));
  }
  // CmdPrepareFrame on its own, with the corner values as they stand.
  int32_t Prepare() {
    std::vector<ParamSlot> slots(5);
    std::vector<ParamSlot*> ptrs(5);
    for (int i = 0; i < 5; ++i) {
      if (i > 0) slots[size_t(i)] = Value(s, i);
      ptrs[size_t(i)] = &slots[size_t(i)];
    }
    PixelWorld requested{};
    return s.Call(CmdPrepareFrame, ptrs.data(), &requested);
  }
  host::EffectSession s;
};

TEST_F(QuadfitTest, OutputSizeAndOrigin) {
  struct Row {
    const char* what;
    double minX, minY, maxX, maxY;
    int32_t xNum;
    uint32_t xDen;
    int32_t error, width, height, originX, originY;
  } rows[] = {
      {"the layer's corners", 0, 0, 320, 240, 1, 1, 0, 325, 241, 0, 0},
      {"a corner at x -1.5", -1.5, 0, 320, 240, 1, 1, 0, 326, 241, 3, 0},
      {"the leftmost corner at x 2.5", 2.5, -0.25, 100, 10, 1, 1, 0, 102, 11, -2, 2},
      {"3990 pixels apart", 0, 0, 3990, 10, 1, 1, 0, 3995, 11, 0, 0},
      {"3991 pixels apart", 0, 0, 3991, 10, 1, 1, ErrBeyondLimits, 3996, 11, 0, 0},
      {"2000 pixels at half resolution", 0, 0, 2000, 10, 1, 2, ErrBeyondLimits, 2005, 11, 0, 0},
      {"a spread of 40000 pixels", -20000, 0, 20000, 10, 1, 1, ErrBeyondLimits, 40005, 11, 20001, 0},
      {"a downsample numerator of 0", 0, 0, 320, 240, 0, 1, ErrBeyondLimits, 325, 241, 0, 0},
      {"a denominator of 2^31", 0, 0, 320, 240, 1, 0x80000000u, ErrBeyondLimits, 325, 241, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Corners(r.minX, r.minY, r.maxX, r.minY, r.minX, r.maxY, r.maxX, r.maxY);
    s.input().downsampleXNum = r.xNum;
    s.input().downsampleXDen = r.xDen;
    EXPECT_EQ(Prepare(), r.error);
    EXPECT_EQ(s.reply().outWidth, r.width);
    EXPECT_EQ(s.reply().outHeight, r.height);
    EXPECT_EQ(s.reply().outOriginX, r.originX);
    EXPECT_EQ(s.reply().outOriginY, r.originY);
    EXPECT_EQ(std::string(s.reply().message),
              r.error ? "Quadfit cannot allocate a buffer larger than 4000 pixels in either dimension." : "");
    EXPECT_EQ((s.reply().outFlags & OutShowMessage) != 0, r.error != 0);
  }
  s.input().downsampleXNum = 1;
  s.input().downsampleXDen = 1;
  // All corners on one vertical line: an empty output, success, origin untouched.
  Corners(7, 2, 7, 2, 7, 42.5, 7, 42.5);
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(s.reply().outWidth, 0);
  EXPECT_EQ(s.reply().outHeight, 40);
  EXPECT_EQ(s.reply().outOriginX, 0);
  s.SetLayer(0, Filled(8, 8, {255, 1, 2, 3}));
  const host::RenderResult r = s.Render({});
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.output.width(), 0);
}

TEST_F(QuadfitTest, ConvexQuadrilateralsGoToTheProjectiveRenderer) {
  struct Row {
    const char* what;
    double c[8];  // upper-left, upper-right, lower-left, lower-right
    bool projective;
  } rows[] = {
      {"the layer's corners", {0, 0, 8, 0, 0, 6, 8, 6}, true},
      {"mirrored", {8, 0, 0, 0, 8, 6, 0, 6}, true},
      {"a trapezoid", {2, 0, 6, 0, 0, 6, 8, 6}, true},
      {"bow-tie, right corners exchanged", {0, 0, 8, 6, 0, 6, 8, 0}, false},
      {"bow-tie, lower corners exchanged", {0, 0, 8, 0, 8, 6, 0, 6}, false},
      {"concave", {0, 0, 8, 0, 0, 6, 2, 2}, false},
      {"upper-right between its neighbours", {0, 0, 4, 0, 0, 6, 8, 0.001}, false},
      {"a corner on its neighbour", {0, 0, 8, 0, 0, 6, 8, 0}, false},
      {"a nearly straight corner", {0, 0, 4, 0.2, 0, 6, 8, 0}, false},
  };
  s.SetLayer(0, Filled(8, 6, {255, 9, 9, 9}));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Corners(r.c[0], r.c[1], r.c[2], r.c[3], r.c[4], r.c[5], r.c[6], r.c[7]);
    UseSpySamplers(s);
    s.instrumentation().logCalls = true;
    s.instrumentation().log.clear();
    s.instrumentation().callsByRoutine.clear();
    const host::RenderResult res = s.Render({.quality = 0});
    EXPECT_EQ(res.error, 0);
    EXPECT_EQ(!SampleCalls().empty(), r.projective);
    EXPECT_EQ(s.instrumentation().callsByRoutine["fillWorld"], r.projective ? 0 : 1);
  }
}

TEST_F(QuadfitTest, TheLayersCornersReproduceTheLayer) {
  s.SetLayer(0, Filled(8, 6, {255, 9, 9, 9}));
  UseSpySamplers(s);
  const host::RenderResult r = s.Render({.quality = 0});
  ASSERT_EQ(r.output.width(), 13);
  ASSERT_EQ(r.output.height(), 7);
  // The widened box covers the whole output: one sample per pixel, row by row.
  ASSERT_EQ(SampleCalls().size(), 13u * 7u);
  for (size_t k = 0; k < SampleCalls().size(); ++k) {
    const SampleCall& c = SampleCalls()[k];
    SCOPED_TRACE(k);
    EXPECT_FALSE(c.area);
    EXPECT_NEAR(c.x, int32_t(k % 13) << 16, 4);
    EXPECT_NEAR(c.y, int32_t(k / 13) << 16, 4);
  }
}

TEST_F(QuadfitTest, BestQualityFootprints) {
  struct Row {
    const char* what;
    int32_t layer;
    double size;
    Fixed halfWidth;
  } rows[] = {
      {"a quarter of the layer", 16, 4, 0x20000},  // one output pixel spans 4 layer pixels
      {"the layer enlarged", 8, 16, 0x8000},        // at least one layer pixel
      {"a sliver", 64, 2, 0x80000},                 // at most 16 layer pixels
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    s.SetLayer(0, Filled(r.layer, r.layer, {255, 9, 9, 9}));
    Corners(0, 0, r.size, 0, 0, r.size, r.size, r.size);
    UseSpySamplers(s);
    const host::RenderResult res = s.Render({.quality = 1});
    EXPECT_EQ(res.error, 0);
    // A pixel well inside the quadrilateral: output (1, 1) is the second row's second call.
    const size_t inside = size_t(res.output.width()) + 1;
    ASSERT_GT(SampleCalls().size(), inside);
    const SampleCall& c = SampleCalls()[inside];
    EXPECT_TRUE(c.area);
    EXPECT_NEAR(c.footprintWidth, r.halfWidth, 1);
    EXPECT_NEAR(c.footprintHeight, r.halfWidth, 1);
    EXPECT_EQ(c.footprintArea, int32_t(int64_t(c.footprintWidth) * c.footprintHeight / 65536) * 4);
  }
}

TEST_F(QuadfitTest, ProgressAfterEveryRowAndAnInterruptionLeavesTheRest) {
  s.SetLayer(0, Filled(8, 14, {255, 9, 9, 9}));
  UseSpySamplers(s);
  s.instrumentation().interruptAt = 11;  // the answer after row 10
  const host::RenderResult r = s.Render({.quality = 0});
  EXPECT_EQ(r.error, ErrInterrupted);
  EXPECT_EQ(s.instrumentation().lastProgressDone, 10);
  EXPECT_EQ(s.instrumentation().lastProgressTotal, 15);
  EXPECT_EQ(At(r, 3, 10).alpha, 255);
  for (int32_t y = 11; y < r.output.height(); ++y) EXPECT_EQ(At(r, 3, y).alpha, 0) << y;
}

TEST_F(QuadfitTest, DraftLeavesPixelsOutsideTheBoxBestClearsThem) {
  // A world larger than asked for: pixels past the widened box.
  s.SetLayer(0, Filled(40, 4, {255, 9, 9, 9}));
  Corners(0, 0, 4, 0, 0, 4, 4, 4);
  UseSpySamplers(s);
  auto layerWorld = host::World::FromImage(Filled(40, 4, {255, 9, 9, 9}));
  std::vector<ParamSlot> slots(5);
  std::vector<ParamSlot*> ptrs(5);
  for (int i = 0; i < 5; ++i) {
    if (i > 0) slots[size_t(i)] = Value(s, i);
    ptrs[size_t(i)] = &slots[size_t(i)];
  }
  slots[0].u.world = layerWorld.record();
  for (int32_t quality : {0, 1}) {
    SCOPED_TRACE(quality);
    host::World out = host::World::FromImage(Filled(30, 12, {77, 77, 77, 77}));
    s.input().quality = quality;
    s.input().originX = s.input().originY = 0;
    EXPECT_EQ(s.Call(CmdRender, ptrs.data(), &out.record()), 0);
    // Box: columns -5 .. 10 (corner x + 1 widened by 5), rows -5 .. 9.
    EXPECT_EQ((*PixelAt(out.record(), 20, 2)).alpha, quality ? 0 : 77);
    EXPECT_EQ((*PixelAt(out.record(), 5, 11)).alpha, quality ? 0 : 77);
    EXPECT_EQ((*PixelAt(out.record(), 2, 2)).alpha, 255);
  }
}

// The scanline mapper on an opaque white layer: a triangle whose top edge lies at y 10.25 and runs
// from x 3.25 to 7.0; its left edge falls to (7.0, 20.5), its right edge is vertical.
TEST_F(QuadfitTest, ScanlineCoverageOfTheFirstRows) {
  s.SetLayer(0, Filled(8, 8, {255, 255, 255, 255}));
  Corners(3.25, 10.25, 7.0, 10.25, 7.0, 20.5, 7.0, 20.5);
  s.instrumentation().logCalls = true;
  const host::RenderResult r = s.Render({.quality = 1, .rowPadBytes = 8});
  EXPECT_EQ(r.error, 0);
  ASSERT_EQ(r.output.width(), 8);  // origin (-3, -10): the triangle starts at (0.25, 0.25)
  // Row 0 covers 0.75 of its height: pixel 0 from x 0.25 (weight 0.25 kept of the output, then
  // scaled by the row), pixels 1 and 2 blended by the row's cover, pixel 3 taken whole (an
  // integral finish). BlendPixel: a + (((b - a) * t8) >> 8). The span steps through 8 layer
  // columns in 3.75 pixels, over 2 per pixel, so the middle pixels read the average of two layer
  // pixels, rounded down per byte: 254 for white.
  const uint8_t row0[] = {143, 190, 190, 255, 0};
  // Row 1: the left edge has moved to 0.25 + 3.75 / 10.25 * 0.75 (in 16.16: 34366 / 65536).
  const uint8_t row1[] = {121, 254, 254, 255, 0};
  for (int32_t x = 0; x < 5; ++x) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(At(r, x, 0) == ArgbPixel({row0[x], row0[x], row0[x], row0[x]})) << int(At(r, x, 0).alpha);
    EXPECT_TRUE(At(r, x, 1) == ArgbPixel({row1[x], row1[x], row1[x], row1[x]})) << int(At(r, x, 1).alpha);
  }
  // Neither progress nor abortCheck is asked.
  EXPECT_EQ(s.instrumentation().polls, 0);
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

// The lower corners exchanged: two triangles meeting in the middle, both filled. The walk stays
// inside both worlds even where a span reaches the right edge of the output.
TEST_F(QuadfitTest, ScanlineBowTieStaysInsideBothWorlds) {
  s.SetLayer(0, Filled(10, 10, {255, 255, 255, 255}));
  Corners(0, 0, 10, 0, 10, 10, 0, 10);
  const host::RenderResult r = s.Render({.quality = 1, .rowPadBytes = 8});
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(At(r, 5, 1).alpha, 255);  // upper triangle
  EXPECT_EQ(At(r, 5, 8).alpha, 255);  // lower triangle
  EXPECT_EQ(At(r, 0, 5).alpha, 0);    // beside the crossing
  EXPECT_EQ(At(r, 9, 4).alpha, 0);
  // A quadrilateral reaching past the output's right edge: the last pixel stays in the row.
  Corners(0, 0, 10.5, 0, 10.5, 10, 0, 10);
  SetPoint(s, UpperRight, P(10.5), P(0));
  SetPoint(s, LowerRight, P(0), P(10));
  SetPoint(s, LowerLeft, P(10.5), P(10));
  const host::RenderResult wide = s.Render({.quality = 1, .rowPadBytes = 8});
  EXPECT_EQ(wide.error, 0);
  EXPECT_TRUE(s.instrumentation().faults.empty()) << s.instrumentation().faults.front();
  // An edge 1/65536 pixel high: its slope and the step across its sliver of a span saturate.
  SetPoint(s, UpperLeft, 0, 0);
  SetPoint(s, UpperRight, P(8), 1);
  SetPoint(s, LowerLeft, P(8), P(6));
  SetPoint(s, LowerRight, 0, P(6));
  const host::RenderResult sliver = s.Render({.quality = 1, .rowPadBytes = 8});
  EXPECT_EQ(sliver.error, 0);
  EXPECT_EQ(At(sliver, 4, 1).alpha, 255);
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

TEST_F(QuadfitTest, FailureSweepOfTheProjectiveRenders) {
  s.SetLayer(0, Ramp(6, 5));
  Corners(0.5, 0, 6, 1, 0, 5, 6.5, 5.5);
  for (int32_t quality : {0, 1}) {
    SCOPED_TRACE(quality);
    UseSpySamplers(s);  // their answers are not examined
    EXPECT_TRUE(FailureSweep(s, {.quality = quality, .rowPadBytes = 4}));
  }
  // With the host's samplers a failed sample changes that pixel only.
  host::EffectSession plain(LoadEffect("Quadfit"));
  plain.SetLayer(0, Ramp(6, 5));
  const host::RenderResult clean = plain.Render({.quality = 0});
  plain.instrumentation().failRoutine = "sample";
  plain.instrumentation().failAt = 3;
  const host::RenderResult failed = plain.Render({.quality = 0});
  EXPECT_EQ(failed.error, 0);
  int differing = 0;
  for (int32_t y = 0; y < clean.output.height(); ++y)
    for (int32_t x = 0; x < clean.output.width(); ++x) differing += !(At(clean, x, y) == At(failed, x, y));
  EXPECT_LE(differing, 1);
}

TEST(QuadfitWalk, WholeNumbersBecomeDoublesAsADirectConversionRoundsThem) {
  const int64_t values[] = {0, 1, -1, INT32_MAX, INT32_MIN, int64_t(1) << 32, (int64_t(1) << 32) - 1,
                            -(int64_t(1) << 32), 0x123456789ABCDEF, -0x123456789ABCDEF, (int64_t(1) << 53) + 1,
                            -(int64_t(1) << 53) - 1, (int64_t(1) << 54) + 3, INT64_MAX, INT64_MIN};
  for (int64_t n : values) EXPECT_EQ(quadfit::ToDouble(n), double(n)) << n;
}

// The walk in doubles (worlds up to 32767 pixels a side) and the one in 64-bit integers (wider
// worlds) ask the sampler the same: a world 3001 pixels wide carries the homogeneous values past
// 32 bits, with either sign.
TEST(QuadfitWalk, DoubleAndIntegerWalksAskTheSamplerTheSame) {
  struct Call {
    Fixed x, y, width, height, area;
    bool operator==(const Call&) const = default;
  };
  static std::vector<Call> calls;
  const SampleFn spy = [](uint32_t, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
    calls.push_back({x, y, spec->footprintWidth, spec->footprintHeight, spec->footprintArea});
    *out = ArgbPixel{255, 1, 2, 3};
    return int32_t(0);
  };
  quadfit::QuadMapRecord rec{};
  rec.width = 3001, rec.height = 4;
  rec.scaleX = 640.0 / rec.width, rec.scaleY = 480.0 / rec.height;
  rec.scaleXFixed = DoubleToFixed(rec.scaleX), rec.scaleYFixed = DoubleToFixed(rec.scaleY);
  rec.sampler = spy;
  const quadfit::Corners corners{{5.5, 2995.25, 2700.75, 300.5}, {0.25, 0.5, 3.75, 3.5}};
  quadfit::ComputeQuadHomography(corners, rec);
  EffectInput input{};
  input.progress = [](uint32_t, int32_t, int32_t) { return int32_t(0); };
  host::World out(rec.width, rec.height);
  for (bool high : {false, true}) {
    SCOPED_TRACE(high ? "best" : "draft");
    calls.clear();
    high ? quadfit::ScanQuadHigh<int64_t>(rec, &input, out.record())
         : quadfit::ScanQuadDraft<int64_t>(rec, &input, out.record());
    const std::vector<Call> inIntegers = calls;
    calls.clear();
    high ? quadfit::ScanQuadHigh<double>(rec, &input, out.record())
         : quadfit::ScanQuadDraft<double>(rec, &input, out.record());
    EXPECT_EQ(inIntegers.size(), size_t(rec.width) * rec.height);
    EXPECT_TRUE(calls == inIntegers);
  }
}

}  // namespace
}  // namespace orv::test::quadfit_cases
