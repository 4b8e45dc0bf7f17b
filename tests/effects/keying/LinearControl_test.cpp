// SPDX-License-Identifier: MIT
// Linear Color Key's control in the effect-controls window: drawing, the eyedroppers and tool
// buttons, the instance record's life (flatten, re-creation on a new layer size) and the failure
// sweep over commands and events. Also the kit's thumbnail sizing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Linear_kernel.h"
#include "control_window.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "preview_kit.h"
#include "toolbox.h"

namespace orv::test::linearcontrol_cases {
namespace {

using host::ControlWindow;
using preview::ThumbnailPair;

// Converts whole units to 16.16 fixed point: F(50) is 50 * 65536 = 3276800.
constexpr int64_t F(int64_t v) { return v << 16; }
// Parameter numbers count from 1, so code that indexes the session's list subtracts 1.
enum { PView = 2, PKeyColor = 3, PMatch = 4, PTolerance = 5, PSoftness = 6, POperation = 7 };

// The area sits away from the window's corner so that coordinates relative to it show.
constexpr int16_t kLeft = 8, kTop = 6;
// For a 60 x 45 layer the thumbnails are 120 x 90: S at x 8..127, buttons at x 133..158, R at 164..283.
constexpr Point16 InS(int16_t x, int16_t y) { return Point16{int16_t(kTop + y), int16_t(kLeft + x)}; }
// R starts 156 to the right of S, at 8 + 156 = 164. Point16 takes the vertical coordinate first,
// here as in the other helpers.
constexpr Point16 InR(int16_t x, int16_t y) { return Point16{int16_t(kTop + y), int16_t(kLeft + 156 + x)}; }
// Buttons are 30 apart. The point is 10 below the button's top and 5 in from its left edge, clear
// of its frame.
constexpr Point16 Button(int i) { return Point16{int16_t(kTop + 30 * i + 10), int16_t(kLeft + 130)}; }

// Packs a pixel with alpha in the top byte, so that a failed comparison prints a readable number:
// {255, 200, 100, 50} becomes 0xFFC86432.
uint32_t Argb(ArgbPixel p) { return uint32_t(p.alpha) << 24 | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue; }

struct LinearControl : ::testing::Test {
  LinearControl() : session(LoadEffect("Linear")) {}

  // The layer is set before the session opens so that the record can be sized for it. Tests that
  // need a real picture in the thumbnails must render as well, since opening does not fill them.
  void Open(const host::Image& layer) {
    session.SetLayer(0, layer);
    session.Open();
    window = std::make_unique<ControlWindow>(session, host::EffectControlsWindow, 300, 140);
    window->PlaceArea(kLeft, kTop);
  }
  // Looks the record up afresh at each call. A flatten or a new layer size replaces it, so don't
  // keep the reference across a command.
  ThumbnailPair& Record() { return *preview::PairOf(session.input().instanceData); }
  // The selected tool is read as the 32-bit value directly behind the ThumbnailPair. A field
  // placed between them in the effect's record would break this.
  int32_t& Tool() { return *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(&Record()) + sizeof(ThumbnailPair)); }
  ArgbPixel SourceThumb(int32_t x, int32_t y) { return *PixelAt(Record().sourceThumb, x, y); }
  ArgbPixel WindowAt(Point16 p) { return window->Pixels().at(p.h, p.v); }
  ParamSlot& Param(int32_t i) { return session.params()[size_t(i) - 1].value; }

