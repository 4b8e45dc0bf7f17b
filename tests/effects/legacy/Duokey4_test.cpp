// SPDX-License-Identifier: MIT
// Duokey4 and the pipeline it shows whole: frame and definitions with their leftovers, the views
// on the mask path against the model, the key's mask, the hue path, spill, chokes, progress, the
// four-up view and the failure sweep over every render path.
#include <gtest/gtest.h>

#include <cstring>

#include "duokey_fixtures.h"
#include "failure_sweep.h"
#include "frame_checks.h"

namespace orv::test::duokey::duokey4_cases {
namespace {

enum { PView = 1, PKey, PAccuracy, PSpill, PAInBlack, PAInWhite, PAGamma, PAOutBlack, PAOutWhite, PBInBlack,
       PBInWhite, PBGamma, PBOutBlack, PBOutWhite, PMInBlack, PMInWhite, PMGamma, PChoke };

const FrameRow kDuokey4{"Duokey4", "Duokey4/Levels (obsolete)", "Keying", 1, 8, 0x200000, "VORN Duokey4/Levels", 1,
                        false, "Color-difference keying with levels controls", 46, "Duokey4/Levels"};

TEST(Duokey4Frame, PropertyListStartupAndDefinitionsWithTheirLeftovers) {
  ExpectFrame(kDuokey4, {2, 5, 6, 7, 8, 9, 10, 12, 13, 14, 16});
  host::EffectSession s(LoadEffect("Duokey4"));
  s.Open();
  // One slot for all: the colour keeps View's 8 in its alpha byte, the sliders keep the accuracy
  // popup's default at +0x3e, and the levels after "Spill Suppression" its percent display.
  const std::vector<Field> popupLeft{{0x3e, 2, 1}};
  auto level = [&](int64_t v, int16_t display) { return Slider(v, 0, 255, 0, 255, 1, display, 0) + popupLeft; };
  const std::vector<Field> gamma = Slider(F(1), 0, F(10), 0, F(5), 1, 0, 0) + popupLeft;
  ExpectDefinitions(
      s, {{"View", ParamPopup, Popup(8, 10) + std::vector<Field>{ParamFlags(0)},
           "Source|Matte Partial A Uncorrected|Matte Partial A Corrected|Matte Partial B Uncorrected|Matte Partial B "
           "Corrected|Matte Uncorrected|Matte Corrected|Final Output|(-|[A, B, Matte] Corrected, Final"},
          {"Key Color", ParamColor, {{0x38, 1, 8}, {0x39, 1, 0}, {0x3a, 1, 0}, {0x3b, 1, -1}, {0x3c, 1, 8}, {0x3f, 1, -1}}},
          {"Color Matching Accuracy", ParamPopup, Popup(1, 2), "Faster|More Accurate"},
          {"Spill Suppression", ParamFixedSlider, Slider(0, 0, F(1), 0, F(1), 1, 1, 0) + popupLeft},
          {"Partial A In Black", ParamIntSlider, level(0, 1)},
          {"Partial A In White", ParamIntSlider, level(255, 1)},
          {"Partial A Gamma", ParamFixedSlider, gamma},
          {"Partial A Out Black", ParamIntSlider, level(0, 0)},
          {"Partial A Out White", ParamIntSlider, level(255, 0)},
          {"Partial B In Black", ParamIntSlider, level(0, 0)},
          {"Partial B In White", ParamIntSlider, level(255, 0)},
          {"Partial B Gamma", ParamFixedSlider, gamma},
          {"Partial B Out Black", ParamIntSlider, level(0, 0)},
          {"Partial B Out White", ParamIntSlider, level(255, 0)},
          {"Matte In Black", ParamIntSlider, level(0, 0)},
          {"Matte In White", ParamIntSlider, level(255, 0)},
          {"Matte Gamma", ParamFixedSlider, gamma},
          {"Choke Matte", ParamFixedSlider, Slider(0, -F(100), F(100), -F(10), F(10), 2, 0, 0) + popupLeft}});
  ExpectDefineParamsStopsAtFailure("Duokey4", 18);
}

void Apply(host::EffectSession& s, const Tables& t) {
  const Levels* levels[3] = {&t.a, &t.b, &t.m};
  const int32_t first[3] = {PAInBlack, PBInBlack, PMInBlack};
  for (int k = 0; k < 3; ++k) {
    SetInt(s, first[k], levels[k]->inBlack);
    SetInt(s, first[k] + 1, levels[k]->inWhite);
    SetFixed(s, first[k] + 2, Fixed(levels[k]->gamma * 65536));
    if (k < 2) SetInt(s, first[k] + 3, levels[k]->outBlack), SetInt(s, first[k] + 4, levels[k]->outWhite);
  }
}

const Tables kTables[] = {
    // gamma 2 darkens partial A; partial B brightens; the matte's crossed levels step at 150
    {{50, 150, 2.0, 10, 240}, {20, 220, 0.5, 0, 255}, {200, 101, 1.0, 0, 255}},
    // inverted output of A, a step at 128 for B, a gamma on the matte
    {{0, 255, 1.0, 255, 0}, {128, 128, 1.0, 30, 200}, {40, 220, 3.0, 0, 255}},
};

TEST(Duokey4Render, MaskPathViewsMatchTheModel) {
  struct Key {
    ArgbPixel colour;
    ArgbPixel mask;  // worked out by hand: red, green above 127 and blue below 127 inverted
  };
  const Key keys[] = {{{0, 0, 0, 255}, {0, 0, 0, 0}},
                      {{0, 255, 0, 0}, {0, 255, 0, 255}},
                      {{0, 128, 128, 0}, {0, 255, 255, 255}},
                      {{0, 127, 128, 126}, {0, 0, 255, 255}},
                      {{0, 128, 127, 127}, {0, 255, 0, 0}}};
  host::EffectSession s(LoadEffect("Duokey4"));
  const host::Image src = Palette();
  s.SetLayer(0, src);
  s.Open();
  for (const Key& k : keys)
    for (const Tables& t : kTables) {
      SetColor(s, PKey, k.colour);
      Apply(s, t);
      for (int32_t view = 2; view <= 8; ++view) {
        SCOPED_TRACE("key " + Str(k.colour) + " tables " + std::to_string(&t - kTables) + " view " +
                     std::to_string(view));
        SetPopup(s, PView, view);
        const host::RenderResult r = s.Render({});
        ASSERT_EQ(r.error, 0);
        for (int32_t y = 0; y < src.height; ++y)
          for (int32_t x = 0; x < src.width; ++x) EXPECT_PIXEL(At(r, x, y), MaskPathView(t, view, src.at(x, y), k.mask));
      }
    }
}

TEST(Duokey4Render, DefaultsKeyBlueAndKeepColours) {
  host::EffectSession s(LoadEffect("Duokey4"));
  s.SetLayer(0, Palette());
  s.Open();
  const host::RenderResult r = s.Render({});
  ASSERT_EQ(r.error, 0);
  EXPECT_PIXEL(At(r, 0, 0), (ArgbPixel{0, 0, 0, 255}));      // blue: keyed
  EXPECT_PIXEL(At(r, 1, 0), (ArgbPixel{255, 255, 0, 0}));    // red and green kept
  EXPECT_PIXEL(At(r, 2, 0), (ArgbPixel{255, 0, 255, 0}));
  EXPECT_PIXEL(At(r, 3, 1), (ArgbPixel{104, 200, 60, 220}));  // 255 - 55 * 220 / 255 = 208, by alpha 128
  EXPECT_PIXEL(At(r, 1, 2), (ArgbPixel{0, 90, 80, 70}));     // transparent stays transparent
}

// Values no popup or slider gives (a damaged project) render without fault: a View outside the
// list shows the final output; levels, gammas and chokes beyond their ranges saturate.
TEST(Duokey4Render, DamagedValuesRenderSafely) {
  host::EffectSession s(LoadEffect("Duokey4"));
  s.SetLayer(0, Palette());
  s.Open();
  const host::Image final = s.Render({}).output.ToImage();
  for (int32_t view : {0, 9, 11, -3, 1 << 30}) {
    SCOPED_TRACE(view);
    SetPopup(s, PView, view);
    const host::RenderResult r = s.Render({});
    ASSERT_EQ(r.error, 0);
    ExpectSameImage(r.output.ToImage(), final);
  }
  SetPopup(s, PView, 8);
  struct Case {
    int32_t param, value;
  };
  const Case cases[] = {{PAInBlack, -1000}, {PAInWhite, 1 << 20}, {PAGamma, -F(1)}, {PBGamma, INT32_MAX},
                        {PMGamma, INT32_MIN}, {PAOutWhite, -70000}, {PChoke, INT32_MIN}, {PChoke, INT32_MAX}};
  UseSpyBlur(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.param) + " " + std::to_string(c.value));
    Value(s, c.param).u.intSlider.value = c.value;
    EXPECT_EQ(s.Render({}).error, 0);
  }
}

