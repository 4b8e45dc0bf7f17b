// SPDX-License-Identifier: MIT
// Extract's histogram control in the effect-controls window: the bars and the crossed box, the
// marker strip, the handle drags, the band dragged through the host's drag events, the record's
// life (flatten, re-creation) and the failure sweep over commands and events.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Extract_kernel.h"
#include "control_window.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "toolbox.h"

namespace orv::test::extractcontrol_cases {
namespace {

using extract::ExtractHistogram;
using host::ControlWindow;

// Parameters count from 1 in the order they are defined, the histogram control being 1.
// session.params() starts at the first of them, hence the p - 1 in Value.
enum { PChannel = 2, PBlack = 3, PWhite = 4, PBlackSoftness = 5, PWhiteSoftness = 6, PInvert = 7 };

// The area sits away from the window's corner so that coordinates relative to it show.
constexpr int16_t kLeft = 8, kTop = 6, kStrip = kTop + 74;
// A point of the histogram image and of the marker strip, in the window.
constexpr Point16 InHistogram(int32_t h, int32_t v) { return Point16{int16_t(kTop + v), int16_t(kLeft + h)}; }
// Row v is measured from the strip's top at window row 80, and Point16 takes the vertical
// coordinate first: InStrip(100, 1) is window row 81, column 108.
constexpr Point16 InStrip(int32_t h, int32_t v) { return Point16{int16_t(kStrip + v), int16_t(kLeft + h)}; }

// Only the session exists after construction. A test calls Open before it uses window, which is
// null until then; HandleDrags leaves both alone and builds its own pair for each case.
struct ExtractControl : ::testing::Test {
  ExtractControl() : session(LoadEffect("Extract")) {}

  // The layer goes in before the session opens, and the window is built on the open session. The
  // default layer is one flat grey, so a render fills a single bin, 90, with 64 pixels.
  void Open(const host::Image& layer = Filled(8, 8, ArgbPixel{255, 90, 90, 90})) {
    session.SetLayer(0, layer);
    session.Open();
    window = std::make_unique<ControlWindow>(session, host::EffectControlsWindow, 300, 110);
    window->PlaceArea(kLeft, kTop);
  }
  // Read afresh from the session at each call, because flattening sets instanceData to null and a
  // later draw makes a new record. A pointer kept across those steps would be stale.
  ExtractHistogram* Record() { return extract::RecordOf(session.reply().instanceData); }
  int32_t Value(int32_t p) { return session.params()[size_t(p) - 1].value.u.intSlider.value; }
  // Writes the values straight into the session's parameters, so a test can set up combinations
  // that the handles refuse to reach, such as white below black.
  void Set(int32_t b, int32_t w, int32_t bs, int32_t ws) {
    SetInt(session, PBlack, b);
    SetInt(session, PWhite, w);
    SetInt(session, PBlackSoftness, bs);
    SetInt(session, PWhiteSoftness, ws);
  }
  // Works on an image the caller already holds, so a test that looks at thousands of points
  // fetches the window's pixels once. Alpha plays no part in the answer.
  static bool BlackIn(const host::Image& img, Point16 p) {
    const ArgbPixel q = img.at(p.h, p.v);
    return q.red == 0 && q.green == 0 && q.blue == 0;
  }
  bool Black(Point16 p) { return BlackIn(window->Pixels(), p); }
  // The band's click, then one drag event per point, as the host sends them.
  void ClickBand(Point16 at) {
    // The point has to be in the event before it is delivered. Event 2 is the click and event 3 a
    // drag.
    window->event().where = at;
    window->Deliver(2);
  }
  // Changes only the point, so the drag part and the rest of the event stay as the click, or the
  // test, left them.
  void DragTo(Point16 at) {
    window->event().where = at;
    window->Deliver(3);
  }

