// SPDX-License-Identifier: MIT
// Difference Matte and Spill Suppressor: their frames (property lists, definitions with the
// leftovers of the reused slot), the placing of the difference layer, the matte's tolerance and
// softness, the blur's radius and progress, Spill's sectors and amounts, and the failure sweeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "frame_checks.h"

namespace orv::test::differencespill_cases {
namespace {

// Whole number to 16.16 fixed point. The percentages of the sliders go through it as well: 15 % is
// F(15) = 983040.
constexpr int64_t F(int64_t v) { return v << 16; }

const FrameRow kDifference{"Difference", "Difference Matte", "Keying", 1, 6, 0x40, "VORN Difference Matte2", 1, false,
                           "Key out the pixels that match another layer."};
const FrameRow kSpill{"Spill", "Spill Suppressor", "Keying", 1, 2, 0x440, "VORN Spill Suppressor", 1, false,
                      "Remove the key color's spill from the edges of a keyed layer.", 46, "Spill Suppression"};

TEST(DifferenceSpillFrame, PropertyListsStartupAndDefinitionsWithTheirLeftovers) {
  ExpectFrame(kDifference, {2, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16});
  ExpectFrame(kSpill, {2, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16});

  host::EffectSession d(LoadEffect("Difference"));
  d.Open();
  // Also the text expected for the Difference Layer, which is defined in the slot the View popup
  // used. In the same way the layer's -1 at 0x80 is expected again in the popup after it.
  const char* views = "Final Output|Source Only|Matte Only";
  // The layer keeps the View popup's fields; the sliders keep the second popup's default at +0x3e.
  ExpectDefinitions(
      d, {{"View", ParamPopup, Popup(1, 3), views},
          {"Difference Layer", ParamLayer, {{0x80, 4, -1}, {0x38, 4, 1}, {0x3c, 2, 3}, {0x3e, 2, 1}}, views},
          {"If Layer Sizes Differ", ParamPopup, Popup(1, 2) + std::vector<Field>{{0x80, 4, -1}}, "Center|Stretch to Fit"},
          {"Matching Tolerance", ParamFixedSlider, Slider(F(15), 0, F(100), 0, F(100), 1, 1, 0) + std::vector<Field>{{0x3e, 2, 1}}},
          {"Matching Softness", ParamFixedSlider, Slider(0, 0, F(100), 0, F(100), 1, 1, 0) + std::vector<Field>{{0x3e, 2, 1}}},
          {"Blur Before Difference", ParamFixedSlider,
           Slider(0, 0, F(1000), 0, F(10), 1, 0, 0) + std::vector<Field>{{0x3e, 2, 1}}}});
  // Unlike an effect with its own controls, this one must leave the window mask at 0.
  EXPECT_EQ(d.windowMask(), 0u);
  ExpectDefineParamsStopsAtFailure("Difference", 6);

  host::EffectSession s(LoadEffect("Spill"));
  s.Open();
  // The colour leaves the slot's alpha byte (0); the slider keeps the popup's default at +0x3e.
  ExpectDefinitions(
      s, {{"Color To Suppress", ParamColor, {{0x38, 1, 0}, {0x39, 1, 0}, {0x3a, 1, 0}, {0x3b, 1, -1}, {0x3c, 1, 0}, {0x3f, 1, -1}}},
          {"Color Accuracy", ParamPopup, Popup(1, 2), "Faster|Better"},
          {"Suppression", ParamFixedSlider, Slider(F(100), 0, F(200), 0, F(100), 0, 0, 0) + std::vector<Field>{{0x3e, 2, 1}}}});
  ExpectDefineParamsStopsAtFailure("Spill", 3);
}

// ---- Difference ---------------------------------------------------------------------------------

enum { DView = 1, DLayer = 2, DSizes = 3, DTolerance = 4, DSoftness = 5, DBlur = 6 };

// A layer whose pixels all differ and none is near black.
ArgbPixel L(int32_t x, int32_t y) { return ArgbPixel{255, uint8_t(10 + 20 * x), uint8_t(10 + 30 * y), 77}; }
// Position (5, 3) gets red 110 and green 100. The colours stay distinct up to column 12 and row 8;
// beyond that the 8-bit values wrap, so larger pictures need another formula.
host::Image Layer(int32_t w, int32_t h) {
  host::Image img(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img.at(x, y) = L(x, y);
  return img;
}

// Opens the session itself, so callers set their layers first. Returning the session lets them
// chain Render.
host::EffectSession& Matte(host::EffectSession& s, int32_t view, Fixed tolerance, Fixed softness) {
  s.Open();
  SetPopup(s, DView, view);
  SetFixed(s, DTolerance, tolerance);
  SetFixed(s, DSoftness, softness);
  return s;
}

TEST(DifferenceRender, CentredLayersAreCroppedOrSurroundedByTransparentBlack) {
  // The difference layer holds the layer's own pixels where it should land (at left, top), another
  // colour elsewhere; with tolerance 0 the matte is 0 exactly where it landed right.
  struct Row {
    // Size of the difference layer, and the column and row of the output where its top left pixel
    // must land; negative when it is cropped.
    int32_t dw, dh, left, top;
  };
  // The offsets are half the difference, rounded down and not toward 0: (6 - 3) / 2 = 1.5 gives 1,
  // (6 - 9) / 2 = -1.5 gives -2 and (6 - 7) / 2 = -0.5 gives -1.
  const Row rows[] = {
      {2, 2, 2, 1},    // smaller, even margins
      {3, 1, 1, 1},    // odd margins: 1 left and 2 right, 1 above and 2 below
      {8, 6, -1, -1},  // larger, even excess
      {9, 7, -2, -2},  // odd excess: 2 cropped on the left and top, 1 on the right and bottom
      {7, 3, -1, 0},   // 1 cropped on the left, none on the right; 1 row below left black
      {6, 4, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.dw) + "x" + std::to_string(r.dh));
    host::Image d(r.dw, r.dh);
    for (int32_t y = 0; y < r.dh; ++y)
      for (int32_t x = 0; x < r.dw; ++x) {
        const int32_t lx = x + r.left, ly = y + r.top;
        // (1, 2, 3) equals no pixel of the layer, whose blue is 77 throughout, so a picture placed
        // one column or row off shows up in the matte.
        d.at(x, y) = lx >= 0 && lx < 6 && ly >= 0 && ly < 4 ? L(lx, ly) : ArgbPixel{255, 1, 2, 3};
      }
    host::EffectSession s(LoadEffect("Difference"));
    s.SetLayer(0, Layer(6, 4));
    s.SetLayer(DLayer, d);
    const host::RenderResult out = Matte(s, 3, 0, 0).Render({});
    ASSERT_EQ(out.error, 0);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        // Outside the difference layer the comparison is with transparent black. The layer has no
        // black pixel, so with tolerance 0 the matte must be 255 there.
        const bool covered = x >= r.left && x < r.left + r.dw && y >= r.top && y < r.top + r.dh;
        const uint8_t v = covered ? 0 : 255;
        EXPECT_TRUE(At(out, x, y) == (ArgbPixel{255, v, v, v})) << x << "," << y;
      }
  }
}

TEST(DifferenceRender, StretchToFitScalesTheLayerOntoTheOutput) {
  host::Image d(3, 2), layer(6, 4);
  // Builds the large layer from 2 x 2 blocks, each with the colour of one pixel of the small
  // picture. The small pixel is written four times with the same value.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) layer.at(x, y) = L(x / 2, y / 2), d.at(x / 2, y / 2) = L(x / 2, y / 2);
  host::EffectSession s(LoadEffect("Difference"));
  s.SetLayer(0, layer);
  s.SetLayer(DLayer, d);
  Matte(s, 3, 0, 0);
  SetPopup(s, DSizes, 2);
  const host::RenderResult out = s.Render({});
  ASSERT_EQ(out.error, 0);
  // Tolerance 0 asks for exact equality, so blending across the edges of the blocks would show up
  // as white.
  for (const ArgbPixel& p : out.output.ToImage().pixels) ASSERT_TRUE(p == (ArgbPixel{255, 0, 0, 0}));
  // Centred, the picture starts at column 1 and row 1, which leaves (0, 0) to be compared with
  // transparent black.
  SetPopup(s, DSizes, 1);  // centred instead, the 3 x 2 picture matches nowhere
  EXPECT_TRUE(At(s.Render({}), 0, 0) == (ArgbPixel{255, 255, 255, 255}));
}

TEST(DifferenceRender, NoDifferenceLayerComparesWithTransparentBlack) {
  // Default tolerance 15 %: t 66, 4356 in squared distance.
  host::Image layer(4, 1);
  layer.at(0, 0) = {255, 30, 30, 30};  // 2700: keyed
  layer.at(1, 0) = {255, 50, 0, 0};    // 2500: keyed
  layer.at(2, 0) = {255, 70, 0, 0};    // 4900: kept
  // Black with alpha 200 is at distance 0 from transparent black: alpha takes no part in the
  // distance, and the pixel is keyed out.
  layer.at(3, 0) = {200, 0, 0, 0};
  host::EffectSession s(LoadEffect("Difference"));
  s.SetLayer(0, layer);
  // No difference layer is set and no parameter is changed, so the view is Final Output and the
  // softness 0. The matte is therefore either 0 or full, with nothing between.
  s.Open();
  const host::RenderResult out = s.Render({});
  ASSERT_EQ(out.error, 0);
  EXPECT_TRUE(At(out, 0, 0) == (ArgbPixel{0, 30, 30, 30}));
  EXPECT_TRUE(At(out, 1, 0) == (ArgbPixel{0, 50, 0, 0}));
  EXPECT_TRUE(At(out, 2, 0) == (ArgbPixel{255, 70, 0, 0}));
  // The colours of keyed pixels are kept; only the alpha goes to 0, as the first two pixels show.
  EXPECT_TRUE(At(out, 3, 0) == (ArgbPixel{0, 0, 0, 0}));
}

TEST(DifferenceRender, ToleranceSoftnessAndTheViews) {
  // Against a plate of (100, 100, 100): tolerance 5 % gives t 22 (484), softness 10 % 2 * 6553 =
  // 13106; matte (d - 484) * 255 / 13106.
  const struct {
    // The source pixel, followed by the grey expected in Matte Only and the alpha expected in
    // Final Output. Both are already scaled by the source's alpha.
    ArgbPixel in;
    uint8_t matte, finalAlpha;
  } px[] = {
      {{255, 100, 100, 100}, 0, 0},     // d 0
      {{255, 110, 100, 100}, 0, 0},     // d 100
      {{255, 100, 122, 100}, 0, 0},     // d 484: at the tolerance
      {{255, 130, 100, 100}, 8, 8},     // d 900: 106080 / 13106
      {{255, 100, 100, 150}, 39, 39},   // d 2500: 514080 / 13106
      {{128, 130, 100, 100}, 4, 4},     // matte 8 of alpha 128: 4.01
      {{255, 255, 255, 255}, 255, 255},  // beyond tolerance and softness
      {{0, 7, 8, 9}, 0, 0},             // transparent stays transparent
  };
  host::Image layer(8, 1);
  for (int32_t i = 0; i < 8; ++i) layer.at(i, 0) = px[i].in;
  for (int32_t view : {1, 3}) {
    SCOPED_TRACE(view);
    // Each view gets a session of its own, because Matte opens the one it is given.
    host::EffectSession s(LoadEffect("Difference"));
    s.SetLayer(0, layer);
    s.SetLayer(DLayer, Filled(8, 1, ArgbPixel{255, 100, 100, 100}));
    const host::RenderResult out = Matte(s, view, F(5), F(10)).Render({});
    ASSERT_EQ(out.error, 0);
    for (int32_t i = 0; i < 8; ++i) {
      ArgbPixel want{255, px[i].matte, px[i].matte, px[i].matte};
      // The final output takes the source's colours and replaces the alpha, while the matte view
      // is opaque grey.
      if (view == 1) want = px[i].in, want.alpha = px[i].finalAlpha;
      EXPECT_TRUE(At(out, i, 0) == want) << i;
    }
  }
  // Tolerance and softness 0: only equal colours go.
  host::EffectSession s(LoadEffect("Difference"));
  s.SetLayer(0, layer);
  s.SetLayer(DLayer, Filled(8, 1, ArgbPixel{255, 100, 100, 100}));
  const host::RenderResult exact = Matte(s, 3, 0, 0).Render({});
  EXPECT_EQ(At(exact, 0, 0).red, 0);
  // Squared distance 100 was inside the tolerance of 484 above; with both sliders at 0 it is kept
  // in full.
  EXPECT_EQ(At(exact, 1, 0).red, 255);
  // A full matte scaled by the pixel's alpha of 128, so 128 and not 255.
  EXPECT_EQ(At(exact, 5, 0).red, 128);
}

// Counts the log entries for one routine. The log has to be switched on before the calls of
// interest, otherwise the result is 0 whatever the effect did.
int Count(const host::Instrumentation& instr, const std::string& routine) {
  int n = 0;
  for (const host::HostCall& c : instr.log) n += c.routine == routine;
  return n;
}

TEST(DifferenceRender, SourceOnlyCopiesAndChecksNothingOut) {
  host::EffectSession s(LoadEffect("Difference"));
  s.SetLayer(0, Ramp(5, 3));
  s.SetLayer(DLayer, Ramp(5, 3));
  // Tolerance and softness are set to values that would change the picture in the other views, so
  // an exact copy shows that this view ignores them.
  Matte(s, 2, F(50), F(50));
  // Switched on after the set-up, so the counts cover the render alone.
  s.instrumentation().logCalls = true;
  const host::RenderResult out = s.Render({});
  ASSERT_EQ(out.error, 0);
  ExpectSameImage(out.output.ToImage(), Ramp(5, 3));
  EXPECT_EQ(Count(s.instrumentation(), "checkoutParam"), 0);
  EXPECT_EQ(Count(s.instrumentation(), "iterate"), 0);
}

TEST(DifferenceRender, BlurRadiusAndProgress) {
  host::EffectSession s(LoadEffect("Difference"));
  s.SetLayer(0, Ramp(6, 4));
  s.SetLayer(DLayer, Ramp(6, 4));
  // The blur stays at its default of 0, so the first render must not ask the host for a blur
  // routine.
  Matte(s, 1, F(5), 0);
  auto& instr = s.instrumentation();
  instr.logCalls = true;
  ASSERT_EQ(s.Render({}).error, 0);
  std::vector<std::string> iterates;
  for (const host::HostCall& c : instr.log)
    if (c.routine == "iterate") iterates.push_back(c.args);
  // Two passes of 4 rows each make a total of 8, and the second starts at 4.
  EXPECT_EQ(iterates, (std::vector<std::string>{"progress 0/8", "progress 4/8"}));  // 2h
  EXPECT_EQ(Count(instr, "getRoutine"), 0);
  EXPECT_EQ(Count(instr, "checkoutParam"), 1);
  // One checkin for the one checkout: the difference layer must be handed back once.
  EXPECT_EQ(Count(instr, "checkinParam"), 1);

  UseSpyBlur(s);
  SetFixed(s, DBlur, F(4));
  // The radius is in full-size pixels and is divided by the denominator: 4 at a denominator of 4
  // is 1. Quality must not change it; it only appears in the request for the routine.
  const struct {
    uint32_t den;
    int32_t quality;
    double radius;
  } cases[] = {{1, 1, 4.0}, {2, 1, 2.0}, {2, 0, 2.0}, {4, 1, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.den) + " quality " + std::to_string(c.quality));
    // The blur records and the log pile up over renders, so both are emptied for each case.
    // Otherwise the counts and the progress of earlier cases would be mixed in.
    BlurCalls().clear();
    instr.log.clear();
    s.input().downsampleXDen = s.input().downsampleYDen = c.den;
    ASSERT_EQ(s.Render({0, c.quality}).error, 0);
    ASSERT_EQ(BlurCalls().size(), 2u);
    for (const BlurCall& b : BlurCalls()) {
      EXPECT_EQ(b.radius, c.radius);
      EXPECT_EQ(b.mode, BlurAllChannels);
    }
    EXPECT_EQ(BlurCalls()[0].progressDone, 0);
    // The first blur reports 6 + 4 = 10 units, and the second has to carry on from there.
    EXPECT_EQ(BlurCalls()[1].progressDone, 10);  // w + h after the first
    iterates.clear();
    std::string routineArgs;
    for (const host::HostCall& call : instr.log) {
      if (call.routine == "iterate") iterates.push_back(call.args);
      if (call.routine == "getRoutine") routineArgs = call.args;
    }
    EXPECT_EQ(routineArgs, std::to_string(c.quality) + ", 1, selector -2");
    // Two blurs of 10 units come before the passes, so these start at 20. With 2 * 4 rows the
    // total is 28, which both passes must report.
    EXPECT_EQ(iterates, (std::vector<std::string>{"progress 20/28", "progress 24/28"}));  // 2h + 2(w + h)
  }
  // Puts the session back to full size after the last case left a denominator of 4.
  s.input().downsampleXDen = s.input().downsampleYDen = 1;
  // Copies made for the blur must be gone after the renders.
  EXPECT_EQ(s.LiveWorlds(), 0u);
}

