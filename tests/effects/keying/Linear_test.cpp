// SPDX-License-Identifier: MIT
// Linear Color Key: its frame (property list, definitions with the leftovers of the reused slot,
// its own start-up and shut-down with the chroma tables), the matching arithmetic and renders on
// small pictures whose results were worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "Linear_kernel.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "frame_checks.h"
#include "toolbox.h"

namespace orv::test::linear_cases {
namespace {

using linear::LinearGlobals;

// Loads the built Linear plug-in into a host session and checks it from outside, and calls its
// matching functions directly for the arithmetic. The frame tests compare resources, definitions
// and start-up replies with one expected row, then make allocations fail and count what is still
// alive. The render tests set a layer and parameters, render, and read back pixels. Their expected
// values follow one path: squared distance to the key, matte by tolerance and softness, then matte
// combined with the layer's alpha. Percentages are 16.16 fixed point, so F(5) is 5 * 65536.
constexpr int64_t F(int64_t v) { return v << 16; }
// Parameter numbers count the layer as 0 and the Preview control as 1, which is why View starts at
// 2.
enum { PView = 2, PKeyColor = 3, PMatch = 4, PTolerance = 5, PSoftness = 6, POperation = 7 };

// The 2 and 8 are the version that the About text shows as v2.8. The flags 0x8441 must also come
// back from start-up, so a change to them has to be made here and in the start-up test.
const FrameRow kLinear{"Linear", "Linear Color Key", "Keying", 2, 8, 0x8441, "VORN Linear Color Key2", 1, false,
                       "Key out the colors near a key color."};

TEST(LinearFrame, PropertyListAndDefinitionsWithTheirLeftovers) {
  const auto resources = host::ReadModuleResources(std::string(ORVANE_PLUGIN_DIR) + "/Linear.so");
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources[0].bytes, ExpectedPropertyList(kLinear));

  host::EffectSession s(LoadEffect("Linear"));
  // Logging has to be on before Open, because the registration check below reads the calls made
  // while the parameters are defined.
  s.instrumentation().logCalls = true;
  s.Open();
  EXPECT_EQ(s.About(), std::string("Linear Color Key, v2.8\r\rKey out the colors near a key color.") + std::string(46, ' '));
  // The slot is cleared whole after the control; the colour keeps the alpha byte the popup's value
  // left, and the sliders keep the popup's default at +0x3e.
  ExpectDefinitions(
      s, {{"Preview", ParamCustomUi, {{0x04, 4, 2}, {0x08, 2, 260}, {0x0a, 2, 120}, {0x30, 4, 0}, {0x38, 4, 0}}},
          {"View", ParamPopup, Popup(1, 3) + std::vector<Field>{{0x04, 4, 0}, {0x08, 4, 0}},
           "Final Output|Source Only|Matte Only"},
          {"Key Color", ParamColor, {{0x38, 1, 1}, {0x39, 1, 0}, {0x3a, 1, 0}, {0x3b, 1, -1}, {0x3c, 1, 1}, {0x3f, 1, -1}}},
          {"Match colors", ParamPopup, Popup(1, 3), "Using RGB|Using Hue|Using Chroma"},
          {"Matching Tolerance", ParamFixedSlider, Slider(0, 0, F(100), 0, F(100), 1, 1, 0) + std::vector<Field>{{0x3e, 2, 1}}},
          {"Matching Softness", ParamFixedSlider, Slider(F(10), 0, F(100), 0, F(100), 1, 1, 0) + std::vector<Field>{{0x3e, 2, 1}}},
          {"Key Operation", ParamPopup, Popup(1, 2) + std::vector<Field>{{0x80, 4, F(100)}, {0x92, 2, 1}},
           "Key Colors|Keep Colors"}});
  // The control is registered once, after the last parameter.
  const auto& log = s.instrumentation().log;
  ASSERT_FALSE(log.empty());
  int addsAfterRegistration = 0, registrations = 0;
  for (const host::HostCall& c : log) {
    if (c.routine == "registerUi") {
      ++registrations;
      EXPECT_EQ(c.args, "windowMask=4");
    }
    // Counts parameters added after the control was registered. The expected 0, together with
    // exactly one registration, proves the order.
    if (c.routine == "addParam" && registrations > 0) ++addsAfterRegistration;
  }
  EXPECT_EQ(registrations, 1);
  EXPECT_EQ(addsAfterRegistration, 0);
  ExpectDefineParamsStopsAtFailure("Linear", 7);
}

TEST(LinearFrame, StartupFillsTheChromaTablesAndShutdownFreesThem) {
  // The live counts are compared with this starting value, not with zero, so handles that were
  // already alive do not disturb the test.
  const toolbox::LiveCounts before = toolbox::Live();
  host::EffectSession s(LoadEffect("Linear"));
  ASSERT_EQ(s.Call(CmdStartup), 0);
  EXPECT_EQ(s.reply().version, 0x140600u);
  EXPECT_EQ(s.reply().outFlags, 0x8441u);
  ASSERT_NE(s.reply().globalData, nullptr);
  EXPECT_EQ(toolbox::Live().handles, before.handles + 1);
  // globalData is a handle, a pointer to a pointer, so one dereference gives the block itself.
  const auto* g = static_cast<const LinearGlobals*>(*s.reply().globalData);
  const int32_t c[6] = {39053, -17963, -21089, 13848, -34256, 20401};
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < 256; ++i) ASSERT_EQ(g->yiq.table[k][i], int32_t(std::trunc(i * (1 / 255.0) * c[k]))) << k << " " << i;
  EXPECT_EQ(s.Call(CmdShutdown), 0);
  EXPECT_EQ(s.LiveBalls(), 0u);
  EXPECT_EQ(toolbox::Live().handles, before.handles);
}