  host::EffectSession session;
  // Declared after the session it is built on, so it is destroyed first.
  std::unique_ptr<ControlWindow> window;
};

// Writes counts into the record by hand and compares the whole image with the expected heights.
// The largest count sets the scale: with a largest of 2, a count of 1 gives 32 rows. The scale is
// not exact: with a largest of 49, a count of 7 gives 9, but 49 itself gives 63 instead of 64.
TEST_F(ExtractControl, EachColumnHoldsItsBarAtItsFoot) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, uint32_t>> counts;  // the rest 0
    std::vector<std::pair<int, int>> heights;      // bins whose bar is not 0
  };
  std::vector<std::pair<int, uint32_t>> upTo64;
  std::vector<std::pair<int, int>> sameHeights;
  // Bins 3, 6, up to 192 get the counts 1 to 64, which covers each possible height once. The two
  // empty bins between neighbours would show a bar drawn in the wrong column.
  for (int i = 1; i <= 64; ++i) upTo64.push_back({i * 3, uint32_t(i)}), sameHeights.push_back({i * 3, i});
  const Case cases[] = {
      {"largest 64: each bar its count", upTo64, sameHeights},
      {"largest 2", {{10, 2}, {11, 1}, {255, 2}}, {{10, 64}, {11, 32}, {255, 64}}},
      {"largest 49 comes out 63", {{0, 49}, {100, 7}}, {{0, 63}, {100, 9}}},
      {"nothing counted", {}, {}},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExtractHistogram* rec = Record();
    std::fill(std::begin(rec->counts), std::end(rec->counts), 0u);
    for (auto [bin, n] : c.counts) rec->counts[bin] = n;
    // Without this the draw shows the crossed box instead of the bars, since no render has
    // completed in this session.
    rec->valid = 1;
    window->Draw();
    int want[256] = {};
    for (auto [bin, h] : c.heights) want[bin] = h;
    const host::Image shown = window->Pixels();
    // Rows count down from the top, so a bar of height h fills rows 64 - h to 63: height 9 is rows
    // 55 to 63, height 64 the full column, and height 0 leaves it white.
    for (int i = 0; i < 256; ++i)
      for (int v = 0; v < 64; ++v)
        ASSERT_EQ(BlackIn(shown, InHistogram(i, v)), v >= 64 - want[i]) << "column " << i << " row " << v;
  }
}

// The box stands for a histogram that is not valid. It shows before any render, gives way to bars
// after a complete one, and returns after an interrupted one although an earlier render had
// finished.
TEST_F(ExtractControl, ACrossedBoxBeforeTheFirstRenderAndAfterAnInterruptedOne) {
  auto expectCross = [&] {
    // The image is 256 by 64, so the diagonals move one row per four columns: column 64 meets them
    // at rows 16 and 48, column 128 at row 32 where they cross, and column 192 at rows 48 and 16.
    for (auto [h, v] : {std::pair{0, 0}, {255, 0}, {0, 63}, {255, 63}, {128, 0}, {0, 30},  // the frame
                        {64, 16}, {64, 48}, {128, 32}, {192, 16}, {192, 48}})            // the diagonals
      EXPECT_TRUE(Black(InHistogram(h, v))) << h << "," << v;
    // Points off both lines. At column 100 the diagonals pass near rows 25 and 39, well away from
    // row 10.
    for (auto [h, v] : {std::pair{64, 30}, {100, 10}, {30, 32}}) EXPECT_FALSE(Black(InHistogram(h, v))) << h << "," << v;
  };
  Open();
  window->Draw();
  expectCross();
  ASSERT_EQ(session.Render({}).error, 0);
  window->Draw();
  // On a diagonal of the box, but bin 64 is empty, so white here proves that the box is gone.
  EXPECT_FALSE(Black(InHistogram(64, 16)));
  EXPECT_TRUE(Black(InHistogram(90, 0)));  // all 64 pixels are grey 90: one full bar
  // The poll counter runs on through the session's life, so the interruption is set relative to
  // it: the first poll of the next render.
  session.instrumentation().interruptAt = session.instrumentation().polls + 1;
  ASSERT_EQ(session.Render({}).error, ErrInterrupted);
  window->Draw();
  expectCross();
}

