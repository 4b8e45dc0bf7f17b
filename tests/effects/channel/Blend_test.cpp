// SPDX-License-Identifier: MIT
// Blend: the second layer placed centred (larger, smaller, odd and negative differences) or
// stretched, the modes on fixtures worked out by hand, the default copy without a check-out,
// the missing layer, and every failure on each render path.
#include <gtest/gtest.h>

#include "Blend_kernel.h"
#include "channel_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::blend_cases {
namespace {

using blend::ColorOnly;
using blend::Crossfade;
using blend::DarkenOnly;
using blend::LightenOnly;
using blend::TintOnly;

enum { Layer = 1, Mode, Original, Sizing };
enum { Center = 1, Stretch = 2 };

class BlendTest : public ::testing::Test {
 protected:
  BlendTest() : s(LoadEffect("Blend")) { s.Open(); }

  host::Image Render(const host::RenderRequest& request = {.rowPadBytes = 8}) {
    const host::RenderResult r = s.Render(request);
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(s.instrumentation().faults.empty());
    return r.output.ToImage();
  }

  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (const host::HostCall& c : s.instrumentation().log)
      if (c.routine != "progress") calls.push_back(c.routine + (c.args.empty() ? "" : " " + c.args));
    return calls;
  }

  host::EffectSession s;
};

// A picture whose pixel (x, y) names its own position, so a placement reads off directly.
host::Image Positions(int32_t w, int32_t h) {
  host::Image image(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) image.at(x, y) = ArgbPixel{255, uint8_t(x), uint8_t(y), 77};
  return image;
}

TEST_F(BlendTest, Parameters) {
  ASSERT_EQ(s.paramCount(), 5);
  EXPECT_STREQ(s.params()[0].definition.name, "Blend With Layer");
  EXPECT_EQ(s.params()[0].definition.u.layer.defaultLayer, 0);
  EXPECT_STREQ(s.params()[1].definition.u.popup.choices, "Crossfade|Color Only|Tint Only|Darken Only|Lighten Only");
  const ParamSlot& o = s.params()[2].definition;
  EXPECT_STREQ(o.name, "Blend With Original");
  EXPECT_EQ(o.u.fixedSlider.defaultValue, 0x10000);
  EXPECT_EQ(o.u.fixedSlider.precision, 1);
  EXPECT_EQ(o.u.fixedSlider.displayFlags, 1);
  EXPECT_STREQ(s.params()[3].definition.u.popup.choices, "Center|Stretch to Fit");
}

TEST_F(BlendTest, AtFullOriginalItCopiesWithoutCheckingOut) {
  const host::Image in = Ramp(5, 3);
  s.SetLayer(0, in);
  s.SetLayer(Layer, Positions(5, 3));
  s.instrumentation().logCalls = true;
  ExpectSameImage(Render(), in);
  EXPECT_EQ(Calls(), std::vector<std::string>{"copyWorld all all"});
}

TEST_F(BlendTest, CentredPlacement) {
  // The output is the input's size, 6 x 4; the second layer lands at ((4 - lh) >> 1, (6 - lw) >> 1).
  struct Case {
    const char* what;
    int32_t lw, lh;
    int32_t top, left;  // where the layer's (0, 0) lands
  };
  const Case cases[] = {
      {"larger: its middle part", 8, 7, -2, -1},
      {"smaller: a transparent border", 3, 2, 1, 1},
      {"3 pixels wider: at -2, rounding down", 9, 4, 0, -2},
      {"same size", 6, 4, 0, 0},
      {"one row taller: at -1", 6, 5, -1, 0},
  };
  SetFixed(s, Original, 0);
  s.SetLayer(0, Ramp(6, 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.SetLayer(Layer, Positions(c.lw, c.lh));
    host::Image want(6, 4);  // transparent black
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        const int32_t lx = x - c.left, ly = y - c.top;
        if (lx >= 0 && lx < c.lw && ly >= 0 && ly < c.lh) want.at(x, y) = ArgbPixel{255, uint8_t(lx), uint8_t(ly), 77};
      }
    ExpectSameImage(Render(), want);
  }
}

TEST_F(BlendTest, StretchToFitScalesTheWholeLayer) {
  // 2 x 2 blocks of one colour halve to exactly that colour.
  host::Image other(12, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 12; ++x) other.at(x, y) = ArgbPixel{255, uint8_t(x / 2 * 40), uint8_t(y / 2 * 60), 9};
  host::Image want(6, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) want.at(x, y) = ArgbPixel{255, uint8_t(x * 40), uint8_t(y * 60), 9};
  SetFixed(s, Original, 0);
  SetPopup(s, Sizing, Stretch);
  s.SetLayer(0, Ramp(6, 4));
  s.SetLayer(Layer, other);
  s.instrumentation().logCalls = true;
  ExpectSameImage(Render(), want);
  const std::vector<std::string> calls = Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "copyWorld all all"), calls.end());
}

