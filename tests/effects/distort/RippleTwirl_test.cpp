// SPDX-License-Identifier: MIT
// Ripple and Twirl: the shared FastHypot, exact copies, the kernels' offsets through a spy
// sampler, table sizes and allocation failures, and their failure sweeps.
#include <gtest/gtest.h>

#include <cmath>

#include "distort_fixtures.h"
#include "distort_kit.h"
#include "failure_sweep.h"

namespace orv::test::rippletwirl_cases {
namespace {

using distort::FastHypot;
using distort::kHypotTable;

TEST(FastHypot, TableAndDistances) {
  for (int i = 0; i <= 256; ++i)
    EXPECT_EQ(kHypotTable[size_t(i)], std::lround(16384 * std::sqrt(1 + (i / 256.0) * (i / 256.0)))) << i;
  EXPECT_EQ(kHypotTable[0], 16384);
  EXPECT_EQ(kHypotTable[256], 23170);
  struct Row {
    int32_t a, b, want;
  } rows[] = {
      {3 * 16, 4 * 16, 80},         {0, 0, 0},          {-16, 0, 16},       {4 * 16, -3 * 16, 80},
      {2048 * 16, 0, 32768},        // 16 bits would wrap
      {-32768, 0, 32768},           // |-32768| fits in 32 bits
      {30000 * 16, 40000 * 16, 800000},
      {8388607, 8388607, 11863038},  // the largest side whose ratio is worked out in 32 bits
      {8388608, 1, 8388608},         // the smallest that needs 64
      {9000000, -5000000, 10291992},
  };
  for (const Row& r : rows) EXPECT_EQ(FastHypot(kHypotTable, r.a, r.b), r.want) << r.a << "," << r.b;
}

double LinearFalloff(double t) { return t >= 1 ? 0 : 1 - t; }

enum { RRadius = 1, RCenter, RConversion, RSpeed, RWidth, RHeight, RPhase };

class RippleTest : public ::testing::Test {
 protected:
  RippleTest() : s(LoadEffect("Ripple")) {
    s.Open();
    s.RegisterRoutine(SelectFalloff, reinterpret_cast<HostRoutine>(&LinearFalloff));
    s.SetLayer(0, Filled(16, 12, {255, 1, 1, 1}));
    SetFixed(s, RRadius, 50 << 16);
  }
  // The sampled offsets of every displaced pixel, keyed by the pixel.
  struct Offset {
    int32_t x, y, dx, dy;
  };
  std::vector<Offset> Offsets(double seconds = 0) {
    UseSpySamplers(s);
    std::vector<Offset> out;
    const host::RenderResult r = s.Render({.seconds = seconds, .rowPadBytes = 8});
    EXPECT_EQ(r.error, 0);
    // The spy's pixels carry whole positions only; pair the calls with pixels whose output
    // differs from the layer, in scan order.
    size_t k = 0;
    for (int32_t y = 0; y < r.output.height(); ++y)
      for (int32_t x = 0; x < r.output.width(); ++x)
        if (!(At(r, x, y) == ArgbPixel({255, 1, 1, 1})) && k < SampleCalls().size()) {
          const SampleCall& c = SampleCalls()[k++];
          out.push_back({x, y, c.x - (x << 16), c.y - (y << 16)});
        }
    EXPECT_EQ(k, SampleCalls().size());
    return out;
  }
  host::EffectSession s;
};

TEST_F(RippleTest, ExactCopies) {
  s.SetLayer(0, Ramp(9, 7));
  SetFixed(s, RRadius, 0);
  ExpectSameImage(s.Render({.rowPadBytes = 8}).output.ToImage(), Ramp(9, 7));
  SetFixed(s, RRadius, 50 << 16);
  SetFixed(s, RHeight, 0);
  ExpectSameImage(s.Render({.rowPadBytes = 8}).output.ToImage(), Ramp(9, 7));
}

TEST_F(RippleTest, AsymmetricMovesAlongBothAxesAlikeSymmetricAlongTheRay) {
  const std::vector<Offset> asym = Offsets();
  ASSERT_FALSE(asym.empty());
  for (const Offset& o : asym) EXPECT_EQ(o.dx, o.dy) << o.x << "," << o.y;
  // The centre pixel (8, 6) keeps the layer.
  for (const Offset& o : asym) EXPECT_FALSE(o.x == 8 && o.y == 6);
  SetPopup(s, RConversion, 2);
  const std::vector<Offset> sym = Offsets();
  ASSERT_FALSE(sym.empty());
  for (const Offset& o : sym) {
    if (o.y == 6) {  // on the centre row the ray is horizontal
      EXPECT_EQ(o.dy, 0) << o.x;
    }
    if (o.x == 8) {
      EXPECT_EQ(o.dx, 0) << o.y;
    }
  }
}

TEST_F(RippleTest, PhaseNormalisationAndTime) {
  SetAngle(s, RPhase, 270 << 16);
  UseSpySamplers(s);
  s.Render({});
  const std::vector<SampleCall> a = SampleCalls();
  SetAngle(s, RPhase, -90 << 16);
  UseSpySamplers(s);
  s.Render({});
  ASSERT_EQ(a.size(), SampleCalls().size());
  for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].x, SampleCalls()[k].x) << k;
  // One wavelength per second: the same image up to rounding.
  SetAngle(s, RPhase, 0);
  const std::vector<Offset> t0 = Offsets(0), t1 = Offsets(1);
  ASSERT_EQ(t0.size(), t1.size());
  for (size_t k = 0; k < t0.size(); ++k) EXPECT_NEAR(t0[k].dx, t1[k].dx, 4) << k;
}