  // The session is declared before the window, so the window, which was built on it, is destroyed
  // first.
  host::EffectSession session;
  std::unique_ptr<ControlWindow> window;
};

// An opaque picture whose every pixel differs.
host::Image Opaque(int32_t w, int32_t h) {
  host::Image image = Ramp(w, h);
  // Ramp varies the alpha too. Making it opaque leaves keying as the only reason for a lower alpha
  // in the result.
  for (ArgbPixel& p : image.pixels) p.alpha = 255;
  return image;
}

TEST(PreviewKit, ThumbnailSizes) {
  struct Row {
    int32_t layerW, layerH, boxW, boxH;
    bool enlarge;
    int32_t w, h;
  };
  // The layer is fitted to the box with its proportions kept: 60 x 45 doubles to 120 x 90 when
  // enlarging is allowed. A side that would vanish is held at 1, as for 1000 x 1, where the height
  // comes to 0.12, and an empty or negative layer gives 1 x 1.
  const Row rows[] = {
      {60, 45, 120, 90, true, 120, 90}, {1000, 1, 120, 90, true, 120, 1}, {1, 1000, 120, 90, true, 1, 90},
      {60, 45, 180, 135, false, 60, 45}, {90, 60, 180, 135, false, 90, 60}, {1800, 100, 180, 135, false, 180, 10},
      {0, 45, 120, 90, true, 1, 1},       {45, -3, 120, 90, true, 1, 1},
  };
  for (const Row& r : rows) {
    EffectInput in{};
    in.layerWidth = r.layerW, in.layerHeight = r.layerH;
    // Starting at -1 makes an output that FitThumbnail leaves unwritten show up as a failure.
    int32_t w = -1, h = -1;
    preview::FitThumbnail(&in, r.boxW, r.boxH, r.enlarge, &w, &h);
    EXPECT_EQ(w, r.w) << r.layerW << "x" << r.layerH;
    EXPECT_EQ(h, r.h) << r.layerW << "x" << r.layerH;
  }
}

TEST_F(LinearControl, DrawShowsBothThumbnailsAndTheSelectedTool) {
  Open(Filled(60, 45, ArgbPixel{255, 200, 100, 50}));
  // The render fills the thumbnails; before it the draw would show the placeholder cross.
  ASSERT_EQ(session.Render({}).error, 0);
  window->Draw();
  EXPECT_EQ(Argb(WindowAt(InS(0, 0))), 0xFF000000u);  // the frame
  EXPECT_EQ(Argb(WindowAt(InS(1, 1))), 0xFFC86432u);  // the source, then the (unkeyed) result
  EXPECT_EQ(Argb(WindowAt(InR(1, 1))), 0xFFC86432u);
  // The last pixel of the 120 x 90 result, which shows that the frame runs along the far edges as
  // well.
  EXPECT_EQ(Argb(WindowAt(InR(119, 89))), 0xFF000000u);
  EXPECT_EQ(Argb(WindowAt(Button(0))), 0xFF000000u);  // selected: filled
  EXPECT_EQ(Argb(WindowAt(Button(1))), 0xFFFFFFFFu);
  EXPECT_EQ(Argb(WindowAt(Point16{int16_t(kTop + 30), int16_t(kLeft + 125)})), 0xFF000000u);  // button 1's frame
}

TEST_F(LinearControl, KeyToolPicksTheSourcePixelUnderTheMouseOnEitherThumbnail) {
  Open(Opaque(60, 45));
  session.SetLayer(0, Ramp(60, 45));  // alphas vary: the pick keeps them
  ASSERT_EQ(session.Render({}).error, 0);
  window->Press({InS(12, 24)});
  EXPECT_EQ(Argb(Param(PKeyColor).u.color.value), Argb(SourceThumb(12, 24)));
  EXPECT_EQ(window->pressResult() & 1, 1u);
  EXPECT_TRUE(window->changed().count(PKeyColor));
  window->Press({InR(40, 70)});
  // A press on the result still takes the colour from the source thumbnail at the same position,
  // because the result's pixel may already have been keyed.
  EXPECT_EQ(Argb(Param(PKeyColor).u.color.value), Argb(SourceThumb(40, 70)));
}

TEST_F(LinearControl, DraggingOffTheThumbnailKeepsTheLastColourOnIt) {
  Open(Opaque(60, 45));
  ASSERT_EQ(session.Render({}).error, 0);
  // The third point is 130 across a thumbnail 120 wide and so falls in the column of buttons; the
  // fourth is below and right of everything. Neither may change the colour picked at the second.
  window->Press({InS(12, 24), InS(13, 24), InS(130, 24), Point16{135, 290}});
  EXPECT_EQ(Argb(Param(PKeyColor).u.color.value), Argb(SourceThumb(13, 24)));
}

TEST_F(LinearControl, AClickReleasedBeforeTheLoopChangesNothing) {
  Open(Opaque(60, 45));
  ASSERT_EQ(session.Render({}).error, 0);
  const uint32_t key = Argb(Param(PKeyColor).u.color.value);
  window->event().where = InS(12, 24);
  window->Deliver(2);  // no press: the button is up at the first StillDown
  EXPECT_EQ(Argb(Param(PKeyColor).u.color.value), key);
  // The unary plus hands EXPECT_EQ a copy of the value instead of a reference to the event's
  // field.
  EXPECT_EQ(+window->event().eventResult, 0u);
  EXPECT_TRUE(window->changed().empty());
}

TEST_F(LinearControl, ButtonsSelectTheirToolAndKeepTheSelectedOne) {
  Open(Opaque(60, 45));
  window->Press({Button(1)});
  EXPECT_EQ(Tool(), 1);
  EXPECT_EQ(window->pressResult() & 1, 1u);
  EXPECT_EQ(Argb(WindowAt(Button(1))), 0xFF000000u);
  EXPECT_EQ(Argb(WindowAt(Button(0))), 0xFFFFFFFFu);
  // Pressing the selected button again must not switch it off or fall back to tool 0.
  window->Press({Button(1)});
  EXPECT_EQ(Tool(), 1);
  EXPECT_EQ(Argb(WindowAt(Button(1))), 0xFF000000u);
  // This point lies below and to the right of the thumbnails and buttons, so the press is not
  // claimed and the result stays 0.
  window->Press({Point16{130, 290}});
  EXPECT_EQ(Tool(), 1);
  EXPECT_EQ(window->pressResult(), 0u);
}

TEST_F(LinearControl, WidenAndNarrowMoveTheTolerance) {
  struct Row {
    int32_t mode, tool;
    ArgbPixel key, sample;
    Fixed before, after;  // -1: widened until the sample is keyed fully
  };
  const ArgbPixel blue{255, 0, 0, 255}, red{255, 255, 0, 0}, cyan{255, 0, 255, 255};
  // Red to cyan is 127 of 128 hue steps, and 127 / 128 * 100 = 99.21875 is 6502400 in 16.16.
  // Widening from 0 and narrowing from 100 must both end on it.
  const Row rows[] = {
      {linear::MatchHue, 1, red, cyan, 0, 6502400},          // 127 hue steps
      {linear::MatchHue, 2, red, cyan, F(100), 6502400},
      {linear::MatchRgb, 2, blue, blue, F(50), 0},           // narrow on the key itself
      {linear::MatchHue, 2, red, red, F(50), 0},
      {linear::MatchRgb, 1, blue, blue, F(30), F(30)},       // already inside: unchanged
      {linear::MatchRgb, 1, blue, ArgbPixel{255, 0, 0, 245}, 0, -1},
      {linear::MatchRgb, 1, blue, ArgbPixel{255, 0, 0, 254}, 0, -1},
      {linear::MatchChroma, 1, blue, ArgbPixel{255, 40, 90, 200}, 0, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.mode) + " tool " + std::to_string(r.tool) + " from " + std::to_string(r.before));
    host::EffectSession s(LoadEffect("Linear"));
    s.SetLayer(0, Filled(60, 45, r.sample));
    s.Open();
    s.params()[PMatch - 1].value.u.popup.value = r.mode;
    s.params()[PKeyColor - 1].value.u.color.value = r.key;
    s.params()[PTolerance - 1].value.u.fixedSlider.value = r.before;
    // With no softness the key has a hard edge, which is what lets a single step of tolerance flip
    // the alpha between 0 and 255 below.
    s.params()[PSoftness - 1].value.u.fixedSlider.value = 0;
    ASSERT_EQ(s.Render({}).error, 0);
    ControlWindow w(s, host::EffectControlsWindow, 300, 140);
    w.PlaceArea(kLeft, kTop);
    w.Press({Button(r.tool)});
    // The first press only selects the tool; this one applies it. The layer is filled with the
    // sample colour, so the position within the thumbnail doesn't matter.
    w.Press({InS(30, 20)});
    // The tolerance is reported as changed even in the row where its value stays at 30.
    EXPECT_TRUE(w.changed().count(PTolerance));
    const Fixed after = s.params()[PTolerance - 1].value.u.fixedSlider.value;
    // A negative expected value marks the rows checked by rendering instead of by a fixed number.
    if (r.after >= 0) {
      EXPECT_EQ(after, r.after);
      continue;
    }
    // The smallest value that keys the sample fully: the sample renders transparent, one less does not.
    const host::RenderResult keyed = s.Render({});
    EXPECT_EQ(At(keyed, 30, 20).alpha, 0);
    // One less is 1/65536 of a unit, the smallest step the slider's value can take.
    s.params()[PTolerance - 1].value.u.fixedSlider.value = after - 1;
    EXPECT_EQ(At(s.Render({}), 30, 20).alpha, 255);
  }
}

