// SPDX-License-Identifier: MIT
// Chiselrim: the fan of sample offsets, its own alpha sampler at and past every edge, renders in
// best quality against a reference worked out here, copies, angles, the region and the sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Chiselrim/Chiselrim_kernel.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::chiselrim_cases {
namespace {

using namespace orv::chiselrim;

// Slot 0 is the input layer that SetLayer(0, ...) fills, so the settings count from 1.
enum { Thickness = 1, Angle, Colour, Intensity };

double Cos(double v) { return std::cos(v); }
double Sin(double v) { return std::sin(v); }

// Runs SampleOffsets with the vertical scale fixed at 1/1, so only the horizontal one can be
// varied. The record starts zeroed, which matters to the byte comparison of whole records further
// down.
ChiselRecord Offsets(Fixed angle, double thickness, double xNum = 1, double xDen = 1) {
  ChiselRecord r{};
  SampleOffsets(angle, thickness, xNum, xDen, 1, 1, Cos, Sin, r);
  return r;
}

TEST(ChiselrimOffsets, SevenPairsFannedPastTheLight) {
  const ChiselRecord r = Offsets(-60 << 16, 2.0);
  // 165 degrees: (-1.93185, 0.51764) pixels, negated and truncated.
  EXPECT_EQ(r.nearX[0], 126605);
  // sin(165 degrees) x 2 x 65536 is about 33923.9; negated and cut toward zero it gives -33923,
  // where rounding would give -33924.
  EXPECT_EQ(r.nearY[0], -33923);
  for (int i = 0; i < kPairs; ++i) {
    SCOPED_TRACE(i);
    // Pair i looks along angle + 225 + 15 x i degrees. For -60 that runs from 165 to 255, with the
    // middle pair at 210.
    const double rad = (165 + 15 * i) * M_PI / 180;
    EXPECT_EQ(r.nearX[i], Fixed(std::trunc(std::cos(rad) * 2 * -65536)));
    EXPECT_EQ(r.nearY[i], Fixed(std::trunc(std::sin(rad) * 2 * -65536)));
    // The far point is the exact mirror of the near one, to the last bit. Over even alpha the two
    // samples therefore cancel and the pixel gets no light.
    EXPECT_EQ(r.farX[i], -r.nearX[i]);
    EXPECT_EQ(r.farY[i], -r.nearY[i]);
  }
  // Half resolution across halves the horizontal offsets only.
  const ChiselRecord half = Offsets(-60 << 16, 2.0, 1, 2);
  // 126605.8 / 2 = 63302.9, truncated again. The vertical offset below has to stay as it was at
  // full resolution.
  EXPECT_EQ(half.nearX[0], 63302);
  EXPECT_EQ(half.nearY[0], -33923);
}

TEST(ChiselrimOffsets, AnglesWrapWithoutOverflow) {
  constexpr int64_t F = int64_t(360) << 16;
  // Results lie in 0 up to but not including 360 degrees, in 16.16.
  EXPECT_EQ(WrapDegrees360(int64_t(165) << 16), int64_t(165) << 16);
  EXPECT_EQ(WrapDegrees360(F), 0);
  // The % operator keeps the sign of its left side, so a plain remainder would give -1 here
  // instead of the last step before a full turn.
  EXPECT_EQ(WrapDegrees360(-1), F - 1);
  EXPECT_EQ(WrapDegrees360(-F), 0);
  EXPECT_EQ(WrapDegrees360(2 * F + 5), 5);
  // The largest angle plus the fan's 315 degrees: past 32 bits before the wrap.
  EXPECT_EQ(WrapDegrees360(int64_t(INT32_MAX) + (int64_t(315) << 16)), (int64_t(INT32_MAX) + (int64_t(315) << 16)) % F);
  // The lowest angle with the fan's smallest addition, 225 degrees: -32768 + 225 = -32543, whose
  // remainder by 360 is -143, so the result is 217 degrees.
  EXPECT_EQ(WrapDegrees360(int64_t(INT32_MIN) + (int64_t(225) << 16)),
            ((int64_t(INT32_MIN) + (int64_t(225) << 16)) % F + F) % F);
  // Angles a full turn apart must give byte-identical records, so nothing in the record may depend
  // on which turn the angle came from.
  for (const auto& [a, b] : {std::pair{-60, 300}, {0, 360}, {45, -315}}) {
    const ChiselRecord ra = Offsets(a << 16, 3.5), rb = Offsets(b << 16, 3.5);
    EXPECT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0) << a << " vs " << b;
  }
}

