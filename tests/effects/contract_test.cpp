// SPDX-License-Identifier: MIT
// What every effect module owes the host, checked over all built effects.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "effect_frame.h"
#include "effect_host.h"
#include "sample_image.h"

namespace orv {
namespace {

std::vector<std::string> BuiltEffects() {
  std::vector<std::string> names;
  std::istringstream in(ORVANE_EFFECT_NAMES);
  for (std::string name; std::getline(in, name, ',');)
    if (!name.empty()) names.push_back(name);
  return names;
}

class EffectContract : public ::testing::TestWithParam<std::string> {
 protected:
  std::shared_ptr<host::LoadedEffect> Load() {
    return host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/" + GetParam() + ".so");
  }
};

TEST_P(EffectContract, StartupAgreesWithThePropertyList) {
  auto m = Load();
  EXPECT_EQ(m->properties().Kind(), "eFKT");
  const host::Property* version = m->properties().Find(key::eVER);
  const host::Property* flags = m->properties().Find(key::eGLO);
  // Fatal checks, because both pointers are dereferenced below.
  ASSERT_NE(version, nullptr);
  ASSERT_NE(flags, nullptr);
  host::EffectSession s(m);
  ASSERT_EQ(s.Call(CmdStartup), 0);
  EXPECT_EQ(s.reply().version, version->AsU32());
  EXPECT_EQ(s.reply().outFlags, flags->AsU32());
  EXPECT_EQ(s.Call(CmdShutdown), 0);
  EXPECT_EQ(s.LiveHandles(), 0u);
  EXPECT_EQ(s.LiveBalls(), 0u);
}

TEST_P(EffectContract, RendersTheSampleAtDefaultsAndCleansUp) {
  host::EffectSession s(Load());
  s.Open();
  // Slot 0 is the input layer, which params() leaves out: two parameters give a count of 3.
  EXPECT_EQ(s.paramCount(), int32_t(s.params().size()) + 1);
  s.SetLayer(0, cli::SampleImage(64, 48));
  host::RenderRequest req;
  req.rowPadBytes = 16;
  const host::RenderResult r = s.Render(req);
  EXPECT_EQ(r.error, 0) << r.message;
  for (uint32_t cmd : {2u, 12u, 13u, 14u, 16u}) EXPECT_EQ(s.Call(cmd), 0) << "command " << cmd;
  // Must come before the counts, which are about what outlives the session.
  s.Close();
  EXPECT_EQ(s.LiveHandles(), 0u);
  EXPECT_EQ(s.LiveBalls(), 0u);
  EXPECT_EQ(s.LiveCheckouts(), 0u);
  for (const std::string& f : s.instrumentation().faults) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Built, EffectContract, ::testing::ValuesIn(BuiltEffects()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           // gtest accepts only letters, digits and underscores here, so "a-b"
                           // becomes "a_b"; names that then coincide would clash.
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// An empty list would give the suite above no instances, hence this unparameterised test.
TEST(EffectContractList, IsNotEmpty) { EXPECT_FALSE(BuiltEffects().empty()); }

}  // namespace
}  // namespace orv