TEST_F(LinearControl, TheEyedropperRekeysTheResultAsItGoes) {
  Open(Opaque(60, 45));
  ASSERT_EQ(session.Render({}).error, 0);
  Param(PTolerance).u.fixedSlider.value = F(20);
  const std::vector<Point16> path{InS(5, 5), InS(50, 60)};
  toolbox::SetMousePath(path.data(), path.size());
  window->event().where = path[0];
  window->Deliver(2);  // the click alone: no draw from the host after it
  // The mouse path is set through a free function and not on this window, so it is cleared before
  // anything else can follow it.
  toolbox::SetMousePath(nullptr, 0);
  EXPECT_EQ(Argb(Param(PKeyColor).u.color.value), Argb(SourceThumb(50, 60)));

  // A fresh key of the source thumbnail with the new key colour.
  host::Image thumb(120, 90);
  // The source thumbnail becomes the layer of a second session, so a full render of it gives the
  // result thumbnail that the eyedropper should have produced by itself.
  for (int32_t y = 0; y < 90; ++y)
    for (int32_t x = 0; x < 120; ++x) thumb.at(x, y) = SourceThumb(x, y);
  host::EffectSession fresh(LoadEffect("Linear"));
  fresh.SetLayer(0, thumb);
  fresh.Open();
  fresh.params()[PKeyColor - 1].value.u.color.value = Param(PKeyColor).u.color.value;
  fresh.params()[PTolerance - 1].value.u.fixedSlider.value = F(20);
  const host::RenderResult want = fresh.Render({});
  host::Image got(120, 90);
  for (int32_t y = 0; y < 90; ++y)
    for (int32_t x = 0; x < 120; ++x) got.at(x, y) = *PixelAt(Record().resultThumb, x, y);
  ExpectSameImage(got, want.output.ToImage());
  EXPECT_LT(want.output.ToImage().at(50, 60).alpha, 255);  // the picked colour is keyed
}

