// SPDX-License-Identifier: MIT
// Chromasplit's control: the nine eyedropper tools of its tabs, the compact layout with its own
// tool, the drawing of buttons and tabs, the instance record's life and the sweeps over commands
// and events.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "control_window.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "preview_kit.h"
#include "toolbox.h"

namespace orv::test::chromasplitcontrol_cases {
namespace {

using host::ControlWindow;

// Parameter indexes as the effect numbers them, where 0 is the layer. Each name is one more than
// the one before, so PKeyColor is 3, PAInBlack 5, PBInBlack 10 and PMInBlack 15. The order must
// stay that of the effect's definitions.
enum { PView = 2, PKeyColor, PAccuracy, PAInBlack, PAInWhite, PAGamma, PAOutBlack, PAOutWhite, PBInBlack, PBInWhite,
       PBGamma, PBOutBlack, PBOutWhite, PMInBlack, PMInWhite, PMGamma };
constexpr int32_t kCompact = -1723;

// The record after the thumbnails' head: compact tool, full tool, tab, layer size.
struct Tail {
  // Laid over the effect's own memory by Control::Record, so order and width of these members must
  // match what the effect stores there. A mismatch would not fail to compile; the tests would just
  // read the wrong numbers.
  int32_t compactTool, fullTool, tab, layerWidth, layerHeight;
};

// For a 60 x 45 layer the thumbnails are 120 x 90: S at x 8..127, buttons at 133..158, R at
// 164..283, the tabs under R at y 101..111.
constexpr int16_t kLeft = 8, kTop = 6;
// Turns a point inside the source thumbnail into window coordinates. Point16 takes the vertical
// part first, so InS(30, 20) is v = 26, h = 38.
constexpr Point16 InS(int16_t x, int16_t y) { return Point16{int16_t(kTop + y), int16_t(kLeft + x)}; }
// A point near the left edge of button i, 10 pixels below its top; buttons follow each other every
// 30 pixels. Button(2) is v = 76, h = 138.
constexpr Point16 Button(int i) { return Point16{int16_t(kTop + 30 * i + 10), int16_t(kLeft + 130)}; }
// Tabs are 31 pixels apart, starting at the left edge of the result thumbnail. TabAt(2) is v =
// 106, h = 238, which holds only while the thumbnails are 90 pixels high.
constexpr Point16 TabAt(int i) { return Point16{int16_t(kTop + 90 + 10), int16_t(kLeft + 156 + 31 * i + 12)}; }

// Packs a pixel as 0xAARRGGBB so that it can be compared and printed as one number. Alpha is
// widened to unsigned before the shift, because 255 << 24 does not fit a signed int.
uint32_t Argb(ArgbPixel p) { return uint32_t(p.alpha) << 24 | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue; }

// An opened Chromasplit with its control shown in a window, as most tests here need it. The layer
// is set before the effect is opened, and one render follows before the window exists, so the
// source thumbnail already holds the picture when the first click samples it.
struct Control {
  explicit Control(const host::Image& layer, int32_t areaRef = 1) : session(LoadEffect("Chromasplit")) {
    session.SetLayer(0, layer);
    session.Open();
    EXPECT_EQ(session.Render({}).error, 0);
    window = std::make_unique<ControlWindow>(session, host::EffectControlsWindow, 300, 140);
    window->PlaceArea(kLeft, kTop, areaRef);
  }
  Tail& Record() {
    // The instance data is a handle, hence the two dereferences, and the tail begins right after
    // the thumbnail pair. Call this anew for each look: the record can be replaced when the layer
    // changes size, and it is gone after a flatten.
    return *reinterpret_cast<Tail*>(static_cast<uint8_t*>(*session.input().instanceData) + sizeof(preview::ThumbnailPair));
  }
  // Takes the indexes of the enum above, which start at 1 for the first entry of params().
  ParamSlot& Param(int32_t i) { return session.params()[size_t(i) - 1].value; }
  uint32_t WindowAt(Point16 p) { return Argb(window->Pixels().at(p.h, p.v)); }