// The left corners are the black point less its softness, 100 - 20 = 80, and the black point
// itself. The right ones sit one column below their values: 200 - 1 = 199 and 200 + 30 - 1 = 229.
TEST_F(ExtractControl, TheTrapezoidIsGreyAndTheHandlesSitOnItsCorners) {
  Open();
  Set(100, 200, 20, 30);  // corners (80, 18), (100, 1), (199, 1), (229, 18)
  window->Draw();
  // Inside, the 50 % pattern: black where h + v is even.
  for (auto [h, v] : {std::pair{150, 10}, {150, 11}, {100, 5}, {215, 12}})
    EXPECT_EQ(Black(InStrip(h, v)), (h + v) % 2 == 0) << h << "," << v;
  // One point to each side of the trapezoid, one in the row above its top edge and one in the row
  // below its bottom edge.
  for (auto [h, v] : {std::pair{50, 10}, {240, 10}, {150, 0}, {150, 19}}) EXPECT_FALSE(Black(InStrip(h, v))) << h << "," << v;
  // 150 + 1 is odd, so the pattern alone would leave this point white; black can only come from
  // the frame.
  EXPECT_TRUE(Black(InStrip(150, 1)));  // the frame's top edge
  // Each handle's 4 x 4 square is inverted; its rows outside the trapezoid turn black.
  for (auto [h, v] : {std::pair{98, 0}, {101, 0}, {197, 0}, {200, 0}, {78, 19}, {81, 19}, {227, 19}, {230, 19}})
    EXPECT_TRUE(Black(InStrip(h, v))) << h << "," << v;
  // The columns just beyond each square. A handle spans its corner's column - 2 to + 1, so the one
  // at 100 covers 98 to 101, and 97 and 102 stay white.
  for (auto [h, v] : {std::pair{97, 0}, {102, 0}, {196, 0}, {201, 0}, {77, 19}, {82, 19}, {226, 19}, {231, 19}})
    EXPECT_FALSE(Black(InStrip(h, v))) << h << "," << v;
}

// Invert swaps which parts of the strip are grey but leaves the handles alone, because the
// parameters they stand for have not changed.
TEST_F(ExtractControl, InvertShowsTheOuterPiecesWithTheHandlesWhereTheyWere) {
  Open();
  Set(100, 200, 20, 30);
  SetCheckbox(session, PInvert, 1);
  window->Draw();
  for (auto [h, v] : {std::pair{40, 10}, {41, 10}, {240, 10}, {241, 10}})
    EXPECT_EQ(Black(InStrip(h, v)), (h + v) % 2 == 0) << h << "," << v;
  // Two neighbouring columns, because the pattern would blacken one of them, 150 + 10 being even.
  // Both white means no pattern here.
  for (auto [h, v] : {std::pair{150, 10}, {151, 10}}) EXPECT_FALSE(Black(InStrip(h, v))) << h << "," << v;
  for (auto [h, v] : {std::pair{98, 0}, {200, 0}, {78, 19}, {230, 19}}) EXPECT_TRUE(Black(InStrip(h, v))) << h << "," << v;
}