TEST(LinearFrame, StartupFailuresLeaveNothingAndWriteNoMessage) {
  const toolbox::LiveCounts before = toolbox::Live();
  {
    host::EffectSession s(LoadEffect("Linear"));
    // The first newBall call fails. Start-up must hand back the host's own code unchanged and
    // leave globalData null.
    s.instrumentation().failRoutine = "newBall";
    s.instrumentation().failAt = 1;
    EXPECT_EQ(s.Call(CmdStartup), s.instrumentation().failCode);
    EXPECT_EQ(s.reply().outFlags & OutShowMessage, 0u);
    EXPECT_EQ(s.reply().globalData, nullptr);
  }
  {
    host::EffectSession s(LoadEffect("Linear"));
    // Here the handle allocation fails instead. The result is the toolbox memory error, and no
    // ball may stay behind. Both sessions end with their blocks, so the handle count after them
    // also covers their tear-down.
    s.instrumentation().failRoutine = "NewHandle";
    s.instrumentation().failAt = 1;
    EXPECT_EQ(s.Call(CmdStartup), ErrToolboxMemory);
    EXPECT_EQ(s.reply().outFlags & OutShowMessage, 0u);
    EXPECT_EQ(s.reply().message[0], 0);
    EXPECT_EQ(s.LiveBalls(), 0u);
  }
  EXPECT_EQ(toolbox::Live().handles, before.handles);
}

// The t column is the tolerance as a plain distance. At 100 % RGB gives 443, whose square 196249
// lies above the largest possible RGB distance, 3 * 255 * 255 = 195075.
TEST(LinearMatching, ToleranceAndSoftnessPerSpace) {
  struct Row {
    int32_t mode;
    Fixed tolerance, softness;
    int32_t t, soft;
  };
  const Row rows[] = {
      {linear::MatchRgb, F(100), F(100), 443, 131072},   {linear::MatchHue, F(100), F(100), 128, 18941},
      {linear::MatchChroma, F(100), F(100), 360, 53084}, {linear::MatchRgb, F(5), F(10), 22, 13106},
      {linear::MatchHue, F(50), F(10), 64, 1893},        {linear::MatchChroma, 0, 0, 0, 0},
      // Beyond the ranges the values count as the nearer end (no overflow of t * t).
      {linear::MatchRgb, INT32_MAX, INT32_MAX, 443, 131072}, {linear::MatchHue, -F(5), -F(5), 0, 0},
  };
  host::EffectSession s(LoadEffect("Linear"));
  s.Open();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    const linear::LinearMatch m = linear::SetupLinearMatch(&s.input(), r.mode, ArgbPixel{255, 0, 0, 255}, r.tolerance,
                                                           r.softness);
    // The match holds the squared tolerance, because the distances it is compared with are squared
    // as well and no root is needed per pixel.
    EXPECT_EQ(m.tol2, r.t * r.t);
    EXPECT_EQ(m.softness, r.soft);
  }
}

// The key word is made through the host input while the pixel side uses the tables from start-up.
// Both must round alike, or a tolerance of 0 would miss the key colour itself. The differing
// alphas show that alpha plays no part.
TEST(LinearMatching, TheHostsYiqPutsTheKeyAtChromaDistanceZero) {
  host::EffectSession s(LoadEffect("Linear"));
  s.Open();
  for (const ArgbPixel key : {ArgbPixel{255, 0, 0, 255}, ArgbPixel{255, 255, 0, 0}, ArgbPixel{9, 12, 200, 77},
                              ArgbPixel{255, 255, 255, 255}, ArgbPixel{0, 0, 0, 0}}) {
    const uint32_t word = linear::KeyWord(&s.input(), linear::MatchChroma, key);
    EXPECT_EQ(linear::ChromaTableDistance(&s.input(), word, &key), 0);
  }
}

