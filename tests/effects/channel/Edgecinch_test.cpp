// SPDX-License-Identifier: MIT
// Edgecinch with a spy blur (the host's blur is tested on its own): the ramp of each pass, the
// blur always in draft quality with the quality put back, the progress counts, and failures.
#include <gtest/gtest.h>

#include "Edgecinch_kernel.h"
#include "channel_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::edgecinch_cases {
namespace {

enum { Geometric1 = 1, Choke1, Gray1, Geometric2, Choke2, Gray2, Iterations };

class EdgecinchTest : public ::testing::Test {
 protected:
  EdgecinchTest() : s(LoadEffect("Edgecinch")) {
    s.Open();
    UseSpyBlur(s);
  }

  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (const host::HostCall& c : s.instrumentation().log)
      if (c.routine != "progress") calls.push_back(c.routine + (c.args.empty() ? "" : " " + c.args));
    return calls;
  }

  host::EffectSession s;
};

// One row of alphas, colour bytes that must survive.
host::Image Alphas(const std::vector<int>& alphas) {
  host::Image image(int32_t(alphas.size()), 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < image.width; ++x) image.at(x, y) = ArgbPixel{uint8_t(alphas[size_t(x)]), 11, 22, uint8_t(x)};
  return image;
}

TEST(EdgecinchLevels, ChokeAndSoftness) {
  struct Case {
    int32_t choke;
    Fixed softness;
    double low, high;
  };
  const Case cases[] = {
      {75, 0x1999, 177, 227},   // 25 levels of softness
      {0, 0x10000, 0, 255},     // clamped: the identity ramp
      {-127, 0, 0, 0},          // everything above 0 becomes opaque
      {127, 0, 254, 254},
      {100, 0x8000, 100, 255},  // 127 levels, clamped above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.choke) + " " + std::to_string(c.softness));
    double low = -1, high = -1;
    edgecinch::EdgecinchLevels(c.choke, c.softness, &low, &high);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
}

TEST_F(EdgecinchTest, Parameters) {
  ASSERT_EQ(s.paramCount(), 8);
  const auto& p = s.params();
  EXPECT_STREQ(p[0].definition.name, "Geometric Softness 1");
  EXPECT_EQ(p[0].definition.u.fixedSlider.defaultValue, 4 << 16);
  EXPECT_EQ(p[0].definition.u.fixedSlider.precision, 1);
  EXPECT_EQ(p[2].definition.u.fixedSlider.defaultValue, 0x1999);
  EXPECT_EQ(p[2].definition.u.fixedSlider.precision, 0);
  EXPECT_EQ(p[2].definition.u.fixedSlider.displayFlags, 1);
  EXPECT_EQ(p[3].definition.u.fixedSlider.precision, 2);
  EXPECT_EQ(p[5].definition.u.fixedSlider.precision, 1);
  EXPECT_EQ(p[6].definition.u.intSlider.validMax, 100);
  EXPECT_EQ(p[6].definition.u.intSlider.sliderMax, 10);
}

TEST_F(EdgecinchTest, DefaultsThresholdBetween177And227) {
  const std::vector<int> alphas = {0, 176, 177, 178, 202, 226, 227, 255};
  const std::vector<int> chocked = {0, 0, 0, 5, 128, 250, 255, 255};
  s.SetLayer(0, Alphas(alphas));
  s.instrumentation().logCalls = true;
  const host::RenderResult r = s.Render({.quality = 1, .rowPadBytes = 8});
  ASSERT_EQ(r.error, 0);
  ExpectSameImage(r.output.ToImage(), Alphas(chocked));
  // One blur of 4 pixels in draft quality, the quality back to best afterwards; the second pass
  // has no radius and an identity table. Progress: 2 heights + (width + height) = 4 + 10.
  ASSERT_EQ(BlurCalls().size(), 1u);
  EXPECT_EQ(BlurCalls()[0].radius, 4.0);
  EXPECT_EQ(BlurCalls()[0].mode, BlurAlphaOnly);
  EXPECT_EQ(BlurCalls()[0].quality, 0);
  EXPECT_EQ(s.input().quality, 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"copyWorld all all", "getRoutine 0, 0, selector -2", "blur",
                                               "iterate progress 10/14", "iterate progress 12/14"}));
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

TEST_F(EdgecinchTest, MaximumSpread) {
  SetInt(s, Choke1, -127);
  SetFixed(s, Gray1, 0);
  s.SetLayer(0, Alphas({0, 1, 2, 100, 255}));
  const host::RenderResult r = s.Render({});
  ASSERT_EQ(r.error, 0);
  ExpectSameImage(r.output.ToImage(), Alphas({0, 255, 255, 255, 255}));
}

TEST_F(EdgecinchTest, IterationsRepeatBothPasses) {
  SetInt(s, Iterations, 3);
  SetFixed(s, Geometric2, 0x18000);
  s.SetLayer(0, Alphas({10, 200, 30}));  // 3 x 2
  const host::RenderResult r = s.Render({.quality = 0});
  ASSERT_EQ(r.error, 0);
  // 6 heights plus 3 (width + height) for each of the two radii.
  EXPECT_EQ(s.instrumentation().lastProgressTotal, 6 * 2 + 2 * 3 * 5);
  ASSERT_EQ(BlurCalls().size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(BlurCalls()[i].radius, i % 2 == 0 ? 4.0 : 1.5);  // never halved
    EXPECT_EQ(BlurCalls()[i].quality, 0);
  }
  // done before each blur: per iteration (w + h) + h + (w + h) + h = 14
  EXPECT_EQ(BlurCalls()[2].progressDone, 14);
  EXPECT_EQ(BlurCalls()[3].progressDone, 14 + 5 + 2);
}

TEST_F(EdgecinchTest, FailureSweep) {
  SetInt(s, Iterations, 2);
  SetFixed(s, Geometric2, 0x10000);
  SetInt(s, Choke2, -20);
  s.SetLayer(0, Ramp(4, 3));
  EXPECT_TRUE(FailureSweep(s, {.quality = 1, .rowPadBytes = 8}));
  // with the host's own blur too
  host::EffectSession real(LoadEffect("Edgecinch"));
  real.SetLayer(0, Ramp(4, 3));
  EXPECT_TRUE(FailureSweep(real, {.quality = 1}));
}

}  // namespace
}  // namespace orv::test::edgecinch_cases