TEST_F(RippleTest, TablesAndTheirFailures) {
  // Radius 50 on 16 x 12: 10 pixels; falloff table of 12 entries; wave table to the farthest
  // corner (10 pixels): 12 entries.
  s.instrumentation().logCalls = true;
  s.Render({});
  std::vector<std::string> sizes;
  for (const host::HostCall& c : s.instrumentation().log)
    if (c.routine == "newHandle") sizes.push_back(c.args);
  EXPECT_EQ(sizes, (std::vector<std::string>{"48", "48"}));

  // No wave table: the sine at each exact distance instead, the same picture up to rounding.
  s.instrumentation().failRoutine = "newHandle";
  s.instrumentation().failAt = s.instrumentation().callsByRoutine["newHandle"] + 2;
  const host::RenderResult direct = s.Render({});
  EXPECT_TRUE(s.instrumentation().failed);
  EXPECT_EQ(direct.error, 0);
  EXPECT_EQ(s.LiveHandles(), 1u);
  // No falloff table: error 4 with the message.
  s.instrumentation().failAt = s.instrumentation().callsByRoutine["newHandle"] + 1;
  s.instrumentation().failed = false;
  const host::RenderResult none = s.Render({});
  EXPECT_EQ(none.error, ErrOutOfMemory);
  EXPECT_EQ(none.message, "Couldn't allocate buffer for ripple.");
  EXPECT_EQ(s.LiveHandles(), 1u);
}

TEST_F(RippleTest, AWideAspectReadsInsideTheWaveTable) {
  // Pixels twice as wide: the kernel looks the wave up at twice the horizontal distance.
  s.input().aspectNum = 2;
  SetPoint(s, RCenter, 0, 0);
  SetFixed(s, RRadius, 100 << 16);
  UseSpySamplers(s);
  const host::RenderResult r = s.Render({.rowPadBytes = 8});
  EXPECT_EQ(r.error, 0);
  EXPECT_FALSE(SampleCalls().empty());
  EXPECT_TRUE(s.instrumentation().faults.empty());
  s.input().aspectNum = 1;
}

TEST_F(RippleTest, FailureSweep) {
  s.SetLayer(0, Ramp(8, 6));
  QuietHandles::Install(s);  // the wave table's allocation falls back without an error
  for (int32_t conversion : {1, 2}) {
    SetPopup(s, RConversion, conversion);
    EXPECT_TRUE(FailureSweep(s, {.rowPadBytes = 4}));
  }
  SetFixed(s, RHeight, 0);
  EXPECT_TRUE(FailureSweep(s, {}));
}

