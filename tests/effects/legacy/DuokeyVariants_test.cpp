// SPDX-License-Identifier: MIT
// Duokey3, Duokey2 and Duokey1: their frames and definitions with the leftovers, the tables each
// builds its own way, their own choke index, Duokey1's four views, and their failure sweeps.
#include <gtest/gtest.h>

#include "duokey_fixtures.h"
#include "failure_sweep.h"
#include "frame_checks.h"

namespace orv::test::duokey::duokeyvariants_cases {
namespace {

// Checks three sibling modules against references rather than stored pictures: definition rows for
// their parameters, LevelOf for Duokey3's tables, and Duokey4 with equivalent settings for Duokey2
// and Duokey1. All of them share the first four parameter indexes, and each module's own
// parameters continue from 5. ExpectSameRender renders two prepared sessions and compares the
// images, so both must have the same layer, key and accuracy beforehand. The choke test reads a
// blur log that outlives a single render and has to be cleared before each one.
enum { PView = 1, PKey, PAccuracy, PSpill };
// Black, white and gamma must stay adjacent in this order for each stage: the levels test reaches
// them as first, first + 1 and first + 2. D3Choke comes to 14, the last row of Duokey3's
// definitions.
enum { D3ABlack = 5, D3AWhite, D3AGamma, D3BBlack, D3BWhite, D3BGamma, D3MBlack, D3MWhite, D3MGamma, D3Choke };
enum { D2ABright = 5, D2AContrast, D2BBright, D2BContrast, D2MBright, D2MContrast, D2Choke };
enum { D1MBlack = 5, D1MWhite, D1Choke };
// Duokey4's indexes for the matte's input levels, repeated here because its own enum is local to
// its test. They have to move if parameters are inserted before them there.
enum { D4MInBlack = 15, D4MInWhite = 16 };

// The separator "(-" takes up entry 9, so the four-up view is 10 and the view loops below skip 9.
constexpr const char* kViewList =
    "Source|Matte Partial A Uncorrected|Matte Partial A Corrected|Matte Partial B Uncorrected|Matte Partial B "
    "Corrected|Matte Uncorrected|Matte Corrected|Final Output|(-|[A, B, Matte] Corrected, Final";

// The first four definitions; the colour keeps the View default in its alpha byte.
std::vector<DefinitionRow> CommonRows(int64_t viewDefault, int64_t viewCount, const char* views) {
  // The 1 is the default of the accuracy popup, defined just before this slider.
  const std::vector<Field> popupLeft{{0x3e, 2, 1}};
  return {{"View", ParamPopup, Popup(viewDefault, viewCount) + std::vector<Field>{ParamFlags(0)}, views},
          {"Key Color",
           ParamColor,
           {{0x38, 1, viewDefault}, {0x39, 1, 0}, {0x3a, 1, 0}, {0x3b, 1, -1}, {0x3c, 1, viewDefault}, {0x3f, 1, -1}}},
          {"Color Matching Accuracy", ParamPopup, Popup(1, 2), "Faster|More Accurate"},
          {"Spill Suppression", ParamFixedSlider, Slider(0, 0, F(1), 0, F(1), 1, 1, 0) + popupLeft}};
}
// The left list is taken by value, so the caller's copy is untouched. Order matters: a row's
// position is its parameter index.
std::vector<DefinitionRow> operator+(std::vector<DefinitionRow> a, const std::vector<DefinitionRow>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// A black point after a slider whose value's low byte is 0, and a white point: the alpha byte stays 0.
const std::vector<Field> kBlackPoint{{0x38, 4, 0}, {0x3c, 4, 0}};
// -256 is 0xFFFFFF00, stored in little-endian order as 0, 255, 255, 255: alpha 0, then full red,
// green and blue.
const std::vector<Field> kWhitePoint{{0x38, 4, -256}, {0x3c, 4, -256}};
// After a white point the sliders clear only the first byte at +0x3c.
const std::vector<Field> kAfterWhite{{0x3d, 1, -1}};
// Holds no leftover bytes, because they depend on what was defined before: Duokey3 and Duokey1 add
// kAfterWhite, Duokey2 the popup's 1 at +0x3e.
const std::vector<Field> kChoke = Slider(0, -F(100), F(100), -F(10), F(10), 2, 0, 0);

TEST(DuokeyVariantsFrame, PropertyListsStartupAndDefinitions) {
  const FrameRow rows[] = {
      {"Duokey3", "Duokey3/BP & WP (obsolete)", "Keying", 1, 8, 0x200000, "VORN Duokey3/BP & WP", 1, false,
       "Color-difference keying with black-point & white-point controls", 46, "Duokey3/BP & WP"},
      {"Duokey2", "Duokey2/B&C (obsolete)", "Keying", 1, 8, 0x200000, "VORN Duokey2/B&C", 1, false,
       "Color-difference keying with brightness and contrast controls", 46, "Duokey2/B&C"},
      {"Duokey1", "Duokey1/Basic (obsolete)", "Keying", 1, 7, 0x200040, "VORN Duokey1/Basic", 1, false,
       "Basic color-difference keying.", 46, "Duokey1/Basic"},
  };
  for (const FrameRow& row : rows) ExpectFrame(row, {2, 5, 6, 7, 8, 9, 10, 12, 13, 14, 16});

  // One row serves all three gammas, since each of them directly follows a white point.
  const std::vector<Field> gamma = Slider(F(1), 0, F(10), 0, F(5), 1, 0, 0) + kAfterWhite;
  // Duokey2 has no colour after the accuracy popup, so the popup's default of 1 is still at +0x3e
  // in all its sliders.
  const std::vector<Field> amount = Slider(0, -F(100), F(100), -F(100), F(100), 1, 0, 0) + std::vector<Field>{{0x3e, 2, 1}};
  struct Module {
    const char* name;
    std::vector<DefinitionRow> rows;
  };
  const Module modules[] = {
      {"Duokey3", CommonRows(8, 10, kViewList) + std::vector<DefinitionRow>{
                      {"Partial A Black Pt", ParamColor, kBlackPoint}, {"Partial A White Pt", ParamColor, kWhitePoint},
                      {"Partial A Gamma", ParamFixedSlider, gamma},
                      {"Partial B Black Pt", ParamColor, kBlackPoint}, {"Partial B White Pt", ParamColor, kWhitePoint},
                      {"Partial B Gamma", ParamFixedSlider, gamma},
                      {"Matte Black Pt", ParamColor, kBlackPoint}, {"Matte White Pt", ParamColor, kWhitePoint},
                      {"Matte Gamma", ParamFixedSlider, gamma},
                      {"Choke Matte", ParamFixedSlider, kChoke + kAfterWhite}}},
      {"Duokey2", CommonRows(8, 10, kViewList) + std::vector<DefinitionRow>{
                      {"Partial A Brightness", ParamFixedSlider, amount},
                      {"Partial A Contrast", ParamFixedSlider, amount},
                      {"Partial B Brightness", ParamFixedSlider, amount},
                      {"Partial B Contrast", ParamFixedSlider, amount},
                      {"Matte Brightness", ParamFixedSlider, amount},
                      {"Matte Contrast", ParamFixedSlider, amount},
                      {"Choke Matte", ParamFixedSlider, kChoke + std::vector<Field>{{0x3e, 2, 1}}}}},
      {"Duokey1", CommonRows(1, 4, "Final Output|Source|Matte Uncorrected|Matte Corrected") +
                      std::vector<DefinitionRow>{{"Matte Black Point", ParamColor, kBlackPoint},
                                                 {"Matte White Point", ParamColor, kWhitePoint},
                                                 {"Choke Matte", ParamFixedSlider, kChoke + kAfterWhite}}},
  };
  for (const Module& m : modules) {
    SCOPED_TRACE(m.name);
    host::EffectSession s(LoadEffect(m.name));
    s.Open();
    ExpectDefinitions(s, m.rows);
    // The row count doubles as the expected parameter count: 14 for Duokey3, 11 for Duokey2 and 7
    // for Duokey1, equal to each one's choke index.
    ExpectDefineParamsStopsAtFailure(m.name, int32_t(m.rows.size()));
  }
}

// Ramps that show one table whole through a view with the blue key: red r gives Av = A[r]; blue
// 255 - i gives Bv = B[i]; (r, 0, 255) gives the screen r.
host::Image StageRamp(int32_t view) {
  host::Image image(256, 1);
  // For view 5 column 40 gets blue 215, so Bv is 255 - 215 = 40. In the other ramp blue stays 255
  // and Bv 0, which leaves the screen equal to Av.
  for (int32_t i = 0; i < 256; ++i)
    image.at(i, 0) = view == 5 ? ArgbPixel{255, 0, 0, uint8_t(255 - i)} : ArgbPixel{255, uint8_t(i), 0, 255};
  return image;
}

TEST(Duokey3Render, LevelsFromTheRedBytesOfTheColours) {
  struct Case {
    const char* what;
    int32_t first;  // the stage's black point; white point and gamma follow
    int32_t view;   // the view that shows that stage's table
    // Green and blue differ from red on purpose: a table built from another byte, or from
    // luminance, would not match the expected levels.
    ArgbPixel black, white;
    Fixed gamma;
    Levels want;
  };
  // Crossed points collapse to their midpoint: black 200 and white 50 give (200 + 50) / 2 = 125
  // for both ends, a hard step instead of an inverted ramp.
  const Case cases[] = {
      {"crossed: a step at 125", D3MBlack, 7, {0, 200, 10, 10}, {0, 50, 240, 240}, F(1), {125, 125}},
      {"crossed partial A", D3ABlack, 3, {0, 200, 10, 10}, {0, 50, 240, 240}, F(1), {125, 125}},
      {"partial B, other bytes ignored", D3BBlack, 5, {0, 40, 255, 0}, {0, 200, 0, 255}, F(1), {40, 200}},
      {"gamma 2 darkens", D3ABlack, 3, {0, 0, 99, 99}, {0, 255, 1, 1}, F(2), {0, 255, 2.0}},
      {"matte gamma 0.5 brightens", D3MBlack, 7, {0, 10, 0, 0}, {0, 250, 0, 0}, F(1) / 2, {10, 250, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session keeps the other stages at their defaults. The matte cases need this, because
    // their ramp passes through the partial tables before it reaches the matte's.
    host::EffectSession s(LoadEffect("Duokey3"));
    s.SetLayer(0, StageRamp(c.view));
    s.Open();
    SetColor(s, c.first, c.black);
    SetColor(s, c.first + 1, c.white);
    SetFixed(s, c.first + 2, c.gamma);
    SetPopup(s, PView, c.view);
    const host::RenderResult r = s.Render({});
    ASSERT_EQ(r.error, 0);
    // Column i holds input level i, so this loop compares the whole table, entry by entry.
    for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(At(r, i, 0).red, LevelOf(c.want, i)) << i;
  }
}

// The same render in two modules, pixel for pixel.
void ExpectSameRender(host::EffectSession& a, host::EffectSession& b, const std::string& what) {
  // A failed ASSERT leaves only this helper, so the calling loop goes on to its next combination.
  const host::RenderResult ra = a.Render({}), rb = b.Render({});
  ASSERT_EQ(ra.error, 0) << what;
  ASSERT_EQ(rb.error, 0) << what;
  SCOPED_TRACE(what);
  ExpectSameImage(ra.output.ToImage(), rb.output.ToImage());
}

TEST(Duokey2Render, ZerosBehaveAsDuokey4Defaults) {
  host::EffectSession d2(LoadEffect("Duokey2")), d4(LoadEffect("Duokey4"));
  for (host::EffectSession* s : {&d2, &d4}) {
    s->SetLayer(0, Palette());
    s->Open();
    // Both modules get the same spill amount, so the comparison covers suppression as well as the
    // mattes.
    SetFixed(*s, PSpill, F(1) / 4);
  }
  // Pure blue takes the mask path at either accuracy. The green key takes it with accuracy 1 and
  // the hue path with accuracy 2, so the two modules are compared on both.
  for (ArgbPixel key : {ArgbPixel{0, 0, 0, 255}, ArgbPixel{0, 20, 230, 40}})
    for (int32_t accuracy : {1, 2})
      for (int32_t view : {1, 2, 3, 4, 5, 6, 7, 8, 10}) {
        for (host::EffectSession* s : {&d2, &d4}) {
          SetColor(*s, PKey, key);
          SetPopup(*s, PAccuracy, accuracy);
          SetPopup(*s, PView, view);
        }
        ExpectSameRender(d2, d4, Str(key) + " " + std::to_string(accuracy) + " " + std::to_string(view));
      }
}

TEST(Duokey2Render, BrightnessRaisesEitherPartialAlike) {
  struct Case {
    Fixed brightness, contrast;
  };
  const Case cases[] = {{F(20), 0}, {F(20), F(30)}, {-F(20), 0}, {-F(20), -F(30)}, {F(100), 0}};
  host::EffectSession s(LoadEffect("Duokey2"));
  s.SetLayer(0, Filled(1, 1, ArgbPixel{255, 128, 0, 127}));  // Av 128, Bv 255 - 127 = 128 untouched
  s.Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.brightness) + " " + std::to_string(c.contrast));
    int32_t partial[2];
    for (int k = 0; k < 2; ++k) {
      // Clears what the previous pass set, so that only the partial under test is adjusted.
      for (int32_t p : {D2ABright, D2AContrast, D2BBright, D2BContrast}) SetFixed(s, p, 0);
      SetFixed(s, k == 0 ? D2ABright : D2BBright, c.brightness);
      SetFixed(s, k == 0 ? D2AContrast : D2BContrast, c.contrast);
      // View 3 shows corrected partial A, view 5 corrected partial B.
      SetPopup(s, PView, k == 0 ? 3 : 5);
      partial[k] = At(s.Render({}), 0, 0).red;
    }
    EXPECT_EQ(partial[0] > 128, c.brightness > 0);
    EXPECT_EQ(partial[1] > 128, c.brightness > 0);
    // The partials may differ by one level; exact equality is not required.
    EXPECT_LE(std::abs(partial[0] - partial[1]), 1);
  }
}

TEST(Duokey1Render, FourViewsAgainstDuokey4) {
  host::EffectSession d1(LoadEffect("Duokey1")), d4(LoadEffect("Duokey4"));
  for (host::EffectSession* s : {&d1, &d4}) {
    s->SetLayer(0, Palette());
    s->Open();
    SetFixed(*s, PSpill, F(1) / 2);
  }
  // Only the red bytes, 60 and 200, count as levels. They correspond to Duokey4's Matte In Black
  // and In White set below.
  SetColor(d1, D1MBlack, ArgbPixel{0, 60, 1, 2});
  SetColor(d1, D1MWhite, ArgbPixel{0, 200, 3, 4});
  SetInt(d4, D4MInBlack, 60);
  SetInt(d4, D4MInWhite, 200);
  // Duokey1 lists Final Output first and has no partial views, so its views 1 to 4 pair with
  // Duokey4's 8, 1, 6 and 7.
  const std::pair<int32_t, int32_t> views[] = {{1, 8}, {2, 1}, {3, 6}, {4, 7}};
  for (ArgbPixel key : {ArgbPixel{0, 0, 0, 255}, ArgbPixel{0, 255, 40, 0}})
    for (int32_t accuracy : {1, 2})
      for (auto [mine, theirs] : views) {
        for (host::EffectSession* s : {&d1, &d4}) SetColor(*s, PKey, key), SetPopup(*s, PAccuracy, accuracy);
        SetPopup(d1, PView, mine);
        SetPopup(d4, PView, theirs);
        ExpectSameRender(d1, d4, Str(key) + " " + std::to_string(accuracy) + " view " + std::to_string(mine));
      }
  // Matte Uncorrected: pure blue 0, pure red 255.
  SetColor(d1, PKey, ArgbPixel{0, 0, 0, 255});
  SetPopup(d1, PView, 3);
  const host::RenderResult r = d1.Render({});
  // The comparisons above would pass if both modules were wrong in the same way; these two values
  // are absolute. Blue has Av 0 and Bv 0, so its matte is 0, while red has Av 255.
  EXPECT_EQ(At(r, 0, 0).red, 0);
  EXPECT_EQ(At(r, 1, 0).red, 255);
}

TEST(DuokeyVariantsRender, EachReadsItsOwnChokeAndKeepsProgressWithinTheTotal) {
  struct Case {
    const char* module;
    int32_t chokeParam, finalView;
  };
  // Duokey4 runs along as the reference, its choke at index 18. An index that hit some other
  // parameter would leave the choke at 0, where no blur is run, and the pass count below would
  // fail.
  const Case cases[] = {{"Duokey4", 18, 8}, {"Duokey3", D3Choke, 8}, {"Duokey2", D2Choke, 8}, {"Duokey1", D1Choke, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    host::EffectSession s(LoadEffect(c.module));
    s.SetLayer(0, Ramp(6, 4));
    s.Open();
    UseSpyBlur(s);
    SetFixed(s, c.chokeParam, F(10));
    SetColor(s, PKey, ArgbPixel{0, 0, 255, 0});
    SetPopup(s, PAccuracy, 2);
    // Duokey1 has only four views. The others stop at 8, which leaves the four-up view to the
    // sweep below.
    for (int32_t view = 1; view <= (c.finalView == 1 ? 4 : 8); ++view)
      for (int32_t quality : {0, 1}) {
        SCOPED_TRACE(std::to_string(view) + " " + std::to_string(quality));
        // The spy appends to one list across renders; without clearing it, the count would include
        // earlier passes.
        BlurCalls().clear();
        SetPopup(s, PView, view);
        ASSERT_EQ(LoggedRender(s, {.quality = quality}).error, 0);
        ExpectProgressWithinTotal(s);
        // Blur passes are checked for the final output alone; the remaining views are here for
        // their progress values.
        if (view != c.finalView) continue;
        // A choke of 10 is blurred in two passes of radius 5 at quality 1, and in one pass of
        // radius 10 at quality 0.
        ASSERT_EQ(BlurCalls().size(), quality == 1 ? 2u : 1u);
        EXPECT_DOUBLE_EQ(BlurCalls()[0].radius, quality == 1 ? 5 : 10);
      }
  }
}

TEST(DuokeyVariantsRender, FailureSweepOverTheirRenderPaths) {
  struct Case {
    const char* module;
    int32_t chokeParam;
    std::vector<int32_t> views;
  };
  // The four-up view renders views 3, 5, 7 and 8 in turn, so 10 alone takes Duokey3 through
  // several paths. Duokey1 has no such view and lists all four of its own.
  const Case cases[] = {{"Duokey3", D3Choke, {10}}, {"Duokey2", D2Choke, {8, 10}}, {"Duokey1", D1Choke, {1, 2, 3, 4}}};
  for (const Case& c : cases)
    for (int32_t view : c.views)
      for (int32_t accuracy : {1, 2}) {
        SCOPED_TRACE(std::string(c.module) + " " + std::to_string(view) + " " + std::to_string(accuracy));
        host::EffectSession s(LoadEffectOnce(c.module));
        s.SetLayer(0, Ramp(5, 4));
        s.Open();
        // With a green key the accuracy selects the path: 1 inverts by the mask, 2 turns the hue
        // there and back. A blue or grey key would sweep the mask path twice.
        SetColor(s, PKey, ArgbPixel{0, 0, 255, 0});
        SetPopup(s, PView, view);
        SetPopup(s, PAccuracy, accuracy);
        // A choke other than 0 brings the blur and the choke pass into the sweep.
        SetFixed(s, c.chokeParam, F(5));
        EXPECT_TRUE(FailureSweep(s, {}));
      }
}

}  // namespace
}  // namespace orv::test::duokey::duokeyvariants_cases
