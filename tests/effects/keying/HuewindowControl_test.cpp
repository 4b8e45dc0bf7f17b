// SPDX-License-Identifier: MIT
// Huewindow's control: narrowing by ExcludeSample, the set, widen and narrow eyedroppers on the
// converted thumbnail, the matte recomputed without a render, the record's life and the sweeps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Huewindow_kernel.h"
#include "control_window.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "toolbox.h"

namespace orv::test::huewindowcontrol_cases {
namespace {

using host::ControlWindow;
enum { PFuzz = 2, PSpace, PMin1, PMax1, PMin2, PMax2, PMin3, PMax3 };

// For a 60 x 45 layer the thumbnail is 60 x 45: M at x 8..67, y 6..50; buttons at x 78..103.
constexpr int16_t kLeft = 8, kTop = 6;
constexpr Point16 InM(int16_t x, int16_t y) { return Point16{int16_t(kTop + y), int16_t(kLeft + x)}; }
constexpr Point16 Button(int i) { return Point16{int16_t(kTop + 27 * i + 10), int16_t(kLeft + 80)}; }

uint32_t Argb(ArgbPixel p) { return uint32_t(p.alpha) << 24 | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue; }

struct RecordHead {
  int32_t tool;
  PixelWorld thumb;
  PixelWorld matte;
};

TEST(HuewindowControl, ExcludeSampleRules) {
  struct Row {
    uint8_t lo, hi, v;
    uint16_t len;
    uint8_t lo2, hi2;
  };
  const Row rows[] = {
      {100, 200, 110, 20, 110, 200}, {110, 200, 110, 20, 114, 200},  // inside, then the low band (f 4)
      {100, 200, 190, 20, 100, 190}, {100, 200, 150, 20, 100, 150},  // a tie moves the upper bound
      {100, 200, 96, 5, 96, 200},    {100, 200, 204, 5, 100, 204},   // narrow bands: onto the sample
      {100, 200, 90, 20, 102, 200},  {100, 200, 209, 20, 100, 197},  // wide bands: past it in steps of 4
      {100, 105, 98, 40, 105, 105},  {100, 105, 107, 40, 100, 100},  // never past the other bound
      {100, 200, 100, 0, 101, 200},  {100, 200, 200, 0, 100, 199},   // no band: a bound steps inward
      {100, 100, 100, 0, 100, 100},  {100, 200, 50, 0, 100, 200},    // nothing to do
  };
  for (const Row& r : rows) {
    uint8_t lo = r.lo, hi = r.hi;
    huewindow::ExcludeSample(&lo, &hi, r.v, r.len);
    EXPECT_EQ(lo, r.lo2) << int(r.lo) << " " << int(r.hi) << " " << int(r.v) << " " << r.len;
    EXPECT_EQ(hi, r.hi2) << int(r.lo) << " " << int(r.hi) << " " << int(r.v) << " " << r.len;
  }
}

struct Control {
  Control(const host::Image& layer, int32_t space) : session(LoadEffect("Huewindow")) {
    session.SetLayer(0, layer);
    session.Open();
    SetPopup(session, PSpace, space);
    EXPECT_EQ(session.Render({}).error, 0);
    window = std::make_unique<ControlWindow>(session, host::EffectControlsWindow, 300, 150);
    window->PlaceArea(kLeft, kTop);
    window->Draw();
  }
  RecordHead& Record() { return *static_cast<RecordHead*>(*session.input().instanceData); }
  int32_t Value(int32_t i) { return session.params()[size_t(i) - 1].value.u.intSlider.value; }
  void Bounds(std::initializer_list<int32_t> b) {
    int32_t i = PMin1;
    for (int32_t v : b) SetInt(session, i++, v);
  }
  uint32_t WindowAt(Point16 p) { return Argb(window->Pixels().at(p.h, p.v)); }

