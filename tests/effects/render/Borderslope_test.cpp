// SPDX-License-Identifier: MIT
// Borderslope: the angle and light terms, the band's sides and ties, its partial last pixel,
// copies and clears, the layer left as it was, progress and the sweep.
#include <gtest/gtest.h>

#include <cmath>

#include "Borderslope/Borderslope_kernel.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::borderslope_cases {
namespace {

using namespace orv::borderslope;

enum { Thickness = 1, Angle, Colour, Intensity };

std::array<int32_t, 4> Lights(Fixed angle, Fixed intensity) {
  const double r = SlopeAngle(angle) / 65536.0 * 0.017453292519943295;
  std::array<int32_t, 4> out{};
  EdgeLights(DoubleToFixed(std::sin(r)), DoubleToFixed(std::cos(r)), intensity, out.data());
  return out;
}

TEST(BorderslopeLight, AnglesAndEdgeTerms) {
  constexpr int64_t D = 65536;
  const std::pair<int64_t, int64_t> angles[] = {
      {-60 * D, -30 * D}, {300 * D, -30 * D}, {90 * D, 180 * D}, {-90 * D, 0}, {270 * D, 0},
      {0, -90 * D},       {-630 * D, 180 * D}, {INT32_MIN, ((270 * D - INT32_MIN) % (360 * D) + 540 * D) % (360 * D) - 180 * D},
  };
  for (const auto& [angle, want] : angles) EXPECT_EQ(SlopeAngle(Fixed(angle)), want) << angle;
  // The defaults: -30 degrees, sine -32768, cosine 56756.
  EXPECT_EQ(Lights(-60 << 16, 26214), (std::array<int32_t, 4>{13107, 22702, -13107, -22702}));
  EXPECT_EQ(Lights(300 << 16, 26214), Lights(-60 << 16, 26214));
  // Full light from 270 degrees: the left term is 65536 x 65536 / 65536, which 32 bits would lose.
  EXPECT_EQ(Lights(270 << 16, 65536), (std::array<int32_t, 4>{0, 65536, 0, -65536}));
}

class BorderslopeTest : public ::testing::Test {
 protected:
  BorderslopeTest() : s(LoadEffect("Borderslope")) { s.Open(); }
  host::Image Render() {
    const host::RenderResult r = s.Render({.rowPadBytes = 8});
    EXPECT_EQ(r.error, 0);
    return r.output.ToImage();
  }
  host::EffectSession s;
};

TEST_F(BorderslopeTest, NoThicknessCopiesNoVisiblePixelClears) {
  s.SetLayer(0, Ramp(6, 5));
  SetFixed(s, Thickness, 0);
  ExpectSameImage(Render(), Ramp(6, 5));

  host::Image clear = Ramp(6, 5);
  for (ArgbPixel& p : clear.pixels) p.alpha = 0;
  s.SetLayer(0, clear);
  SetFixed(s, Thickness, 0x4000);
  s.instrumentation().logCalls = true;
  ExpectSameImage(Render(), host::Image(6, 5));
  int fills = 0;
  for (const host::HostCall& c : s.instrumentation().log) fills += c.routine == "fillWorld" && c.args == "area";
  EXPECT_EQ(fills, 1);
}

// One visible row in the middle of 6 x 3, grey 100, under the default light: the row's pixels
// lie at distance 0 from the top and bottom, the tie goes to the bottom; the ends keep the left
// and right sides. The rows above and below lie outside the box and take their side's light.
TEST_F(BorderslopeTest, ASingleRowIsLitByItsSides) {
  host::Image layer(6, 3);
  for (int32_t x = 0; x < 6; ++x) layer.at(x, 1) = {255, 100, 100, 100};
  s.SetLayer(0, layer);
  SetFixed(s, Thickness, 0x8000);  // band = 1 x 0.5
  const host::Image out = Render();
  // trunc((100 x 256 + l) x 255 / 65536) for l = 22702 (left), -13107 (bottom), -22702 (right).
  const uint8_t row[6] = {187, 48, 48, 48, 48, 11};
  for (int32_t x = 0; x < 6; ++x) {
    EXPECT_TRUE(out.at(x, 1) == ArgbPixel({255, row[x], row[x], row[x]})) << x;
    // Above: the top side, trunc(13107 x 255 / 65536) = 50; below: the bottom side, negative, so 0.
    EXPECT_TRUE(out.at(x, 0) == ArgbPixel({0, 50, 50, 50})) << x;
    EXPECT_TRUE(out.at(x, 2) == ArgbPixel({0, 0, 0, 0})) << x;
  }
}

TEST_F(BorderslopeTest, IntensityZeroUnderWhiteLightStillDarkensByOneStep) {
  s.SetLayer(0, Filled(8, 8, {255, 255, 128, 0}));
  SetFixed(s, Intensity, 0);
  const host::Image out = Render();
  EXPECT_TRUE(out.at(0, 4) == ArgbPixel({255, 254, 127, 0}));  // trunc(c x 255 / 256)
  EXPECT_TRUE(out.at(4, 4) == ArgbPixel({255, 255, 128, 0}));  // beyond the band
}

// A black 16 x 16 square under full light from 270 degrees: the left band turns white (255).
// A band of 2.5 pixels lights distances 0 to 2 and half of 3; a band of exactly 2 stops at 2.
TEST_F(BorderslopeTest, TheBandsLastPartialPixelIsBlended) {
  s.SetLayer(0, Filled(16, 16, {255, 0, 0, 0}));
  SetAngle(s, Angle, 270 << 16);
  SetFixed(s, Intensity, 65536);
  for (const auto& [thickness, third] : {std::pair{10240, 127}, {8192, 0}}) {
    SCOPED_TRACE(thickness);
    SetFixed(s, Thickness, thickness);  // 16 x 0.15625 = 2.5, 16 x 0.125 = 2
    const host::Image out = Render();
    for (int32_t x = 0; x < 3; ++x) EXPECT_TRUE(out.at(x, 8) == ArgbPixel({255, 255, 255, 255})) << x;
    EXPECT_TRUE(out.at(3, 8) == ArgbPixel({255, uint8_t(third), uint8_t(third), uint8_t(third)}));
    EXPECT_TRUE(out.at(4, 8) == ArgbPixel({255, 0, 0, 0}));
    // The right band darkens black: still black. Top and bottom have no light at this angle.
    EXPECT_TRUE(out.at(8, 0) == ArgbPixel({255, 0, 0, 0}));
  }
}

TEST_F(BorderslopeTest, EqualAnglesRenderAlikeAndTheLayerStaysAsItWas) {
  host::Image layer = Ramp(13, 9);
  for (int32_t y = 0; y < 9; ++y) layer.at(0, y).alpha = layer.at(12, y).alpha = 0;
  s.SetLayer(0, layer);
  SetFixed(s, Thickness, 0x6000);
  const host::Image first = Render();
  SetAngle(s, Angle, 300 << 16);
  ExpectSameImage(Render(), first);

  // The bounds pass walks the layer's own world and writes nothing there.
  host::PreparedFrame frame = s.PrepareFrame({});
  ASSERT_EQ(s.RenderPrepared(frame), 0);
  host::Image seen(13, 9);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 13; ++x) seen.at(x, y) = *PixelAt(frame.slots[0].u.world, x, y);
  ExpectSameImage(seen, layer);
}

TEST_F(BorderslopeTest, ProgressOnlyFromTheHostsIterations) {
  s.SetLayer(0, Filled(5, 4, {255, 1, 2, 3}));
  s.instrumentation().logCalls = true;
  Render();
  std::vector<std::string> iterations;
  for (const host::HostCall& c : s.instrumentation().log)
    if (c.routine == "iterate") iterations.push_back(c.args);
  EXPECT_EQ(iterations, (std::vector<std::string>{"progress 0/0", "progress 0/4"}));
}

TEST_F(BorderslopeTest, FailureSweep) {
  host::Image layer = Ramp(9, 7);
  s.SetLayer(0, layer);
  EXPECT_TRUE(FailureSweep(s, {.rowPadBytes = 8}));
  for (ArgbPixel& p : layer.pixels) p.alpha = 0;
  s.SetLayer(0, layer);
  EXPECT_TRUE(FailureSweep(s, {.rowPadBytes = 8}));
}

}  // namespace
}  // namespace orv::test::borderslope_cases