  // Declared before the window, so it is destroyed after it; the window works on this session.
  host::EffectSession session;
  std::unique_ptr<ControlWindow> window;
};

// The sample as the eyedroppers read it: its hue turned so that the key colour lies on blue.
ArgbPixel Rotated(host::EffectSession& s, ArgbPixel key, ArgbPixel sample) {
  // Both conversions go through the session's own utils, so the expected values carry the same
  // rounding as any code that calls these routines.
  Fixed k[3], h[3];
  s.utils().rgbToHls(0, &key, k);
  s.utils().rgbToHls(0, &sample, h);
  // Hues are degrees in 16.16 fixed point and 240 is blue. A blue key leaves the sample as it is;
  // a green key, at 120, turns it by 120, which takes an orange of about 25 degrees to about 145.
  h[0] += (240 << 16) - k[0];
  // With both hues between 0 and 360 the sum lies between -120 and 600, so one correction in
  // either direction is enough.
  if (h[0] < 0) h[0] += 360 << 16;
  if (h[0] > (360 << 16)) h[0] -= 360 << 16;
  ArgbPixel out = sample;
  s.utils().hlsToRgb(0, h, &out);
  return out;
}

// Each row picks a tab and a tool, clicks in the source thumbnail and checks which parameter was
// set and to what. The compact rows expect the matte's parameters, since that layout offers no
// choice of tab.
TEST(ChromasplitControl, TheNineToolsSetTheirParameters) {
  struct Row {
    int32_t areaRef, tab, tool;
    ArgbPixel key, sample;
    int32_t param;  // the parameter set; its value follows from the rotated sample
  };
  const ArgbPixel blue{255, 0, 0, 255}, green{255, 0, 255, 0}, orange{255, 200, 100, 30}, yellow{255, 255, 255, 0};
  const Row rows[] = {
      {1, 0, 0, blue, orange, PKeyColor},    {1, 0, 1, blue, orange, PAInBlack},  {1, 0, 2, green, orange, PAInWhite},
      {1, 1, 0, blue, orange, PKeyColor},    {1, 1, 1, green, orange, PBInBlack}, {1, 1, 2, blue, orange, PBInWhite},
      {1, 2, 0, blue, orange, PKeyColor},    {1, 2, 1, blue, orange, PMInBlack},  {1, 2, 2, green, orange, PMInWhite},
      {kCompact, 2, 0, blue, orange, PKeyColor}, {kCompact, 2, 1, green, orange, PMInBlack},
      {kCompact, 2, 2, blue, orange, PMInWhite},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.areaRef) + " tab " + std::to_string(r.tab) + " tool " + std::to_string(r.tool));
    // A layer of one colour makes the sample the same wherever the click lands.
    Control c(Filled(60, 45, r.sample), r.areaRef);
    c.Param(PKeyColor).u.color.value = r.key;
    c.Param(PAccuracy).u.popup.value = 1;  // the eyedroppers rotate whatever the accuracy says
    // The tab goes first, as it decides which parameters the tools stand for.
    if (r.areaRef == 1) c.window->Press({TabAt(r.tab)});
    c.window->Press({Button(r.tool)});
    c.window->Press({InS(30, 20)});
    EXPECT_EQ(c.window->pressResult() & 1, 1u);
    EXPECT_TRUE(c.window->changed().count(r.param));
    // Computed after the click, but from the row's key and not from the parameter, so a click that
    // changes the key cannot disturb the expected value.
    const ArgbPixel q = Rotated(c.session, r.key, r.sample);
    int32_t want = 0;
    switch (r.param) {
      // The key tool stores the sample itself, without turning it. The continue goes on to the
      // next row, because the checks below read a slider and this parameter holds a colour.
      case PKeyColor: EXPECT_EQ(Argb(c.Param(PKeyColor).u.color.value), Argb(r.sample)); continue;
      case PAInBlack: case PAInWhite: want = q.red; break;
      case PBInBlack: case PBInWhite: want = 255 - q.blue; break;
      // The matte value. The product is never positive and integer division cuts towards zero: red
      // 200 and blue 30 give 255 + (-1650 / 255) = 255 - 6 = 249.
      default: want = 255 + (q.red - 255) * q.blue / 255;
    }
    EXPECT_EQ(c.Param(r.param).u.intSlider.value, want);
    // The tool must leave every other parameter alone.
    EXPECT_EQ(c.window->changed().size(), 1u);
  }
  // A sample of the key itself puts the matte's black at 0; one without blue after turning at 255.
  for (auto [sample, want] : {std::pair{ArgbPixel{255, 0, 0, 255}, 0}, std::pair{ArgbPixel{255, 255, 255, 0}, 255}}) {
    // No tab is pressed and no key is set: a new record starts on the matte tab, and the default
    // key behaves as blue. For blue the formula above gives 255 - 255 * 255 / 255 = 0, and for
    // yellow, with no blue, 255.
    Control c(Filled(60, 45, sample));
    c.window->Press({Button(1)});
    c.window->Press({InS(10, 10)});
    EXPECT_EQ(c.Param(PMInBlack).u.intSlider.value, want);
  }
  (void)yellow;
}

