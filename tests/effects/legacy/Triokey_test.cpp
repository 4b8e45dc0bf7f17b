// SPDX-License-Identifier: MIT
// Triokey: its frame and definitions, the output rectangle of prepare-frame, the order of Key and
// Keep, the layer's alpha applied once (semi-transparent pixels), colour 1 alone against Tintkey,
// and the failure sweep over its render paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "frame_checks.h"

namespace orv::test::triokey_cases {
namespace {

// Exercises a keyer with three colours, each with its own operation, tolerance and softness,
// through host sessions. Colour 1 keys by default while the other two start at None, so a test
// that changes no operation sees a single key. Matte Only turns the combined matte into grey,
// which makes the order of operations readable as one byte. One test renders the same layer
// through Tintkey and demands equal images, so a change in keying behaviour has to reach both
// effects. The last test sends a set of render paths through FailureSweep.
constexpr int64_t F(int64_t v) { return v << 16; }
// Colour 1 has a removal slider that colours 2 and 3 lack, so the step between operations is 5
// from the first to the second but 4 from the second to the third. Don't derive one colour's
// numbers from another's.
enum { PView = 1, POp1 = 2, PColor1 = 3, PTolerance1 = 4, PSoftness1 = 5, PRemoval1 = 6, POp2 = 7, PColor2 = 8,
       PTolerance2 = 9, PSoftness2 = 10, POp3 = 11, PColor3 = 12, PTolerance3 = 13, PSoftness3 = 14, PMatch = 15,
       PChoke = 16 };
// Popup choices, counted from 1 as in the menu texts. Colour 1 offers only the first two, so Keep
// belongs to colours 2 and 3.
enum { None = 1, Key = 2, Keep = 3 };

const FrameRow kTriokey{"Triokey", "Triokey (obsolete)", "Keying", 1, 6, 0x200000, "VORN Triokey", 1, false,
                        "Key and keep pixels based on three different colors.", 46, "Triokey"};

TEST(TriokeyFrame, PropertyListStartupAndDefinitionsWithTheirLeftovers) {
  ExpectFrame(kTriokey, {2, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16});
  host::EffectSession s(LoadEffect("Triokey"));
  s.Open();
  // A colour keeps the alpha byte its operation popup's value left; the sliders after a colour
  // keep its default's blue and green bytes at +0x3e, those after a popup its default.
  const auto colour = [](int64_t alpha) {
    // Bytes run alpha, red, green, blue, with the value at 0x38 and the default at 0x3c; -1 is
    // 255, so both are blue. Colour 1 expects alpha 2 because its operation defaults to choice 2,
    // the others expect 1.
    return std::vector<Field>{{0x38, 1, alpha}, {0x39, 1, 0}, {0x3a, 1, 0}, {0x3b, 1, -1}, {0x3c, 1, alpha}, {0x3f, 1, -1}};
  };
  const auto percent = [](Fixed value, int64_t at3e) {
    // After a colour, green 0 and blue 255 are read as one signed little-endian 16-bit number:
    // 0xFF00, which is -256.
    return Slider(value, 0, F(100), 0, F(100), 1, 1, 0) + std::vector<Field>{{0x3e, 2, at3e}};
  };
  const char* ops3 = "None|Key This Color|Keep This Color";
  ExpectDefinitions(
      s, {{"View", ParamPopup, Popup(1, 3), "Final Output|Source Only|Matte Only"},
          {"Color 1 Operation", ParamPopup, Popup(2, 2), "None|Key This Color"},
          {"Color 1", ParamColor, colour(2)},
          {"Matching Tolerance 1", ParamFixedSlider, percent(F(15), -256)},
          {"Matching Softness 1", ParamFixedSlider, percent(0, -256)},
          {"Color 1 Removal", ParamFixedSlider, percent(0, -256)},
          {"Color 2 Operation", ParamPopup, Popup(1, 3) + std::vector<Field>{{0x80, 4, F(100)}}, ops3},
          {"Color 2", ParamColor, colour(1)},
          {"Matching Tolerance 2", ParamFixedSlider, percent(F(15), -256)},
          {"Matching Softness 2", ParamFixedSlider, percent(0, -256)},
          {"Color 3 Operation", ParamPopup, Popup(1, 3), ops3},
          {"Color 3", ParamColor, colour(1)},
          {"Matching Tolerance 3", ParamFixedSlider, percent(F(15), -256)},
          {"Matching Softness 3", ParamFixedSlider, percent(0, -256)},
          {"Match colors", ParamPopup, Popup(1, 3), "Using RGB|Using Hue|Using Chroma"},
          {"Choke Matte", ParamFixedSlider, Slider(0, -F(100), F(100), -F(10), F(10), 2, 0, 0) + std::vector<Field>{{0x3e, 2, 1}}}});
  ExpectDefineParamsStopsAtFailure("Triokey", 16);
}

TEST(TriokeyFrame, PrepareFrameGivesTheLayersRectangleExceptForMatteOnly) {
  for (int32_t view : {1, 2, 3}) {
    SCOPED_TRACE(view);
    host::EffectSession s(LoadEffect("Triokey"));
    s.Open();
    SetPopup(s, PView, view);
    // Slot 0 is the layer and params() begins with parameter 1, hence the minus one below. The
    // vector gets its full size first because ptrs holds addresses into it, which growing would
    // invalidate.
    std::vector<ParamSlot> slots(size_t(s.paramCount()));
    std::vector<ParamSlot*> ptrs;
    for (int32_t i = 0; i < s.paramCount(); ++i) {
      if (i > 0) slots[size_t(i)] = s.params()[size_t(i) - 1].value;
      ptrs.push_back(&slots[size_t(i)]);
    }
    slots[0].kind = ParamLayer;
    // Top, left, bottom, right: width 25 - 5 = 20, height 7 - (-3) = 10. The origin is the negated
    // top left corner, so y is 3 and x is -5.
    slots[0].u.world.extent = Rect16{-3, 5, 7, 25};
    PixelWorld requested{};
    ASSERT_EQ(s.Call(CmdPrepareFrame, ptrs.data(), &requested), 0);
    // The host hands out width -1 ("not chosen") and zeros.
    const bool kept = view == 3;
    // Matte Only must leave the reply alone, so the host's starting values come back.
    EXPECT_EQ(s.reply().outWidth, kept ? -1 : 20);
    EXPECT_EQ(s.reply().outHeight, kept ? 0 : 10);
    EXPECT_EQ(s.reply().outOriginY, kept ? 0 : 3);
    EXPECT_EQ(s.reply().outOriginX, kept ? 0 : -5);
  }
}

// Returns the caller's own session so that Render can be chained to it; the reference lives no
// longer than that session.
host::EffectSession& Open(host::EffectSession& s, const host::Image& layer) {
  s.SetLayer(0, layer);
  s.Open();
  return s;
}

// Changes the current value, not the default. The index must be that of a colour parameter, since
// nothing here checks the kind, and 0 would wrap around.
void SetColour(host::EffectSession& s, int32_t index, ArgbPixel c) {
  s.params()[size_t(index) - 1].value.u.color.value = c;
}

TEST(TriokeyRender, AKeepOverridesEarlierKeysAndALaterKeyTheKeep) {
  // All three colours red; the red pixel's matte in "Matte Only", the green one is never near.
  const ArgbPixel red{255, 255, 0, 0}, green{255, 0, 255, 0};
  host::Image layer(2, 1);
  layer.at(0, 0) = red, layer.at(1, 0) = green;
  // Colours apply in the order 1, 2, 3 and the last matching operation decides: Key, Keep, Key
  // ends at 0, while None, Key, Keep ends at 255. Green is 2 * 255 squared = 130050 from red, far
  // beyond the default tolerance of 66 squared, so it stays at 255 throughout.
  const struct {
    int32_t op1, op2, op3;
    uint8_t redMatte;
  } rows[] = {
      {Key, None, None, 0},  {Key, Keep, None, 255}, {Key, Keep, Key, 0}, {None, Key, Keep, 255},
      {None, Keep, None, 255}, {None, None, Key, 0},  {None, None, None, 255},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.op1) + std::to_string(r.op2) + std::to_string(r.op3));
    host::EffectSession s(LoadEffect("Triokey"));
    Open(s, layer);
    SetPopup(s, PView, 3);
    SetPopup(s, POp1, r.op1), SetPopup(s, POp2, r.op2), SetPopup(s, POp3, r.op3);
    // Colours set to None get red too; if None still keyed, the last row would give 0 instead of
    // 255.
    for (int32_t c : {PColor1, PColor2, PColor3}) SetColour(s, c, red);
    const host::RenderResult out = s.Render({});
    ASSERT_EQ(out.error, 0);
    EXPECT_EQ(At(out, 0, 0).red, r.redMatte);
    EXPECT_EQ(At(out, 1, 0).red, 255);
  }
}

