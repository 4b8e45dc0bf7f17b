// SPDX-License-Identifier: MIT
// The tracker view in a real host window: frames fetched once per time, the overlay XORed over the
// image, edits only at the in point, the 1:1 toggle, the run's frame callbacks and playing.
#include <algorithm>
#include <string>

#include "capture.h"
#include "classlib/window_host.h"
#include "failure_frame.h"
#include "tracker_fixture.h"
#include "tracker_view.h"

namespace orv::test {
namespace {

using namespace orv::gp;
namespace assist = orv::host::assist;

// The ruler as a plain record.
struct FakeRuler : ViewTimeRuler {
  // All three times use the 600 scale, so a frame is 20 units. Tests move time by writing current
  // directly; in stays at 0, which makes frame 0 the one frame where the view is at the in point.
  TDB_TimeRecord current{0, kKeyScale}, in{0, kKeyScale}, frame{20, kKeyScale};
  int refreshes = 0;
  TDB_TimeRecord RulerCurrentTime() const override { return current; }
  TDB_TimeRecord RulerInPoint() const override { return in; }
  TDB_TimeRecord RulerFrameDuration() const override { return frame; }
  // The time is taken without clamping, so a test can see exactly what the view asked for.
  void SetRulerTime(int16_t, const TDB_TimeRecord* t) override { current = *t; }
  void RefreshRuler() override { ++refreshes; }
  void DrawScrub(const Rect16*) override {}
};

// Plays both parts the view talks to: the window's director, which receives the commands the view
// passes on, and the view's owner, whose notices are counted where a test needs them.
class FakeDirector : public CDirector, public TrackerViewOwner {
 public:
  void FormatTrackInfo() override { ++infos; }
  void UpdateInfoPane() override {}
  void PreferTrackButton() override { ++prefers; }
  void DrawPointInfoNow() override {}
  void Open() {
    IDirector(nullptr);
    itsWindow = new CWindowPlus;
    // Top, left, bottom, right: a window 490 wide and 360 high. The 160 x 120 image fits whole at
    // 1:1, while at 4:1 it is 640 x 480 and can be scrolled.
    const Rect16 frame{40, 40, 400, 530};
    itsWindow->INewWindowPlus(&frame, 0, 5, 0, 0, gDesktop, this, 21, nullptr);
  }
  CWindowPlus* window() const { return itsWindow; }
  // Nothing is passed to the base class: the command ends here and is only recorded.
  void DoCommand(int32_t command) override { commands.push_back(command); }
  int infos = 0, prefers = 0;
  std::vector<int32_t> commands;
};

// Seven distinct numbers, so a test can use one outside them, such as 7777, as a command the view
// does not know.
constexpr ViewCommands kCommands{101, 102, 103, 104, 105, 106, 107};

class TrackerViewTest : public testing::Test {
 protected:
  void SetUp() override {
    assist::ResetHost();
    toolbox::Reset();
    InstallEffectHostPixels();
    // The commands are set on the class, not on one view, so they are in place before Open() makes
    // the view.
    TrackerView::SetCommands(kCommands);
  }
  // The order matters: the view goes while its window still exists, then the director with the
  // window, then the shared offscreen port and the string ball. The ledgers are read only after
  // that, and before the resets, which would wipe them. The null checks serve tests that dispose
  // of a view or director themselves.
  void TearDown() override {
    if (view) view->Dispose();
    if (director) director->Close(0);
    DisposeSharedOffscreen();
    if (Module().ball) STR_DisposeBall(Module().ball);
    Module().ball = nullptr;
    EXPECT_EQ(LiveBitmapWorlds(), 0);
    EXPECT_EQ(toolbox::Live().gworlds, 0);
    EXPECT_EQ(G_inCoDE, 0);
    EXPECT_EQ(__cur_buf, nullptr);
    toolbox::Reset();
    assist::ResetHost();
  }

