// SPDX-License-Identifier: MIT
// The frame of Blend, Tonelift, Opaquegrade, Edgecinch and Quickcinch: property lists byte for
// byte, about texts, start-up words, the commands each handles, every parameter definition as
// the host receives it (leftovers of the reused slot included), and define-params failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distort_fixtures.h"
#include "module_file.h"

namespace orv::test {
namespace {

// The property list as the file must hold it, built here independently of the kit.
std::vector<uint8_t> CodeBytes(const std::string& four) {
  return {uint8_t(four[3]), uint8_t(four[2]), uint8_t(four[1]), uint8_t(four[0])};
}
std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> Counted(const std::string& s) {
  std::vector<uint8_t> v{uint8_t(s.size())};
  v.insert(v.end(), s.begin(), s.end());
  while (v.size() % 4 != 0) v.push_back(0);
  return v;
}

struct EffectRow {
  const char* module;
  const char* category;
  uint32_t major, minor, flags;
  const char* matchName;
  uint32_t qzFL;
  const char* description;
  bool hasPrepareFrame;  // a real one: it writes the output size
};
const EffectRow kEffects[] = {
    {"Blend", "Channel", 1, 8, 0x440, "VORN Blend", 0,
     "Blend two layers together with different modes.  The Crossfade mode is useful for fading between two layers "
     "that have transparent regions.",
     false},
    {"Tonelift", "Image Control", 2, 5, 0x1440, "VORN Tonelift", 0, "Adjust image brightness and contrast.", true},
    {"Opaquegrade", "Channel", 1, 4, 0x1440, "VORN Opaquegrade2", 1,
     "Adjust the levels and gamma of the alpha channel.", true},
    {"Edgecinch", "Matte Tools", 1, 5, 0x40, "VORN Edgecinch", 1, "Choke and spread alpha channels.", false},
    {"Quickcinch", "Matte Tools", 1, 2, 0x40, "VORN Quickcinch", 1, "Choke and spread alpha channels.", false},
};

TEST(ChannelFrame, PropertyListsByteForByte) {
  for (const EffectRow& e : kEffects) {
    SCOPED_TRACE(e.module);
    std::vector<uint8_t> want{1, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> count = U32(e.qzFL == 1 ? 12 : 11);
    want.insert(want.end(), count.begin(), count.end());
    auto put = [&want](const char* key, uint32_t length, std::vector<uint8_t> value) {
      for (const auto& part : {CodeBytes("7VNT"), CodeBytes(key), U32(0), U32(length)})
        want.insert(want.end(), part.begin(), part.end());
      while (value.size() % 4 != 0) value.push_back(0);
      want.insert(want.end(), value.begin(), value.end());
    };
    const std::vector<uint8_t> name = Counted(e.module), category = Counted(e.category), match = Counted(e.matchName);
    put("kind", 4, CodeBytes("eFKT"));
    put("name", uint32_t(name.size()), name);
    put("catg", uint32_t(category.size()), category);
    put("wx86", 8, {'m', 'a', 'i', 'n', 0, 0, 0, 0});
    put("ePVR", 4, U32(2));
    put("eSVR", 4, U32(11));
    put("eVER", 4, U32(e.major << 19 | e.minor << 15 | 0x600));
    put("eINF", 2, {0, 0});
    put("eGLO", 4, U32(e.flags));
    put("eMNA", uint32_t(match.size()), match);
    put("qzFL", 4, U32(e.qzFL));
    if (e.qzFL == 1) put("qzRD", 4, U32(0));
    const auto resources = host::ReadModuleResources(std::string(ORVANE_PLUGIN_DIR) + "/" + e.module + ".so");
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].type, "PIPL");
    EXPECT_EQ(resources[0].id, 16000);
    EXPECT_EQ(resources[0].language, 1033);
    EXPECT_EQ(resources[0].bytes, want);
  }
}

TEST(ChannelFrame, AboutStartupCommandsAndShutdown) {
  for (const EffectRow& e : kEffects) {
    SCOPED_TRACE(e.module);
    host::EffectSession s(LoadEffect(e.module));
    ASSERT_EQ(s.Call(CmdStartup), 0);
    EXPECT_EQ(s.reply().version, e.major << 19 | e.minor << 15 | 0x600);
    EXPECT_EQ(s.reply().outFlags, e.flags);
    EXPECT_EQ(s.About(), std::string(e.module) + ", v" + std::to_string(e.major) + "." + std::to_string(e.minor) +
                             "\r\r" + e.description + std::string(46, ' '));
    for (uint32_t cmd : {2u, 5u, 6u, 7u, 8u, 9u, 12u, 13u, 14u, 15u, 16u}) EXPECT_EQ(s.Call(cmd), 0) << cmd;
    // Without a prepare-frame of its own (Edgecinch's returns at once) the command just answers 0.
    if (!e.hasPrepareFrame) EXPECT_EQ(s.Call(CmdPrepareFrame), 0);
    EXPECT_EQ(s.Call(CmdShutdown), 0);
    EXPECT_EQ(s.LiveHandles(), 0u);
    EXPECT_EQ(s.LiveBalls(), 0u);
  }
}

TEST(ChannelFrame, StartupFailureNamesTheEffect) {
  for (const EffectRow& e : kEffects) {
    SCOPED_TRACE(e.module);
    host::EffectSession s(LoadEffect(e.module));
    s.instrumentation().failRoutine = "newHandle";
    s.instrumentation().failAt = 1;
    EXPECT_EQ(s.Call(CmdStartup), ErrOutOfMemory);
    EXPECT_EQ(std::string(s.reply().message), std::string(e.module) + " could not be initialized.");
    EXPECT_TRUE(s.reply().outFlags & OutShowMessage);
    EXPECT_EQ(s.LiveBalls(), 0u);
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
  for (const auto& [module, count] : effects) {
    for (int32_t k = 1; k <= count; ++k) {
      SCOPED_TRACE(std::string(module) + " addParam " + std::to_string(k));
      host::EffectSession s(LoadEffect(module));
      ASSERT_EQ(s.Call(CmdStartup), 0);
      s.instrumentation().failRoutine = "addParam";
      s.instrumentation().failAt = k;
      EXPECT_EQ(s.Call(CmdDefineParams), s.instrumentation().failCode);
      EXPECT_EQ(s.params().size(), size_t(k - 1));
      EXPECT_EQ(s.reply().paramCount, 0);
    }
  }
}

}  // namespace
}  // namespace orv::test