TEST_F(BlendTest, ModesAgainstAFixture) {
  // Input and second layer of one size; at 0% original the output is the combined pixel.
  const ArgbPixel in[] = {{200, 10, 150, 90}, {0, 255, 0, 30}, {99, 128, 128, 128}, {255, 60, 60, 60}};
  const ArgbPixel placed[] = {{10, 50, 100, 200}, {255, 100, 100, 100}, {255, 255, 0, 0}, {0, 200, 200, 200}};
  struct Case {
    int32_t mode;
    ArgbPixel want[4];
  };
  const Case cases[] = {
      {Crossfade, {placed[0], placed[1], placed[2], placed[3]}},
      {DarkenOnly, {{200, 10, 100, 90}, {0, 100, 0, 30}, {99, 128, 0, 0}, {255, 60, 60, 60}}},
      {LightenOnly, {{200, 50, 150, 200}, {0, 255, 100, 100}, {99, 255, 128, 128}, {255, 200, 200, 200}}},
      // a grey placed pixel keeps the input pixel whole; a grey input keeps its grey under Tint
      {TintOnly, {{0, 0, 0, 0}, in[1], in[2], in[3]}},
  };
  host::Image a(4, 1), b(4, 1);
  for (int i = 0; i < 4; ++i) a.pixels[size_t(i)] = in[i], b.pixels[size_t(i)] = placed[i];
  SetFixed(s, Original, 0);
  s.SetLayer(0, a);
  s.SetLayer(Layer, b);
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    SetPopup(s, Mode, c.mode);
    const host::Image out = Render();
    for (int i = 0; i < 4; ++i) {
      if (c.mode == TintOnly && i == 0) continue;  // a colour: checked below
      EXPECT_TRUE(out.pixels[size_t(i)] == c.want[i]) << "pixel " << i;
    }
  }
  // Colour and tint: the hue comes from the placed pixel, the lightness (and for Tint the
  // saturation) stays the input's, alpha stays the input's.
  for (int32_t mode : {ColorOnly, TintOnly}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    SetPopup(s, Mode, mode);
    const host::Image out = Render();
    Fixed got[3], own[3], hue[3];
    s.utils().rgbToHls(0, &out.pixels[0], got);
    s.utils().rgbToHls(0, &in[0], own);
    s.utils().rgbToHls(0, &placed[0], hue);
    EXPECT_EQ(out.pixels[0].alpha, 200);
    EXPECT_NEAR(got[0], hue[0], 2 << 16);
    EXPECT_NEAR(got[1], own[1], 0x10000 / 255);
    EXPECT_NEAR(got[2], mode == ColorOnly ? hue[2] : own[2], 0x10000 / 60);
    // grey input under Color Only takes the placed pixel's hue and saturation: pure red at mid grey
    if (mode == ColorOnly) {
      EXPECT_TRUE(out.pixels[2] == (ArgbPixel{99, 255, 1, 1}));
    }
  }
}

TEST_F(BlendTest, NoLayerChosenCountsAsTransparentBlack) {
  const host::Image in = Ramp(4, 3);
  s.SetLayer(0, in);
  SetFixed(s, Original, 0);
  SetPopup(s, Mode, DarkenOnly);
  host::Image want = in;
  for (ArgbPixel& p : want.pixels) p = ArgbPixel{p.alpha, 0, 0, 0};
  ExpectSameImage(Render(), want);
  SetPopup(s, Mode, Crossfade);
  ExpectSameImage(Render(), host::Image(4, 3));
}