  void Open(const ProjectValue& project) {
    LoadProject(project);
    ASSERT_EQ(STR_NewBall(kStrings, kAssistantId, kStrings[0], 1, &Module().ball), 0);
    director = new FakeDirector;
    director->Open();
    view = new TrackerView;
    view->ITrackerView(director->window(), director, LayerHandle(0, 0), false);
    // The ruler is a member of the fixture and not the view's to free; it outlives the view, which
    // TearDown disposes of.
    view->timeControls = &ruler;
    // As in the window: the view's pane leaves 16 pixels for the scroll bars.
    view->FitToEnclosure(1, 1);
    // These are changes to each edge, not a position: right and bottom move in by 16, top and left
    // stay.
    const Rect16 bars{0, 0, -16, -16};
    view->ChangeSize(&bars, 0);
    view->ResetView();
    // One point, its feature 20 x 20 at (40, 30), search 8 pixels around.
    TrackRecord r{};
    ASSERT_EQ(GetPointsAt(view->model, &ruler.current, &r, nullptr), 0);
    // Left, top, right, bottom, unlike Rect16, which starts with the top. In the loop k < 2 picks
    // left and top, which move out by -8, so the search frame is (32, 22) to (68, 58).
    const Fixed f[4] = {40 << 16, 30 << 16, 60 << 16, 50 << 16};
    for (int k = 0; k < 4; ++k) {
      r.point[0].featureRect[k] = f[k];
      r.point[0].searchRect[k] = f[k] + (k < 2 ? -8 : 8) * 65536;
    }
    // Half of the 20 pixel feature, which puts the attach point at (50, 40) in the image.
    r.point[0].attachOffset[0] = r.point[0].attachOffset[1] = 10 << 16;
    ASSERT_EQ(SetPointsAt(view->model, &ruler.current, &r), 0);
  }

  GrafPort* Port() const { return director->window()->Port(); }
  // The view's own coordinates of a window point and back: the image's (0, 0) lies at Origin().
  Point16 WindowPoint(int h, int v) const {
    // Takes off the scroll origin and adds the pane's corner in the window. Coordinates are in
    // zoomed pixels: at 2:1 the image's (80, 60) is passed as (160, 120). Nothing is clamped, so a
    // point scrolled out of view gives a window point outside the pane.
    const Rect16 f = view->WindowFrame();
    const Point16 o = view->Origin();
    return Point16{int16_t(v - o.v + f.top), int16_t(h - o.h + f.left)};
  }
  // Reads what the window shows, row by row, so pixel (h, v) is at index v * extentWidth + h. The
  // whole image has to be visible, as it is at 1:1.
  std::vector<uint32_t> ImageArea() const {
    std::vector<uint32_t> px;
    for (int v = 0; v < view->extentHeight; ++v)
      for (int h = 0; h < view->extentWidth; ++h) {
        const Point16 w = WindowPoint(h, v);
        px.push_back(toolbox::PortPixel(Port(), w.h + Port()->portRect.left, w.v + Port()->portRect.top));
      }
    return px;
  }
  // Counts since the last ClearCallLog(), so a test that does not clear in between sees a running
  // total.
  int Fetches() const {
    return int(std::count_if(assist::CallLog().begin(), assist::CallLog().end(),
                             [](const assist::HostCall& c) { return c.name == "BEE_DrawMattedSourceFrame"; }));
  }
  // Reads the record at the ruler's current time, so the ruler has to be moved back before
  // comparing with an earlier reading.
  TrackPoint PointNow() {
    TrackRecord r{};
    EXPECT_EQ(GetPointsAt(view->model, &ruler.current, &r, nullptr), 0);
    return r.point[0];
  }

