// SPDX-License-Identifier: MIT
// Quickcinch with a spy blur: the choke's ramp on alpha, the matte view, the blur radius and its
// passes by quality and downsampling, the progress counts, and failures.
#include <gtest/gtest.h>

#include "channel_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::quickcinch_cases {
namespace {

// Indices for SetPopup and SetFixed, where 0 is the input layer. The list from params() leaves
// that layer out, so View is params()[0] and Choke is params()[1], while paramCount() is 3.
enum { View = 1, Choke };
// Popup values count from 1, in the order of the choices string.
enum { FinalOutput = 1, Matte };

class QuickcinchTest : public ::testing::Test {
 protected:
  QuickcinchTest() : s(LoadEffect("Quickcinch")) {
    s.Open();
    // The spy records each blur call and leaves the pixels alone, so the tests below can expect
    // exact alphas from the ramp.
    UseSpyBlur(s);
  }
  host::EffectSession s;
};

// One row with fixed red and blue and the column number in green, so a changed colour or a shifted
// pixel fails the comparison as well as a wrong alpha.
host::Image Alphas(const std::vector<int>& alphas) {
  host::Image image(int32_t(alphas.size()), 1);
  for (int32_t x = 0; x < image.width; ++x) image.at(x, 0) = ArgbPixel{uint8_t(alphas[size_t(x)]), 5, uint8_t(x), 200};
  return image;
}

TEST_F(QuickcinchTest, Parameters) {
  ASSERT_EQ(s.paramCount(), 3);
  EXPECT_STREQ(s.params()[0].definition.u.popup.choices, "Final Output|Matte");
  const ParamSlot& c = s.params()[1].definition;
  EXPECT_STREQ(c.name, "Choke Matte");
  EXPECT_EQ(c.u.fixedSlider.validMin, -(100 << 16));
  EXPECT_EQ(c.u.fixedSlider.sliderMax, 10 << 16);
  EXPECT_EQ(c.u.fixedSlider.precision, 2);
  EXPECT_EQ(s.About(), "Quickcinch, v1.2\r\rChoke and spread alpha channels." + std::string(46, ' '));
}

TEST_F(QuickcinchTest, NoChokeLeavesTheLayer) {
  const host::Image in = Ramp(5, 3);
  s.SetLayer(0, in);
  const host::RenderResult r = s.Render({.rowPadBytes = 8});
  ASSERT_EQ(r.error, 0);
  ExpectSameImage(r.output.ToImage(), in);
  EXPECT_TRUE(BlurCalls().empty());
  // The total counts one blur's width + height per quality pass even when none runs.
  EXPECT_EQ(s.instrumentation().lastProgressTotal, 3 + 2 * 8);
}

TEST_F(QuickcinchTest, ChokeTenRampsAlphaBetween213And232) {
  SetFixed(s, Choke, 10 << 16);
  const std::vector<int> alphas = {0, 212, 213, 214, 222, 231, 232, 255};
  // (a - 213) / 19 * 255 + 0.5, truncated
  const std::vector<int> ramped = {0, 0, 0, 13, 121, 242, 255, 255};
  s.SetLayer(0, Alphas(alphas));
  const host::RenderResult r = s.Render({.quality = 1});
  ASSERT_EQ(r.error, 0);
  ExpectSameImage(r.output.ToImage(), Alphas(ramped));

  // Choke and layer carry over from the first render. The matte shows the ramped alpha as an
  // opaque grey, so alpha 222 becomes {255, 121, 121, 121}.
  SetPopup(s, View, Matte);
  host::Image matte(8, 1);
  for (int32_t x = 0; x < 8; ++x) {
    const uint8_t v = uint8_t(ramped[size_t(x)]);
    matte.at(x, 0) = ArgbPixel{255, v, v, v};
  }
  ExpectSameImage(s.Render({.quality = 1}).output.ToImage(), matte);
}

TEST_F(QuickcinchTest, BlurRadiusAndPasses) {
  struct Case {
    const char* what;
    int32_t quality;
    uint32_t den;
    std::vector<double> radii;
  };
  // A choke of -10 gives a total radius of 10, divided by the downsampling and then shared among
  // the passes: at best quality and half resolution, 10 / 2 / 2 = 2.5 for each of two.
  const Case cases[] = {
      {"best, full resolution", 1, 1, {5, 5}},
      {"draft, full resolution", 0, 1, {10}},
      {"best, half resolution", 1, 2, {2.5, 2.5}},
  };
  SetFixed(s, Choke, -(10 << 16));
  s.SetLayer(0, Ramp(4, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record outlives a render; without this the second case would find 3 calls instead of 1.
    BlurCalls().clear();
    s.input().downsampleXDen = s.input().downsampleYDen = c.den;
    ASSERT_EQ(s.Render({.quality = c.quality}).error, 0);
    // Stops the test on a wrong count, since the loop below indexes both lists by the expected
    // length.
    ASSERT_EQ(BlurCalls().size(), c.radii.size());
    for (size_t i = 0; i < c.radii.size(); ++i) {
      EXPECT_EQ(BlurCalls()[i].radius, c.radii[i]);
      EXPECT_EQ(BlurCalls()[i].mode, BlurAlphaOnly);
    }
    // rows + (w + h) per pass
    EXPECT_EQ(s.instrumentation().lastProgressTotal, 3 + 7 * int32_t(c.quality == 1 ? 2 : 1));
  }
  s.input().downsampleXDen = s.input().downsampleYDen = 1;
}

TEST_F(QuickcinchTest, FailureSweep) {
  for (int32_t quality : {0, 1})
    for (Fixed choke : {0, 3 << 16, -(2 << 16)})
      for (int32_t view : {FinalOutput, Matte}) {
        // Choke prints as its raw 16.16 value: 3.0 appears as 196608.
        SCOPED_TRACE("quality " + std::to_string(quality) + " choke " + std::to_string(choke) + " view " +
                     std::to_string(view));
        // All twelve combinations share one session, so each sets both controls again. A choke of
        // 0 covers the path without a blur.
        SetFixed(s, Choke, choke);
        SetPopup(s, View, view);
        s.SetLayer(0, Ramp(4, 3));
        EXPECT_TRUE(FailureSweep(s, {.quality = quality, .rowPadBytes = 8}));
      }
}

}  // namespace
}  // namespace orv::test::quickcinch_cases