// A layer of six pixels against the key blue; alphas 255, 128 and 0.
host::Image Fixture() {
  host::Image image(6, 1);
  image.at(0, 0) = ArgbPixel{255, 0, 0, 255};  // the key: d 0
  image.at(1, 0) = ArgbPixel{255, 0, 0, 245};  // d 100
  image.at(2, 0) = ArgbPixel{128, 0, 30, 255};  // d 900
  image.at(3, 0) = ArgbPixel{0, 255, 255, 255};  // d 130050
  image.at(4, 0) = ArgbPixel{128, 255, 0, 0};  // d 130050
  image.at(5, 0) = ArgbPixel{0, 0, 0, 250};  // d 25, keyed away earlier
  return image;
}

// Sets five parameters each time, so that one session can render several cases without values
// carried over from the last one. The key colour is not among them: it stays at its default blue
// unless the caller changed it.
host::RenderResult RenderLinear(host::EffectSession& s, int32_t mode, Fixed tol, Fixed soft, int32_t view, int32_t op) {
  s.Open();
  SetPopup(s, PMatch, mode);
  SetFixed(s, PTolerance, tol);
  SetFixed(s, PSoftness, soft);
  SetPopup(s, PView, view);
  SetPopup(s, POperation, op);
  return s.Render({});
}

// Reads only the top row, which is the whole picture for the one-row fixture.
std::vector<uint8_t> Alphas(const host::RenderResult& r) {
  std::vector<uint8_t> a;
  for (int32_t x = 0; x < r.output.width(); ++x) a.push_back(At(r, x, 0).alpha);
  return a;
}

TEST(LinearRender, RgbKeyAndKeepInBothViews) {
  // Tolerance 5 %: t 22, tol2 484; softness 10 %: ramp 13106. Mattes 0, 0, 8, 255, 255, 0.
  host::EffectSession s(LoadEffect("Linear"));
  s.SetLayer(0, Fixture());
  // Pixel 2 shows the ramp: (900 - 484) * 255 / 13106 = 8.09, so matte 8, and with its alpha 8 *
  // 128 / 255 = 4.02, so 4. Pixel 3 has matte 255 but alpha 0 and stays transparent.
  const host::RenderResult key = RenderLinear(s, linear::MatchRgb, F(5), F(10), 1, 1);
  ASSERT_EQ(key.error, 0);
  EXPECT_EQ(Alphas(key), (std::vector<uint8_t>{0, 0, 4, 0, 128, 0}));
  EXPECT_TRUE(At(key, 2, 0) == (ArgbPixel{4, 0, 30, 255}));
  const host::RenderResult keyMatte = RenderLinear(s, linear::MatchRgb, F(5), F(10), 3, 1);
  EXPECT_TRUE(At(keyMatte, 2, 0) == (ArgbPixel{255, 4, 4, 4}));
  EXPECT_TRUE(At(keyMatte, 4, 0) == (ArgbPixel{255, 128, 128, 128}));
  // The Keep values follow 255 - (255 - alpha) * matte / 255. Pixel 2 gives 127 * 8 / 255 = 3.98,
  // truncated to 3, so 252. Pixel 5 has matte 0 and becomes opaque although its alpha was 0; pixel
  // 3 has matte 255 and keeps its alpha 0.
  const host::RenderResult keep = RenderLinear(s, linear::MatchRgb, F(5), F(10), 1, 2);
  EXPECT_EQ(Alphas(keep), (std::vector<uint8_t>{255, 255, 252, 0, 128, 255}));
  EXPECT_TRUE(At(keep, 5, 0) == (ArgbPixel{255, 0, 0, 250}));
  const host::RenderResult keepMatte = RenderLinear(s, linear::MatchRgb, F(5), F(10), 3, 2);
  EXPECT_TRUE(At(keepMatte, 2, 0) == (ArgbPixel{255, 252, 252, 252}));
  EXPECT_TRUE(At(keepMatte, 3, 0) == (ArgbPixel{255, 0, 0, 0}));
}

TEST(LinearRender, ToleranceAndSoftnessZeroKeyOnlyTheKey) {
  host::EffectSession s(LoadEffect("Linear"));
  s.SetLayer(0, Fixture());
  // Hue is not in this list: pixel 1 is a darker pure blue with the key's own hue, so zero
  // tolerance would key it too.
  for (int32_t mode : {linear::MatchRgb, linear::MatchChroma}) {
    const host::RenderResult r = RenderLinear(s, mode, 0, 0, 3, 1);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(At(r, 0, 0).red, 0) << mode;
    // Pixel 1 lies 10 steps of blue away: its chroma bytes differ too.
    for (int32_t x = 1; x < 5; ++x) EXPECT_EQ(At(r, x, 0).red, Fixture().at(x, 0).alpha) << mode << " " << x;
  }
}