TEST_F(LinearControl, FlattenFreesTheRecordAndTheNextDrawStartsAfresh) {
  // Counted before Open, so the differences further down are what the open session and its window
  // still hold.
  const toolbox::LiveCounts before = toolbox::Live();
  Open(Opaque(60, 45));
  ASSERT_EQ(session.Render({}).error, 0);
  window->Press({Button(2)});
  ASSERT_EQ(Tool(), 2);
  ASSERT_EQ(session.Call(CmdInstanceFlatten), 0);
  EXPECT_EQ(session.reply().instanceData, nullptr);
  EXPECT_EQ(session.LiveWorlds(), 0u);
  EXPECT_EQ(toolbox::Live().handles, before.handles + 1);  // the global block alone
  EXPECT_EQ(toolbox::Live().gworlds, before.gworlds);
  EXPECT_EQ(toolbox::Live().ports, before.ports + 1);  // the window's
  EXPECT_EQ(session.Call(CmdInstanceDispose), 0);  // nothing left to dispose: harmless

  // With no record left, the draw makes one. Nothing has been rendered into it, so its tool is
  // back at 0 and its source is not marked as filled.
  window->Draw();
  ASSERT_NE(session.input().instanceData, nullptr);
  EXPECT_EQ(Tool(), 0);
  EXPECT_EQ(Record().sourceFilled, 0);
  // The placeholder cross: a diagonal through the thumbnail, white beside it.
  EXPECT_EQ(Argb(SourceThumb(4, 3)), 0xFF000000u);
  // At x 4 the diagonals of a 120 x 90 picture pass near y 3 and y 86, so y 40 is well clear of
  // both.
  EXPECT_EQ(Argb(SourceThumb(4, 40)), 0xFFFFFFFFu);
  EXPECT_EQ(Argb(WindowAt(InS(4, 3))), 0xFF000000u);
  EXPECT_EQ(Argb(WindowAt(InR(116, 3))), 0xFF000000u);
}

TEST_F(LinearControl, ANewLayerSizeRecreatesTheRecordBeforeTheCommand) {
  Open(Opaque(60, 45));
  ASSERT_EQ(session.Render({}).error, 0);
  session.SetLayer(0, Opaque(30, 30));
  ASSERT_EQ(session.Render({}).error, 0);
  // 30 x 30 is enlarged three times, until it meets the box's height of 90.
  EXPECT_EQ(Record().sourceThumb.width, 90);
  EXPECT_EQ(Record().sourceThumb.height, 90);

  // A failure there is the command's result, and the command does not run.
  session.SetLayer(0, Opaque(20, 20));
  // The 20 x 20 layer would again give 90 x 90 thumbnails, so it is the layer's size and not the
  // thumbnail's that calls for a new record.
  auto& instr = session.instrumentation();
  instr.logCalls = true;
  instr.log.clear();
  instr.failRoutine = "newWorld";
  // Counts from the calls already made, so the very next newWorld fails.
  instr.failAt = instr.callsByRoutine["newWorld"] + 1;
  instr.failCode = -1234;
  const host::RenderResult r = session.Render({});
  instr.failAt = 0;
  EXPECT_EQ(r.error, -1234);
  // No iterate in the log means that the render itself did not start.
  for (const host::HostCall& c : instr.log) EXPECT_NE(c.routine, "iterate");
  EXPECT_EQ(session.input().instanceData, nullptr);
  EXPECT_EQ(session.LiveWorlds(), 0u);
}

