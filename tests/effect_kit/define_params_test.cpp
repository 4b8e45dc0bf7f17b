// SPDX-License-Identifier: MIT
// Parameter definition reuses one slot that is cleared only once, so each definition reaches the
// host carrying what the earlier ones left in the parts of the value area it does not write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effect_frame.h"
#include "effect_host.h"

namespace orv {
namespace {

std::shared_ptr<host::LoadedEffect> Arithmetic() {
  return host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/Arithmetic.so");
}

template <class T>
T At(const ParamSlot& s, size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&s) + offset, sizeof v);
  return v;
}

TEST(DefineParams, SlotsReachTheHostWithTheLeftoversOfEarlierDefinitions) {
  host::EffectSession s(Arithmetic());
  ASSERT_EQ(s.Call(CmdStartup), 0);
  ASSERT_EQ(s.Call(CmdDefineParams), 0);
  EXPECT_EQ(s.reply().paramCount, 6);
  ASSERT_EQ(s.params().size(), 5u);

  const ParamSlot& op = s.params()[0].definition;
  EXPECT_EQ(op.kind, uint32_t(ParamPopup));
  EXPECT_STREQ(op.name, "Operator");
  EXPECT_EQ(At<int32_t>(op, 0x38), 3);
  EXPECT_EQ(At<int16_t>(op, 0x3c), 13);
  EXPECT_EQ(At<int16_t>(op, 0x3e), 3);
  const char* choices = At<const char*>(op, 0x40);
  ASSERT_NE(choices, nullptr);
  EXPECT_STREQ(choices, "And|Or|Xor|Add|Subtract|Difference|Min|Max|Block Above|Block Below|Slice|Multiply|Screen");

  const char* const sliders[] = {"Red Value", "Green Value", "Blue Value"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(sliders[i]);
    const ParamSlot& d = s.params()[size_t(1 + i)].definition;
    EXPECT_EQ(d.kind, uint32_t(ParamIntSlider));
    EXPECT_STREQ(d.name, sliders[i]);
    EXPECT_EQ(At<int32_t>(d, 0x38), 0);
    EXPECT_EQ(At<uint8_t>(d, 0x3c), 0);  // text1 emptied
    EXPECT_EQ(At<uint8_t>(d, 0x5c), 0);  // text2 emptied
    EXPECT_EQ(At<int32_t>(d, 0x7c), 0);
    EXPECT_EQ(At<int32_t>(d, 0x80), 255);
    EXPECT_EQ(At<int32_t>(d, 0x84), 0);
    EXPECT_EQ(At<int32_t>(d, 0x88), 255);
    EXPECT_EQ(At<int32_t>(d, 0x8c), 0);
    // The popup's default (i16 3) and choices pointer are still in the slot: text1 only got a NUL.
    EXPECT_EQ(At<int16_t>(d, 0x3e), 3);
    EXPECT_EQ(At<const char*>(d, 0x40), choices);
  }

  const ParamSlot& clip = s.params()[4].definition;
  EXPECT_EQ(clip.kind, uint32_t(ParamCheckbox));
  EXPECT_STREQ(clip.name, "Clipping");
  EXPECT_EQ(At<int32_t>(clip, 0x38), 1);
  EXPECT_EQ(At<uint8_t>(clip, 0x3c), 1);
  EXPECT_EQ(At<uint8_t>(clip, 0x3e), 3);  // the popup's default, left under the checkbox's padding
  EXPECT_STREQ(At<const char*>(clip, 0x40), "Clip Result Values");
  EXPECT_EQ(At<int32_t>(clip, 0x80), 255);  // the sliders' maximum stays
  // Nobody wrote the flags or the ui words: the slot was cleared once.
  for (const host::ParamState& p : s.params()) {
    EXPECT_EQ(p.definition.paramFlags, 0u);
    EXPECT_EQ(p.definition.changeFlags, 0u);
    EXPECT_EQ(p.definition.uiWidth, 0);
  }
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

TEST(DefineParams, AnAddParamFailureStopsTheDefinitionWithItsCode) {
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE("addParam call " + std::to_string(k) + " fails");
    host::EffectSession s(Arithmetic());
    ASSERT_EQ(s.Call(CmdStartup), 0);
    host::Instrumentation& in = s.instrumentation();
    in.failRoutine = "addParam";
    in.failAt = k;
    in.failCode = -108;
    EXPECT_EQ(s.Call(CmdDefineParams), -108);
    EXPECT_TRUE(in.failed);
    EXPECT_EQ(s.params().size(), size_t(k - 1));
    EXPECT_EQ(in.callsByRoutine["addParam"], k);  // no further definitions were tried
    EXPECT_EQ(s.reply().paramCount, 0);
  }
}

}  // namespace
}  // namespace orv