// Grey keys and a key already at blue take the mask path whatever the accuracy.
TEST(Duokey4Render, WhichPathAKeyTakes) {
  struct Case {
    ArgbPixel key;
    int32_t accuracy;
    bool huePath;
  };
  const Case cases[] = {{{0, 127, 127, 127}, 2, false}, {{0, 200, 200, 200}, 2, false}, {{0, 0, 0, 255}, 2, false},
                        {{0, 0, 255, 0}, 1, false},     {{0, 0, 255, 0}, 2, true},      {{0, 30, 40, 200}, 2, true}};
  host::EffectSession s(LoadEffect("Duokey4"));
  s.SetLayer(0, Palette());
  s.Open();
  SetPopup(s, PView, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(Str(c.key) + " accuracy " + std::to_string(c.accuracy));
    SetColor(s, PKey, c.key);
    SetPopup(s, PAccuracy, c.accuracy);
    ASSERT_EQ(LoggedRender(s).error, 0);
    EXPECT_EQ(CountCalls(s, "iterate"), c.huePath ? 2 : 1);
    EXPECT_EQ(CountCalls(s, "copyWorld"), c.huePath ? 0 : 1);
  }
}

TEST(Duokey4Render, HuePathKeysByHueAndTurnsColoursBack) {
  const ArgbPixel green{255, 0, 255, 0}, yellow{255, 255, 255, 0}, black{255, 0, 0, 0}, red{255, 255, 0, 0};
  host::Image src(6, 1);
  const ArgbPixel pixels[6] = {green, yellow, black, red, {255, 40, 90, 200}, {160, 230, 120, 60}};
  for (int i = 0; i < 6; ++i) src.pixels[size_t(i)] = pixels[i];
  host::EffectSession s(LoadEffect("Duokey4"));
  s.SetLayer(0, src);
  s.Open();
  SetColor(s, PKey, ArgbPixel{0, 0, 255, 0});
  SetPopup(s, PAccuracy, 2);
  const host::RenderResult r = LoggedRender(s);
  ASSERT_EQ(r.error, 0);
  // Forward into the output, the final kernel, back in place, the choke.
  EXPECT_EQ(CountCalls(s, "iterate"), 4);
  EXPECT_EQ(CountCalls(s, "copyWorld"), 0);
  EXPECT_EQ(At(r, 0, 0).alpha, 0);    // green turns blue
  EXPECT_EQ(At(r, 1, 0).alpha, 0);    // yellow turns cyan: no red, no blue left
  EXPECT_EQ(At(r, 2, 0).alpha, 255);  // black has no hue to turn
  EXPECT_EQ(At(r, 3, 0).alpha, 255);
  for (int32_t x = 0; x < 6; ++x) {
    SCOPED_TRACE(x);
    const ArgbPixel got = At(r, x, 0), want = src.at(x, 0);
    EXPECT_LE(std::abs(got.red - want.red), 1);
    EXPECT_LE(std::abs(got.green - want.green), 1);
    EXPECT_LE(std::abs(got.blue - want.blue), 1);
  }
  // The corrected matte turns nothing back.
  SetPopup(s, PView, 7);
  ASSERT_EQ(LoggedRender(s).error, 0);
  EXPECT_EQ(CountCalls(s, "iterate"), 3);
  // "Faster" inverts green and blue by the mask instead: black is keyed there.
  SetPopup(s, PView, 8);
  SetPopup(s, PAccuracy, 1);
  const host::RenderResult faster = s.Render({});
  EXPECT_EQ(At(faster, 0, 0).alpha, 0);
  EXPECT_EQ(At(faster, 2, 0).alpha, 0);
}