  FakeRuler ruler;
  FakeDirector* director = nullptr;
  TrackerView* view = nullptr;
};

TEST_F(TrackerViewTest, ScreenIsTheImageXorTheLatestOverlay) {
  Open(TrackProject(MovingFrames(4, 2, 0)));
  // With interactive off no overlay is drawn, which gives the bare image that the later checks
  // compare against.
  view->interactive = 0;
  view->RedrawAll(nullptr, true);
  const std::vector<uint32_t> bare = ImageArea();
  // The frame is on the screen: the image's pixel (70, 60) is the source's.
  EXPECT_EQ(bare[size_t(60 * view->extentWidth + 70)] & 0xFFFFFF,
            uint32_t(Texture(70, 60, 1)) << 16 | uint32_t(Texture(70, 60, 2)) << 8 | Texture(70, 60, 3));

  // The overlay: the feature frame {40, 30, 60, 50} and, at the in point, the whole search frame.
  const auto outline = [](int l, int t, int r, int b, int h, int v) {
    // The right and bottom edges are exclusive: a frame from 40 to 60 inks columns 40 and 59, one
    // pixel thick.
    return h >= l && h < r && v >= t && v < b && (h == l || h == r - 1 || v == t || v == b - 1);
  };
  const auto check = [&](int fl, int ft) {
    const std::vector<uint32_t> now = ImageArea();
    for (int v = 0; v < view->extentHeight; ++v)
      for (int h = 0; h < view->extentWidth; ++h) {
        const bool frames = outline(fl, ft, fl + 20, ft + 20, h, v) || outline(fl - 8, ft - 8, fl + 28, ft + 28, h, v);
        // The cross marks the attach point, 10 pixels into the feature, with arms of 3 pixels each
        // way: for (40, 30) its centre is (50, 40).
        const bool cross = (h == fl + 10 && std::abs(v - ft - 10) <= 3) || (v == ft + 10 && std::abs(h - fl - 10) <= 3);
        // A pixel shared by two shapes, such as the centre of the cross, counts as inked once.
        // Inverting it twice would give the bare image back.
        const bool inked = frames || cross;
        const size_t i = size_t(v * view->extentWidth + h);
        // The mask flips the three colour bytes and leaves the top byte alone.
        ASSERT_EQ(now[i], inked ? bare[i] ^ 0x00FFFFFFu : bare[i]) << h << "," << v;
      }
  };
  view->interactive = 1;
  view->RedrawAll(nullptr, true);
  check(40, 30);
  // Moved: the old overlay leaves no trace.
  TrackRecord r{};
  ASSERT_EQ(GetPointsAt(view->model, &ruler.current, &r, nullptr), 0);
  // Even entries are left and right and move by 12, odd ones are top and bottom and move by 5, so
  // the corner goes from (40, 30) to (52, 35) and the size is kept.
  for (int k = 0; k < 4; ++k) {
    r.point[0].featureRect[k] += (k % 2 ? 5 : 12) << 16;
    r.point[0].searchRect[k] += (k % 2 ? 5 : 12) << 16;
  }
  ASSERT_EQ(SetPointsAt(view->model, &ruler.current, &r), 0);
  // Only the overlay is redrawn here, not the image, so this call has to remove the old outline
  // itself.
  view->DrawRegions(true, nullptr);
  check(52, 35);
  // While a run draws, the image stays bare.
  view->interactive = 0;
  view->RedrawAll(nullptr, true);
  EXPECT_EQ(ImageArea(), bare);
}

TEST_F(TrackerViewTest, FramesAreFetchedOncePerTimeAndAStillAtEveryTime) {
  Open(TrackProject(MovingFrames(4, 2, 0)));
  assist::ClearCallLog();
  EXPECT_TRUE(view->RefreshImage(nullptr));
  EXPECT_TRUE(view->RefreshImage(nullptr));
  view->RedrawAll(nullptr, true);
  // Three requests at one time share a single fetch, even the forced redraw.
  EXPECT_EQ(Fetches(), 1);
  ruler.current = Frame(2);
  EXPECT_TRUE(view->RefreshImage(nullptr));
  EXPECT_EQ(Fetches(), 2);
  view->ForgetFrame();
  EXPECT_TRUE(view->FrameIsStale()) << "a forgotten stamp is older than the source";
  // The budget is read and written: this refresh has to fetch again, and it cuts the caller's 500
  // to 60.
  int32_t budget = 500;
  view->RefreshImage(&budget);
  EXPECT_EQ(budget, 60);

  // Past the source's end there is no valid time: the background is drawn, nothing fetched.
  ruler.current = Frame(9);
  TDB_TimeRecord t{};
  EXPECT_FALSE(view->GetViewTime(&t));

  // The second Open() makes a new ball, director and view, so the first set is released here in
  // TearDown's order. The pointers are nulled so that TearDown frees nothing twice if that Open()
  // stops early.
  view->Dispose();
  view = nullptr;
  director->Close(0);
  director = nullptr;
  STR_DisposeBall(Module().ball);
  Module().ball = nullptr;
  ProjectValue still = TrackProject(MovingFrames(1, 0, 0));
  // A rate of 0 makes the source a still, so each ruler time, even frame 40 at 800/600 s, maps to
  // source time 0.
  still.comps[0].layers[0].source.fps = 0;
  Open(still);
  for (int k : {0, 3, 40}) {
    ruler.current = Frame(k);
    ASSERT_TRUE(view->GetViewTime(&t));
    EXPECT_EQ(t.timeValue, 0);
    EXPECT_TRUE(view->RefreshImage(nullptr)) << k;
  }
}

TEST_F(TrackerViewTest, RegionsAreEditedOnlyAtTheInPoint) {
  Open(TrackProject(MovingFrames(4, 2, 0)));
  view->RedrawAll(nullptr, true);
  const TrackPoint before = PointNow();
  // Drag the feature's top-left handle (40, 30) by (-6, -4).
  const Point16 press = WindowPoint(40, 30), release = WindowPoint(34, 26);
  const auto drag = [&] {
    const toolbox::TimedPoint script[] = {{0, press.h, press.v}, {1, release.h, release.v}};
    toolbox::SetTimedMouse(script, 2);
    ASSERT_TRUE(assist::ClickWindow(director->window(), press, 0));
  };
  ruler.current = Frame(1);  // away from the in point: nothing happens
  drag();
  // Back to the in point before reading, so the same record is compared with the one taken before
  // the drag.
  ruler.current = Frame(0);
  const TrackPoint unmoved = PointNow();
  EXPECT_EQ(std::memcmp(&unmoved, &before, sizeof before), 0);
  EXPECT_EQ(view->selectedPoint, -1);

  drag();
  const TrackPoint after = PointNow();
  EXPECT_EQ(view->selectedPoint, 0);
  EXPECT_EQ(after.featureRect[0], 34 << 16);
  EXPECT_EQ(after.featureRect[1], 26 << 16);
  EXPECT_EQ(after.featureRect[2], 60 << 16);
  // The left edge moved 6 pixels out, so the offset grew from 10 to 16: 34 + 16 is still 50.
  EXPECT_EQ(after.featureRect[0] + after.attachOffset[0], 50 << 16) << "the attach point stays in the image";
  // The search edge stood at 32, only 2 pixels beyond the new feature edge at 34, so it is pushed
  // out to 31.
  EXPECT_EQ(after.searchRect[0], 31 << 16) << "the search keeps 3 pixels beyond";
  EXPECT_GT(director->prefers, 0);

  // Nudges are not limited to the in point.
  ruler.current = Frame(1);
  // The nudge acts on the point that the drag selected, which stays selected when the time
  // changes.
  const FixedPoint right{1 << 16, 0};
  EXPECT_TRUE(view->NudgeSelectedPoint(&right));
  EXPECT_EQ(PointNow().featureRect[0], 35 << 16);
  // 200 pixels left would take the feature from 35 to -165, so the nudge is refused and answers
  // false.
  const FixedPoint far{-200 << 16, 0};
  EXPECT_FALSE(view->NudgeSelectedPoint(&far));
}

TEST_F(TrackerViewTest, ActualSizeTogglesAboutTheRememberedCentre) {
  Open(TrackProject(MovingFrames(4, 2, 0)));
  // Each step doubles the zoom: 1, 2, 4.
  view->DoCommand(kCommands.zoomIn);
  view->DoCommand(kCommands.zoomIn);
  ASSERT_EQ(view->zoom, 4);
  Point16 at4{};
  view->GetPosition(&at4);
  view->DoCommand(kCommands.actualSize);
  EXPECT_EQ(view->zoom, 1);
  view->DoCommand(kCommands.actualSize);
  EXPECT_EQ(view->zoom, 4);
  Point16 back{};
  view->GetPosition(&back);
  // One image pixel covers 4 screen pixels at 4:1, so rounding the centre at 1:1 can shift the
  // position by up to that much.
  EXPECT_LE(std::abs(back.h - at4.h), 4) << "back about the same centre";
  EXPECT_LE(std::abs(back.v - at4.v), 4);
  view->DoCommand(kCommands.handTool);
  EXPECT_EQ(view->tool, kHandTool);
  view->DoCommand(kCommands.arrowTool);
  EXPECT_EQ(view->tool, kArrowTool);
  EXPECT_TRUE(director->commands.empty());
  view->DoCommand(7777);  // a frame step: the director's
  EXPECT_EQ(director->commands, std::vector<int32_t>{7777});
}

TEST_F(TrackerViewTest, FrameCallbacksEndQuietlyOnNoFrameAndAlertFailuresOnce) {
  Open(TrackProject(MovingFrames(4, 2, 0)));
  // Preset to 9, so both the 1 and the 0 expected below must have been written by the callback.
  uint8_t got = 9;
  EXPECT_EQ(ViewFetchFrame(view, &Frame(2), 0, view->workWorld, &got), 0);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(ruler.current.timeValue, Frame(2).timeValue) << "the ruler follows the run";
  // The source has 4 frames, so frame 7 lies past its end. The run is told through got, and the
  // return value stays 0.
  EXPECT_EQ(ViewFetchFrame(view, &Frame(7), 0, view->workWorld, &got), 0);  // 517: no frame
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(assist::Alerts().empty());

  // A failure inside the callback's drawing: one alert, the error answered, nothing raised.
  assist::InjectFailure(1, kHostErrMemory, "BM_Blit");
  const uint32_t shown = Module().errorsShown;
  EXPECT_EQ(ViewFetchFrame(view, &Frame(1), 0, view->workWorld, &got), kHostErrMemory);
  EXPECT_EQ(assist::Alerts().size(), 1u);
  EXPECT_EQ(Module().errorsShown, shown + 1) << "the director does not show it again";
  // The failed drawing left the window unclipped: the margin outside the view takes paint.
  SetGWorld(Port(), nullptr);
  const Rect16 all = Port()->portRect;
  PaintRect(&all);
  EXPECT_EQ(toolbox::PortPixel(Port(), all.right - 1, all.bottom - 1), 0xFF000000u);
  assist::InjectFailure(1, kHostErrMemory, "TDB_CompareTime");
  TrackRecord r{};
  ASSERT_EQ(GetPointsAt(view->model, &ruler.current, &r, nullptr), 0);
  EXPECT_EQ(ViewFrameDone(view, &Frame(1), 1, &r), kHostErrMemory);
  EXPECT_EQ(assist::Alerts().size(), 2u);
  // A failure of code 1 has been shown already: no second alert.
  assist::InjectFailure(1, 1, "TDB_CompareTime");
  EXPECT_EQ(ViewFrameDone(view, &Frame(1), 1, &r), 1);
  EXPECT_EQ(assist::Alerts().size(), 2u);
  // With the injection off the same call succeeds, so the earlier failures left nothing behind
  // that blocks the next frame.
  assist::InjectFailure(0, 0);
  EXPECT_EQ(ViewFrameDone(view, &Frame(1), 1, &r), 0);
}

TEST_F(TrackerViewTest, ZoomToolAndHandFollowTheMouse) {
  Open(TrackProject(MovingFrames(4, 2, 0)));
  view->DoCommand(kCommands.zoomIn);
  view->DoCommand(kCommands.zoomTool);
  // At 2:1 a click on the image's (80, 60) zooms in about it: at 4:1 that point comes to the
  // pane's middle.
  ASSERT_TRUE(assist::ClickWindow(director->window(), WindowPoint(160, 120), 0));
  EXPECT_EQ(view->zoom, 4);
  Point16 pos{};
  view->GetPosition(&pos);
  // (80, 60) lies at (320, 240) at 4:1. Taking off half the pane puts it in the middle: with a
  // pane 474 wide, 320 - 237 = 83.
  EXPECT_EQ(pos.h, 320 - view->Width() / 2);
  EXPECT_EQ(pos.v, 240 - view->Height() / 2);
  ASSERT_TRUE(assist::ClickWindow(director->window(), WindowPoint(pos.h + 10, pos.v + 10), kOptionKey));
  EXPECT_EQ(view->zoom, 2) << "option zooms out";

  // Back to 4:1, where the image is larger than the pane and leaves room to scroll.
  view->DoCommand(kCommands.zoomIn);
  view->DoCommand(kCommands.handTool);
  Point16 before{};
  view->GetPosition(&before);
  const Point16 press = WindowPoint(before.h + 100, before.v + 100);
  const toolbox::TimedPoint script[] = {{0, press.h, press.v}, {1, int16_t(press.h - 30), int16_t(press.v - 20)}};
  toolbox::SetTimedMouse(script, 2);
  ASSERT_TRUE(assist::ClickWindow(director->window(), press, 0));
  Point16 after{};
  view->GetPosition(&after);
  // The mouse went 30 left and 20 up, so the scroll position grows by the same amounts.
  EXPECT_EQ(after.h, before.h + 30) << "the picture follows the hand";
  EXPECT_EQ(after.v, before.v + 20);
}

// Drawing errors other than "no frame" stop the play and are raised once the ruler is back.
TEST_F(TrackerViewTest, PlayStopsOnTheFirstDrawingError) {
  Open(TrackProject(MovingFrames(8, 2, 0)));
  struct Run {
    TrackerView* view;
  } run{view};
  // CatchFailure takes a plain function and a context pointer, so the lambda captures nothing and
  // reaches the view through Run.
  const auto play = [](void* c) { static_cast<Run*>(c)->view->PlayFrames(); };

  assist::ClearCallLog();
  EXPECT_EQ(CatchFailure(play, &run), 0);
  const int all = Fetches();
  // The source has 8 frames; the bound leaves room for one that the view already holds and need
  // not fetch.
  EXPECT_GE(all, 7);

  ruler.current = Frame(0);
  assist::ClearCallLog();
  // Counts only calls of this name: the first fetch succeeds and the second fails.
  assist::InjectFailure(2, kHostErrMemory, "BEE_DrawMattedSourceFrame");
  EXPECT_EQ(CatchFailure(play, &run), kHostErrMemory);
  assist::InjectFailure(0, 0);
  EXPECT_LE(Fetches(), 3) << "no frame after the failed one is drawn";
  EXPECT_EQ(ruler.current.timeValue, Frame(2).timeValue);
}

// Every failable host call of the opening failed in turn: the failure comes out once, and
// disposing the half-built view returns every world, overlay, stream and block.
TEST_F(TrackerViewTest, AFailedOpeningLeavesNothingBehind) {
  Open(TrackProject(MovingFrames(4, 2, 0)));
  // Only the view goes; the director and its window stay and serve each opening below.
  view->Dispose();
  view = nullptr;
  struct Opening {
    FakeDirector* director;
    TrackerView* view;
  };
  const auto open = [](void* c) {
    auto* o = static_cast<Opening*>(c);
    o->view->ITrackerView(o->director->window(), o->director, LayerHandle(0, 0), false);
  };
  // The view is made outside the guarded call, so its pointer is still at hand for Dispose() when
  // the opening fails.
  Opening clean{director, new TrackerView};
  assist::ClearCallLog();
  ASSERT_EQ(CatchFailure(open, &clean), 0);
  // Read before the dispose, so that only the opening's calls set the length of the sweep.
  const int32_t calls = assist::FallibleCallCount();
  clean.view->Dispose();
  // Guards against an empty sweep, which would pass without testing anything.
  ASSERT_GT(calls, 5);
  const Ownership before = ModuleOwnership();
  for (int32_t n = 1; n <= calls; ++n) {
    Opening o{director, new TrackerView};
    // No name is given, so the nth failable call of whatever kind fails.
    assist::InjectFailure(n, kHostErrMemory);
    EXPECT_EQ(CatchFailure(open, &o), kHostErrMemory) << "call " << n;
    // Switched off before disposing, so the cleanup itself runs without an injected failure.
    assist::InjectFailure(0, 0);
    o.view->Dispose();
    EXPECT_EQ(LiveBitmapWorlds(), 0) << "call " << n;
    EXPECT_EQ(ModuleOwnership(), before) << "call " << n;
    EXPECT_LE(toolbox::Live().gworlds, 1) << "only the shared offscreen port may stay";
    EXPECT_EQ(G_inCoDE, 0) << "call " << n;
    EXPECT_EQ(__cur_buf, nullptr);
  }
}

}  // namespace
}  // namespace orv::test