TEST(ChromasplitControl, CompactAndFullLayoutsKeepTheirOwnToolAndTabsShowOnlyInTheFull) {
  Control c(Filled(60, 45, ArgbPixel{255, 200, 100, 30}));
  c.window->Press({Button(2)});
  EXPECT_EQ(c.Record().fullTool, 2);
  EXPECT_EQ(c.Record().tab, 2);
  c.window->Draw();
  // The probe points lie where a chosen button is black and the others are white, so one pixel
  // tells which tool is shown as selected.
  EXPECT_EQ(c.WindowAt(Button(2)), 0xFF000000u);
  EXPECT_EQ(c.WindowAt(Button(0)), 0xFFFFFFFFu);
  EXPECT_EQ(c.WindowAt(TabAt(2)), 0xFF000000u);  // the selected tab, filled
  EXPECT_EQ(c.WindowAt(TabAt(0)), 0xFFFFFFFFu);
  EXPECT_EQ(c.WindowAt(Point16{int16_t(kTop + 95), int16_t(kLeft + 156 + 1)}), 0xFF000000u);  // tab 0's frame

  c.window->PlaceArea(kLeft, kTop, kCompact);
  c.window->Draw();
  // The full layout is still at tool 2, so black at button 0 shows that the compact layout does
  // not borrow its choice.
  EXPECT_EQ(c.WindowAt(Button(0)), 0xFF000000u);  // the compact layout's own tool 0
  EXPECT_EQ(c.WindowAt(Button(2)), 0xFFFFFFFFu);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.WindowAt(TabAt(i)), 0xFFFFFFFFu);
  c.window->Press({Button(1)});
  EXPECT_EQ(c.Record().compactTool, 1);
  EXPECT_EQ(c.Record().fullTool, 2);
  c.window->Press({TabAt(0)});  // no tabs in the compact layout
  EXPECT_EQ(c.Record().tab, 2);

  c.window->PlaceArea(kLeft, kTop, 1);
  // No Draw stands between this press and the checks of the window, so the press itself has to
  // leave the tabs repainted. Tool 2 is still selected, as changing the tab does not reset it.
  c.window->Press({TabAt(0)});
  EXPECT_EQ(c.Record().tab, 0);
  EXPECT_EQ(c.WindowAt(TabAt(0)), 0xFF000000u);
  EXPECT_EQ(c.WindowAt(TabAt(2)), 0xFFFFFFFFu);
  EXPECT_EQ(c.WindowAt(Button(2)), 0xFF000000u);
}

TEST(ChromasplitControl, TheResultThumbnailShowsTheViewOfTheTab) {
  // Blue key, "Faster": no swap. Orange (200, 100, 30): partial A 200, partial B 255 - 30 = 225,
  // matte 255 - 55 * 30 / 255 = 249. The result thumbnail is keyed again at every draw.
  Control c(Filled(60, 45, ArgbPixel{255, 200, 100, 30}));
  // Looks up the pair on every call instead of keeping a pointer to it, since the record belongs
  // to the effect.
  auto resultPixel = [&]() {
    const auto* pair = preview::PairOf(c.session.input().instanceData);
    return Argb(*PixelAt(pair->resultThumb, 5, 5));
  };
  // The greys of the three tabs in order: C8 is 200, E1 is 225 and F9 is 249.
  const uint32_t expected[3] = {0xFFC8C8C8u, 0xFFE1E1E1u, 0xFFF9F9F9u};
  for (int tab = 0; tab < 3; ++tab) {
    c.window->Press({TabAt(tab)});
    c.window->Draw();
    EXPECT_EQ(resultPixel(), expected[tab]) << tab;
  }
  c.window->PlaceArea(kLeft, kTop, kCompact);
  // This click falls where the full layout has tab 0 and must do nothing, so the view stays that
  // of the matte.
  c.window->Press({TabAt(0)});
  c.window->Draw();
  EXPECT_EQ(resultPixel(), expected[2]);
}