TEST(Duokey4Render, SpillAndMatteComeFromThePixelAsItEnters) {
  host::Image src(2, 1);
  src.at(0, 0) = ArgbPixel{255, 0, 100, 200};
  src.at(1, 0) = ArgbPixel{255, 0, 200, 100};
  host::EffectSession s(LoadEffect("Duokey4"));
  s.SetLayer(0, src);
  s.Open();
  struct Case {
    Fixed spill;
    ArgbPixel first, second;
  };
  const Case cases[] = {
      // blue 200 over green 100 becomes green; the matte, 255 - 255 * 200 / 255 = 55, is the
      // unsuppressed pixel's (the suppressed one's would be 155)
      {F(1), {55, 0, 100, 100}, {155, 0, 200, 100}},
      {F(1) / 2, {55, 0, 100, 150}, {155, 0, 200, 100}},
      {0, {55, 0, 100, 200}, {155, 0, 200, 100}},
      // beyond the valid range counts as its end
      {F(3), {55, 0, 100, 100}, {155, 0, 200, 100}},
      {-F(1), {55, 0, 100, 200}, {155, 0, 200, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spill);
    SetFixed(s, PSpill, c.spill);
    SetPopup(s, PView, 8);
    const host::RenderResult r = s.Render({});
    EXPECT_PIXEL(At(r, 0, 0), c.first);
    EXPECT_PIXEL(At(r, 1, 0), c.second);
    SetPopup(s, PView, 7);
    EXPECT_PIXEL(At(s.Render({}), 0, 0), Grey(c.first.alpha));
  }
  // Spill on a green key: the normalised blue is the inverted green.
  SetColor(s, PKey, ArgbPixel{0, 0, 255, 0});
  SetFixed(s, PSpill, F(1));
  SetPopup(s, PView, 8);
  const host::RenderResult r = s.Render({});
  // (0, 100, 200) -> g' 155, b' 55: no spill, matte 200. (0, 200, 100) -> g' 55, b' 155: matte 100,
  // b' := 55, which is blue 200.
  EXPECT_PIXEL(At(r, 0, 0), (ArgbPixel{200, 0, 100, 200}));
  EXPECT_PIXEL(At(r, 1, 0), (ArgbPixel{100, 0, 200, 200}));
}

// A row whose matte runs 0 to 255: with a blue key the screen of (r, 0, 255) is r.
host::Image MatteRamp() {
  host::Image image(256, 1);
  for (int32_t x = 0; x < 256; ++x) image.at(x, 0) = ArgbPixel{255, uint8_t(x), 0, 255};
  return image;
}

TEST(Duokey4Render, ChokeLevelsAndBlurRadius) {
  struct Case {
    Fixed choke;
    int32_t quality;
    int low, high;                // C is 0 up to low and 255 from high
    std::vector<double> radii;    // the blur passes
  };
  const Case cases[] = {
      {0, 1, 0, 255, {}},
      {F(10), 1, 213, 232, {5, 5}},
      {-F(10), 1, 22, 41, {5, 5}},
      {F(10), 0, 213, 232, {10}},
      {-F(10), 0, 22, 41, {10}},
  };
  host::EffectSession s(LoadEffect("Duokey4"));
  s.SetLayer(0, MatteRamp());
  s.Open();
  UseSpyBlur(s);
  SetPopup(s, PView, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.choke) + " quality " + std::to_string(c.quality));
    BlurCalls().clear();
    SetFixed(s, PChoke, c.choke);
    const host::RenderResult r = s.Render({.quality = c.quality});
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(BlurCalls().size(), c.radii.size());
    for (size_t i = 0; i < c.radii.size(); ++i) {
      EXPECT_DOUBLE_EQ(BlurCalls()[i].radius, c.radii[i]);
      EXPECT_EQ(BlurCalls()[i].mode, 113);
    }
    for (int32_t x = 0; x < 256; ++x) {
      const uint8_t v = At(r, x, 0).red;
      if (c.choke == 0) EXPECT_EQ(v, x);
      else if (x <= c.low) EXPECT_EQ(v, 0) << x;
      else if (x >= c.high) EXPECT_EQ(v, 255) << x;
      else EXPECT_GT(v, At(r, x - 1, 0).red) << x;
    }
  }
}