TEST_F(LinearControl, AWrongMagicIsReportedByTheDraw) {
  Open(Opaque(60, 45));
  Record().magic = 0x12345678;
  EXPECT_EQ(window->Draw(), 0);  // the draw's own result is not returned
  EXPECT_STREQ(session.reply().message, "Magic failed in Draw Event.");
  EXPECT_TRUE(session.reply().outFlags & OutShowMessage);
  // Puts the right value back so that the record is valid again when the session is torn down.
  Record().magic = 0x4C4E5056;
}

TEST_F(LinearControl, OtherWindowsAreasAndEventKindsAreIgnored) {
  Open(Opaque(60, 45));
  ASSERT_EQ(session.Render({}).error, 0);
  session.SetWindowMask(7);  // the host would not send these: the control must still refuse them
  ControlWindow layerWindow(session, host::LayerWindow, 300, 140);
  layerWindow.PlaceArea(kLeft, kTop);
  layerWindow.Draw();
  layerWindow.Press({InS(12, 24)});
  EXPECT_EQ(layerWindow.pressResult(), 0u);
  for (const ArgbPixel& p : layerWindow.Pixels().pixels) ASSERT_EQ(Argb(p), 0xFFFFFFFFu);
  // The control answers only to area kind 2; the same press on a button with kind 1 must leave the
  // tool alone.
  window->event().areaKind = 1;
  window->Press({Button(2)});
  EXPECT_EQ(Tool(), 0);
  EXPECT_EQ(window->pressResult(), 0u);
  window->event().areaKind = 2;
  window->Draw();
  // A snapshot after a proper draw, so any painting done by event kinds 1 and 5 would show as a
  // difference.
  const host::Image drawn = window->Pixels();
  for (uint32_t kind : {1u, 5u}) window->Deliver(kind);
  ExpectSameImage(window->Pixels(), drawn);
  EXPECT_TRUE(window->changed().empty());
}

std::unique_ptr<host::EffectSession> LinearSession() {
  auto s = std::make_unique<host::EffectSession>(LoadEffectOnce("Linear"));
  s->SetLayer(0, Opaque(12, 9));
  return s;
}

TEST(LinearSweep, CommandsReturnTheFirstErrorAndLeakNothing) {
  EXPECT_TRUE(FailureSweepScenario(
      LinearSession,
      [](host::EffectSession& s) {
        // Each step runs only if the one before succeeded, so the scenario returns the first
        // error. The second render has to make the record again after the flatten.
        int32_t err = s.Render({}).error;
        if (err == 0) err = s.Call(CmdInstanceRecreate);
        if (err == 0) err = s.Call(CmdInstanceFlatten);
        if (err == 0) err = s.Render({}).error;
        return err;
      },
      false));
}

TEST(LinearSweep, EventsLeakNothing) {
  // A wide strip gives thumbnails one row high, so the sweep's many runs stay small.
  EXPECT_TRUE(FailureSweepScenario(
      [] {
        auto s = std::make_unique<host::EffectSession>(LoadEffectOnce("Linear"));
        // 600 x 4 is reduced five times to 120 wide, and its height of 0.8 is held at 1. The
        // presses below therefore all use y 0.
        s->SetLayer(0, Opaque(600, 4));
        return s;
      },
      [](host::EffectSession& s) {
        // The result is deliberately not checked: the point is to reach the draw without a record,
        // so that creating one within an event is swept too.
        s.Call(CmdInstanceFlatten);
        ControlWindow w(s, host::EffectControlsWindow, 300, 140);
        w.PlaceArea(kLeft, kTop);
        int32_t err = w.Draw();  // makes the record again
        if (err == 0) err = s.Render({}).error;
        if (err == 0) err = w.Press({InS(5, 0), InS(6, 0)});
        if (err == 0) err = w.Press({Button(1)});
        // The thumbnail is still 120 wide, so R keeps its usual offset and InR holds for this
        // layer as well.
        if (err == 0) err = w.Press({InR(9, 0)});
        return err;
      },
      true));
}

}  // namespace
}  // namespace orv::test::linearcontrol_cases
