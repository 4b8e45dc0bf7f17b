// SPDX-License-Identifier: MIT
// Alphasource: its frame and definitions (two checkboxes without a name), the levels table with
// the gamma as exponent, all ten matte values, composite and invert, the centring of a matte of
// another size, and the failure sweep over its render paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "frame_checks.h"

namespace orv::test::alphasource_cases {
namespace {

// Runs the Alphasource plug-in in a host session and checks the alpha it writes while the layer's
// colour must survive. The expected values follow one path: a matte value is picked from the matte
// pixel, inverted if asked, sent through a 256-entry levels table and, with composite on,
// multiplied by the layer's own alpha. Session prepares layer and matte and switches composite
// off, so most render tests see the table's result directly. The centring test puts a spy in front
// of the host's copy routine to see the rectangles used. F turns whole numbers into 16.16 fixed
// point.
constexpr int64_t F(int64_t v) { return v << 16; }
enum { PMatte = 1, PUse = 2, PInBlack = 3, PInWhite = 4, PGamma = 5, POutBlack = 6, POutWhite = 7, PInvert = 8,
       PStretch = 9, PComposite = 10 };
// Popup values, counted from 1 in the order of the entries in the definition's text: Luminance is
// 5 and Off is 10.
enum { Red = 1, Green, Blue, Alpha, Luminance, Hue, Lightness, Saturation, Full, Off };

const FrameRow kAlphasource{"Alphasource", "Alphasource (obsolete)", "Channel", 1, 2, 0x200440, "VORN Alphasource", 1,
                            false, "Create traveling mattes.", 46, "Alphasource"};

TEST(AlphasourceFrame, PropertyListStartupAndDefinitionsWithTheirLeftovers) {
  ExpectFrame(kAlphasource, {2, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16});
  host::EffectSession s(LoadEffect("Alphasource"));
  s.Open();
  const std::vector<Field> keep3e{{0x3e, 2, 4}};  // the popup's default under the sliders
  // The unnamed checkboxes have only their first name byte cleared: the rest of the name before
  // them ("Matte Output White Level", "If Layer Sizes Differ") stays.
  ExpectDefinitions(
      s, {{"Take Matte From Layer", ParamLayer, {{0x80, 4, -1}, {0x38, 4, 0}}},
          {"Use For Matte", ParamPopup, Popup(4, 10) + std::vector<Field>{{0x80, 4, -1}},
           "Red Channel|Green Channel|Blue Channel|Alpha Channel|Luminance|Hue|Lightness|Saturation|Full|Off"},
          {"Matte Input Black Level", ParamIntSlider, Slider(0, 0, 255, 0, 255, 0, 0, 0) + keep3e},
          {"Matte Input White Level", ParamIntSlider, Slider(255, 0, 255, 0, 255, 0, 0, 0) + keep3e},
          {"Matte Gamma", ParamFixedSlider, Slider(F(1), 0, F(10), 0, F(5), 1, 0, 0) + keep3e},
          {"Matte Output Black Level", ParamIntSlider, Slider(0, 0, 255, 0, 255, 1, 0, 0) + keep3e},
          {"Matte Output White Level", ParamIntSlider, Slider(255, 0, 255, 0, 255, 1, 0, 0) + keep3e},
          {"", ParamCheckbox, Checkbox(0) + std::vector<Field>{{0x11, 1, 'a'}, {0x80, 4, 255}}, "Invert Matte"},
          {"If Layer Sizes Differ", ParamCheckbox, Checkbox(1), "Stretch Matte to Fit"},
          {"", ParamCheckbox, Checkbox(1) + std::vector<Field>{{0x11, 1, 'f'}}, "Composite Matte with Original"}});
  ExpectDefineParamsStopsAtFailure("Alphasource", 10);
}

// The layer: opaque (or `alpha`) pixels whose colour must survive; the matte: its alpha the column.
host::Image Layer(int32_t w, uint8_t alpha = 255) { return Filled(w, 1, ArgbPixel{alpha, 10, 20, 30}); }

// Composite is on by default, which would multiply the result by the layer's alpha, so it is
// cleared here; tests that want it set it again afterwards. A null matte leaves the matte layer
// unset.
host::EffectSession& Session(host::EffectSession& s, const host::Image& layer, const host::Image* matte) {
  s.SetLayer(0, layer);
  if (matte != nullptr) s.SetLayer(PMatte, *matte);
  s.Open();
  SetCheckbox(s, PComposite, 0);
  return s;
}

TEST(AlphasourceRender, LevelsTableWithTheGammaAsExponent) {
  host::Image matte(256, 1);
  // Each column's alpha is its own number and the popup's default is the alpha channel, so output
  // column i shows entry i of the levels table. Matte and layer are both 256 wide, so no scaling
  // blurs this.
  for (int32_t x = 0; x < 256; ++x) matte.at(x, 0) = ArgbPixel{uint8_t(x), 0, 0, 0};
  const struct {
    const char* what;
    int32_t inBlack, inWhite;
    Fixed gamma;
    int32_t outBlack, outWhite;
    std::vector<std::pair<int32_t, uint8_t>> entries;
  } rows[] = {
      // t * span reaches 2^40: it must not wrap in 32 bits.
      {"defaults: identity", 0, 255, F(1), 0, 255, {{0, 0}, {64, 64}, {128, 128}, {255, 255}}},
      {"gamma 2 darkens", 0, 255, F(2), 0, 255, {{0, 0}, {64, 16}, {128, 64}, {255, 255}}},
      {"gamma 0: output white", 0, 255, 0, 0, 255, {{0, 255}, {64, 255}, {255, 255}}},
      {"crossed input levels: a step at 75", 100, 50, F(1), 0, 255, {{0, 0}, {75, 0}, {76, 255}, {255, 255}}},
      {"output black above white inverts", 0, 255, F(1), 200, 50, {{0, 200}, {64, 162}, {128, 125}, {255, 50}}},
      {"levels from the low 16 bits", 0x10000, 0x100FF, F(1), 0, 0x700FF, {{64, 64}, {200, 200}}},
  };
  // Gamma 2 squares the input: 255 * (64 / 255)^2 = 16.06, so 16. With output 200 to 50, entry 128
  // is 200 - 150 * 128 / 255 = 124.7, rounded to 125. Crossed input levels 100 and 50 give a step
  // at their middle, 75. Of a level only the low 16 bits count, so 0x100FF acts as 255.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    host::EffectSession s(LoadEffect("Alphasource"));
    Session(s, Layer(256), &matte);
    SetInt(s, PInBlack, r.inBlack), SetInt(s, PInWhite, r.inWhite), SetFixed(s, PGamma, r.gamma);
    SetInt(s, POutBlack, r.outBlack), SetInt(s, POutWhite, r.outWhite);
    const host::RenderResult out = s.Render({});
    ASSERT_EQ(out.error, 0);
    for (const auto& [i, v] : r.entries) EXPECT_EQ(At(out, i, 0).alpha, v) << i;
    // The alpha is taken from the output itself, so this line compares only the colour bytes.
    EXPECT_TRUE(At(out, 9, 0) == (ArgbPixel{At(out, 9, 0).alpha, 10, 20, 30}));
  }
}

TEST(AlphasourceRender, TheTenMatteValuesAndInvert) {
  // Apart from the hue, which the host supplies, the nine expected values all differ, so a
  // mixed-up channel cannot pass unnoticed.
  const ArgbPixel m{77, 200, 100, 50};
  const host::Image matte = Filled(1, 1, m);
  host::EffectSession probe(LoadEffect("Alphasource"));
  int32_t hue = 0;
  // The hue is asked from the host's own routine, so the test checks that the effect uses that
  // result and does not repeat its formula.
  probe.utils().hue(0, &m, &hue);
  // Luminance (59800 + 58700 + 5700 + 5) / 10 / 100 = 124; lightness (200 + 50 + 1) / 2 = 125;
  // saturation 255 * 150 / 250 = 153.
  const std::pair<int32_t, int32_t> rows[] = {{Red, 200},       {Green, 100}, {Blue, 50},         {Alpha, 77},
                                              {Luminance, 124}, {Hue, hue},   {Lightness, 125}, {Saturation, 153},
                                              {Full, 255},      {Off, 0}};
  for (const auto& [channel, a] : rows) {
    for (int32_t invert : {0, 1}) {
      SCOPED_TRACE(std::to_string(channel) + " invert " + std::to_string(invert));
      host::EffectSession s(LoadEffect("Alphasource"));
      Session(s, Layer(1), &matte);
      SetPopup(s, PUse, channel);
      SetCheckbox(s, PInvert, invert);
      const host::RenderResult out = s.Render({});
      ASSERT_EQ(out.error, 0);
      // Levels are at their defaults, an identity table, so the matte value arrives unchanged, or
      // as 255 - a when inverted. Full then gives 0 and Off 255.
      EXPECT_TRUE(At(out, 0, 0) == (ArgbPixel{uint8_t(invert ? 255 - a : a), 10, 20, 30}));
    }
  }
}

TEST(AlphasourceRender, CompositeFullOffAndNoMatte) {
  // The layer's own alpha 100; output black 30 makes levels[0] 30.
  const host::Image matte = Filled(2, 1, ArgbPixel{255, 255, 255, 255});
  const struct {
    const char* what;
    int32_t use, invert, composite;
    bool noMatte;
    uint8_t alpha;
  } rows[] = {
      {"full, composite: a copy", Full, 0, 1, false, 100},
      {"full, no composite: opaque", Full, 0, 0, false, 255},
      {"off: levels[0]", Off, 0, 0, false, 30},
      {"off, composite: levels[0] times alpha", Off, 0, 1, false, 12},  // 30 * 100 / 255 = 11.8
      {"inverted full: levels[0]", Full, 1, 0, false, 30},
      {"no matte, alpha channel: levels[0]", Alpha, 0, 0, true, 30},
  };
  // The inverted row fixes the order of steps: Full is 255, inverted 0, and only then looked up,
  // giving levels[0] = 30. Inverting after the table would give 0. A missing matte layer reads as
  // 0 and so gives 30 as well. Compositing rounds: 30 * 100 / 255 = 11.76 becomes 12.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    host::EffectSession s(LoadEffect("Alphasource"));
    Session(s, Layer(2, 100), r.noMatte ? nullptr : &matte);
    SetPopup(s, PUse, r.use);
    SetCheckbox(s, PInvert, r.invert);
    SetCheckbox(s, PComposite, r.composite);
    SetInt(s, POutBlack, 30);
    const host::RenderResult out = s.Render({});
    ASSERT_EQ(out.error, 0);
    for (int32_t x = 0; x < 2; ++x) EXPECT_TRUE(At(out, x, 0) == (ArgbPixel{r.alpha, 10, 20, 30})) << x;
  }
}