// A 3 x 2 world of distinct alphas (colours tag the pixel).
host::World SamplerWorld() {
  host::Image img(3, 2);
  // Row 0 is 10, 50, 90 and row 1 is 100, 200, 250. Pixel i carries red i, green i + 10 and blue i
  // + 20, so a result copied whole names its source: (1, 1) is index 4, hence {200, 4, 14, 24}.
  const uint8_t alphas[6] = {10, 50, 90, 100, 200, 250};
  for (int i = 0; i < 6; ++i) img.pixels[size_t(i)] = {alphas[i], uint8_t(i), uint8_t(i + 10), uint8_t(i + 20)};
  return host::World::FromImage(img, 8);
}

TEST(ChiselrimSampler, AtAndPastEachEdge) {
  host::World w = SamplerWorld();
  SampleSpec spec{};
  // The spec holds only a pointer, so each world it is aimed at has to outlive the sampler calls
  // made through it.
  spec.world = &w.record();
  constexpr Fixed H = 0x8000, One = 0x10000;
  // Colours no source pixel has in this combination. Rows that expect 2, 3, 4 show that a blended
  // sample writes alpha alone; whole-pixel hits and complete misses write all four channels.
  const ArgbPixel sentinel{1, 2, 3, 4};
  struct Row {
    const char* what;
    Fixed x, y;
    ArgbPixel want;
  };
  // Positions are 16.16. The interior mix at (0.25, 0.75) has weights 3/16, 1/16, 9/16 and 3/16
  // for 10, 50, 100 and 200: 1.875 + 3.125 + 56.25 + 37.5 = 98.75, rounded to 99. At x = -1 the
  // sample is 1/65536 left of column 0, so 10 loses almost nothing and rounds back to 10.
  const Row rows[] = {
      {"on a pixel: the whole pixel", One, One, {200, 4, 14, 24}},
      {"on the last pixel", 2 * One, One, {250, 5, 15, 25}},
      {"a whole pixel left", -One, 0, {0, 0, 0, 0}},
      {"a whole pixel above, between columns", H, -One, {0, 0, 0, 0}},
      {"one past the right, between rows", 3 * One, H, {0, 0, 0, 0}},
      {"one past the bottom, on a column", 0, 2 * One, {0, 0, 0, 0}},
      {"half left of column 0: right pixels only", -H, 0, {5, 2, 3, 4}},              // (10 + 1) / 2
      {"half above row 0: bottom pixels only", 0, -H, {5, 2, 3, 4}},
      {"half right of the last column: left pixels only", 2 * One + H, 0, {45, 2, 3, 4}},  // (90 + 1) / 2
      {"half below the last row", One, One + H, {100, 2, 3, 4}},                    // (200 + 1) / 2
      {"just inside the left edge", -1, 0, {10, 2, 3, 4}},
      {"interior mix", 0x4000, 0xC000, {99, 2, 3, 4}},
      {"corner past both ends", 2 * One + H, One + H, {63, 2, 3, 4}},  // 250 * 16384 / 65536 rounded
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Reset for each row, or a channel left unwritten would show the previous row's result.
    ArgbPixel out = sentinel;
    EXPECT_EQ(AlphaBilinearSample(0, r.x, r.y, &spec, &out), 0);
    EXPECT_TRUE(out == r.want) << int(out.alpha) << "," << int(out.red) << "," << int(out.green) << "," << int(out.blue);
  }

  // Four equal neighbours give the whole pixel, colour and all.
  host::World flat = host::World::FromImage(Filled(2, 2, {77, 1, 2, 3}), 4);
  spec.world = &flat.record();
  ArgbPixel out = sentinel;
  AlphaBilinearSample(0, H, H, &spec, &out);
  EXPECT_TRUE(out == ArgbPixel({77, 1, 2, 3}));

  // An empty world is never read.
  host::World empty(0, 0);
  spec.world = &empty.record();
  for (const Fixed x : {-H, 0, H}) {
    out = sentinel;
    AlphaBilinearSample(0, x, H, &spec, &out);
    EXPECT_TRUE(out == ArgbPixel({0, 0, 0, 0}));
  }
}