enum { TAngle = 1, TRadius, TCenter };

class TwirlTest : public ::testing::Test {
 protected:
  TwirlTest() : s(LoadEffect("Twirl")) {
    s.Open();
    s.RegisterRoutine(SelectFalloff, reinterpret_cast<HostRoutine>(&LinearFalloff));
    // A 30 x 40 layer: diagonal 50, so "Twirl Radius" 10 is 5 pixels exactly.
    s.SetLayer(0, Filled(30, 40, {255, 1, 1, 1}));
    SetFixed(s, TRadius, 10 << 16);
    SetPoint(s, TCenter, 10 << 16, 10 << 16);
  }
  // The spy call for one pixel: render with only that pixel inside the circle's reach.
  std::vector<SampleCall> Calls() {
    UseSpySamplers(s);
    EXPECT_EQ(s.Render({.rowPadBytes = 8}).error, 0);
    return SampleCalls();
  }
  host::EffectSession s;
};

TEST_F(TwirlTest, ExactCopies) {
  s.SetLayer(0, Ramp(9, 7));
  SetAngle(s, TAngle, 0);
  ExpectSameImage(s.Render({.rowPadBytes = 8}).output.ToImage(), Ramp(9, 7));
  SetAngle(s, TAngle, 90 << 16);
  SetFixed(s, TRadius, 0);
  ExpectSameImage(s.Render({.rowPadBytes = 8}).output.ToImage(), Ramp(9, 7));
  // A radius that rounds to nothing copies too, instead of dividing by zero.
  SetFixed(s, TRadius, 1);
  const host::RenderResult r = s.Render({.rowPadBytes = 8});
  EXPECT_EQ(r.error, 0);
  ExpectSameImage(r.output.ToImage(), Ramp(9, 7));
}

TEST_F(TwirlTest, TheRimIsRotatedBeyondItIsNot) {
  SetAngle(s, TAngle, 90 << 16);
  const std::vector<SampleCall> calls = Calls();
  // Pixels at distance 5 (the radius) are sampled: (15, 10), (14, 13), (10, 15); (16, 10) is not.
  int sampled = 0;
  for (const SampleCall& c : calls) sampled += c.area;
  EXPECT_EQ(size_t(sampled), calls.size());
  // Count pixels with D <= radius by brute force with the same distance.
  int within = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 30; ++x)
      within += FastHypot(kHypotTable, (x - 10) * 16, (y - 10) * 16) << 12 <= (5 << 16);
  EXPECT_EQ(int(calls.size()), within);
  EXPECT_LE(FastHypot(kHypotTable, 4 * 16, 3 * 16), 80);
}

TEST_F(TwirlTest, ARotatedPixelWorkedThrough) {
  SetAngle(s, TAngle, 90 << 16);
  const std::vector<SampleCall> calls = Calls();
  // Pixel (10, 13): DX 0, DY 3 pixels, D = 3 pixels = 6 half pixels.
  const Fixed angle = Fixed(std::lround(-90 * M_PI / 180 * 65536));     // -102944
  const Fixed w = Fixed((1 - 6 / (1.75 * 5)) * 65536);                 // weights[6]
  const Fixed rot = Fixed(int64_t(angle) * w / 65536);
  const double S = std::round(std::sin(rot / 65536.0) * 65536), C = std::round(std::cos(rot / 65536.0) * 65536);
  const Fixed dy = 3 << 16, cx = 10 << 16, cy = 10 << 16;
  const Fixed wantX = Fixed(int64_t(-dy * int64_t(S) / 65536) + cx);
  const Fixed wantY = Fixed(int64_t(dy * int64_t(C) / 65536) + cy);
  // Spread at 6 half pixels: f(|6 - 5| / 5) / 2 = 0.4.
  const Fixed spread = Fixed(0.8 * 0.5 * 65536);
  const Fixed t = Fixed(std::abs(int64_t(spread) * angle / 65536) + 0x8000);
  bool found = false;
  for (const SampleCall& c : calls)
    if (c.x == wantX && c.y == wantY) {
      found = true;
      EXPECT_EQ(c.footprintWidth, t);
      EXPECT_EQ(c.footprintHeight, t);
      EXPECT_EQ(c.footprintArea, Fixed(int64_t(2 * t) * (2 * t) / 65536));
    }
  EXPECT_TRUE(found) << wantX << "," << wantY;
}