  host::EffectSession session;
  std::unique_ptr<ControlWindow> window;
};

TEST(HuewindowControl, SetGivesRangesOfWidthZeroAtTheConvertedSample) {
  for (int32_t space : {1, 2, 3}) {
    Control c(Filled(60, 45, ArgbPixel{255, 10, 200, 50}), space);
    const ArgbPixel t = *PixelAt(c.Record().thumb, 20, 20);
    c.window->Press({InM(20, 20)});
    EXPECT_EQ(c.window->pressResult() & 1, 1u);
    const int32_t want[3] = {t.red, t.green, t.blue};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(c.Value(PMin1 + 2 * k), want[k]) << space;
      EXPECT_EQ(c.Value(PMax1 + 2 * k), want[k]) << space;
    }
    EXPECT_EQ(c.window->changed().size(), 6u);
    if (space == 3) {
      EXPECT_EQ(want[1], 200);
    }
  }
}

TEST(HuewindowControl, WidenNeverShrinks) {
  Control c(Filled(60, 45, ArgbPixel{255, 150, 150, 150}), 3);
  c.window->Press({Button(1)});
  EXPECT_EQ(c.Record().tool, 1);
  c.Bounds({200, 100, 120, 130, 150, 150});
  c.window->Press({InM(3, 3)});
  const int32_t want[6] = {100, 200, 120, 150, 150, 150};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(c.Value(PMin1 + k), want[k]) << k;
}

TEST(HuewindowControl, NarrowUsesAThirdOfTheFuzzinessOnTheColourChannelsOutsideRgb) {
  for (int32_t space : {2, 3}) {
    Control c(Filled(60, 45, ArgbPixel{255, 90, 60, 200}), space);
    const ArgbPixel t = *PixelAt(c.Record().thumb, 5, 5);
    c.window->Press({Button(2)});
    SetInt(c.session, PFuzz, 20);
    c.Bounds({0, 255, t.green + 3, 255, 255, 0});  // the last pair upside down: read as 0..255
    c.window->Press({InM(5, 5)});
    // YUV: len 20 / 3 = 6, below 10: the bound onto the sample. RGB: len 20, f 4: past it by 4.
    EXPECT_EQ(c.Value(PMin2), space == 2 ? t.green : t.green + 4) << space;
    EXPECT_EQ(c.Value(PMax2), 255);
    EXPECT_LE(c.Value(PMin3), c.Value(PMax3));
  }
}

TEST(HuewindowControl, AnEyedropperRecomputesTheMatteWithoutARenderAndActsOncePerPosition) {
  Control c(Filled(60, 45, ArgbPixel{255, 110, 150, 150}), 3);
  EXPECT_EQ(c.WindowAt(InM(30, 30)), 0xFFFFFFFFu);  // 110 lies outside 127..127: opaque, white
  c.window->Press({Button(2)});
  c.Bounds({100, 200, 0, 255, 0, 255});
  SetInt(c.session, PFuzz, 20);
  // Three polls at one position: narrowed once (110), not again (114).
  const std::vector<Point16> path{InM(30, 30), InM(30, 30), InM(30, 30)};
  toolbox::SetMousePath(path.data(), path.size());
  c.window->event().where = path[0];
  c.window->Deliver(2);
  toolbox::SetMousePath(nullptr, 0);
  EXPECT_EQ(c.Value(PMin1), 110);
  EXPECT_EQ(c.window->event().eventResult & 1, 1u);
  // Now 110 sits on the bound: inside, keyed, and the window shows it within M's frame.
  EXPECT_EQ(Argb(*PixelAt(c.Record().matte, 30, 30)) & 0xFFFFFF, 0u);
  EXPECT_EQ(c.WindowAt(InM(30, 30)), 0xFF000000u);
  EXPECT_EQ(c.WindowAt(InM(1, 1)), 0xFF000000u);
}

TEST(HuewindowControl, APressOffTheButtonsAndTheMatteReportsNothing) {
  Control c(Filled(60, 45, ArgbPixel{255, 110, 150, 150}), 1);
  c.window->Press({Point16{120, 200}, Point16{125, 20}});
  EXPECT_EQ(c.window->pressResult(), 0u);
  EXPECT_TRUE(c.window->changed().empty());
  c.window->Press({Button(2)});
  EXPECT_EQ(c.Record().tool, 2);
  EXPECT_EQ(c.WindowAt(Button(2)), 0xFF000000u);
  EXPECT_EQ(c.WindowAt(Button(0)), 0xFFFFFFFFu);
}

TEST(HuewindowControl, AFailedCreationLeavesNoRecordAndTheNextCommandMakesIt) {
  struct Row {
    const char* routine;
    int64_t n;
    int32_t code;  // 0: the injected code
  };
  const Row rows[] = {{"NewHandleClear", 1, ErrToolboxMemory}, {"newWorld", 1, 0}, {"worldPort", 1, 0},
                      {"newWorld", 2, 0}, {"worldPort", 2, 0}, {"NewPtrClear", 1, ErrOutOfMemory},
                      {"NewGWorld", 1, ErrToolboxMemory}};
  const toolbox::LiveCounts before = toolbox::Live();
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.routine) + " " + std::to_string(r.n));
    host::EffectSession s(LoadEffect("Huewindow"));
    s.SetLayer(0, Filled(8, 8, ArgbPixel{255, 1, 2, 3}));
    s.Open();
    ASSERT_EQ(s.Call(CmdInstanceFlatten), 0);
    EXPECT_EQ(s.Call(CmdInstanceDispose), 0);  // no record: nothing to do
    auto& instr = s.instrumentation();
    instr.failRoutine = r.routine;
    instr.failAt = instr.callsByRoutine[r.routine] + r.n;
    instr.failCode = -55;
    EXPECT_EQ(s.Call(CmdInstanceCreate), r.code != 0 ? r.code : -55);
    EXPECT_STREQ(s.reply().message, "Not enough memory to execute Huewindow.");
    EXPECT_EQ(s.reply().instanceData, nullptr);
    EXPECT_EQ(s.LiveWorlds(), 0u);
    // A failed creation within an event is not the event's result.
    instr.failAt = instr.callsByRoutine[r.routine] + r.n;
    ControlWindow w(s, host::EffectControlsWindow, 300, 150);
    w.PlaceArea(kLeft, kTop);
    EXPECT_EQ(w.Draw(), 0);
    instr.failAt = 0;
    EXPECT_EQ(s.input().instanceData, nullptr);
    EXPECT_EQ(s.Render({}).error, 0);  // makes the record
    EXPECT_NE(s.input().instanceData, nullptr);
  }
  EXPECT_EQ(toolbox::Live().handles, before.handles);
  EXPECT_EQ(toolbox::Live().pointers, before.pointers);
  EXPECT_EQ(toolbox::Live().gworlds, before.gworlds);
}

