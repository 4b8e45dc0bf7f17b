// SPDX-License-Identifier: MIT
// Tonelift through the host: the table applied to red, green and blue, the identity frame (the
// layer's frame copied by the host), the output sized to the layer's overlap, and every failure
// of its render.
#include <gtest/gtest.h>

#include <cstring>

#include "channel_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::tonelift_cases {
namespace {

enum { Brightness = 1, Contrast = 2 };

class ToneliftTest : public ::testing::Test {
 protected:
  ToneliftTest() : s(LoadEffect("Tonelift")) { s.Open(); }
  host::EffectSession s;
};

TEST_F(ToneliftTest, Parameters) {
  ASSERT_EQ(s.paramCount(), 3);
  const ParamSlot& b = s.params()[0].definition;
  EXPECT_STREQ(b.name, "Brightness");
  EXPECT_EQ(b.kind, ParamFixedSlider);
  EXPECT_EQ(b.u.fixedSlider.validMin, -(100 << 16));
  EXPECT_EQ(b.u.fixedSlider.sliderMax, 100 << 16);
  EXPECT_EQ(b.u.fixedSlider.defaultValue, 0);
  EXPECT_EQ(b.u.fixedSlider.precision, 1);
  EXPECT_STREQ(s.params()[1].definition.name, "Contrast");
  EXPECT_EQ(s.About(), "Tonelift, v2.5\r\rAdjust image brightness and contrast." + std::string(46, ' '));
}

TEST_F(ToneliftTest, ContrastFiftyOnEveryChannel) {
  // Contrast 50 maps i to floor(2i - 127.5), clamped; alpha passes through.
  SetFixed(s, Contrast, 50 << 16);
  host::Image in(3, 2);
  in.at(0, 0) = {0x00, 63, 64, 65};
  in.at(1, 0) = {0x80, 128, 191, 192};
  in.at(2, 0) = {0xFF, 0, 255, 100};
  in.at(0, 1) = {0x01, 127, 129, 130};
  in.at(1, 1) = {0x7F, 70, 80, 90};
  in.at(2, 1) = {0x33, 200, 150, 110};
  host::Image want(3, 2);
  want.at(0, 0) = {0x00, 0, 0, 2};
  want.at(1, 0) = {0x80, 128, 254, 255};
  want.at(2, 0) = {0xFF, 0, 255, 72};
  want.at(0, 1) = {0x01, 126, 130, 132};
  want.at(1, 1) = {0x7F, 12, 32, 52};
  want.at(2, 1) = {0x33, 255, 172, 92};
  s.SetLayer(0, in);
  const host::RenderResult r = s.Render({.rowPadBytes = 12});
  EXPECT_EQ(r.error, 0);
  EXPECT_FALSE(r.identityFrame);
  ExpectSameImage(r.output.ToImage(), want);
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

TEST_F(ToneliftTest, NoChangeIsAnIdentityFrame) {
  s.SetLayer(0, Ramp(4, 3));
  const RegionRender r = RenderRegion(s, Ramp(4, 3), Rect16{0, 0, 3, 4});
  EXPECT_NE(r.outFlags & OutIdentityFrame, 0u);
  SetFixed(s, Brightness, 1);
  EXPECT_EQ(RenderRegion(s, Ramp(4, 3), Rect16{0, 0, 3, 4}).outFlags & OutIdentityFrame, 0u);
}

// At its neutral values the host renders nothing: the output is the frame the time shows, byte for
// byte, in padded rows when the worlds have them, and in a world of its own (what is written there
// reaches neither the layer nor a later frame); no world or check-out is left held.
TEST_F(ToneliftTest, UnchangedFrameIsTheLayersFrameByteForByte) {
  host::LayerSource clip;
  clip.fps = 10;
  for (int32_t n = 0; n < 3; ++n) {
    clip.frames.push_back(Ramp(5, 4));
    for (ArgbPixel& p : clip.frames.back().pixels) p.blue = uint8_t(p.blue + 60 * n);
  }
  s.SetLayer(0, clip);
  struct Case {
    double seconds;
    int32_t rowPad;
    size_t frame;
  };
  const Case cases[] = {{0, 0, 0}, {0.25, 0, 2}, {0.1, 12, 1}, {5, 0, 2}, {0, 12, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s, pad " + std::to_string(c.rowPad));
    for (int pass = 0; pass < 2; ++pass) {
      host::RenderResult r = s.Render({.seconds = c.seconds, .rowPadBytes = c.rowPad});
      ASSERT_EQ(r.error, 0);
      EXPECT_TRUE(r.identityFrame);
      EXPECT_EQ(r.output.record().rowBytes, 5 * 4 + c.rowPad);
      EXPECT_TRUE(r.output.GuardsIntact());
      ExpectSameImage(r.output.ToImage(), clip.frames[c.frame]);
      for (int32_t y = 0; y < r.output.height(); ++y) std::memset(PixelAt(r.output.record(), 0, y), 0x3C, 5 * 4);
    }
    EXPECT_EQ(s.LiveWorlds(), 0u);
    EXPECT_EQ(s.LiveCheckouts(), 0u);
  }
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

TEST_F(ToneliftTest, OutputIsTheOverlapWithTheLayer) {
  SetFixed(s, Brightness, -(100 << 16));  // everything black, alpha kept
  const host::Image layer = Ramp(5, 4);
  struct Case {
    Rect16 wanted;
    int32_t w, h;
    int16_t originY, originX;
  };
  const Case cases[] = {
      {{1, 2, 10, 12}, 3, 3, -1, -2},   // reaches past the layer: cut to it
      {{-5, 7, 3, 9}, 0, 0, 0, 0},      // disjoint: nothing
      {{-2, -3, 2, 2}, 2, 2, 0, 0},     // starts before it
      {{0, 0, 4, 5}, 5, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.wanted.top) + "," + std::to_string(c.wanted.left));
    const RegionRender r = RenderRegion(s, layer, c.wanted);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.outWidth, c.w);
    EXPECT_EQ(r.outHeight, c.h);
    EXPECT_EQ(r.outOriginY, c.originY);
    EXPECT_EQ(r.outOriginX, c.originX);
    for (int32_t y = 0; y < r.output.height; ++y)
      for (int32_t x = 0; x < r.output.width; ++x) {
        const ArgbPixel want{layer.at(x - c.originX, y - c.originY).alpha, 0, 0, 0};
        EXPECT_TRUE(r.output.at(x, y) == want) << x << "," << y;
      }
  }
}

TEST_F(ToneliftTest, FailureSweep) {
  SetFixed(s, Contrast, 30 << 16);
  s.SetLayer(0, Ramp(4, 3));
  EXPECT_TRUE(FailureSweep(s, {.rowPadBytes = 8}));
}

}  // namespace
}  // namespace orv::test::tonelift_cases