TEST(TriokeyRender, TheLayersAlphaCountsOnce) {
  // Semi-transparent pixels far from the blue key keep their alpha, in both views; with no Key
  // at all (only None, or a Keep) the output is the layer itself, transparent pixels included.
  host::Image layer(4, 1);
  // Alpha applied twice would turn 128 into 128 * 128 / 255 = 64, and the next pixel's 64 into 16.
  // Both pixels lie 100125 from blue, so their matte is full and cannot account for a loss.
  layer.at(0, 0) = {128, 200, 10, 10};
  layer.at(1, 0) = {64, 10, 200, 10};
  layer.at(2, 0) = {0, 70, 80, 90};
  layer.at(3, 0) = {200, 0, 0, 250};  // near the key: keyed
  {
    host::EffectSession s(LoadEffect("Triokey"));
    const host::RenderResult out = Open(s, layer).Render({});
    ASSERT_EQ(out.error, 0);
    EXPECT_TRUE(At(out, 0, 0) == layer.at(0, 0));
    EXPECT_TRUE(At(out, 1, 0) == layer.at(1, 0));
    // Only alpha is pinned for the transparent pixel here; the cases without a Key below also
    // require its colours to survive.
    EXPECT_EQ(At(out, 2, 0).alpha, 0);
    EXPECT_TRUE(At(out, 3, 0) == (ArgbPixel{0, 0, 0, 0}));
    SetPopup(s, PView, 3);
    const host::RenderResult matte = s.Render({});
    const uint8_t grey[] = {128, 64, 0, 0};
    for (int32_t x = 0; x < 4; ++x) EXPECT_TRUE(At(matte, x, 0) == (ArgbPixel{255, grey[x], grey[x], grey[x]})) << x;
  }
  for (const auto& ops : {std::vector<int32_t>{None, None, None}, std::vector<int32_t>{None, Keep, Keep}}) {
    host::EffectSession s(LoadEffect("Triokey"));
    Open(s, layer);
    SetPopup(s, POp1, ops[0]), SetPopup(s, POp2, ops[1]), SetPopup(s, POp3, ops[2]);
    // The choke must have no effect without a Key. The near-blue pixel has to come through
    // unchanged as well.
    SetFixed(s, PChoke, F(3));
    const host::RenderResult out = s.Render({});
    ASSERT_EQ(out.error, 0);
    ExpectSameImage(out.output.ToImage(), layer);
  }
}