TEST(ChromasplitControl, OtherAreaReferencesDrawTheFullLayoutButIgnoreClicks) {
  Control c(Filled(60, 45, ArgbPixel{255, 200, 100, 30}));
  c.window->PlaceArea(kLeft, kTop, 7);
  c.window->Draw();
  EXPECT_EQ(c.WindowAt(TabAt(2)), 0xFF000000u);
  // One click each on a button, a tab and the thumbnail; all of them would have an effect with
  // area reference 1.
  for (Point16 p : {Button(1), TabAt(0), InS(10, 10)}) {
    c.window->Press({p});
    EXPECT_EQ(c.window->pressResult(), 0u);
  }
  EXPECT_EQ(c.Record().fullTool, 0);
  EXPECT_EQ(c.Record().tab, 2);
  EXPECT_TRUE(c.window->changed().empty());
}

TEST(ChromasplitControl, TabAndToolsSurviveALayerSizeChangeAndAFlattenFreesEverything) {
  // Taken before the session exists, so the comparison at the end also covers what opening the
  // effect allocates.
  const toolbox::LiveCounts before = toolbox::Live();
  {
    Control c(Filled(60, 45, ArgbPixel{255, 1, 2, 3}));
    c.window->Press({TabAt(1)});
    c.window->Press({Button(2)});
    c.window->PlaceArea(kLeft, kTop, kCompact);
    c.window->Press({Button(1)});
    c.session.SetLayer(0, Filled(30, 30, ArgbPixel{255, 1, 2, 3}));
    ASSERT_EQ(c.session.Render({}).error, 0);
    // The thumbnail follows the layer's shape: 60 x 45 gave a width of 120, the square layer gives
    // 90. The record was thus rebuilt for the new size, and the choices checked next had to be
    // carried over.
    EXPECT_EQ(preview::PairOf(c.session.input().instanceData)->sourceThumb.width, 90);
    EXPECT_EQ(c.Record().tab, 1);
    EXPECT_EQ(c.Record().fullTool, 2);
    EXPECT_EQ(c.Record().compactTool, 1);
    EXPECT_EQ(c.Record().layerWidth, 30);

    // A flatten drops the record; the host's 7 itself does not re-create it for a new size.
    c.session.SetLayer(0, Filled(20, 20, ArgbPixel{255, 1, 2, 3}));
    ASSERT_EQ(c.session.Call(CmdInstanceFlatten), 0);
    EXPECT_EQ(c.session.reply().instanceData, nullptr);
    EXPECT_EQ(c.session.LiveWorlds(), 0u);
    EXPECT_EQ(toolbox::Live().gworlds, before.gworlds);
    // Disposing after a flatten finds no record and must still succeed.
    EXPECT_EQ(c.session.Call(CmdInstanceDispose), 0);
    c.window->Draw();
    ASSERT_NE(c.session.input().instanceData, nullptr);
    // Back to the starting values: the choices lived only in the record that the flatten dropped.
    EXPECT_EQ(c.Record().tab, 2);
    EXPECT_EQ(c.Record().compactTool, 0);
    // The placeholder crosses until a render fills the source.
    EXPECT_EQ(c.WindowAt(InS(3, 3)), 0xFF000000u);
    EXPECT_EQ(c.WindowAt(InS(3, 40)), 0xFFFFFFFFu);
  }
  // Checked outside the block, when the session is gone and has released its handles.
  EXPECT_EQ(toolbox::Live().handles, before.handles);
}