// The render worked out here: bilinear alpha with pixels outside the layer counting as zero (the
// same alpha as the sampler's edge cases give), integer weights as the sampler truncates them.
int32_t RefAlpha(const host::Image& img, int64_t x, int64_t y) {
  auto a = [&](int64_t px, int64_t py) -> int64_t {
    return px < 0 || py < 0 || px >= img.width || py >= img.height ? 0 : img.at(int32_t(px), int32_t(py)).alpha;
  };
  // The shift rounds down and the mask keeps a fraction from 0 up to 1, also left of or above the
  // layer: x = -1 becomes column -1 with fraction 65535, next to column 0.
  const int64_t ix = x >> 16, iy = y >> 16, fx = x & 0xFFFF, fy = y & 0xFFFF;
  const int64_t w11 = fy * fx / 65536, w10 = fx * (65536 - fy) / 65536, w01 = fy * (65536 - fx) / 65536;
  // The last weight takes whatever the three truncations dropped, so the four always sum to 65536
  // and an even area returns its own alpha exactly.
  const int64_t w00 = 65536 - w11 - w10 - w01;
  return int32_t((a(ix + 1, iy + 1) * w11 + a(ix, iy + 1) * w01 + a(ix + 1, iy) * w10 + a(ix, iy) * w00 + 0x8000) >> 16);
}

// For each visible pixel, sums near minus far alpha over the seven pairs, scales the sum by the
// intensity and adds that share of the light to each colour. The effect is compared with this
// exactly, so each truncation and floor here is part of the expected result.
host::Image RefRender(const host::Image& img, Fixed angle, double thickness, Fixed intensity, ArgbPixel light) {
  host::Image out(img.width, img.height);
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x) {
      const ArgbPixel in = img.at(x, y);
      if (in.alpha == 0) continue;  // the output world held transparent black
      int32_t d = 0;
      for (int i = 0; i < 7; ++i) {
        // fmod keeps the sign of its argument; the added 720 makes the negative angles used here
        // positive first.
        const double rad = std::fmod(angle / 65536.0 + 225 + 15 * i + 720, 360) * 0.017453292519943295;
        // The near point is the position minus this offset and the far point the position plus it,
        // matching the negated nearX.
        const int64_t ox = int64_t(std::trunc(std::cos(rad) * thickness * 65536));
        const int64_t oy = int64_t(std::trunc(std::sin(rad) * thickness * 65536));
        d += RefAlpha(img, (int64_t(x) << 16) - ox, (int64_t(y) << 16) - oy) -
             RefAlpha(img, (int64_t(x) << 16) + ox, (int64_t(y) << 16) + oy);
      }
      // 1785 is 7 x 255, the largest sum possible. The division is a whole-number one: 26214 gives
      // 14 and 65536 gives 36, so even full light reaches only 36 x 1785 = 64260 of 65536.
      const int64_t v = int64_t(intensity / 1785) * d;
      auto c = [&](uint8_t ch, uint8_t l) {
        // Floor, not truncation, so the slightest negative sum darkens by a step: light 255 with v
        // = -14 is -0.05, which becomes -1.
        return uint8_t(std::clamp<int64_t>(ch + (int64_t(std::floor(l * v / 65536.0))), 0, 255));
      };
      out.at(x, y) = {in.alpha, c(in.red, light.red), c(in.green, light.green), c(in.blue, light.blue)};
    }
  return out;
}