// The first point of a path is the press and the others are mouse positions before the release.
// Each case has a session and window of its own, so neither values nor the set of changed
// parameters carry over.
TEST_F(ExtractControl, HandleDrags) {
  struct Case {
    const char* what;
    int32_t b, w, bs, ws;
    std::vector<Point16> path;
    int32_t param, want;
  };
  // The value moves by the mouse's distance from the press. In the softness case 80 to 65 is 15 to
  // the left, so 20 becomes 35; adding up the offsets of both points, 10 and 15, would give 45.
  // The limits then apply: white 200 + 60 = 260 ends at 255.
  const Case cases[] = {
      {"black stops one short of white", 100, 200, 20, 30, {InStrip(100, 1), InStrip(250, 1)}, PBlack, 199},
      {"black stops at 0", 100, 200, 20, 30, {InStrip(100, 1), InStrip(-8, 1)}, PBlack, 0},
      {"white stops one above black", 100, 200, 20, 30, {InStrip(199, 1), InStrip(20, 1)}, PWhite, 101},
      {"white stops at 255", 100, 200, 20, 30, {InStrip(199, 1), InStrip(259, 1)}, PWhite, 255},
      {"a left drag widens the black softness", 100, 200, 20, 30, {InStrip(80, 18), InStrip(70, 18), InStrip(65, 18)},
       PBlackSoftness, 35},
      {"a right drag narrows it", 100, 200, 20, 30, {InStrip(80, 18), InStrip(95, 18)}, PBlackSoftness, 5},
      {"white softness", 100, 200, 20, 30, {InStrip(229, 18), InStrip(239, 18)}, PWhiteSoftness, 40},
      {"the last point counts", 100, 200, 20, 30, {InStrip(100, 1), InStrip(120, 1), InStrip(90, 1)}, PBlack, 90},
      // The mouse counts only from the window's left edge to 260 right of the area's left.
      {"beyond the area's right nothing moves", 100, 200, 20, 30, {InStrip(199, 1), InStrip(261, 1)}, PWhite, 200},
      {"a press that does not move", 100, 200, 20, 30, {InStrip(100, 1)}, PBlack, 100},
      // Values the drags would push out of 0 to 255 stay at its ends.
      {"black with white at 0", 0, 0, 0, 0, {InStrip(0, 1), InStrip(5, 1)}, PBlack, 0},
      {"white with black at 255", 255, 255, 0, 0, {InStrip(250, 1), InStrip(240, 1)}, PWhite, 255},
      {"black softness past 255", 255, 255, 245, 0, {InStrip(10, 18), InStrip(-8, 18)}, PBlackSoftness, 255},
      {"white softness past 255", 0, 0, 0, 250, {InStrip(249, 18), InStrip(260, 18)}, PWhiteSoftness, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::EffectSession s(LoadEffect("Extract"));
    s.SetLayer(0, Filled(8, 8, ArgbPixel{255, 90, 90, 90}));
    s.Open();
    SetInt(s, PBlack, c.b);
    SetInt(s, PWhite, c.w);
    SetInt(s, PBlackSoftness, c.bs);
    SetInt(s, PWhiteSoftness, c.ws);
    ControlWindow w(s, host::EffectControlsWindow, 300, 110);
    w.PlaceArea(kLeft, kTop);
    w.Press(c.path);
    EXPECT_EQ(s.params()[size_t(c.param) - 1].value.u.intSlider.value, c.want);
    EXPECT_EQ(w.pressResult(), 1u);
    // The parameter counts as changed even where its value stays the same, as in the press that
    // does not move, and no other parameter is touched.
    EXPECT_TRUE(w.changed().count(c.param));
    EXPECT_EQ(w.changed().size(), 1u);
    EXPECT_EQ(w.event().wantDrag, 0);  // a handle drags in its own loop
  }
}

// The click on the band only asks the host for drag events; the movement happens in those. The
// points' unclamped positions are remembered between events, apart from the parameter values,
// which is what lets the band return to where the mouse is.
TEST_F(ExtractControl, TheBandKeepsItsWidthPinsAtTheEndsAndComesBackWithTheMouse) {
  Open();
  Set(100, 150, 0, 0);  // the band: columns 100 to 150
  ClickBand(InStrip(120, 10));
  EXPECT_EQ(window->event().wantDrag, 1);
  EXPECT_EQ(window->event().dragPart, 0);
  EXPECT_EQ(uint32_t{window->event().eventResult}, 1u);
  // Each row follows from the press at column 120: unclamped black is 100 + h - 120 and white is
  // 50 more. At h = 40 that gives 20 and 70; at h = 230 it gives 210 and 260, and white's overflow
  // of 5 is taken off both.
  const struct {
    int32_t h, black, white;
  } steps[] = {
      {20, 0, 50},    // 100 left
      {-30, 0, 50},   // past 0: pinned, the width kept
      {0, 0, 50},     // the scratch is at -20: still pinned
      {40, 20, 70},   // back beyond where it pinned
      {230, 205, 255},  // past 255 on the right: white 255, black 255 - 50
      {300, 205, 255},
      {250, 205, 255},  // scratch white 280: pinned
      {210, 190, 240},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.h);
    DragTo(InStrip(st.h, 10));
    EXPECT_EQ(Value(PBlack), st.black);
    EXPECT_EQ(Value(PWhite), st.white);
    EXPECT_EQ(uint32_t{window->event().eventResult}, 1u);
  }
  EXPECT_TRUE(window->changed().count(PBlack) && window->changed().count(PWhite));
}