TEST_F(BlendTest, AnEmptyCentredLayerLeavesTransparentBlack) {
  // A second layer without a single pixel places nothing: the output stays the fill, and no copy
  // of an empty rectangle reaches the host.
  for (const auto& [w, h] : {std::pair{5, 0}, std::pair{9, 0}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    s.SetLayer(0, Ramp(4, 3));
    s.SetLayer(Layer, host::Image(w, h));
    SetFixed(s, Original, 0);
    s.instrumentation().log.clear();
    s.instrumentation().logCalls = true;
    ExpectSameImage(Render(), host::Image(4, 3));
    std::vector<std::string> routines;
    for (const host::HostCall& c : s.instrumentation().log)
      if (c.routine != "progress") routines.push_back(c.routine);
    EXPECT_EQ(routines, (std::vector<std::string>{"checkoutParam", "fillWorld", "blendWorlds", "checkinParam"}));
  }
}

TEST_F(BlendTest, TheLayerIsCheckedOutAtTheCurrentTime) {
  host::LayerSource frames;
  frames.frames = {Filled(3, 2, {255, 1, 1, 1}), Filled(3, 2, {255, 2, 2, 2}), Filled(3, 2, {255, 3, 3, 3})};
  frames.fps = 2;
  s.SetLayer(0, Ramp(3, 2));
  s.SetLayer(Layer, frames);
  SetFixed(s, Original, 0);
  ExpectSameImage(Render({.seconds = 0.5}), Filled(3, 2, {255, 2, 2, 2}));
  ExpectSameImage(Render({.seconds = 1.0}), Filled(3, 2, {255, 3, 3, 3}));
}

TEST_F(BlendTest, HalfOriginalMixesWithTheInput) {
  s.SetLayer(0, Filled(2, 2, {200, 100, 0, 255}));
  s.SetLayer(Layer, Filled(2, 2, {100, 0, 100, 55}));
  SetFixed(s, Original, 0x8000);
  ExpectSameImage(Render(), Filled(2, 2, {150, 50, 50, 155}));
}

// A check-in that releases the layer and then reports a failure of its own.
CheckinParamFn& HostCheckin() {
  static CheckinParamFn checkin = nullptr;
  return checkin;
}
int32_t& CheckinCalls() {
  static int32_t calls = 0;
  return calls;
}
constexpr int32_t kCheckinError = 77;
int32_t FailingCheckin(uint32_t ref, ParamSlot* slot) {
  ++CheckinCalls();
  HostCheckin()(ref, slot);
  return kCheckinError;
}

TEST_F(BlendTest, TheCheckinErrorCountsOnlyWhenNothingFailedBefore) {
  struct Case {
    const char* failing;  // the host routine that fails first, or none
    bool errorIsTheFailure;
    int32_t checkins;
  };
  const Case cases[] = {
      {"", false, 1},              // a clean render: the check-in's error is the result
      {"fillWorld", true, 1},      // placement failed first
      {"iterate", true, 1},        // the mode's kernel pass failed first
      {"blendWorlds", true, 1},
      {"checkoutParam", true, 0},  // nothing checked out, nothing checked in
  };
  SetFixed(s, Original, 0x8000);
  SetPopup(s, Mode, DarkenOnly);
  s.SetLayer(0, Ramp(4, 3));
  s.SetLayer(Layer, Ramp(3, 2));
  HostCheckin() = s.input().checkinParam;
  s.input().checkinParam = FailingCheckin;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    CheckinCalls() = 0;
    s.instrumentation().callsByRoutine.clear();
    s.instrumentation().failRoutine = c.failing;
    s.instrumentation().failAt = *c.failing != 0 ? 1 : 0;
    EXPECT_EQ(s.Render({}).error, c.errorIsTheFailure ? s.instrumentation().failCode : kCheckinError);
    EXPECT_EQ(CheckinCalls(), c.checkins);
    EXPECT_EQ(s.LiveCheckouts(), 0u);
  }
  s.input().checkinParam = HostCheckin();
}

TEST_F(BlendTest, FailureSweepOnEveryPath) {
  struct Case {
    const char* what;
    Fixed original;
    int32_t mode, sizing;
    bool layer;
    int32_t lw, lh;
  };
  const Case cases[] = {
      {"full original: the copy", 0x10000, Crossfade, Center, true, 4, 3},
      {"crossfade, centred larger layer", 0x4000, Crossfade, Center, true, 6, 5},
      {"darken, centred smaller layer", 0x8000, DarkenOnly, Center, true, 2, 2},
      {"colour, stretched", 0, ColorOnly, Stretch, true, 7, 2},
      {"lighten, no layer", 0xC000, LightenOnly, Center, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::EffectSession fresh(LoadEffect("Blend"));
    fresh.Open();
    SetFixed(fresh, Original, c.original);
    SetPopup(fresh, Mode, c.mode);
    SetPopup(fresh, Sizing, c.sizing);
    fresh.SetLayer(0, Ramp(4, 3));
    if (c.layer) fresh.SetLayer(Layer, Ramp(c.lw, c.lh));
    EXPECT_TRUE(FailureSweep(fresh, {.rowPadBytes = 8}));
  }
}

}  // namespace
}  // namespace orv::test::blend_cases