// An opaque disc with a soft rim on a transparent ground, in colours away from 0 and 255.
host::Image Disc(int32_t w, int32_t h) {
  host::Image img(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double r = std::hypot(x - w * 0.45, y - h * 0.5);
      // Alpha falls by 120 per pixel of distance, so the rim is a little over two pixels wide.
      // Pixels outside it keep their colours at alpha 0, which lets the copy test see whether they
      // are cleared.
      const int a = std::clamp(int((w * 0.3 - r) * 120), 0, 255);
      img.at(x, y) = {uint8_t(a), uint8_t(60 + 10 * x), uint8_t(200 - 7 * y), 128};
    }
  return img;
}

// GoogleTest builds a new fixture for each test, so each starts from a freshly opened session and
// settings do not carry over. Render defaults to best quality (1); 0 is draft.
class ChiselrimTest : public ::testing::Test {
 protected:
  ChiselrimTest() : s(LoadEffect("Chiselrim")) { s.Open(); }
  host::Image Render(int32_t quality = 1) {
    const host::RenderResult r = s.Render({.quality = quality, .rowPadBytes = 12});
    EXPECT_EQ(r.error, 0);
    return r.output.ToImage();
  }
  host::EffectSession s;
};

TEST_F(ChiselrimTest, BestQualityRendersExactly) {
  const host::Image disc = Disc(14, 11);
  s.SetLayer(0, disc);
  struct Row {
    Fixed angle;
    double thickness;
    Fixed intensity;
    ArgbPixel light;
  };
  // The thicknesses are exact in 16.16, so the effect and the reference start from the same value.
  // The last light has alpha 0, which the reference ignores.
  const Row rows[] = {{-60 << 16, 2.0, 26214, {255, 255, 255, 255}},
                      {135 << 16, 1.25, 65536, {255, 255, 40, 0}},
                      {7 << 16, 3.75, 40000, {0, 10, 200, 90}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.thickness);
    SetFixed(s, Thickness, Fixed(r.thickness * 65536));
    SetAngle(s, Angle, r.angle);
    Value(s, Colour).u.color.value = r.light;
    SetFixed(s, Intensity, r.intensity);
    ExpectSameImage(Render(), RefRender(disc, r.angle, r.thickness, r.intensity, r.light));
  }
  // At angle 0 each pair's near point lies below the pixel and its far point above: the disc's
  // top rim brightens and its bottom rim darkens.
  SetFixed(s, Thickness, 2 << 16);
  SetAngle(s, Angle, 0);
  SetFixed(s, Intensity, 65536);
  Value(s, Colour).u.color.value = {255, 255, 255, 255};
  const host::Image out = Render();
  // Both probes lie 3.5 rows from the disc's centre at y = 5.5, on the soft rim with alpha 82.
  // Their red is 120, leaving room to move either way.
  EXPECT_GT(out.at(6, 2).red, disc.at(6, 2).red);
  EXPECT_LT(out.at(6, 9).red, disc.at(6, 9).red);
}

TEST_F(ChiselrimTest, NoThicknessOrTooLittleLightCopiesVisiblePixels) {
  const host::Image disc = Disc(12, 9);
  s.SetLayer(0, disc);
  // Even a plain copy leaves transparent pixels as transparent black, so their colours are dropped
  // from the expected picture.
  host::Image visible = disc;
  for (ArgbPixel& p : visible.pixels)
    if (p.alpha == 0) p = {};
  // Each case turns off one factor: no thickness under full light, then 3 pixels of thickness with
  // 1784, which divided by 1785 is 0.
  for (const auto& [thickness, intensity] : {std::pair{0, 65536}, {3 << 16, 1784}}) {
    SetFixed(s, Thickness, thickness);
    SetFixed(s, Intensity, intensity);
    for (int32_t quality : {0, 1}) ExpectSameImage(Render(quality), visible);
  }
  // 1785 is the first intensity that lights.
  SetFixed(s, Intensity, 1785);
  // The thickness is still 3 from the loop's last case. Dividing 1785 by 1785 gives 1, enough to
  // shift a channel by a few levels.
  EXPECT_FALSE(std::equal(visible.pixels.begin(), visible.pixels.end(), Render().pixels.begin(),
                          [](const ArgbPixel& a, const ArgbPixel& b) { return a == b; }));
}