TEST(Duokey4Render, ProgressBasesRiseAndStayWithinTheTotal) {
  host::EffectSession s(LoadEffect("Duokey4"));
  s.SetLayer(0, Ramp(6, 4));
  s.Open();
  UseSpyBlur(s);
  for (int32_t accuracy : {1, 2})
    for (Fixed choke : {0, F(5)})
      for (int32_t quality : {0, 1})
        for (int32_t view : {2, 3, 4, 5, 6, 7, 8, 10}) {
          SCOPED_TRACE(std::to_string(accuracy) + " " + std::to_string(choke) + " " + std::to_string(quality) + " " +
                       std::to_string(view));
          SetColor(s, PKey, ArgbPixel{0, 0, 255, 0});
          SetPopup(s, PAccuracy, accuracy);
          SetFixed(s, PChoke, choke);
          SetPopup(s, PView, view);
          ASSERT_EQ(LoggedRender(s, {.quality = quality}).error, 0);
          ExpectProgressWithinTotal(s);
        }
  // Final Output on the hue path with a choke, 6 x 4 in best quality, counted 2h + h + 2(w + h) + h:
  // forward at 0, final at 4, two blur passes of w + h, back at 28, choke at 32.
  SetPopup(s, PAccuracy, 2);
  SetFixed(s, PChoke, F(5));
  SetPopup(s, PView, 8);
  ASSERT_EQ(LoggedRender(s).error, 0);
  const std::vector<std::pair<int32_t, int32_t>> want{{0, 36}, {4, 36}, {28, 36}, {32, 36}};
  EXPECT_EQ(IterateProgress(s), want);
}