TEST(HuewindowControl, ANewLayerSizeRecreatesTheRecordAndAFlattenFreesIt) {
  Control c(Filled(60, 45, ArgbPixel{255, 1, 2, 3}), 1);
  c.window->Press({Button(1)});
  c.session.SetLayer(0, Filled(300, 100, ArgbPixel{255, 1, 2, 3}));
  ASSERT_EQ(c.session.Render({}).error, 0);
  EXPECT_EQ(c.Record().thumb.width, 180);
  EXPECT_EQ(c.Record().thumb.height, 60);
  EXPECT_EQ(c.Record().tool, 0);  // made afresh
  ASSERT_EQ(c.session.Call(CmdInstanceFlatten), 0);
  EXPECT_EQ(c.session.reply().instanceData, nullptr);
  EXPECT_EQ(c.session.LiveWorlds(), 0u);
}

std::unique_ptr<host::EffectSession> HuewindowSession() {
  auto s = std::make_unique<host::EffectSession>(LoadEffectOnce("Huewindow"));
  s->SetLayer(0, Ramp(12, 9));
  return s;
}

// The YUV block is the module's own allocation, answered with 4.
const std::map<std::string, int32_t> kOwnCodes{{"NewPtrClear", ErrOutOfMemory}};

TEST(HuewindowSweep, CommandsReturnTheFirstErrorAndLeakNothing) {
  EXPECT_TRUE(FailureSweepScenario(
      HuewindowSession,
      [](host::EffectSession& s) {
        int32_t err = s.Call(CmdInstanceFlatten);
        if (err == 0) err = s.Render({}).error;  // makes the record again
        if (err == 0) err = s.Call(CmdInstanceRecreate);
        s.params()[PSpace - 1].value.u.popup.value = 2;
        if (err == 0) err = s.Render({}).error;
        if (err == 0) err = s.Call(CmdInstanceDispose);
        if (err == 0) err = s.Call(CmdInstanceCreate);
        return err;
      },
      false, nullptr, kOwnCodes));
}

// A re-creation for a new layer size that fails is not the render's result (prepare-frame and the
// render run on); the render then makes the record itself. Nothing may leak either way.
TEST(HuewindowSweep, AFailedRecreationForANewSizeLeavesNothingHalfMade) {
  EXPECT_TRUE(FailureSweepScenario(
      HuewindowSession,
      [](host::EffectSession& s) {
        s.SetLayer(0, Ramp(5, 4));
        return s.Render({}).error;
      },
      true, nullptr, kOwnCodes));
  host::EffectSession s(LoadEffect("Huewindow"));
  s.SetLayer(0, Ramp(12, 9));
  s.Open();
  s.SetLayer(0, Ramp(5, 4));
  auto& instr = s.instrumentation();
  instr.failRoutine = "NewGWorld";  // only the sheet fails: the record would keep the new size
  instr.failAt = instr.callsByRoutine["NewGWorld"] + 1;
  EXPECT_EQ(s.Render({}).error, 0);
  ASSERT_NE(s.input().instanceData, nullptr);
  const auto* rec = static_cast<const uint8_t*>(*s.input().instanceData);
  EXPECT_NE(*reinterpret_cast<const void* const*>(rec + 180), nullptr);  // the sheet exists
}

TEST(HuewindowSweep, EventsLeakNothing) {
  EXPECT_TRUE(FailureSweepScenario(
      HuewindowSession,
      [](host::EffectSession& s) {
        s.Call(CmdInstanceFlatten);
        ControlWindow w(s, host::EffectControlsWindow, 300, 150);
        w.PlaceArea(kLeft, kTop);
        int32_t err = w.Draw();
        if (err == 0) err = s.Render({}).error;
        if (err == 0) err = w.Press({Button(2)});
        if (err == 0) err = w.Press({InM(5, 5), InM(6, 7)});
        return err;
      },
      true));
}

}  // namespace
}  // namespace orv::test::huewindowcontrol_cases
