// SPDX-License-Identifier: MIT
// The frame of Blend, Tonelift, Opaquegrade, Edgecinch and Quickcinch: property lists byte for
// byte, about texts, start-up words, the commands each handles, every parameter definition as
// the host receives it (leftovers of the reused slot included), and define-params failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distort_fixtures.h"
#include "frame_checks.h"

namespace orv::test::channel_frame_cases {
namespace {

// Rows: module, display name, category, version, flags, match name, qzFL, qzFL before the match
// name, description. Blend, Edgecinch and Quickcinch have no prepare-frame that writes a size.
const FrameRow kEffects[] = {
    {"Blend", "Blend", "Channel", 1, 8, 0x440, "VORN Blend", 0, false,
     "Blend two layers together with different modes.  The Crossfade mode is useful for fading between two layers "
     "that have transparent regions."},
    {"Tonelift", "Tonelift", "Image Control", 2, 5, 0x1440, "VORN Tonelift", 0, false,
     "Adjust image brightness and contrast."},
    {"Opaquegrade", "Opaquegrade", "Channel", 1, 4, 0x1440, "VORN Opaquegrade2", 1, false,
     "Adjust the levels and gamma of the alpha channel."},
    {"Edgecinch", "Edgecinch", "Matte Tools", 1, 5, 0x40, "VORN Edgecinch", 1, false,
     "Choke and spread alpha channels."},
    {"Quickcinch", "Quickcinch", "Matte Tools", 1, 2, 0x40, "VORN Quickcinch", 1, false,
     "Choke and spread alpha channels."},
};

TEST(ChannelFrame, PropertyListAboutStartupAndShutdown) {
  for (const FrameRow& e : kEffects) {
    const std::string m = e.module;
    if (m == "Tonelift" || m == "Opaquegrade")
      ExpectFrame(e, {2, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16});
    else  // their prepare-frame, where there is one, answers 0 at once
      ExpectFrame(e, {2, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16});
  }
}

constexpr int64_t F(int64_t v) { return v << 16; }

// Int sliders write no precision or display word: they show what the fixed slider before left.
std::vector<Field> IntSlider(int64_t value, int64_t vmin, int64_t vmax, int64_t smin, int64_t smax,
                             int16_t leftPrecision, int16_t leftDisplay) {
  return Slider(value, vmin, vmax, smin, smax, leftPrecision, leftDisplay, 0);
}

TEST(ChannelFrame, ParameterDefinitionsAsTheHostReceivesThem) {
  struct Case {
    const char* module;
    std::vector<DefinitionRow> rows;
  };
  const std::vector<Case> cases = {
      {"Blend",
       {{"Blend With Layer", ParamLayer, {{0x80, 4, 0}, {0x38, 4, 0}, ParamFlags(0)}},
        {"Mode", ParamPopup, Popup(1, 5) + std::vector<Field>{{0x80, 4, 0}},
         "Crossfade|Color Only|Tint Only|Darken Only|Lighten Only"},
        // the slider clears only the first byte of the popup's count; its default stays at +0x3e
        {"Blend With Original", ParamFixedSlider,
         Slider(F(1), 0, F(1), 0, F(1), 1, 1, 0) + std::vector<Field>{{0x3c, 2, 0}, {0x3e, 2, 1}},
         "Crossfade|Color Only|Tint Only|Darken Only|Lighten Only"},
        {"If Layer Sizes Differ", ParamPopup,
         Popup(1, 2) + std::vector<Field>{{0x80, 4, F(1)}, {0x88, 4, F(1)}, {0x8c, 4, F(1)}, {0x90, 2, 1}, {0x92, 2, 1}},
         "Center|Stretch to Fit"}}},
      {"Tonelift",
       {{"Brightness", ParamFixedSlider, Slider(0, F(-100), F(100), F(-100), F(100), 1, 0, 0)},
        {"Contrast", ParamFixedSlider, Slider(0, F(-100), F(100), F(-100), F(100), 1, 0, 0)}}},
      {"Opaquegrade",
       {{"Input Black Level", ParamIntSlider, IntSlider(0, 0, 255, 0, 255, 0, 0)},
        {"Input White Level", ParamIntSlider, IntSlider(255, 0, 255, 0, 255, 0, 0)},
        {"Gamma", ParamFixedSlider, Slider(F(1), 1, F(10), 0x199A, F(5), 1, 0, 0)},
        {"Output Black Level", ParamIntSlider, IntSlider(0, 0, 255, 0, 255, 1, 0)},
        {"Output White Level", ParamIntSlider, IntSlider(255, 0, 255, 0, 255, 1, 0)}}},
      {"Edgecinch",
       {{"Geometric Softness 1", ParamFixedSlider, Slider(F(4), 0, F(100), 0, F(10), 1, 0, 0)},
        {"Choke 1", ParamIntSlider, IntSlider(75, -127, 127, -127, 127, 1, 0)},
        {"Gray Level Softness 1", ParamFixedSlider, Slider(0x1999, 0, F(1), 0, F(1), 0, 1, 0)},
        {"Geometric Softness 2", ParamFixedSlider, Slider(0, 0, F(100), 0, F(10), 2, 0, 0)},
        {"Choke 2", ParamIntSlider, IntSlider(0, -127, 127, -127, 127, 2, 0)},
        {"Gray Level Softness 2", ParamFixedSlider, Slider(F(1), 0, F(1), 0, F(1), 1, 1, 0)},
        {"Iterations", ParamIntSlider, IntSlider(1, 1, 100, 1, 10, 1, 1)}}},
      {"Quickcinch",
       {{"View", ParamPopup, Popup(1, 2), "Final Output|Matte"},
        {"Choke Matte", ParamFixedSlider,
         Slider(0, F(-100), F(100), F(-10), F(10), 2, 0, 0) + std::vector<Field>{{0x3c, 2, 0}, {0x3e, 2, 1}},
         "Final Output|Matte"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    host::EffectSession s(LoadEffect(c.module));
    s.Open();
    ExpectDefinitions(s, c.rows);
    for (const auto& p : s.params()) {
      EXPECT_EQ(p.definition.uiFlags, 0u);
      EXPECT_EQ(p.definition.uiWidth, 0);
      EXPECT_EQ(p.definition.uiHeight, 0);
    }
    EXPECT_TRUE(s.instrumentation().faults.empty());
  }
}

// The first failing addParam ends the command with its code, and paramCount stays unset.
TEST(ChannelFrame, DefineParamsStopsAtTheFirstFailure) {
  const std::pair<const char*, int32_t> effects[] = {
      {"Blend", 4}, {"Tonelift", 2}, {"Opaquegrade", 5}, {"Edgecinch", 7}, {"Quickcinch", 2}};
  for (const auto& [module, count] : effects) ExpectDefineParamsStopsAtFailure(module, count);
}

}  // namespace
}  // namespace orv::test::channel_frame_cases