TEST_F(ExtractControl, APressOnTheBandBecomesDragsAndOutsideItDoesNothing) {
  Open();
  Set(100, 150, 10, 20);  // the band: columns 90 to 170
  // The press lands on the black ramp, which belongs to the band as much as the flat part does.
  // From 95 to 85 is 10 to the left, so both points drop by 10 and the detour through 105 leaves
  // no trace.
  window->Press({InStrip(95, 5), InStrip(105, 5), InStrip(85, 5)});
  EXPECT_EQ(Value(PBlack), 90);
  EXPECT_EQ(Value(PWhite), 140);
  EXPECT_EQ(window->pressResult(), 1u);
  // The band now runs from 90 - 10 = 80 to 140 + 20 = 160, so column 60 misses it.
  window->Press({InStrip(60, 5), InStrip(10, 5)});
  EXPECT_EQ(Value(PBlack), 90);
  EXPECT_EQ(window->pressResult(), 0u);
  // Column 120 lies within the band's columns, but the press is in the histogram image, not in the
  // strip.
  window->Press({InHistogram(120, 30), InHistogram(10, 30)});
  EXPECT_EQ(Value(PBlack), 90);
  EXPECT_EQ(window->pressResult(), 0u);
}

// With white below black the width is -150, so keeping it cannot keep both points in range. Black
// pinned at 0 would put white at -150, and each value therefore needs its own clamp to 0 to 255.
TEST_F(ExtractControl, BandDragsWithWhiteBelowBlackStayWithinTheLevels) {
  Open();
  Set(200, 50, 0, 255);  // the white ramp reaches past the black point: the band is 200 to 255
  ClickBand(InStrip(220, 10));
  ASSERT_EQ(window->event().wantDrag, 1);
  DragTo(InStrip(-80, 10));  // black 200 - 300 < 0: white 50 - 300 + 100 = -150 unclamped
  EXPECT_EQ(Value(PBlack), 0);
  EXPECT_EQ(Value(PWhite), 0);
  // White at 250 is in range, so nothing shifts the pair back; black alone is cut from 400 to 255
  // and the distance between them changes.
  DragTo(InStrip(420, 10));  // black 400, white 250: black past 255 unclamped
  EXPECT_EQ(Value(PBlack), 255);
  EXPECT_EQ(Value(PWhite), 250);
}

