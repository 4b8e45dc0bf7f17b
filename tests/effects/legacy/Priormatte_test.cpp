// SPDX-License-Identifier: MIT
// Priormatte: its frame (the version written before a start-up that fails), definitions, the key
// taken pixel by pixel from the placed difference layer, Source Only, and the failure sweep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "frame_checks.h"

namespace orv::test::priormatte_cases {
namespace {

// Drives the difference-matte effect through host sessions and checks its replies, parameter
// definitions and rendered pixels. The frame test pins the definitions whose numbers the later
// tests use to set parameters. Where results are worked out by hand, the layers are a single row
// and distances are squared, so a threshold that is off by one shows up as a wrong pixel. Render
// tests set the layers, open the session and then change parameters, in that order. The last test
// hands one session per render path to FailureSweep.
constexpr int64_t F(int64_t v) { return v << 16; }
// Parameter numbers for SetPopup, SetFixed and SetLayer, in the order of the definitions below.
// They start at 1 because 0 is the layer the effect is applied to.
enum { PView = 1, PLayer = 2, PSizes = 3, PTolerance = 4, PSoftness = 5, PChoke = 6 };

const FrameRow kPriormatte{"Priormatte", "Difference Matte (obsolete)", "Keying", 1, 5, 0x200040,
                           "VORN Difference Matte", 1, false, "Key an image based on the colors from another layer.", 46,
                           "Difference Matte"};

TEST(PriormatteFrame, PropertyListStartupAndDefinitionsWithTheirLeftovers) {
  ExpectFrame(kPriormatte, {2, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16});
  // The version is in the reply even when start-up fails.
  host::EffectSession failing(LoadEffect("Priormatte"));
  // Makes a newHandle call fail during start-up, so error, version and message come from a session
  // that never opened. The definitions need a second session that starts normally.
  failing.instrumentation().failRoutine = "newHandle";
  failing.instrumentation().failAt = 1;
  EXPECT_EQ(failing.Call(CmdStartup), ErrOutOfMemory);
  EXPECT_EQ(failing.reply().version, 0xA8600u);
  EXPECT_EQ(std::string(failing.reply().message), "Difference Matte could not be initialized.");

  host::EffectSession s(LoadEffect("Priormatte"));
  s.Open();
  // Expected twice: as the View popup's choices, and as the text of Difference Layer, which keeps
  // what the popup left in the slot.
  const char* views = "Final Output|Source Only|Matte Only";
  ExpectDefinitions(
      s, {{"View", ParamPopup, Popup(1, 3), views},
          {"Difference Layer", ParamLayer, {{0x80, 4, -1}, {0x38, 4, 1}, {0x3c, 2, 3}, {0x3e, 2, 1}}, views},
          {"If Layer Sizes Differ", ParamPopup, Popup(1, 2) + std::vector<Field>{{0x80, 4, -1}}, "Center|Stretch to Fit"},
          {"Matching Tolerance", ParamFixedSlider, Slider(F(15), 0, F(100), 0, F(100), 1, 1, 0) + std::vector<Field>{{0x3e, 2, 1}}},
          {"Matching Softness", ParamFixedSlider, Slider(0, 0, F(100), 0, F(100), 1, 1, 0) + std::vector<Field>{{0x3e, 2, 1}}},
          {"Choke Matte", ParamFixedSlider, Slider(0, -F(100), F(100), -F(10), F(10), 2, 0, 0) + std::vector<Field>{{0x3e, 2, 1}}}});
  // 6 is the number of definitions listed above and has to change with them.
  ExpectDefineParamsStopsAtFailure("Priormatte", 6);
}

// Adds 0 or 1 per log entry. It counts the whole log, so to count one render's calls, start
// logging just before that render.
int Count(const host::Instrumentation& instr, const std::string& routine) {
  int n = 0;
  for (const host::HostCall& c : instr.log) n += c.routine == routine;
  return n;
}

TEST(PriormatteRender, NoLayerKeysNearBlack) {
  // Tolerance 15 %: 66 squared, 4356, against transparent black.
  host::Image layer(4, 1);
  layer.at(0, 0) = {255, 30, 30, 30};  // 2700: keyed
  layer.at(1, 0) = {255, 66, 0, 0};    // 4356: keyed
  layer.at(2, 0) = {128, 67, 0, 0};    // 4489: kept at its alpha
  layer.at(3, 0) = {0, 200, 0, 0};     // transparent: all zero
  host::EffectSession s(LoadEffect("Priormatte"));
  s.SetLayer(0, layer);
  s.Open();
  const host::RenderResult out = s.Render({});
  // Fatal, unlike the pixel checks: a failed render may leave nothing to read.
  ASSERT_EQ(out.error, 0);
  EXPECT_TRUE(At(out, 0, 0) == (ArgbPixel{0, 0, 0, 0}));
  EXPECT_TRUE(At(out, 1, 0) == (ArgbPixel{0, 0, 0, 0}));
  EXPECT_TRUE(At(out, 2, 0) == (ArgbPixel{128, 67, 0, 0}));
  EXPECT_TRUE(At(out, 3, 0) == (ArgbPixel{0, 0, 0, 0}));
}

TEST(PriormatteRender, AnIdenticalLayerKeysEverything) {
  for (int32_t view : {1, 3}) {
    SCOPED_TRACE(view);
    host::EffectSession s(LoadEffect("Priormatte"));
    s.SetLayer(0, Ramp(6, 4));
    s.SetLayer(PLayer, Ramp(6, 4));
    s.Open();
    SetPopup(s, PView, view);
    // Each pixel meets its own colour at distance 0, and the limit itself counts as inside, so
    // even tolerance 0 keys it.
    SetFixed(s, PTolerance, 0);
    const host::RenderResult out = s.Render({});
    ASSERT_EQ(out.error, 0);
    // Final Output clears a keyed pixel's colours along with its alpha; Matte Only shows the same
    // matte 0 as opaque black.
    const ArgbPixel want = view == 1 ? ArgbPixel{0, 0, 0, 0} : ArgbPixel{255, 0, 0, 0};
    for (const ArgbPixel& p : out.output.ToImage().pixels) ASSERT_TRUE(p == want);
  }
}

TEST(PriormatteRender, PlacedLayerSoftnessAndSourceOnly) {
  // A 2 x 1 plate of (100, 100, 100) centred on a 4 x 1 layer covers columns 1 and 2; elsewhere
  // the key is transparent black. Tolerance 5 % (22, 484), softness 10 % (13106).
  host::Image layer(4, 1);
  layer.at(0, 0) = {255, 100, 100, 100};  // against black: 30000, kept
  layer.at(1, 0) = {255, 130, 100, 100};  // 900: (900 - 484) * 255 / 13106 = 8
  layer.at(2, 0) = {255, 100, 122, 100};  // 484: keyed
  layer.at(3, 0) = {255, 10, 10, 10};     // 300 from black: keyed
  host::EffectSession s(LoadEffect("Priormatte"));
  s.SetLayer(0, layer);
  s.SetLayer(PLayer, Filled(2, 1, ArgbPixel{255, 100, 100, 100}));
  s.Open();
  SetPopup(s, PView, 3);
  SetFixed(s, PTolerance, F(5));
  SetFixed(s, PSoftness, F(10));
  const host::RenderResult out = s.Render({});
  ASSERT_EQ(out.error, 0);
  const uint8_t grey[] = {255, 8, 0, 0};
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(out, x, 0).red, grey[x]) << x;
  // Only the placement changes. Column 0 now meets the plate's grey at distance 0 and is keyed;
  // column 3 is 3 * 90 squared = 24300 away, past tolerance plus softness, so its matte is 255.
  SetPopup(s, PSizes, 2);  // stretched over all four columns
  const host::RenderResult stretched = s.Render({});
  EXPECT_EQ(At(stretched, 0, 0).red, 0);
  EXPECT_EQ(At(stretched, 3, 0).red, 255);