TEST(LinearRender, FullToleranceKeysEverythingInEverySpace) {
  host::EffectSession s(LoadEffect("Linear"));
  s.SetLayer(0, Ramp(16, 16));
  for (int32_t mode : {linear::MatchRgb, linear::MatchHue, linear::MatchChroma}) {
    const host::RenderResult r = RenderLinear(s, mode, F(100), F(100), 1, 1);
    ASSERT_EQ(r.error, 0);
    for (const ArgbPixel& p : r.output.ToImage().pixels) ASSERT_EQ(p.alpha, 0) << mode;
  }
}

// Pixel 5 has alpha 0, so under Key Colors it would read 0 at any distance. Keep Colors makes its
// matte visible: matte 0 gives 255 and matte 255 gives 0.
TEST(LinearRender, ChromaMattesFollowTheTableDistance) {
  // Key blue: I8 58, Q8 203. Pixel (0, 0, 250): I -20675, Q 20001 -> I8 59, Q8 201: d 5.
  host::EffectSession s(LoadEffect("Linear"));
  s.SetLayer(0, Fixture());
  // Tolerance 1 %: t trunc(65536 * 5.49e-5) = 3, tol2 9 >= 5: matte 0, kept opaque.
  host::RenderResult r = RenderLinear(s, linear::MatchChroma, F(1), F(100), 3, 2);
  EXPECT_EQ(At(r, 5, 0).red, 255);
  // Softness 0.01 % (raw 655, s 6, ramp trunc(4.86) = 4): d 5 > 4 -> 255; Keep on alpha 0 -> 0.
  r = RenderLinear(s, linear::MatchChroma, 0, 655, 3, 2);
  EXPECT_EQ(At(r, 5, 0).red, 0);
}

TEST(LinearRender, SourceOnlyCopiesWhateverTheKeySays) {
  host::EffectSession s(LoadEffect("Linear"));
  s.SetLayer(0, Ramp(9, 7));
  s.Open();
  // params() begins after the layer, hence the minus one.
  s.params()[PKeyColor - 1].value.u.color.value = ArgbPixel{1, 2, 3, 4};
  // Match 77 and operation 9 are not popup entries, and the sliders hold the extreme integers.
  // With Source Only none of them may change a pixel or cause an error.
  const host::RenderResult r = RenderLinear(s, 77, INT32_MIN, INT32_MAX, 2, 9);
  ASSERT_EQ(r.error, 0);
  ExpectSameImage(r.output.ToImage(), Ramp(9, 7));
}

TEST(LinearRender, ProgressRunsThroughBothPasses) {
  host::EffectSession s(LoadEffect("Linear"));
  s.SetLayer(0, Ramp(5, 10));
  std::vector<std::pair<int32_t, int32_t>> reports;
  s.onProgress = [&](int32_t done, int32_t total) { reports.emplace_back(done, total); };
  ASSERT_EQ(s.Render({}).error, 0);
  ASSERT_FALSE(reports.empty());
  // Ten rows in two passes make a total of 20.
  EXPECT_EQ(reports.front(), std::make_pair(0, 20));
  for (const auto& [done, total] : reports) EXPECT_EQ(total, 20);
  // The second pass starts over at half the total.
  size_t second = 1;
  while (second < reports.size() && reports[second].first >= reports[second - 1].first) ++second;
  // The loop stops at the first report lower than the one before it. That report must be 10, so
  // the first pass has to have reported a value above 10 before the second one begins.
  ASSERT_LT(second, reports.size());
  EXPECT_EQ(reports[second].first, 10);
}

TEST(LinearRender, FailureSweepOverEveryRenderPath) {
  for (int32_t view : {1, 2, 3})
    for (int32_t mode : {linear::MatchRgb, linear::MatchHue, linear::MatchChroma}) {
      SCOPED_TRACE(std::to_string(view) + " " + std::to_string(mode));
      // A new session for each of the nine pairs of view and match, so that a failure forced in
      // one pair cannot affect the next.
      host::EffectSession s(LoadEffect("Linear"));
      s.SetLayer(0, Ramp(6, 4));
      s.Open();
      SetPopup(s, PView, view);
      SetPopup(s, PMatch, mode);
      EXPECT_TRUE(FailureSweep(s, {}));
    }
}

}  // namespace
}  // namespace orv::test::linear_cases