TEST_F(ExtractControl, DragsWithAnotherPartOrWithoutARecordDoNothing) {
  Open();
  Set(100, 150, 0, 0);
  ClickBand(InStrip(120, 10));
  window->event().dragPart = 1;
  DragTo(InStrip(20, 10));
  EXPECT_EQ(Value(PBlack), 100);
  EXPECT_EQ(uint32_t{window->event().eventResult}, 0u);

  // Part 0 is restored so that only the absent record can stop the next drag. The event still
  // holds column 20, which would otherwise move the band.
  window->event().dragPart = 0;
  ASSERT_EQ(session.Call(CmdInstanceFlatten), 0);
  const host::Image before = window->Pixels();
  EXPECT_EQ(window->Deliver(3), 0);
  EXPECT_EQ(session.reply().instanceData, nullptr);  // a drag makes no record
  EXPECT_EQ(Value(PBlack), 100);
  EXPECT_EQ(uint32_t{window->event().eventResult}, 0u);
  ExpectSameImage(window->Pixels(), before);
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

TEST_F(ExtractControl, AWrongMagicIsReportedByTheDraw) {
  Open();
  Record()->magic = 0;
  EXPECT_EQ(window->Draw(), 0);  // the draw's own result is not returned
  EXPECT_STREQ(session.reply().message, "Magic failed in Draw Event.");
  EXPECT_TRUE(session.reply().outFlags & OutShowMessage);
  for (const ArgbPixel& p : window->Pixels().pixels) ASSERT_EQ(p.red, 255);  // nothing drawn
  // Puts the magic back so that the session closes with an intact record.
  Record()->magic = extract::kMagic;
}

TEST_F(ExtractControl, OtherWindowsAndAreasAreIgnored) {
  Open();
  // The effect registers for the effect-controls window only. The wider mask lets the layer
  // window's events reach it, so the refusal tested is the effect's own.
  session.SetWindowMask(7);
  ControlWindow layerWindow(session, host::LayerWindow, 300, 110);
  layerWindow.PlaceArea(kLeft, kTop);
  layerWindow.Draw();
  layerWindow.Press({InStrip(100, 1), InStrip(150, 1)});
  EXPECT_EQ(layerWindow.pressResult(), 0u);
  for (const ArgbPixel& p : layerWindow.Pixels().pixels) ASSERT_EQ(p.red, 255);
  // The right window but another kind of area. The press lands where the black handle is by
  // default and would drag it to 50 if the kind were ignored.
  window->event().areaKind = 1;
  window->Press({InStrip(0, 1), InStrip(50, 1)});
  EXPECT_EQ(Value(PBlack), 0);
  EXPECT_TRUE(window->changed().empty());
}

// The live counts are taken before Open, so flattening has to give back the record's handle and
// both its worlds to reach them again. The histogram goes with the record: the next draw makes a
// new one, not valid, and shows the crossed box until a render.
TEST_F(ExtractControl, FlattenFreesTheRecordAndTheNextDrawStartsAfresh) {
  const toolbox::LiveCounts before = toolbox::Live();
  Open();
  ASSERT_EQ(session.Render({}).error, 0);
  ASSERT_EQ(Record()->valid, 1);
  ASSERT_EQ(session.Call(CmdInstanceFlatten), 0);
  EXPECT_EQ(session.reply().instanceData, nullptr);
  EXPECT_EQ(toolbox::Live().gworlds, before.gworlds);
  EXPECT_EQ(toolbox::Live().handles, before.handles);
  // Disposal after a flatten finds no record and still succeeds.
  EXPECT_EQ(session.Call(CmdInstanceDispose), 0);
  window->Draw();
  ASSERT_NE(Record(), nullptr);
  EXPECT_EQ(Record()->valid, 0);
  EXPECT_TRUE(Black(InHistogram(64, 16)));  // the crossed box
  EXPECT_EQ(toolbox::Live().gworlds, before.gworlds + 2);
}

// Passed to the sweep as a function, so that a run can start from a new session instead of one an
// earlier failure has marked.
std::unique_ptr<host::EffectSession> ExtractSession() {
  auto s = std::make_unique<host::EffectSession>(LoadEffectOnce("Extract"));
  s->SetLayer(0, Ramp(6, 5));
  return s;
}

// Runs draw, render, both kinds of drag and an inverted draw in one chain. Each step runs only if
// the one before it succeeded, so the scenario returns the first error it meets.
TEST(ExtractControlSweep, EventsLeakNothing) {
  EXPECT_TRUE(FailureSweepScenario(
      ExtractSession,
      [](host::EffectSession& s) {
        // Drops any record first, so the draw has to allocate one and the sweep covers creation
        // from within an event.
        s.Call(CmdInstanceFlatten);
        ControlWindow w(s, host::EffectControlsWindow, 300, 110);
        w.PlaceArea(kLeft, kTop);
        int32_t err = w.Draw();  // makes the record again
        if (err == 0) err = s.Render({}).error;
        if (err == 0) err = w.Press({InStrip(0, 1), InStrip(20, 1), InStrip(25, 1)});  // the black handle
        // Black is 25 after the handle drag, and 120 to the left takes it below 0, so the pinning
        // code runs too.
        if (err == 0) err = w.Press({InStrip(100, 10), InStrip(90, 10), InStrip(-20, 10)});  // the band
        if (err == 0) {
          SetCheckbox(s, PInvert, 1);
          err = w.Draw();
        }
        return err;
      },
      true));
}

}  // namespace
}  // namespace orv::test::extractcontrol_cases