TEST_F(TwirlTest, TableSizesAndFailures) {
  // 100 x 100 with radius 30: 42.43 pixels, r = 43: 88 weights and 87 spread factors.
  s.SetLayer(0, Filled(100, 100, {255, 1, 1, 1}));
  SetFixed(s, TRadius, 30 << 16);
  SetAngle(s, TAngle, 45 << 16);
  UseSpySamplers(s);
  s.instrumentation().logCalls = true;
  EXPECT_EQ(s.Render({}).error, 0);
  std::vector<std::string> sizes;
  for (const host::HostCall& c : s.instrumentation().log)
    if (c.routine == "newHandle") sizes.push_back(c.args);
  EXPECT_EQ(sizes, (std::vector<std::string>{"352", "348"}));
  const struct {
    int which;
    const char* message;
  } failures[] = {{1, "Couldn't allocate buffer for gaussian twirl weights."},
                  {2, "Couldn't allocate buffer for twirl anti-aliasing factors."}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.which);
    s.instrumentation().failRoutine = "newHandle";
    s.instrumentation().failAt = s.instrumentation().callsByRoutine["newHandle"] + f.which;
    const host::RenderResult r = s.Render({});
    EXPECT_EQ(r.error, ErrOutOfMemory);
    EXPECT_EQ(r.message, f.message);
    EXPECT_EQ(s.LiveHandles(), 1u);
  }
}

TEST_F(TwirlTest, WideCirclesSampleAsPinned) {
  // Rows on a 2400-pixel layer span thousands of distinct distances each, so every rotation and
  // footprint a render reuses is checked against the sampler's calls, pinned by a digest.
  s.SetLayer(0, Filled(2400, 30, {255, 1, 1, 1}));
  SetFixed(s, TRadius, 95 << 16);  // the far end lies beyond the rim
  SetPoint(s, TCenter, 3 << 16, 15 << 16);
  const struct {
    int32_t angle, aspectNum, aspectDen;
    size_t calls;
    uint64_t digest;
  } rows[] = {{250 << 16, 1, 1, 68520, 0xD92A3E958304C838u}, {-37 << 16, 3, 4, 68580, 0x495FA361209B44BCu}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.angle);
    SetAngle(s, TAngle, row.angle);
    s.input().aspectNum = row.aspectNum;
    s.input().aspectDen = row.aspectDen;
    const std::vector<SampleCall> calls = Calls();
    s.input().aspectNum = s.input().aspectDen = 1;
    uint64_t h = 0xCBF29CE484222325u;
    for (const SampleCall& c : calls)
      for (Fixed v : {c.x, c.y, c.footprintWidth, c.footprintHeight, c.footprintArea})
        h = (h ^ uint32_t(v)) * 0x100000001B3u;
    EXPECT_EQ(calls.size(), row.calls);
    EXPECT_EQ(h, row.digest) << std::hex << h;
  }
}

TEST_F(TwirlTest, FailureSweep) {
  s.SetLayer(0, Ramp(8, 7));
  SetPoint(s, TCenter, 4 << 16, 3 << 16);
  SetAngle(s, TAngle, 120 << 16);
  EXPECT_TRUE(FailureSweep(s, {.rowPadBytes = 4}));
  SetAngle(s, TAngle, 0);
  EXPECT_TRUE(FailureSweep(s, {}));
}

}  // namespace
}  // namespace orv::test::rippletwirl_cases
