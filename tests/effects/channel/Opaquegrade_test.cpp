// SPDX-License-Identifier: MIT
// Opaquegrade: the alpha table (levels, crossed levels, gamma, inversion), the kernel keeping
// colour, the output cut to the layer so no row is read past its end, and its failures.
#include <gtest/gtest.h>

#include <cmath>

#include "Opaquegrade_kernel.h"
#include "channel_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::opaquegrade_cases {
namespace {

using opaquegrade::Levels;
using opaquegrade::OpaquegradeTable;

enum { InBlack = 1, InWhite, Gamma, OutBlack, OutWhite };

double Pow(double a, double b) { return std::pow(a, b); }

TEST(OpaquegradeTable, Levels) {
  struct Case {
    const char* what;
    Levels levels;
    std::vector<std::pair<int, int>> entries;  // (alpha, expected)
  };
  const Case cases[] = {
      {"defaults: identity", {0, 255, 0x10000, 0, 255}, {{0, 0}, {1, 1}, {64, 64}, {128, 128}, {254, 254}, {255, 255}}},
      {"output inverted", {0, 255, 0x10000, 255, 0}, {{0, 255}, {1, 254}, {100, 155}, {254, 1}, {255, 0}}},
      {"crossed input levels: step at 150", {200, 100, 0x10000, 0, 255}, {{0, 0}, {150, 0}, {151, 255}, {255, 255}}},
      // t = 16448, sqrt gives 32832, and 32832 * 255 / 65536 rounds to 128
      {"gamma 2 lifts 64 to 128", {0, 255, 2 << 16, 0, 255}, {{0, 0}, {64, 128}, {255, 255}}},
      {"smallest gamma", {0, 255, 1, 0, 255}, {{0, 0}, {128, 0}, {254, 0}, {255, 255}}},
      {"gamma 0 counts as the smallest", {0, 255, 0, 0, 255}, {{128, 0}, {254, 0}, {255, 255}}},
      // taken as is, -1.0 would be an exponent of -1 sending every alpha but 255 past the top
      {"negative gamma counts as the smallest", {0, 255, -0x10000, 0, 255}, {{0, 0}, {128, 0}, {254, 0}, {255, 255}}},
      // levels 100..200 onto 50..150: 150 is halfway, t = 0x8000 exactly
      {"levels", {100, 200, 0x10000, 50, 150}, {{0, 50}, {100, 50}, {150, 100}, {175, 125}, {200, 150}, {255, 150}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t table[256];
    OpaquegradeTable(c.levels, Pow, table);
    for (auto [alpha, expected] : c.entries) EXPECT_EQ(table[alpha], expected) << "alpha " << alpha;
  }
  uint8_t identity[256];
  OpaquegradeTable({0, 255, 0x10000, 0, 255}, Pow, identity);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[i], i);
}

class OpaquegradeTest : public ::testing::Test {
 protected:
  OpaquegradeTest() : s(LoadEffect("Opaquegrade")) { s.Open(); }
  host::EffectSession s;
};

TEST_F(OpaquegradeTest, Parameters) {
  ASSERT_EQ(s.paramCount(), 6);
  const char* names[] = {"Input Black Level", "Input White Level", "Gamma", "Output Black Level",
                         "Output White Level"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(s.params()[size_t(i)].definition.name, names[i]);
  const ParamSlot& g = s.params()[2].definition;
  EXPECT_EQ(g.u.fixedSlider.validMin, 1);
  EXPECT_EQ(g.u.fixedSlider.validMax, 10 << 16);
  EXPECT_EQ(g.u.fixedSlider.sliderMin, 0x199A);
  EXPECT_EQ(g.u.fixedSlider.sliderMax, 5 << 16);
  EXPECT_EQ(g.u.fixedSlider.defaultValue, 0x10000);
  EXPECT_EQ(s.params()[1].definition.u.intSlider.defaultValue, 255);
}

TEST_F(OpaquegradeTest, InvertsAlphaAndKeepsColour) {
  SetInt(s, OutBlack, 255);
  SetInt(s, OutWhite, 0);
  const host::Image in = Ramp(4, 3);
  host::Image want = Ramp(4, 3);
  for (ArgbPixel& p : want.pixels) p.alpha = uint8_t(255 - p.alpha);
  s.SetLayer(0, in);
  const host::RenderResult r = s.Render({.rowPadBytes = 12});
  EXPECT_EQ(r.error, 0);
  ExpectSameImage(r.output.ToImage(), want);
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

TEST_F(OpaquegradeTest, OutputIsCutToTheLayer) {
  // An output world reaching past the layer used to be taken whole, and the row kernel then
  // walked past the layer's rows; the output is the overlap now, as Tonelift's.
  SetInt(s, OutBlack, 255);
  SetInt(s, OutWhite, 0);
  const host::Image layer = Ramp(5, 4);
  const RegionRender r = RenderRegion(s, layer, Rect16{1, 2, 10, 12});
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.outWidth, 3);
  EXPECT_EQ(r.outHeight, 3);
  EXPECT_EQ(r.outOriginY, -1);
  EXPECT_EQ(r.outOriginX, -2);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      ArgbPixel want = layer.at(x + 2, y + 1);
      want.alpha = uint8_t(255 - want.alpha);
      EXPECT_TRUE(r.output.at(x, y) == want) << x << "," << y;
    }
  const RegionRender disjoint = RenderRegion(s, layer, Rect16{20, 20, 30, 30});
  EXPECT_EQ(disjoint.outWidth, 0);
  EXPECT_EQ(disjoint.outHeight, 0);
}

TEST_F(OpaquegradeTest, FailureSweep) {
  SetFixed(s, Gamma, 0x18000);
  s.SetLayer(0, Ramp(4, 3));
  EXPECT_TRUE(FailureSweep(s, {.rowPadBytes = 8}));
}

}  // namespace
}  // namespace orv::test::opaquegrade_cases
