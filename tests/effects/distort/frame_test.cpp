// SPDX-License-Identifier: MIT
// The frame of the seven distortion effects: property lists byte for byte, about texts, start-up
// words, every parameter definition as the host receives it, and define-params failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distort_fixtures.h"
#include "frame_checks.h"

namespace orv::test::distort_frame_cases {
namespace {

// Rows: module, display name, category, version, flags, match name, qzFL, qzFL before the match
// name, description.
const FrameRow kEffects[] = {
    {"Quadfit", "Quadfit", "Distort", 1, 6, 0x200, "VORN Quadfit", 1, false, "Distort an image to a convex quadrilateral."},
    {"Bulge", "Bulge", "Distort", 2, 5, 0x8040, "VORN Bulge", 1, true, "Distort the image around a point."},
    {"Sinewobble", "Sinewobble", "Distort", 2, 6, 0x4, "VORN Sinewobble", 1, false,
     "Use a wave to distort a layer along an axis."},
    {"Ripple", "Ripple", "Distort", 2, 3, 0x44, "VORN Ripple", 1, false, "Distort the image in a wave-like radial manner."},
    {"Twirl", "Twirl", "Distort", 2, 4, 0x40, "VORN Twirl", 1, false, "Smear the image by rotating around a given point."},
    {"Displacement", "Displacement Map", "Distort", 2, 5, 0x40, "VORN Displacement Map", 1, false,
     "Offset pixels based on another layer's pixel values."},
    {"Chronoshift", "Chronoshift", "Time", 1, 5, 0x42, "VORN Chronoshift", 1, false,
     "Use another layer to displace the time of pixels in current layer."},
};

// Each row of kEffects goes through ExpectFrame with the same five-number list, so an effect that
// needs another list cannot simply be added as a row here.
TEST(DistortFrame, PropertyListAboutStartupAndShutdown) {
  for (const FrameRow& e : kEffects) ExpectFrame(e, {2, 5, 12, 15, 16});
}

// Whole units to 16.16 fixed point: F(50) is 50 * 65536 = 3276800. The largest magnitude used
// below, F(32000) = 2097152000, still fits a signed 32-bit field, and anything from 32768 up would
// not. Fractions cannot be written this way, which is why the lower limit of Chronoshift's "Time
// Resolution [fps]" stands as the raw number 655, just under 0.01.
constexpr int64_t F(int64_t v) { return v << 16; }

// Opens every effect once with call logging on and compares the logged definitions with a table.
// The tables are in the order in which the effect adds its parameters, so moving a parameter in an
// effect means moving its row.
TEST(DistortFrame, ParameterDefinitionsAsTheHostReceivesThem) {
  // One effect and its expected definitions. A row is the name, the kind, the fields to compare
  // and, for some popups and checkboxes, the text that goes with them.
  struct Case {
    const char* module;
    std::vector<DefinitionRow> rows;
  };
  // Fields appended with + come on top of those the kind's helper gives. Several of them repeat a
  // number from an earlier row: Bulge Center has F(8000), the third argument of the slider above
  // it, and Bulge Height has F(50), the coordinate of the centre. Changing a row's numbers can
  // therefore change what a later row must expect. The second number of Popup counts separators
  // too: Sinewobble's "Pinning" has nine choices and two "(-" entries, hence 11.
  const std::vector<Case> cases = {
      {"Quadfit",
       {{"Upper Left", ParamPoint, Point(0, 0) + std::vector<Field>{ParamFlags(0)}},
        {"Upper Right", ParamPoint, Point(F(100), 0)},
        {"Lower Left", ParamPoint, Point(0, F(100))},
        {"Lower Right", ParamPoint, Point(F(100), F(100))}}},
      {"Bulge",
       {{"Horizontal Radius", ParamFixedSlider, Slider(F(50), 0, F(8000), 0, F(250), 1, 0, 0)},
        {"Vertical Radius", ParamFixedSlider, Slider(F(50), 0, F(8000), 0, F(250), 1, 0, 0)},
        {"Bulge Center", ParamPoint, Point(F(50), F(50)) + std::vector<Field>{{0x80, 4, F(8000)}, {0x90, 2, 1}}},
        {"Bulge Height", ParamFixedSlider,
         Slider(F(1), F(-4), F(4), F(-1), F(1), 1, 0, 0) + std::vector<Field>{{0x44, 4, F(50)}}},
        {"Taper Radius", ParamFixedSlider, Slider(0, 0, F(8000), 0, F(250), 1, 0, 0)},
        {"Antialiasing (Best Quality Only)", ParamPopup, Popup(1, 2) + std::vector<Field>{{0x80, 4, F(8000)}},
         "Low|High"},
        {"Pinning", ParamCheckbox, Checkbox(0) + std::vector<Field>{{0x3e, 2, 1}}, "Pin All Edges"}}},
      {"Sinewobble",
       {{"Wave Type", ParamPopup, Popup(1, 9),
         "Sine|Square|Triangle|Sawtooth|Circle|Semicircle|Uncircle|Noise|Smooth Noise"},
        {"Wave Height", ParamFixedSlider,
         Slider(F(10), F(-32000), F(32000), 0, F(100), 0, 0, 0) + std::vector<Field>{{0x3e, 2, 1}}},
        {"Wave Width", ParamFixedSlider, Slider(F(40), F(1), F(32000), F(1), F(100), 0, 0, 0)},
        {"Direction", ParamAngle, Angle(F(90)) + std::vector<Field>{{0x80, 4, F(32000)}}},
        {"Wave Speed", ParamFixedSlider, Slider(F(1), F(-100), F(100), 0, F(5), 1, 0, 4)},
        {"Pinning", ParamPopup, Popup(1, 11) + std::vector<Field>{ParamFlags(0)},
         "None|All Edges|Center|(-|Left Edge|Top Edge|Right Edge|Bottom Edge|(-|Horizontal Edges|Vertical Edges"},
        {"Phase", ParamAngle, Angle(0) + std::vector<Field>{ParamFlags(0), {0x90, 2, 1}}},
        {"Antialiasing (Best Quality Only)", ParamPopup, Popup(1, 3), "Low|Medium|High"}}},
      {"Ripple",
       {{"Radius", ParamFixedSlider, Slider(0, 0, F(100), 0, F(100), 1, 0, 0)},
        {"Center of Ripple", ParamPoint, Point(F(50), F(50))},
        {"Type of Conversion", ParamPopup, Popup(1, 2), "Asymmetric|Symmetric"},
        {"Wave Speed", ParamFixedSlider,
         Slider(F(1), F(-15), F(15), F(-6), F(6), 1, 0, 4) + std::vector<Field>{{0x3e, 2, 1}}},
        {"Wave Width", ParamFixedSlider, Slider(F(20), F(2), F(100), F(2), F(100), 1, 0, 0)},
        {"Wave Height", ParamFixedSlider, Slider(F(20), 0, F(400), 0, F(100), 1, 0, 0)},
        {"Ripple Phase", ParamAngle, Angle(0) + std::vector<Field>{{0x88, 4, F(100)}, ParamFlags(0)}}}},
      {"Twirl",
       {{"Angle", ParamAngle, Angle(0)},
        {"Twirl Radius", ParamFixedSlider, Slider(F(30), 0, F(100), 0, F(100), 1, 0, 0)},
        {"Twirl Center", ParamPoint, Point(F(50), F(50)) + std::vector<Field>{{0x8c, 4, F(30)}}}}},
      {"Displacement",
       {{"Displacement Map Layer", ParamLayer, {{0x80, 4, -1}}},
        {"Use For Horizontal Displacement", ParamPopup, Popup(1, 11) + std::vector<Field>{{0x80, 4, -1}},
         "Red|Green|Blue|Alpha|Luminance|Hue|Lightness|Saturation|Full|Half|Off"},
        {"Max Horizontal Displacement", ParamFixedSlider,
         Slider(F(5), F(-32000), F(32000), F(-100), F(100), 1, 0, 0) + std::vector<Field>{{0x3e, 2, 1}}},
        {"Use For Vertical Displacement", ParamPopup, Popup(2, 11) + std::vector<Field>{{0x80, 4, F(32000)}}},
        {"Max Vertical Displacement", ParamFixedSlider,
         Slider(F(5), F(-32000), F(32000), F(-100), F(100), 1, 0, 0) + std::vector<Field>{{0x3e, 2, 2}}},
        {"Displacement Map Behavior", ParamPopup, Popup(2, 3), "Center Map|Stretch Map to Fit|Tile Map"},
        {"Edge Behavior", ParamCheckbox, Checkbox(1) + std::vector<Field>{{0x3e, 2, 2}}, "Wrap Pixels Around"}}},
      {"Chronoshift",
       {{"Chronoshift Layer", ParamLayer, {{0x80, 4, -1}}},
        {"Max Displacement Time [sec]", ParamFixedSlider, Slider(F(1), F(-3600), F(3600), F(-4), F(4), 1, 0, 0)},
        {"Time Resolution [fps]", ParamFixedSlider, Slider(F(60), 655, F(3600), F(1), F(127), 1, 0, 0)},
        {"If Layer Sizes Differ", ParamCheckbox, Checkbox(1) + std::vector<Field>{{0x80, 4, F(3600)}},
         "Stretch Map to Fit"}}},
  };
  // Every effect gets a session of its own, so no logged call or fault from one effect can show up
  // in the checks of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    host::EffectSession s(LoadEffect(c.module));
    // Logging has to be on before Open, because the definitions are sent while the effect is being
    // opened and ExpectDefinitions looks at them afterwards.
    s.instrumentation().logCalls = true;
    s.Open();
    ExpectDefinitions(s, c.rows);
    // Matching definitions are not enough: the host must also have recorded no fault during the
    // whole opening.
    EXPECT_TRUE(s.instrumentation().faults.empty());
  }
}

// The first failing addParam ends the command with its code; paramCount is set only when all
// were added, except by Quadfit (always 5). Bulge registers its control after the last one.
TEST(DistortFrame, DefineParamsStopsAtTheFirstFailure) {
  // The number beside each name is how many parameters the effect adds, the same as its row count
  // in the tables above. An effect that gains a parameter needs both places changed.
  const std::pair<const char*, int32_t> effects[] = {{"Quadfit", 4},    {"Bulge", 7}, {"Sinewobble", 8},
                                                     {"Ripple", 7},     {"Twirl", 3}, {"Displacement", 7},
                                                     {"Chronoshift", 4}};
  // The last argument is the paramCount expected after a failure. It is 0 where the effect sets
  // the count only at the end, and 5 for Quadfit, whose four parameters plus the layer itself are
  // counted whatever happens.
  for (const auto& [module, count] : effects)
    ExpectDefineParamsStopsAtFailure(module, count, std::string(module) == "Quadfit" ? 5 : 0);
  host::EffectSession bulge(LoadEffect("Bulge"));
  // Start-up is called by hand instead of through Open, so that the failure can be armed between
  // start-up and the one define-params call under test.
  ASSERT_EQ(bulge.Call(CmdStartup), 0);
  bulge.instrumentation().failRoutine = "registerUi";
  // The very first registration fails, after all of Bulge's addParam calls have succeeded.
  bulge.instrumentation().failAt = 1;
  bulge.instrumentation().logCalls = true;
  EXPECT_EQ(bulge.Call(CmdDefineParams), bulge.instrumentation().failCode);
  // The command fails and the count is set all the same: seven parameters plus the layer make 8.
  // This pins the order in Bulge, where the count is written before the control is registered.
  EXPECT_EQ(bulge.reply().paramCount, 8);
  bool sawRegistration = false;
  // Each registerUi entry overwrites the flag, so with several entries the last one decides. With
  // none it stays false and the test fails.
  for (const host::HostCall& c : bulge.instrumentation().log)
    if (c.routine == "registerUi") sawRegistration = c.args == "windowMask=3";
  EXPECT_TRUE(sawRegistration);
}

}  // namespace
}  // namespace orv::test::distort_frame_cases
