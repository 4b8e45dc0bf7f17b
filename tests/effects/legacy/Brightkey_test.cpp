// SPDX-License-Identifier: MIT
// Brightkey: its frame and definitions, the four key types against a target on every grey level
// (signed distances, a negative tolerance for "Key Out Dissimilar"), its softness, and the
// failure sweep over its render paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "frame_checks.h"

namespace orv::test::brightkey_cases {
namespace {

// Runs the Brightkey module in a host session and checks its definitions, pixels and error codes.
// A typical render test gives the session a layer, opens it, sets parameters by index, renders,
// then reads the output world. Expected mattes are computed per grey level by small functions in
// the test table, while the colour test uses pixels worked out by hand. The table-driven render
// tests open a new session for each row, so no setting carries over. F makes the 16.16 fixed-point
// numbers that slider definitions and parameter values share.
constexpr int64_t F(int64_t v) { return v << 16; }
// Indexes start at 1 because slot 0 is the input layer. They must follow the order of the rows in
// the definitions test.
enum { PView = 1, PTarget = 2, PKeyType = 3, PTolerance = 4, PSoftness = 5, PChoke = 6 };

const FrameRow kBrightkey{"Brightkey", "Brightkey (obsolete)", "Keying", 1, 5, 0x200000, "VORN Brightkey", 1, false,
                          "Key out pixels of a given luminance.", 46, "Brightkey"};

TEST(BrightkeyFrame, PropertyListStartupAndDefinitionsWithTheirLeftovers) {
  ExpectFrame(kBrightkey, {2, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16});
  host::EffectSession s(LoadEffect("Brightkey"));
  s.Open();
  // The two bytes at +0x3e hold the default of the popup defined last: 1 from View under Target
  // Luminance, 2 from Key Type under the three sliders after it. Reordering the parameters or
  // changing a popup default changes these expectations too.
  const std::vector<Field> keep3e{{0x3e, 2, 1}};
  ExpectDefinitions(
      s, {{"View", ParamPopup, Popup(1, 3), "Final Output|Source Only|Matte Only"},
          {"Target Luminance", ParamIntSlider, Slider(0, 0, 255, 0, 255, 0, 0, 0) + keep3e},
          {"Key Type", ParamPopup, Popup(2, 4) + std::vector<Field>{{0x80, 4, 255}},
           "Key Out Brighter|Key Out Darker|Key Out Similar|Key Out Dissimilar"},
          {"Matching Tolerance", ParamFixedSlider, Slider(F(15), 0, F(100), 0, F(100), 1, 1, 0) + std::vector<Field>{{0x3e, 2, 2}}},
          {"Matching Softness", ParamFixedSlider, Slider(0, 0, F(100), 0, F(100), 1, 1, 0) + std::vector<Field>{{0x3e, 2, 2}}},
          {"Choke Matte", ParamFixedSlider, Slider(0, -F(100), F(100), -F(10), F(10), 2, 0, 0) + std::vector<Field>{{0x3e, 2, 2}}}});
  ExpectDefineParamsStopsAtFailure("Brightkey", 6);
}

// Every grey level once, opaque: a grey's luminance is its level.
host::Image Greys() {
  // The column is the level, so the result for luminance l is read at column l.
  host::Image img(256, 1);
  for (int32_t x = 0; x < 256; ++x) img.at(x, 0) = ArgbPixel{255, uint8_t(x), uint8_t(x), uint8_t(x)};
  return img;
}

TEST(BrightkeyRender, KeyTypesAgainstTarget128) {
  const struct {
    const char* what;
    int32_t type;
    Fixed tolerance, softness;
    // A plain function pointer takes only lambdas without captures, so the target 128 is written
    // into each one and must match the value set below.
    uint8_t (*matte)(int32_t lum);
  } rows[] = {
      {"darker keys lum <= 128, whatever the tolerance", 2, F(60), 0,
       [](int32_t l) -> uint8_t { return l <= 128 ? 0 : 255; }},
      {"brighter keys lum >= 128", 1, F(60), 0, [](int32_t l) -> uint8_t { return l >= 128 ? 0 : 255; }},
      {"similar 15 % keys |d| <= 19", 3, F(15), 0,
       [](int32_t l) -> uint8_t { return std::abs(l - 128) <= 19 ? 0 : 255; }},
      {"dissimilar 15 % keeps |d| <= 19", 4, F(15), 0,
       [](int32_t l) -> uint8_t { return std::abs(l - 128) <= 19 ? 255 : 0; }},
      // Softness 50 %: (3276800 / 100) / 256 = 128 steps of ramp.
      {"darker, softness 128", 2, 0, F(50),
       [](int32_t l) -> uint8_t { return l <= 128 ? 0 : uint8_t(std::min(255, (l - 128) * 255 / 128)); }},
      // Dissimilar 15 % has tol -20: -|d| above -20 is kept after a ramp of 128.
      {"dissimilar, softness 128", 4, F(15), F(50),
       [](int32_t l) -> uint8_t {
         // At the target d is 0 and the matte is 20 * 255 / 128 = 39, the highest this case
         // reaches; at level 109 d is -19 and it is 1, at 108 it is 0.
         const int32_t d = -std::abs(l - 128);
         return d <= -20 ? 0 : uint8_t(std::min(255, (d + 20) * 255 / 128));
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    host::EffectSession s(LoadEffect("Brightkey"));
    s.SetLayer(0, Greys());
    s.Open();
    // View 3 is Matte Only, which lets the matte be read from the red channel.
    SetPopup(s, PView, 3);
    SetInt(s, PTarget, 128);
    SetPopup(s, PKeyType, r.type);
    SetFixed(s, PTolerance, r.tolerance);
    SetFixed(s, PSoftness, r.softness);
    const host::RenderResult out = s.Render({});
    ASSERT_EQ(out.error, 0);
    for (int32_t l = 0; l < 256; ++l) ASSERT_EQ(At(out, l, 0).red, r.matte(l)) << l;
  }
}

TEST(BrightkeyRender, FinalOutputKeepsColourAndScalesAlpha) {
  host::Image layer(4, 1);
  layer.at(0, 0) = {255, 200, 10, 10};  // luminance 65: darker than 100, keyed
  layer.at(1, 0) = {128, 10, 250, 10};  // 152: kept at its own alpha
  // At level 250 this pixel is brighter than the target, so its alpha of 0, not the key, has to
  // account for the cleared colour.
  layer.at(2, 0) = {0, 250, 250, 250};  // transparent: all zero
  layer.at(3, 0) = {64, 0, 0, 0};       // black: keyed
  host::EffectSession s(LoadEffect("Brightkey"));
  s.SetLayer(0, layer);
  s.Open();
  // View and Key Type stay at their defaults, Final Output and Key Out Darker, so luminances up to
  // 100 are keyed.
  SetInt(s, PTarget, 100);
  const host::RenderResult out = s.Render({});
  ASSERT_EQ(out.error, 0);
  EXPECT_TRUE(At(out, 0, 0) == (ArgbPixel{0, 0, 0, 0}));
  EXPECT_TRUE(At(out, 1, 0) == (ArgbPixel{128, 10, 250, 10}));
  EXPECT_TRUE(At(out, 2, 0) == (ArgbPixel{0, 0, 0, 0}));
  EXPECT_TRUE(At(out, 3, 0) == (ArgbPixel{0, 0, 0, 0}));
}

TEST(BrightkeyRender, DamagedValuesRenderWithoutFault) {
  const struct {
    int32_t view, type, target;
    Fixed tolerance, softness, choke;
  } rows[] = {
      {0, 0, -5, INT32_MAX, INT32_MAX, INT32_MAX}, {7, 5, 300, INT32_MIN, INT32_MIN, INT32_MIN},
      {3, 4, INT32_MAX, INT32_MAX, INT32_MAX, 0},  {1, 3, INT32_MIN, INT32_MIN, INT32_MIN, -F(100)},
  };
  // Only the error code is checked, as no particular picture is expected. INT32_MIN has no
  // positive counterpart in 32 bits and INT32_MAX overflows on any addition; the last two rows
  // pair such extremes with a valid view and key type.
  for (const auto& r : rows) {
    host::EffectSession s(LoadEffect("Brightkey"));
    s.SetLayer(0, Ramp(4, 3));
    s.Open();
    SetPopup(s, PView, r.view), SetPopup(s, PKeyType, r.type), SetInt(s, PTarget, r.target);
    SetFixed(s, PTolerance, r.tolerance), SetFixed(s, PSoftness, r.softness), SetFixed(s, PChoke, r.choke);
    EXPECT_EQ(s.Render({}).error, 0) << r.type;
  }
}

TEST(BrightkeySweep, EveryRenderPathCleansUp) {
  const struct {
    int32_t view, type;
    Fixed choke;
    int32_t quality;
  } rows[] = {{1, 2, 0, 1}, {3, 4, F(4), 1}, {1, 3, -F(2), 0}, {2, 1, F(4), 1}};
  // The rows cover no choke, a positive and a negative one, and quality 0 in the third row alone.
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.view) + " " + std::to_string(r.type));
    host::EffectSession s(LoadEffectOnce("Brightkey"));
    s.SetLayer(0, Ramp(5, 3));
    s.Open();
    SetPopup(s, PView, r.view);
    SetPopup(s, PKeyType, r.type);
    SetInt(s, PTarget, 90);
    SetFixed(s, PChoke, r.choke);
    EXPECT_TRUE(FailureSweep(s, {0, r.quality, 8}));
  }
}

}  // namespace
}  // namespace orv::test::brightkey_cases