// The output world of a render, to tell its copies from others.
const void* gOutputData = nullptr;
const int32_t* gView = nullptr;
CopyWorldFn gHostCopy = nullptr;
struct QuadrantCopy {
  Rect16 rect;
  int32_t view;
};
std::vector<QuadrantCopy> gQuadrants;
int32_t SpyCopy(uint32_t ref, PixelWorld* src, PixelWorld* dst, const Rect16* a, const Rect16* b) {
  if (dst->data == gOutputData && b != nullptr) gQuadrants.push_back({*b, *gView});
  return gHostCopy(ref, src, dst, a, b);
}

TEST(Duokey4FourUp, QuadrantsViewsAndEverythingPutBack) {
  host::EffectSession s(LoadEffect("Duokey4"));
  s.SetLayer(0, Ramp(101, 51));
  s.Open();
  UseSpyBlur(s);
  SetPopup(s, PView, 10);
  SetFixed(s, PChoke, F(10));
  gHostCopy = s.utils().copyWorld;
  s.utils().copyWorld = SpyCopy;
  gQuadrants.clear();
  s.instrumentation().logCalls = true;
  host::PreparedFrame frame = s.PrepareFrame({.quality = 0});
  const ParamSlot layer = *frame.params[0], view = *frame.params[PView];
  const EffectInput before = s.input();
  gOutputData = frame.result.output.record().data;
  gView = &frame.params[PView]->u.popup.value;
  ASSERT_EQ(s.RenderPrepared(frame), 0);
  s.utils().copyWorld = gHostCopy;
  EXPECT_EQ(CountCalls(s, "newWorld", "50x25 flags 0"), 2);
  EXPECT_EQ(CountCalls(s, "newWorld"), 2);
  ASSERT_EQ(gQuadrants.size(), 4u);
  const Rect16 rects[4] = {{0, 0, 25, 50}, {0, 50, 25, 101}, {25, 0, 51, 50}, {25, 50, 51, 101}};
  const int32_t views[4] = {3, 5, 7, 8};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gQuadrants[i].rect.top, rects[i].top);
    EXPECT_EQ(gQuadrants[i].rect.left, rects[i].left);
    EXPECT_EQ(gQuadrants[i].rect.bottom, rects[i].bottom);
    EXPECT_EQ(gQuadrants[i].rect.right, rects[i].right);
    EXPECT_EQ(gQuadrants[i].view, views[i]);
  }
  // The choke's radius halves with the doubled denominators: 5 in draft, for Views 7 and 8.
  ASSERT_EQ(BlurCalls().size(), 2u);
  EXPECT_DOUBLE_EQ(BlurCalls()[0].radius, 5);
  EXPECT_EQ(BlurCalls()[0].width, 50);
  EXPECT_EQ(std::memcmp(frame.params[0], &layer, sizeof layer), 0);
  EXPECT_EQ(std::memcmp(frame.params[PView], &view, sizeof view), 0);
  EXPECT_EQ(s.input().downsampleXDen, before.downsampleXDen);
  EXPECT_EQ(s.input().downsampleYDen, before.downsampleYDen);
  EXPECT_EQ(s.LiveWorlds(), 0u);
  ExpectProgressWithinTotal(s);
}