TEST(TriokeyRender, ColourOneAloneIsTintkey) {
  // The formula never wraps a byte: the far corner is alpha 241, red 232, green 180, blue 255 -
  // 160 - 27 = 68. The first pixel is exactly blue, and alpha is at least 1, so no pixel is
  // transparent.
  host::Image layer(9, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 9; ++x)
      layer.at(x, y) = ArgbPixel{uint8_t(1 + x * 30), uint8_t(x * 29), uint8_t(y * 60), uint8_t(255 - x * 20 - y * 9)};
  // One row per match space: the first with a hard edge, the others with softness, removal and a
  // choke of either sign.
  const struct {
    int32_t space;
    Fixed tolerance, softness, removal, choke;
  } rows[] = {{1, F(15), 0, 0, 0}, {2, F(20), F(40), F(50), F(3)}, {3, F(10), F(25), F(100), -F(2)}};
  for (const auto& r : rows) {
    for (int32_t view : {1, 3}) {
      SCOPED_TRACE(std::to_string(r.space) + " view " + std::to_string(view));
      // Neither key colour is set below, so the comparison relies on both effects defaulting to
      // blue.
      host::EffectSession t(LoadEffect("Tintkey")), k(LoadEffect("Triokey"));
      Open(t, layer), Open(k, layer);
      // Tintkey: View, Key Color, Match, Tolerance, Softness, Choke, Removal.
      SetPopup(t, 1, view), SetPopup(t, 3, r.space);
      // Choke and removal are 6 and 7 here but 16 and 6 in Triokey; a mix-up would still compile.
      SetFixed(t, 4, r.tolerance), SetFixed(t, 5, r.softness), SetFixed(t, 6, r.choke), SetFixed(t, 7, r.removal);
      SetPopup(k, PView, view), SetPopup(k, PMatch, r.space);
      SetFixed(k, PTolerance1, r.tolerance), SetFixed(k, PSoftness1, r.softness), SetFixed(k, PChoke, r.choke);
      SetFixed(k, PRemoval1, r.removal);
      // Colours 2 and 3 are None however near they lie.
      SetColour(k, PColor2, ArgbPixel{255, 30, 29, 0});
      const host::RenderResult a = t.Render({}), b = k.Render({});
      ASSERT_EQ(a.error, 0);
      ASSERT_EQ(b.error, 0);
      // This shows agreement, not correct values; Tintkey's own tests pin those.
      ExpectSameImage(b.output.ToImage(), a.output.ToImage());
    }
  }
}

