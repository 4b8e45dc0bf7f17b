// SPDX-License-Identifier: MIT
// The frame of Chiselrim, Tilefade, Borderslope and Scatter: property lists byte for byte, about
// texts, start-up words, every parameter definition as the host receives it, define-params failures.
#include <gtest/gtest.h>

#include <vector>

#include "distort_fixtures.h"
#include "frame_checks.h"

namespace orv::test::render4_frame_cases {
namespace {

// Checks four effects against fixed expectations, from their property lists to the parameter
// definitions the host ends up with. The table feeds the first test, one ExpectFrame call per row;
// the second opens a session per module and compares definitions. Row order matters there: a
// definition that leaves fields unwritten shows what an earlier one put in them, so the expected
// rows carry leftovers forward.
const FrameRow kEffects[] = {
    {"Chiselrim", "Chiselrim", "Perspective", 1, 7, 0x1040, "VORN Chiselrim", 0, true,
     "Give the alpha boundaries of a layer a chiseled appearance."},
    {"Tilefade", "Tilefade", "Transition", 2, 4, 0x440, "VORN Tilefade", 0, false,
     "Makes a layer disappear in random blocks."},
    {"Borderslope", "Borderslope", "Perspective", 1, 8, 0x440, "VORN Borderslope", 0, false,
     "Give a beveled appearance to layer edges."},
    {"Scatter", "Scatter", "Stylize", 2, 1, 0x44, "VORN Scatter", 1, false,
     "Scatters the pixels of an image, maintaining overall color levels."},
};

TEST(Render4Frame, PropertyListAboutStartupAndShutdown) {
  // Chiselrim has its own call because its list lacks the 10 that the other three share, so the
  // loop starts at row 1.
  ExpectFrame(kEffects[0], {2, 5, 6, 7, 8, 9, 12, 15, 16});
  for (size_t i = 1; i < std::size(kEffects); ++i) ExpectFrame(kEffects[i], {2, 5, 6, 7, 8, 9, 10, 12, 15, 16});
}

// Whole numbers to 16.16 fixed point: F(2) is 131072, and F(-60) is 0xFFC40000 in 32 bits.
constexpr int64_t F(int64_t v) { return v << 16; }

// The colour's alpha byte is what the angle before it left at +0x38: the low byte of -60.0, 0x00,
// so value and default read 0xFFFFFF00. The slider after it keeps that default's top bytes.
const std::vector<Field> kColourAfterAngle = {{0x38, 4, -256}, {0x3c, 4, -256}};

TEST(Render4Frame, ParameterDefinitionsAsTheHostReceivesThem) {
  struct Case {
    const char* module;
    std::vector<DefinitionRow> rows;
  };
  auto bevel = [](int64_t thickness, int64_t maxThickness, int64_t sliderMax) {
    // What the thickness slider leaves for the angle and colour rows after it: its maximum, slider
    // maximum, default and precision 2. For Chiselrim, 0x80 holds F(200), 0x88 F(10) and 0x8c
    // F(2).
    const std::vector<Field> left = {{0x80, 4, maxThickness}, {0x88, 4, sliderMax}, {0x8c, 4, thickness}, {0x90, 2, 2}};
    return std::vector<DefinitionRow>{
        {"Edge Thickness", ParamFixedSlider, Slider(thickness, 0, maxThickness, 0, sliderMax, 2, 0, 0)},
        {"Light Angle", ParamAngle, Angle(F(-60)) + left},
        {"Light Color", ParamColor, kColourAfterAngle + left},
        {"Light Intensity", ParamFixedSlider,
         Slider(26214, 0, F(1), 0, F(1), 2, 0, 0) + std::vector<Field>{{0x3c, 4, -256}}}};
  };
  // Scatter's popup and checkbox also carry the amount slider's leftovers: F(127) is its maximum,
  // the 1 at 0x90 its precision. Adding or moving a parameter can therefore change the rows after
  // it.
  const std::vector<Case> cases = {
      {"Chiselrim", bevel(F(2), F(200), F(10))},
      {"Borderslope", bevel(6553, 0x8000, 0x8000)},
      {"Tilefade",
       {{"Transition Completion", ParamFixedSlider, Slider(0, 0, F(100), 0, F(100), 0, 1, 0)},
        {"Block Width", ParamFixedSlider, Slider(0, F(1), F(32000), F(1), F(127), 1, 0, 0)},
        {"Block Height", ParamFixedSlider, Slider(0, F(1), F(32000), F(1), F(127), 1, 0, 0)},
        {"Feather", ParamFixedSlider, Slider(0, 0, F(32000), 0, F(100), 1, 0, 0)}}},
      {"Scatter",
       {{"Scatter Amount", ParamFixedSlider, Slider(0, 0, F(127), 0, F(127), 1, 0, 0)},
        {"Grain", ParamPopup, Popup(1, 3) + std::vector<Field>{{0x80, 4, F(127)}, {0x8c, 4, 0}, {0x90, 2, 1}},
         "None|Horizontal|Vertical"},
        {"Scatter Randomness", ParamCheckbox,
         Checkbox(0) + std::vector<Field>{{0x3c, 2, 0}, {0x3e, 2, 1}, {0x88, 4, F(127)}, {0x90, 2, 1}},
         "Randomize Every Frame"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    host::EffectSession s(LoadEffect(c.module));
    s.Open();
    ExpectDefinitions(s, c.rows);
    EXPECT_TRUE(s.instrumentation().faults.empty());
  }
}

TEST(Render4Frame, DefineParamsStopsAtTheFirstFailure) {
  // Each count is the number of definition rows the module has above; the two must change
  // together.
  for (const auto& [module, count] : {std::pair{"Chiselrim", 4}, {"Tilefade", 4}, {"Borderslope", 4}, {"Scatter", 3}})
    ExpectDefineParamsStopsAtFailure(module, count);
}

}  // namespace
}  // namespace orv::test::render4_frame_cases