// The spy is installed as a plain function pointer and cannot capture anything, so its records
// live in this static list. It keeps its contents between renders and has to be cleared before
// each one.
std::vector<std::pair<Rect16, Rect16>>& Copies() {
  static std::vector<std::pair<Rect16, Rect16>> copies;
  return copies;
}
CopyWorldFn g_hostCopy = nullptr;
int32_t SpyCopy(uint32_t ref, PixelWorld* src, PixelWorld* dst, const Rect16* s, const Rect16* d) {
  // A null rectangle is recorded as four times -1, which equals none of the expected rectangles,
  // so a copy without rectangles fails the comparison.
  Copies().push_back({s ? *s : Rect16{-1, -1, -1, -1}, d ? *d : Rect16{-1, -1, -1, -1}});
  return g_hostCopy(ref, src, dst, s, d);
}
bool Same(const Rect16& a, const Rect16& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Rectangles are top, left, bottom, right. Half of a difference of 3 columns is 1.5: it goes up to
// 2 when a wider matte is cut, and down to 1 when a narrower one is placed. So 8 columns keep 2 to
// 6, and 2 columns land on 1 to 3.
TEST(AlphasourceRender, CentringCutsAlikeOnBothSidesOrLeavesTheOddColumnRight) {
  const struct {
    int32_t mw;
    Rect16 src, dst;
  } rows[] = {
      {8, {0, 2, 1, 6}, {0, 0, 1, 5}},  // 3 wider: 2 columns cut a side, the 4-column strip scaled to 5
      {2, {0, 0, 1, 2}, {0, 1, 1, 3}},  // 3 narrower: at column 1, one transparent column left, two right
      {5, {0, 0, 1, 5}, {0, 0, 1, 5}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mw);
    host::Image matte(r.mw, 1);
    // Alphas start at 40, so a matte column can be told from an empty one, which reads 0.
    for (int32_t x = 0; x < r.mw; ++x) matte.at(x, 0) = ArgbPixel{uint8_t(40 + x), 0, 0, 0};
    host::EffectSession s(LoadEffect("Alphasource"));
    Session(s, Layer(5), &matte);
    // Stretching is on by default and would scale the matte to the layer instead of centring it.
    SetCheckbox(s, PStretch, 0);
    Copies().clear();
    // The host's routine has to be saved before the spy replaces it. In the other order the spy
    // would call itself without end.
    g_hostCopy = s.utils().copyWorld;
    s.utils().copyWorld = SpyCopy;
    const host::RenderResult out = s.Render({});
    ASSERT_EQ(out.error, 0);
    ASSERT_EQ(Copies().size(), 1u);
    EXPECT_TRUE(Same(Copies()[0].first, r.src));
    EXPECT_TRUE(Same(Copies()[0].second, r.dst));
    // Only the narrower matte leaves columns uncovered; these must come out with alpha 0.
    if (r.mw == 2) {
      const uint8_t want[] = {0, 40, 41, 0, 0};
      for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(At(out, x, 0).alpha, want[x]) << x;
    }
  }
}

TEST(AlphasourceRender, DamagedValuesRenderWithoutFault) {
  // A channel beyond the ten counts as "Off"; levels beyond 0..255 and any gamma give a table
  // limited to 0..255 (a negative gamma raises 0 to an infinite power).
  const struct {
    int32_t use;
    int32_t level;
    Fixed gamma;
  } rows[] = {{0, INT32_MAX, INT32_MAX}, {11, INT32_MIN, INT32_MIN}, {-3, 0x7FFF, -F(1)}, {Hue, -0x8000, 1}};
  for (const auto& r : rows) {
    host::EffectSession s(LoadEffect("Alphasource"));
    // The matte is 3 by 3 and the layer 4 by 1, so with stretching off it is narrower and taller
    // at once.
    const host::Image matte = Ramp(3, 3);
    Session(s, Layer(4), &matte);
    SetPopup(s, PUse, r.use);
    // Black and white get the same level, so the input range is zero in each of these rows, on top
    // of the extreme values.
    for (int32_t p : {PInBlack, PInWhite, POutBlack, POutWhite}) SetInt(s, p, r.level);
    SetFixed(s, PGamma, r.gamma);
    // Invert gets 7, a value that a checkbox does not normally hold. Only the absence of an error
    // is checked here, not the pixels.
    SetCheckbox(s, PComposite, 1), SetCheckbox(s, PInvert, 7), SetCheckbox(s, PStretch, 0);
    EXPECT_EQ(s.Render({}).error, 0) << r.use;
  }
}

TEST(AlphasourceSweep, EveryRenderPathChecksInOnceAndReleasesTheTable) {
  const struct {
    const char* what;
    int32_t use, stretch, composite;
    int32_t mw;  // 0: no matte layer
  } rows[] = {
      {"stretched, composite", Alpha, 1, 1, 3}, {"centred, luminance", Luminance, 0, 0, 9},
      {"centred, hue, composite", Hue, 0, 1, 2}, {"no matte", Saturation, 1, 1, 0}, {"full", Full, 1, 0, 4},
  };
  // Against the layer's 5 columns the matte widths cover narrower and wider mattes, and width 0
  // stands for no matte layer. The heights are equal, so only the columns need centring.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    host::EffectSession s(LoadEffectOnce("Alphasource"));
    s.SetLayer(0, Ramp(5, 3));
    if (r.mw != 0) s.SetLayer(PMatte, Ramp(r.mw, 3));
    s.Open();
    SetPopup(s, PUse, r.use);
    SetCheckbox(s, PStretch, r.stretch);
    SetCheckbox(s, PComposite, r.composite);
    SetFixed(s, PGamma, F(2));
    EXPECT_TRUE(FailureSweep(s, {0, 1, 8}));
  }
}

}  // namespace
}  // namespace orv::test::alphasource_cases
