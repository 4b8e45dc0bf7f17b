// SPDX-License-Identifier: MIT
// The frame of the seven distortion effects: property lists byte for byte, about texts, start-up
// words, every parameter definition as the host receives it, and define-params failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distort_fixtures.h"
#include "module_file.h"

namespace orv::test {
namespace {

// The property list as the file must hold it, built here independently of the kit.
struct Prop {
  std::string key;
  std::vector<uint8_t> value;
};
std::vector<uint8_t> CodeBytes(const std::string& four) { return {uint8_t(four[3]), uint8_t(four[2]), uint8_t(four[1]), uint8_t(four[0])}; }
std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> Padded(std::vector<uint8_t> v) {
  while (v.size() % 4 != 0) v.push_back(0);
  return v;
}
std::vector<uint8_t> Counted(const std::string& s) {
  std::vector<uint8_t> v{uint8_t(s.size())};
  v.insert(v.end(), s.begin(), s.end());
  return Padded(v);
}
std::vector<uint8_t> CString(const std::string& s) {
  std::vector<uint8_t> v(s.begin(), s.end());
  v.push_back(0);
  return Padded(v);
}
std::vector<uint8_t> PiplBytes(const std::vector<Prop>& props) {
  std::vector<uint8_t> out{1, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> count = U32(uint32_t(props.size()));
  out.insert(out.end(), count.begin(), count.end());
  for (const Prop& p : props) {
    for (const auto& part : {CodeBytes("7VNT"), CodeBytes(p.key), U32(0),
                             U32(p.key == "eINF" ? 2u : uint32_t(p.value.size()))})
      out.insert(out.end(), part.begin(), part.end());
    out.insert(out.end(), p.value.begin(), p.value.end());
    if (p.key == "eINF") out.insert(out.end(), {0, 0});
  }
  return out;
}

struct EffectRow {
  const char* module;
  const char* name;
  const char* category;
  uint32_t major, minor, flags;
  bool flagsBeforeMatchName;
  const char* description;
};
const EffectRow kEffects[] = {
    {"Quadfit", "Quadfit", "Distort", 1, 6, 0x200, false, "Distort an image to a convex quadrilateral."},
    {"Bulge", "Bulge", "Distort", 2, 5, 0x8040, true, "Distort the image around a point."},
    {"Sinewobble", "Sinewobble", "Distort", 2, 6, 0x4, false, "Use a wave to distort a layer along an axis."},
    {"Ripple", "Ripple", "Distort", 2, 3, 0x44, false, "Distort the image in a wave-like radial manner."},
    {"Twirl", "Twirl", "Distort", 2, 4, 0x40, false, "Smear the image by rotating around a given point."},
    {"Displacement", "Displacement Map", "Distort", 2, 5, 0x40, false,
     "Offset pixels based on another layer's pixel values."},
    {"Chronoshift", "Chronoshift", "Time", 1, 5, 0x42, false,
     "Use another layer to displace the time of pixels in current layer."},
};

TEST(DistortFrame, PropertyListsByteForByte) {
  for (const EffectRow& e : kEffects) {
    SCOPED_TRACE(e.module);
    const uint32_t version = e.major << 19 | e.minor << 15 | 0x600;
    const Prop match{"eMNA", Counted(std::string("VORN ") + e.name)}, flags{"qzFL", U32(1)};
    std::vector<Prop> props{{"kind", CodeBytes("eFKT")}, {"name", Counted(e.name)}, {"catg", Counted(e.category)},
                            {"wx86", CString("main")},  {"ePVR", U32(2)},           {"eSVR", U32(11)},
                            {"eVER", U32(version)},     {"eINF", {0, 0}},           {"eGLO", U32(e.flags)}};
    if (e.flagsBeforeMatchName) props.insert(props.end(), {flags, match});
    else props.insert(props.end(), {match, flags});
    props.push_back({"qzRD", U32(0)});
    const auto resources = host::ReadModuleResources(std::string(ORVANE_PLUGIN_DIR) + "/" + e.module + ".so");
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].type, "PIPL");
    EXPECT_EQ(resources[0].id, 16000);
    EXPECT_EQ(resources[0].language, 1033);
    EXPECT_EQ(resources[0].bytes, PiplBytes(props));
  }
}

TEST(DistortFrame, AboutStartupAndShutdown) {
  for (const EffectRow& e : kEffects) {
    SCOPED_TRACE(e.module);
    host::EffectSession s(LoadEffect(e.module));
    ASSERT_EQ(s.Call(CmdStartup), 0);
    EXPECT_EQ(s.reply().version, e.major << 19 | e.minor << 15 | 0x600);
    EXPECT_EQ(s.reply().outFlags, e.flags);
    EXPECT_EQ(s.About(), std::string(e.name) + ", v" + std::to_string(e.major) + "." + std::to_string(e.minor) +
                             "\r\r" + e.description + std::string(46, ' '));
    for (uint32_t cmd : {2u, 5u, 12u, 15u, 16u}) EXPECT_EQ(s.Call(cmd), 0) << cmd;
    EXPECT_EQ(s.Call(CmdShutdown), 0);
    EXPECT_EQ(s.LiveHandles(), 0u);
    EXPECT_EQ(s.LiveBalls(), 0u);
  }
}

TEST(DistortFrame, StartupFailureNamesTheEffect) {
  for (const EffectRow& e : kEffects) {
    SCOPED_TRACE(e.module);
    host::EffectSession s(LoadEffect(e.module));
    s.instrumentation().failRoutine = "newHandle";
    s.instrumentation().failAt = 1;
    EXPECT_EQ(s.Call(CmdStartup), ErrOutOfMemory);
    EXPECT_EQ(std::string(s.reply().message), std::string(e.name) + " could not be initialized.");
    EXPECT_TRUE(s.reply().outFlags & OutShowMessage);
    EXPECT_EQ(s.LiveBalls(), 0u);
  }
}

constexpr int64_t F(int64_t v) { return v << 16; }

TEST(DistortFrame, ParameterDefinitionsAsTheHostReceivesThem) {
  struct Case {
    const char* module;
    std::vector<DefinitionRow> rows;
  };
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    host::EffectSession s(LoadEffect(c.module));
    s.instrumentation().logCalls = true;
    s.Open();
    ExpectDefinitions(s, c.rows);
    EXPECT_TRUE(s.instrumentation().faults.empty());
  }
}

