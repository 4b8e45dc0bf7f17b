// SPDX-License-Identifier: MIT
// The frame of Lightning and Planeturn: property lists byte for byte, about texts, start-up
// words, every parameter definition as the host receives it (Lightning's leftover values), and
// the host contracts they rely on: values start at the defaults, points check out as fractions
// of the layer, frameTimeStep follows the rate, transferWorld's three modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distort_fixtures.h"
#include "frame_checks.h"

namespace orv::test::render_frame_cases {
namespace {

// Checks Lightning and Planeturn from property list to parameter definitions, then the host
// behaviour that effects build on. The definition test follows one parameter slot through
// successive definitions, so each expected row depends on those before it. The later tests open a
// session and read it at different stages: values straight after opening, points and the time step
// after a frame is prepared, and pixels after a direct call to the host's transfer function.
// Expected numbers are mostly 16.16 fixed point.
const FrameRow kLightning{"Lightning", "Lightning", "Synthesize", 1, 3, 0x416, "VORN Lightning", 1, false,
                          "Draws an animated lightning bolt between two points.", 40};
const FrameRow kPlaneturn{"Planeturn", "Planeturn", "Perspective", 3, 7, 0x40, "VORN Planeturn", 0, false,
                          "Transform the image in three dimensional space."};

TEST(RenderFrame, PropertyListAboutStartupAndShutdown) {
  ExpectFrame(kLightning, {2, 9, 10, 12, 13, 14, 15, 16});
  ExpectFrame(kPlaneturn, {2, 5, 6, 7, 8, 9, 10, 12, 15, 16});
  host::EffectSession s(LoadEffect("Lightning"));
  // Startup alone fills the reply, so no full Open is needed. Both words follow from the row's two
  // version numbers a and b as (a << 19) + (b << 15) + 0x600: 1 and 3 give 0x80000 + 0x18000 +
  // 0x600 = 0x98600, and 3 and 7 give 0x1B8600.
  ASSERT_EQ(s.Call(CmdStartup), 0);
  EXPECT_EQ(s.reply().version, 0x98600u);
  host::EffectSession p(LoadEffect("Planeturn"));
  ASSERT_EQ(p.Call(CmdStartup), 0);
  EXPECT_EQ(p.reply().version, 0x1B8600u);
}

constexpr int64_t F(int64_t v) { return v << 16; }

// A slider that writes only its defaults: `value` is what the slot held.
std::vector<Field> KeptSlider(int64_t left, int64_t vmin, int64_t vmax, int64_t smin, int64_t smax, int64_t def,
                              int64_t precision, int64_t flags) {
  // The default goes to 0x8c while 0x38 keeps `left`. For Segments, 0x8c reads 7 but 0x38 still
  // reads F(75), the End point's x.
  return {{0x38, 4, left}, {0x3c, 1, 0}, {0x5c, 1, 0}, {0x7c, 4, vmin}, {0x80, 4, vmax}, {0x84, 4, smin},
          {0x88, 4, smax}, {0x8c, 4, def}, {0x90, 2, precision}, {0x92, 2, 0}, ParamFlags(flags)};
}

TEST(RenderFrame, ParameterDefinitionsAsTheHostReceivesThem) {
  // Lightning: the End point's x stays in `value` through the sliders, then the checkbox's 1,
  // then the Inside colour's four 255s through Pull Force, Pull Direction and Random Seed.
  const int64_t endX = F(75), white = -1;
  // Precision is left over too: Segments, with no slider before it, reads 0, while the later
  // integer sliders read the 3 that Amplitude set. Fractional defaults are cut, not rounded: 0.3 *
  // 65536 is 19660.8 and the row expects 0x4CCC, which is 19660.
  const std::vector<DefinitionRow> lightning = {
      {"Start point", ParamPoint, Point(F(25), F(50)) + std::vector<Field>{ParamFlags(0x20)}},
      {"End point", ParamPoint, Point(F(75), F(50)) + std::vector<Field>{ParamFlags(0x20)}},
      {"Segments", ParamIntSlider, KeptSlider(endX, 3, 25, 3, 25, 7, 0, 0x24)},
      {"Amplitude", ParamFixedSlider, KeptSlider(endX, 0, F(50), 0, F(50), F(10), 3, 0x20)},
      {"Detail Level", ParamIntSlider, KeptSlider(endX, 0, 8, 0, 8, 2, 3, 0x20)},
      {"Detail Amplitude", ParamFixedSlider, KeptSlider(endX, 0, F(1), 0, F(1), 0x4CCC, 3, 0x20)},
      {"Branching", ParamFixedSlider, KeptSlider(endX, 0, F(1), 0, F(1), 0x3333, 3, 0x20)},
      {"Rebranching", ParamFixedSlider, KeptSlider(endX, 0, F(1), 0, F(1), 0x1999, 3, 0x20)},
      {"Branch Angle", ParamFixedSlider, KeptSlider(endX, 0, F(60), 0, F(60), F(20), 3, 0x20)},
      {"Branch Seg. Length", ParamFixedSlider, KeptSlider(endX, 0, F(10), 0, F(1), 0x8000, 3, 0x20)},
      {"Branch segments", ParamIntSlider, KeptSlider(endX, 0, 40, 0, 10, 4, 3, 0x20)},
      {"Branch Width", ParamFixedSlider, KeptSlider(endX, 0, F(10), 0, F(1), 0xB333, 3, 0x20)},
      {"Speed", ParamIntSlider, KeptSlider(endX, 1, 20, 1, 20, 10, 3, 0x30)},
      {"Stability", ParamFixedSlider, KeptSlider(endX, 0, F(10), 0, F(1), 0x4CCC, 3, 0x20)},
      {"Fixed Endpoint", ParamCheckbox, Checkbox(1) + std::vector<Field>{ParamFlags(0x20)}, "Fixed Endpoint"},
      {"Width", ParamFixedSlider, KeptSlider(1, F(1), F(100), F(1), F(100), F(10), 3, 0x30)},
      {"Width Variation", ParamFixedSlider, KeptSlider(1, 0, F(1), 0, F(1), 0, 3, 0x20)},
      {"Core Width", ParamFixedSlider, KeptSlider(1, 0, F(1), 0, F(1), 0x6666, 3, 0x20)},
      {"Outside Color", ParamColor, {{0x38, 4, int32_t(0xFF000000)}, {0x3c, 4, int32_t(0xFF000000)}, ParamFlags(0x20)}},
      {"Inside Color", ParamColor, {{0x38, 4, white}, {0x3c, 4, white}, ParamFlags(0x20)}},
      {"Pull Force", ParamFixedSlider, KeptSlider(white, 0, F(1000), 0, F(100), 0, 3, 0x20)},
      {"Pull Direction", ParamAngle, {{0x38, 4, white}, {0x3c, 4, 0}, ParamFlags(0x20)}},
      {"Random Seed", ParamIntSlider, KeptSlider(white, 0, 100, 0, 100, 1, 3, 0x24)},
      {"Blending Mode", ParamPopup, Popup(2, 3) + std::vector<Field>{ParamFlags(0x24)}, "Normal|Add|Screen"},
      {"Simulation", ParamCheckbox, Checkbox(0) + std::vector<Field>{ParamFlags(0x24)}, "Rerun At Each Frame"},
  };
  // The first checkbox still shows F(30000) at 0x80, the maximum of the distance slider defined
  // just before it.
  const std::vector<DefinitionRow> planeturn = {
      {"Swivel", ParamAngle, Angle(0) + std::vector<Field>{ParamFlags(0)}},
      {"Tilt", ParamAngle, Angle(0)},
      {"Distance to Image", ParamFixedSlider, Slider(0, F(-30000), F(30000), 0, F(100), 1, 0, 0)},
      {"Specular Highlight", ParamCheckbox, Checkbox(0) + std::vector<Field>{{0x80, 4, F(30000)}},
       "Show Specular Highlight"},
      {"Preview", ParamCheckbox, Checkbox(0), "Draw Preview Wireframe"},
  };
  for (const auto& [module, rows] : {std::pair{"Lightning", lightning}, std::pair{"Planeturn", planeturn}}) {
    SCOPED_TRACE(module);
    host::EffectSession s(LoadEffect(module));
    s.Open();
    ExpectDefinitions(s, rows);
    EXPECT_TRUE(s.instrumentation().faults.empty());
  }
  // 25 and 5 are the lengths of the two row lists above, so a new parameter changes both the list
  // and the count.
  ExpectDefineParamsStopsAtFailure("Lightning", 25);
  ExpectDefineParamsStopsAtFailure("Planeturn", 5);
}

// The host starts every value at the definition's default fields, not at its `value`.
TEST(RenderFrame, ValuesStartAtTheDefaults) {
  host::EffectSession s(LoadEffect("Lightning"));
  s.Open();
  // Index 0 is the layer, so index n is the nth definition row. Segments starts at its default 7,
  // although the definition's `value` field held F(75).
  EXPECT_EQ(Value(s, 3).u.intSlider.value, 7);
  EXPECT_EQ(Value(s, 4).u.fixedSlider.value, F(10));
  EXPECT_EQ(Value(s, 16).u.fixedSlider.value, F(10));
  EXPECT_EQ(Value(s, 21).u.fixedSlider.value, 0);
  EXPECT_EQ(Value(s, 22).u.angle.value, 0);
  EXPECT_EQ(Value(s, 23).u.intSlider.value, 1);
  EXPECT_EQ(Value(s, 24).u.popup.value, 2);
  // Still a percentage here: no frame has been prepared, so the point has not been turned into
  // pixels.
  EXPECT_EQ(Value(s, 1).u.point.x, F(25));
  // The Outside Color word 0xFF000000 lies in memory as 0, 0, 0, 255, low byte first; in alpha,
  // red, green, blue order that is full blue.
  EXPECT_EQ(Value(s, 19).u.color.value.blue, 255);
}

ParamSlot g_checkedOut[2];

TEST(RenderFrame, PointsCheckOutAsFractionsOfTheLayerAndFrameStepFollowsTheRate) {
  host::EffectSession s(LoadEffect("Lightning"));
  s.Open();
  // The sides differ so that a mix-up of width and height shows: the default 25% and 50% both come
  // to 50 pixels, yet check out as different fractions.
  s.SetLayer(0, Filled(200, 100, {255, 1, 2, 3}));
  SetPoint(s, 2, F(50), F(25));  // pixels: a quarter across, a quarter down
  host::PreparedFrame frame = s.PrepareFrame({});
  EXPECT_EQ(frame.params[2]->u.point.x, F(50));  // params[] keep pixels
  EXPECT_EQ(frame.params[2]->u.point.y, F(25));
  EXPECT_EQ(frame.params[1]->u.point.x, F(50));  // 25% of 200
  EXPECT_EQ(frame.params[1]->u.point.y, F(50));
  EXPECT_EQ(s.input().frameTimeStep, 100);
  // Checked out: 25% and 50% (percent defaults), 0.25 and 0.25 (pixels) as 16.16 fractions.
  const int32_t err = s.input().checkoutParam(s.input().effectRef, 1, 0, 1, 65536, &g_checkedOut[0]);
  ASSERT_EQ(err, 0);
  // 0x4000 is 0.25 * 65536 and 0x8000 is 0.5 * 65536.
  EXPECT_EQ(g_checkedOut[0].u.point.x, 0x4000);
  EXPECT_EQ(g_checkedOut[0].u.point.y, 0x8000);
  s.input().checkinParam(s.input().effectRef, &g_checkedOut[0]);
  ASSERT_EQ(s.input().checkoutParam(s.input().effectRef, 2, 0, 1, 65536, &g_checkedOut[1]), 0);
  EXPECT_EQ(g_checkedOut[1].u.point.x, 0x4000);
  EXPECT_EQ(g_checkedOut[1].u.point.y, 0x4000);
  s.input().checkinParam(s.input().effectRef, &g_checkedOut[1]);

  // The step is 3000 / fps rounded to the nearest whole number: 3000 / 8 = 375, and 3000 / 7 =
  // 428.57 gives 429. A rate of 0 gives 100, the same as 30 frames a second, instead of a division
  // by zero.
  for (const auto& [fps, step] : {std::pair{30.0, 100}, std::pair{8.0, 375}, std::pair{7.0, 429}, std::pair{0.0, 100}}) {
    host::RenderRequest r;
    r.fps = fps;
    s.PrepareFrame(r);
    EXPECT_EQ(s.input().frameTimeStep, step) << fps;
  }
}

// transferWorld: Normal puts the drawn pixel over the layer, Add adds its colour weighted by its
// alpha, Screen screens it; a transparent black drawn pixel leaves the layer pixel exactly.
TEST(RenderFrame, TransferWorldModes) {
  host::EffectSession s(LoadEffect("Planeturn"));
  struct Case {
    int32_t mode;
    ArgbPixel layer, drawn, want;
  };
  // Worked values: Normal with alpha 51 weights white by 51 / 255 = 0.2, giving 51 over black. Add
  // at that alpha gives 100 + 20 = 120, and 250 + 100 stops at 255. Screen gives 100 + 100 - 100 *
  // 100 / 255 = 160.8, so 161.
  const Case cases[] = {
      {1, {255, 10, 20, 30}, {0, 0, 0, 0}, {255, 10, 20, 30}},
      {4, {255, 10, 20, 30}, {0, 0, 0, 0}, {255, 10, 20, 30}},
      {6, {77, 10, 20, 30}, {0, 0, 0, 0}, {77, 10, 20, 30}},
      {1, {0, 9, 9, 9}, {0, 0, 0, 0}, {0, 9, 9, 9}},
      {1, {255, 10, 20, 30}, {255, 200, 100, 0}, {255, 200, 100, 0}},
      {1, {255, 0, 0, 0}, {51, 255, 255, 255}, {255, 51, 51, 51}},
      {4, {255, 100, 100, 250}, {255, 100, 200, 100}, {255, 200, 255, 255}},
      {4, {255, 100, 100, 100}, {51, 100, 100, 100}, {255, 120, 120, 120}},
      {6, {255, 100, 0, 255}, {255, 100, 255, 0}, {255, 161, 255, 255}},
      {6, {0, 0, 0, 0}, {255, 100, 100, 100}, {255, 100, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    host::World layer = host::World::FromImage(Filled(3, 2, c.layer));
    // This world is both operand and result: it goes in holding the drawn pixels and comes back
    // holding the blend, so it is built anew for each case.
    host::World out = host::World::FromImage(Filled(3, 2, c.drawn));
    TransferMode m{};
    m.mode = c.mode;
    m.opacity = 255;
    // The 2 is the height and the 3 the width, so the rectangle covers the whole 3 by 2 image.
    const Rect16 rect{0, 0, 2, 3};
    ASSERT_EQ(s.utils().transferWorld(s.input().effectRef, 1, 0, 0, &rect, &layer.record(), &m, nullptr, nullptr,
                                      nullptr, &out.record()),
              0);
    ExpectSameImage(out.ToImage(), Filled(3, 2, c.want));
  }
  host::World a(2, 2), b(2, 2);
  TransferMode other{};
  // A mode other than the 1, 4 and 6 above is refused with an error, not drawn as one of them.
  other.mode = 2;
  other.opacity = 255;
  EXPECT_EQ(s.utils().transferWorld(s.input().effectRef, 1, 0, 0, nullptr, &a.record(), &other, nullptr, nullptr,
                                    nullptr, &b.record()),
            ErrBeyondLimits);
}

}  // namespace
}  // namespace orv::test::render_frame_cases