TEST(Duokey4FourUp, FailedWorldsAndPassesLeaveNothing) {
  host::EffectSession s(LoadEffect("Duokey4"));
  s.SetLayer(0, Ramp(9, 6));
  s.Open();
  SetPopup(s, PView, 10);
  const std::pair<const char*, std::vector<int64_t>> failures[] = {
      {"newWorld", {1, 2}}, {"iterate", {1, 3, 6}}, {"copyWorld", {1, 2, 3, 9}}};
  for (const auto& [routine, calls] : failures)
    for (int64_t n : calls) {
      SCOPED_TRACE(std::string(routine) + " " + std::to_string(n));
      auto& instr = s.instrumentation();
      instr.failRoutine = routine;
      instr.failAt = instr.callsByRoutine[routine] + n;
      instr.failCode = -77;
      host::PreparedFrame frame = s.PrepareFrame({});
      const ParamSlot layer = *frame.params[0];
      EXPECT_EQ(s.RenderPrepared(frame), -77);
      EXPECT_TRUE(instr.failed);
      instr.failAt = 0;
      instr.failRoutine.clear();
      EXPECT_EQ(std::memcmp(frame.params[0], &layer, sizeof layer), 0);
      EXPECT_EQ(frame.params[PView]->u.popup.value, 10);
      EXPECT_EQ(s.input().downsampleXDen, 1u);
      EXPECT_EQ(s.LiveWorlds(), 0u);
    }
}

TEST(Duokey4FourUp, AnOutputOnePixelWideShowsTheFinalOutput) {
  for (auto [w, h] : {std::pair{1, 5}, std::pair{6, 1}, std::pair{1, 1}}) {
    host::EffectSession s(LoadEffect("Duokey4"));
    s.SetLayer(0, Ramp(w, h));
    s.Open();
    const host::Image final = s.Render({}).output.ToImage();
    SetPopup(s, PView, 10);
    const host::RenderResult r = LoggedRender(s);
    ASSERT_EQ(r.error, 0) << w << "x" << h;
    EXPECT_EQ(CountCalls(s, "newWorld"), 0);
    ExpectSameImage(r.output.ToImage(), final);
  }
}

TEST(Duokey4Render, FailureSweepOverEveryRenderPath) {
  struct Case {
    int32_t view, accuracy;
    Fixed choke;
  };
  const Case cases[] = {{1, 1, 0},     {2, 2, F(5)}, {4, 1, 0}, {6, 2, 0},    {7, 2, F(5)},
                        {8, 2, F(5)},  {8, 1, -F(5)}, {10, 2, F(5)}, {10, 1, 0}};
  for (const Case& c : cases)
    for (int32_t quality : {0, 1}) {
      SCOPED_TRACE(std::to_string(c.view) + " " + std::to_string(c.accuracy) + " " + std::to_string(c.choke) + " " +
                   std::to_string(quality));
      host::EffectSession s(LoadEffectOnce("Duokey4"));
      s.SetLayer(0, Ramp(5, 4));
      s.Open();
      SetColor(s, PKey, ArgbPixel{0, 0, 255, 0});
      SetPopup(s, PView, c.view);
      SetPopup(s, PAccuracy, c.accuracy);
      SetFixed(s, PChoke, c.choke);
      EXPECT_TRUE(FailureSweep(s, {.quality = quality}));
    }
}

}  // namespace
}  // namespace orv::test::duokey::duokey4_cases