// The first failing addParam ends the command with its code; paramCount is set only when all
// were added, except by Quadfit (always 5). Bulge registers its control after the last one.
TEST(DistortFrame, DefineParamsStopsAtTheFirstFailure) {
  const std::pair<const char*, int32_t> effects[] = {{"Quadfit", 4},    {"Bulge", 7}, {"Sinewobble", 8},
                                                     {"Ripple", 7},     {"Twirl", 3}, {"Displacement", 7},
                                                     {"Chronoshift", 4}};
  for (const auto& [module, count] : effects) {
    for (int32_t k = 1; k <= count; ++k) {
      SCOPED_TRACE(std::string(module) + " addParam " + std::to_string(k));
      host::EffectSession s(LoadEffect(module));
      ASSERT_EQ(s.Call(CmdStartup), 0);
      s.instrumentation().failRoutine = "addParam";
      s.instrumentation().failAt = k;
      s.instrumentation().logCalls = true;
      EXPECT_EQ(s.Call(CmdDefineParams), s.instrumentation().failCode);
      EXPECT_EQ(s.params().size(), size_t(k - 1));
      EXPECT_EQ(s.reply().paramCount, std::string(module) == "Quadfit" ? 5 : 0);
      EXPECT_EQ(s.instrumentation().callsByRoutine["registerUi"], 0);
    }
  }
  host::EffectSession bulge(LoadEffect("Bulge"));
  ASSERT_EQ(bulge.Call(CmdStartup), 0);
  bulge.instrumentation().failRoutine = "registerUi";
  bulge.instrumentation().failAt = 1;
  bulge.instrumentation().logCalls = true;
  EXPECT_EQ(bulge.Call(CmdDefineParams), bulge.instrumentation().failCode);
  EXPECT_EQ(bulge.reply().paramCount, 8);
  bool sawRegistration = false;
  for (const host::HostCall& c : bulge.instrumentation().log)
    if (c.routine == "registerUi") sawRegistration = c.args == "windowMask=3";
  EXPECT_TRUE(sawRegistration);
}

}  // namespace
}  // namespace orv::test