  SetPopup(s, PView, 2);
  // Switched on this late so that the count below belongs to the Source Only render, which must
  // not check out the difference layer although one is set.
  s.instrumentation().logCalls = true;
  const host::RenderResult source = s.Render({});
  ASSERT_EQ(source.error, 0);
  ExpectSameImage(source.output.ToImage(), layer);
  EXPECT_EQ(Count(s.instrumentation(), "checkoutParam"), 0);
}

TEST(PriormatteRender, DamagedValuesRenderWithoutFault) {
  for (const Fixed extreme : {INT32_MAX, INT32_MIN}) {
    // Both numbers lie outside both popups, whose choices end at 3 and 2.
    for (const int32_t popup : {0, 5}) {
      host::EffectSession s(LoadEffect("Priormatte"));
      s.SetLayer(0, Ramp(4, 3));
      s.SetLayer(PLayer, Ramp(5, 2));
      s.Open();
      SetPopup(s, PView, popup), SetPopup(s, PSizes, popup);
      SetFixed(s, PTolerance, extreme), SetFixed(s, PSoftness, extreme), SetFixed(s, PChoke, extreme);
      EXPECT_EQ(s.Render({}).error, 0) << extreme << " " << popup;
    }
  }
}

TEST(PriormatteSweep, EveryRenderPathChecksInOnce) {
  // On the 6 x 4 layer, 3 x 2 leaves a border without difference pixels, 9 x 7 overhangs all four
  // edges and 4 x 3 is scaled up. A new render path needs its own row.
  const struct {
    const char* what;
    int32_t view, sizes;
    Fixed choke;
    int32_t dw, dh, quality;  // dw 0: no difference layer
  } rows[] = {
      {"centred, smaller, choked", 1, 1, F(2), 3, 2, 1}, {"centred, larger", 3, 1, 0, 9, 7, 1},
      {"stretched, matte, draft choke", 3, 2, -F(3), 4, 3, 0}, {"no layer", 1, 1, 0, 0, 0, 1},
      {"source only", 2, 1, F(3), 3, 3, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    host::EffectSession s(LoadEffectOnce("Priormatte"));
    s.SetLayer(0, Ramp(6, 4));
    if (r.dw != 0) s.SetLayer(PLayer, Ramp(r.dw, r.dh));
    s.Open();
    SetPopup(s, PView, r.view);
    SetPopup(s, PSizes, r.sizes);
    SetFixed(s, PChoke, r.choke);
    EXPECT_TRUE(FailureSweep(s, {0, r.quality, 8}));
  }
}

}  // namespace
}  // namespace orv::test::priormatte_cases