TEST_F(ChiselrimTest, EqualAnglesRenderAlike) {
  s.SetLayer(0, Disc(12, 9));
  for (const auto& [a, b] : {std::pair{-60, 300}, {0, 360}}) {
    SetAngle(s, Angle, a << 16);
    const host::Image first = Render();
    SetAngle(s, Angle, b << 16);
    ExpectSameImage(Render(), first);
  }
}

TEST_F(ChiselrimTest, DraftAsksTheHostsSamplerBestUsesItsOwn) {
  s.SetLayer(0, Disc(10, 8));
  for (int32_t quality : {0, 1}) {
    // The counter runs on across renders, so only the difference belongs to this one.
    const int64_t before = s.instrumentation().callsByRoutine["sample"];
    Render(quality);
    const int64_t calls = s.instrumentation().callsByRoutine["sample"] - before;
    if (quality == 0) EXPECT_GT(calls, 0);
    else EXPECT_EQ(calls, 0);
  }
}

TEST_F(ChiselrimTest, ARegionIsTheLayersOverlapPlacedByItsOrigin) {
  const host::Image disc = Disc(14, 11);
  s.SetLayer(0, disc);
  const host::Image full = Render();
  // The rectangle reads top 2, left 3, bottom 40, right 9. The bottom is cut to the layer's 11
  // rows, giving 9 - 3 = 6 columns and 11 - 2 = 9 rows, and the origin is the negated left and
  // top.
  const RegionRender r = RenderRegion(s, disc, Rect16{2, 3, 40, 9});
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.outWidth, 6);
  EXPECT_EQ(r.outHeight, 9);
  EXPECT_EQ(r.outOriginX, -3);
  EXPECT_EQ(r.outOriginY, -2);
  // Equality with the full render holds at the region's borders too, so samples beyond them must
  // still read the layer instead of counting as transparent.
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_TRUE(r.output.at(x, y) == full.at(x + 3, y + 2)) << x << "," << y;

  // A layer that misses the request leaves the reply as the host set it (-1: nothing written).
  const RegionRender none = RenderRegion(s, disc, Rect16{20, 0, 30, 5});
  // Row 20 is below the layer's 11 rows. Having no overlap is not an error.
  EXPECT_EQ(none.error, 0);
  EXPECT_EQ(none.outWidth, -1);
  EXPECT_EQ(none.outHeight, 0);
  EXPECT_EQ(none.outOriginX, 0);
}

TEST_F(ChiselrimTest, ProgressComesFromTheHostsIterationOnly) {
  s.SetLayer(0, Disc(6, 4));
  s.instrumentation().logCalls = true;
  std::vector<std::pair<int32_t, int32_t>> calls;
  // The callback refers to the local list, so the session must not render again once this test
  // body has ended.
  s.onProgress = [&](int32_t done, int32_t total) { calls.emplace_back(done, total); };
  Render();
  // One report for each of the four rows, giving the rows done before it, so 4 of 4 is not
  // reported.
  const std::vector<std::pair<int32_t, int32_t>> want = {{0, 4}, {1, 4}, {2, 4}, {3, 4}};
  EXPECT_EQ(calls, want);
  int iterations = 0;
  for (const host::HostCall& c : s.instrumentation().log)
    if (c.routine == "iterateOrigin") {
      ++iterations;
      EXPECT_EQ(c.args, "progress 0/4 origin v=0 h=0");
    }
  EXPECT_EQ(iterations, 1);
}

TEST_F(ChiselrimTest, FailureSweep) {
  s.SetLayer(0, Disc(9, 7));
  // Draft goes through the host's sampler and best does not, so the two qualities take different
  // paths and each gets its own sweep.
  for (int32_t quality : {0, 1}) EXPECT_TRUE(FailureSweep(s, {.quality = quality, .rowPadBytes = 8}));
}

}  // namespace
}  // namespace orv::test::chiselrim_cases