// The rows cover a smaller, a larger, a stretched and an absent difference layer, with and without
// blur. In the last row a layer and a blur are set although the view shows the source alone.
TEST(DifferenceSweep, EveryRenderPathChecksInOnceAndFreesTheCopy) {
  struct Case {
    const char* what;
    int32_t view, sizes;
    Fixed blur;
    int32_t dw, dh;  // 0: no difference layer
  };
  const Case cases[] = {
      {"centred, smaller, blurred", 1, 1, F(2), 3, 2}, {"centred, larger", 3, 1, 0, 9, 7},
      {"stretched, blurred, matte", 3, 2, F(1), 4, 3}, {"no layer, blurred", 1, 1, F(3), 0, 0},
      {"source only", 2, 1, F(3), 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::EffectSession s(LoadEffect("Difference"));
    s.SetLayer(0, Ramp(6, 4));
    // A width of 0 leaves the parameter without a layer, which is not the same as giving it an
    // empty picture.
    if (c.dw != 0) s.SetLayer(DLayer, Ramp(c.dw, c.dh));
    s.Open();
    SetPopup(s, DView, c.view);
    SetPopup(s, DSizes, c.sizes);
    SetFixed(s, DBlur, c.blur);
    EXPECT_TRUE(FailureSweep(s, {0, 1, 8}));
  }
}

// ---- Spill --------------------------------------------------------------------------------------

enum { SColor = 1, SAccuracy = 2, SSuppression = 3 };

// Hue that StubHue reports, on the host's scale where 128 stands for 180 degrees. Set it before
// rendering with the stub installed.
int32_t g_stubHue = 0;
int32_t StubHue(uint32_t, const ArgbPixel*, int32_t* out) {
  *out = g_stubHue;
  // Success whatever the key is. The colour argument is not read, so a row can pair a blue key
  // with the hue of another sector.
  return 0;
}
// Writes a valid hue along with the error, so a caller that did not look at the return value would
// render as if the key were red.
int32_t FailingHue(uint32_t, const ArgbPixel*, int32_t* out) {
  *out = 0;
  return -77;
}

// A sector limits its own channel by another one: red by blue, green by red, blue by green.
// Suppression sets how far the channel moves toward that limit, and above 100 it goes past it.
TEST(SpillRender, SectorsAndAmounts) {
  const ArgbPixel blue{0, 0, 0, 255}, green{0, 0, 255, 0}, red{0, 255, 0, 0};
  struct Row {
    const char* what;
    ArgbPixel key;
    int32_t stubHue;  // -1: the host's hue of the key
    int32_t suppression;
    ArgbPixel in, out;
  };
  // Red sector: red drops to 100. Green sector: green drops to 150. Blue sector: no change, as
  // blue 100 is already below green 200.
  const ArgbPixel p{255, 150, 200, 100};  // each sector changes it differently
  // Green 200 with red 100 at 50 %: the difference of -100 times 128, shifted right by 8, is -50,
  // giving 150; at 150 % it is -150, giving 50. Red 250 with blue 10 at 200 % would reach -230 and
  // is held at 0. The stub hues 43 and 44, 128 and 129, 213 and 214 are the last of one sector and
  // the first of the next.
  const Row rows[] = {
      {"suppression 0 copies", blue, -1, 0, {255, 10, 20, 250}, {255, 10, 20, 250}},
      {"blue key: B = min(B, G)", blue, -1, 100, {255, 10, 20, 250}, {255, 10, 20, 20}},
      {"blue key, B below G", blue, -1, 100, {255, 10, 200, 50}, {255, 10, 200, 50}},
      {"green key at 50", green, -1, 50, {255, 100, 200, 0}, {255, 100, 150, 0}},
      {"the shift floors", green, -1, 50, {255, 101, 200, 0}, {255, 101, 150, 0}},  // -99 * 128 >> 8 = -50
      {"green key at 150", green, -1, 150, {255, 100, 200, 0}, {255, 100, 50, 0}},
      {"green key at 200", green, -1, 200, {255, 100, 200, 0}, {255, 100, 0, 0}},
      {"red key: R = min(R, B)", red, -1, 100, {255, 200, 50, 100}, {255, 100, 50, 100}},
      {"past the limit stops at 0", red, -1, 200, {255, 250, 0, 10}, {255, 0, 0, 10}},
      {"60 degrees: red", blue, 43, 100, p, {255, 100, 200, 100}},
      {"62 degrees: green", blue, 44, 100, p, {255, 150, 150, 100}},
      {"180 degrees: green", blue, 128, 100, p, {255, 150, 150, 100}},
      {"181 degrees: blue", blue, 129, 100, p, p},
      {"300 degrees: blue", red, 213, 100, {255, 150, 100, 200}, {255, 150, 100, 100}},
      {"302 degrees: red", blue, 214, 100, p, {255, 100, 200, 100}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    host::EffectSession s(LoadEffect("Spill"));
    host::Image layer = Filled(3, 2, r.in);
    // Two pixels differ in alpha alone. They must get the same new colour as the others and keep
    // their alpha, even where it is 0.
    layer.at(1, 0).alpha = 0;
    layer.at(2, 1).alpha = 77;
    s.SetLayer(0, layer);
    s.Open();
    s.params()[SColor - 1].value.u.color.value = r.key;
    SetFixed(s, SSuppression, F(r.suppression));
    // Rows with -1 keep the host's hue routine. As each row has a new session, a stub from an
    // earlier row does not carry over.
    if (r.stubHue >= 0) {
      g_stubHue = r.stubHue;
      s.utils().hue = StubHue;
    }
    const host::RenderResult out = s.Render({0, 1, 8});
    ASSERT_EQ(out.error, 0);
    host::Image want = Filled(3, 2, r.out);
    want.at(1, 0).alpha = 0;
    want.at(2, 1).alpha = 77;
    ExpectSameImage(out.output.ToImage(), want);
  }
}

TEST(SpillRender, ColorAccuracyChangesNothingAndAHueErrorIsReturned) {
  host::EffectSession s(LoadEffect("Spill"));
  s.SetLayer(0, Ramp(9, 7));
  s.Open();
  // A partial amount, so the comparison also covers the scaled difference and not just the plain
  // minimum.
  SetFixed(s, SSuppression, F(70));
  const host::RenderResult faster = s.Render({});
  SetPopup(s, SAccuracy, 2);
  const host::RenderResult better = s.Render({});
  ExpectSameImage(better.output.ToImage(), faster.output.ToImage());
  s.utils().hue = FailingHue;
  // The host's error code must come back unchanged and not be replaced by one of the effect's own.
  EXPECT_EQ(s.Render({}).error, -77);
}

TEST(SpillSweep, RenderPaths) {
  // 100 is the slider's default, where the channel ends on its limit; 40 stops part of the way
  // there.
  for (int32_t suppression : {100, 40}) {
    host::EffectSession s(LoadEffect("Spill"));
    s.SetLayer(0, Ramp(5, 4));
    s.Open();
    SetFixed(s, SSuppression, F(suppression));
    EXPECT_TRUE(FailureSweep(s, {0, 1, 8})) << suppression;
  }
}

}  // namespace
}  // namespace orv::test::differencespill_cases