TEST(TriokeyRender, DamagedValuesRenderWithoutFault) {
  // Operations beyond their choices do nothing; sliders beyond their ranges count as the nearer end.
  for (const int32_t op : {0, 4, -1, INT32_MAX}) {
    for (const Fixed extreme : {INT32_MAX, INT32_MIN}) {
      host::EffectSession s(LoadEffect("Triokey"));
      s.SetLayer(0, Ramp(4, 3));
      s.Open();
      // Colours 2 and 3 keep valid operations, so their damaged tolerance and softness still
      // matter when colour 1 does nothing.
      SetPopup(s, POp1, op), SetPopup(s, POp2, Keep), SetPopup(s, POp3, Key), SetPopup(s, PMatch, op);
      for (int32_t p : {PTolerance1, PSoftness1, PRemoval1, PTolerance2, PSoftness2, PTolerance3, PSoftness3, PChoke})
        SetFixed(s, p, extreme);
      EXPECT_EQ(s.Render({}).error, 0) << op << " " << extreme;
    }
  }
}

TEST(TriokeySweep, EveryRenderPathCleansUp) {
  // Operation 1 stays at its default, Key, in each row. Between them the rows take the three match
  // spaces, Keep before Key and Key before Keep, chokes of either sign and none, and both
  // qualities. The fourth combines Source Only with two more keys and a choke.
  const struct {
    int32_t view, space, op2, op3;
    Fixed choke, removal;
    int32_t quality;
  } rows[] = {
      {1, 1, None, None, 0, 0, 1},     {1, 2, Keep, Key, F(4), F(50), 1}, {3, 3, Key, Keep, -F(2), 0, 0},
      {2, 1, Key, Key, F(4), 0, 1},    {1, 3, None, None, F(2), F(100), 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.view) + " " + std::to_string(r.space));
    // A new session per row keeps one row's parameters out of the next.
    host::EffectSession s(LoadEffectOnce("Triokey"));
    s.SetLayer(0, Ramp(5, 3));
    s.Open();
    SetPopup(s, PView, r.view);
    SetPopup(s, PMatch, r.space);
    SetPopup(s, POp2, r.op2), SetPopup(s, POp3, r.op3);
    SetFixed(s, PChoke, r.choke);
    SetFixed(s, PRemoval1, r.removal);
    EXPECT_TRUE(FailureSweep(s, {0, r.quality, 8}));
  }
}

}  // namespace
}  // namespace orv::test::triokey_cases