TEST(ChromasplitControl, AFailedCreationLeavesNoRecordAndTheNextCommandMakesIt) {
  struct Row {
    const char* routine;
    int64_t n;
    int32_t code;  // 0: the injected code
    const char* message;
  };
  const Row rows[] = {
      {"NewHandleClear", 1, ErrToolboxMemory, "Not enough memory to execute effect."},
      {"newWorld", 1, 0, "Not enough memory to display preview."},
      {"newWorld", 2, 0, "Not enough memory to display preview."},
      {"NewGWorld", 1, ErrToolboxMemory, "Not enough memory to display preview."},
      {"worldPort", 1, 0, ""},
      {"worldPort", 2, 0, ""},
  };
  const toolbox::LiveCounts before = toolbox::Live();
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.routine) + " " + std::to_string(r.n));
    host::EffectSession s(LoadEffect("Chromasplit"));
    s.SetLayer(0, Filled(8, 8, ArgbPixel{255, 1, 2, 3}));
    s.Open();
    // Opening has already made a record. Dropping it first lets the create command below start
    // from nothing, so that the injected failure hits a real creation.
    ASSERT_EQ(s.Call(CmdInstanceFlatten), 0);
    auto& instr = s.instrumentation();
    instr.failRoutine = r.routine;
    // The count runs from the start of the session, so the calls already made are added: after
    // four calls, n = 2 arms the sixth.
    instr.failAt = instr.callsByRoutine[r.routine] + r.n;
    instr.failCode = -55;
    // Clears any earlier text, or the rows that expect no message could see an old one.
    std::memset(s.reply().message, 0, sizeof s.reply().message);
    EXPECT_EQ(s.Call(CmdInstanceCreate), r.code != 0 ? r.code : -55);
    // Disarmed before the drawing below, which has to succeed and make the record that the failed
    // command did not leave.
    instr.failAt = 0;
    EXPECT_STREQ(s.reply().message, r.message);
    EXPECT_EQ(s.reply().instanceData, nullptr);
    EXPECT_EQ(s.LiveWorlds(), 0u);
    ControlWindow w(s, host::EffectControlsWindow, 300, 140);
    w.PlaceArea(kLeft, kTop);
    EXPECT_EQ(w.Draw(), 0);  // makes the record
    EXPECT_NE(s.input().instanceData, nullptr);
    EXPECT_EQ(s.Render({}).error, 0);
  }
  EXPECT_EQ(toolbox::Live().handles, before.handles);
  EXPECT_EQ(toolbox::Live().gworlds, before.gworlds);
}

std::unique_ptr<host::EffectSession> ChromasplitSession() {
  auto s = std::make_unique<host::EffectSession>(LoadEffectOnce("Chromasplit"));
  s->SetLayer(0, Ramp(12, 9));
  return s;
}

// Runs the scenario under injected failures. Each step runs only if those before it returned 0, so
// the value handed back is the first error met.
TEST(ChromasplitSweep, CommandsReturnTheFirstErrorAndLeakNothing) {
  EXPECT_TRUE(FailureSweepScenario(
      ChromasplitSession,
      [](host::EffectSession& s) {
        s.params()[PView - 1].value.u.popup.value = 10;
        int32_t err = s.Render({}).error;
        if (err == 0) err = s.Call(CmdInstanceFlatten);
        if (err == 0) err = s.Call(CmdInstanceCreate);
        if (err == 0) err = s.Call(CmdInstanceRecreate);
        // The comma joins both actions under the one condition. The new layer size makes the last
        // render rebuild the record, which puts that path under the sweep as well.
        if (err == 0) s.SetLayer(0, Ramp(6, 5)), err = s.Render({}).error;
        return err;
      },
      false));
}

// Thumbnails of 120 x 2 keep the many runs of the event sweep cheap.
std::unique_ptr<host::EffectSession> FlatSession() {
  auto s = std::make_unique<host::EffectSession>(LoadEffectOnce("Chromasplit"));
  s->SetLayer(0, Ramp(240, 4));
  return s;
}

TEST(ChromasplitSweep, EventsLeakNothing) {
  // TabAt assumes thumbnails 90 pixels high. Here they are only 2 high and the tabs move up with
  // them, so the point is worked out anew: v = 16, h = 176.
  const Point16 tab0{int16_t(kTop + 2 + 8), int16_t(kLeft + 156 + 12)};
  for (int32_t areaRef : {1, kCompact})
    EXPECT_TRUE(FailureSweepScenario(
        FlatSession,
        [areaRef, tab0](host::EffectSession& s) {
          // Drops the record made on opening, so that the first Draw has to create one and its
          // failures are swept too.
          s.Call(CmdInstanceFlatten);
          ControlWindow w(s, host::EffectControlsWindow, 300, 140);
          w.PlaceArea(kLeft, kTop, areaRef);
          int32_t err = w.Draw();
          if (err == 0) err = s.Render({}).error;
          if (err == 0) err = w.Press({Button(1)});
          if (err == 0 && areaRef == 1) err = w.Press({tab0});
          // Two points in one press, both within the two rows of this flat thumbnail.
          if (err == 0) err = w.Press({InS(5, 1), InS(6, 0)});
          return err;
        },
        true))
        << areaRef;
}

}  // namespace
}  // namespace orv::test::chromasplitcontrol_cases
