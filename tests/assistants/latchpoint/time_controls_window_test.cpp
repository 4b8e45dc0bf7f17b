// SPDX-License-Identifier: MIT
// The tracking window's time ruler, info pane and grow box in the real module: dragging the needle
// and the markers, the in and out buttons, the ticks of tracked frames, the markers' colours, the
// labels, "Goto Time" and resizing. The ruler is read through the host's pane class: its part
// rectangles give where the needle and markers stand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "capture.h"
#include "classlib/window_host.h"
#include "host_api_timeline.h"
#include "item_controls.h"
#include "loader.h"
#include "toolbox.h"
#include "tracker_fixture.h"

// Its own namespace: a unity build compiles it with other test files.
namespace orv::test::time_ruler_window_cases {
namespace {

using namespace orv::gp;
using namespace orv::host::assist;
using orv::toolbox::SetScreenDepth;
using orv::toolbox::SetTimedMouse;
using orv::toolbox::TimedPoint;

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
constexpr int16_t kStripV = 15;  // a row of the strip through both markers

template <class Fn>
void ForEachView(CView* view, Fn&& fn) {
  fn(view);
  for (size_t i = 0; i < view->SubviewCount(); ++i) ForEachView(view->Subview(i), fn);
}

struct Times {
  int32_t current, in, out;  // frames
  bool operator==(const Times&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Times& t) {
  return os << "{" << t.current << ", " << t.in << ", " << t.out << "}";
}

class TimeRulerWindow : public testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    InstallEffectHostPixels();
    toolbox::Reset();
    module_ = LoadedAssistant::Load(std::string(ORVANE_PLUGIN_DIR) + "/Latchpoint.so");
    LoadProject(TrackProject(MovingFrames(10, 1, 0)));  // 10 frames at 30 fps: 1/3 s
    module_->UpdateMenus(2);
    module_->DoCommand(module_->commands()[0]);
    ASSERT_NE(Window(), nullptr);
    ForEachView(Window(), [&](CView* v) {
      if (!ruler_) ruler_ = dynamic_cast<CPaneItemControls*>(v);
    });
    ASSERT_NE(ruler_, nullptr);
  }
  void TearDown() override {
    if (module_) module_->Shutdown();
    module_.reset();
    ResetHost();
    toolbox::Reset();
  }

  CWindowPlus* Window() const { return OpenWindows().empty() ? nullptr : OpenWindows().back(); }

  Rect16 Part(int16_t part) {
    Rect16 r{};
    module_->Call([&] {
      ruler_->GetPartRect(part, &r);
      return 0;
    });
    return r;
  }
  // The ruler's pixel of a frame, and the frame of a pixel.
  int16_t X(int32_t frame) {
    const FEE_RulerSpec spec{Part(2), 2, 0, LayerHandle(0, 0)};
    const TDB_TimeRecord t{frame, 30};
    int16_t x = 0;
    EXPECT_EQ(RulerTimeToScreen(&spec, &t, &x), 0);
    return x;
  }
  int32_t FrameAt(int x) {
    const FEE_RulerSpec spec{Part(2), 2, 0, LayerHandle(0, 0)};
    TDB_TimeRecord t{};
    EXPECT_EQ(RulerFloatScreenToTime(&spec, x, &t), 0);
    return int32_t(std::lround(double(t.timeValue) * 30 / t.timeScale));
  }
  Times Now() {
    return {FrameAt(Part(3).left + 7), FrameAt(Part(5).right - 1), FrameAt(Part(4).left + 1)};
  }

  // A press at a point of the ruler (own coordinates) that moves through `hs` on the same row and
  // is released at the last.
  void Drag(int16_t h, int16_t v, const std::vector<int16_t>& hs, uint16_t modifiers = 0) {
    const Rect16 f = ruler_->WindowFrame();
    std::vector<TimedPoint> path{{0, int16_t(f.left + h), int16_t(f.top + v)}};
    for (size_t i = 0; i < hs.size(); ++i) path.push_back({uint32_t(3 * (i + 1)), int16_t(f.left + hs[i]), int16_t(f.top + v)});
    SetTimedMouse(path.data(), path.size());
    module_->Call([&] {
      ClickWindow(Window(), {int16_t(f.top + v), int16_t(f.left + h)}, modifiers);
      return 0;
    });
  }
  void DragNeedleTo(int32_t frame) { Drag(X(0) + 3, 3, {X(frame)}); }
  // A press inside a part of the ruler released at (h, v) of the ruler.
  void Press(int16_t part, int16_t releaseH, int16_t releaseV) {
    const Rect16 r = Part(part), f = ruler_->WindowFrame();
    const Point16 at{int16_t(f.top + (r.top + r.bottom) / 2), int16_t(f.left + (r.left + r.right) / 2)};
    const TimedPoint path[] = {{0, at.h, at.v}, {3, int16_t(f.left + releaseH), int16_t(f.top + releaseV)}};
    SetTimedMouse(path, 2);
    module_->Call([&] {
      ClickWindow(Window(), at, 0);
      return 0;
    });
  }
  void Redraw() {
    module_->Call([&] {
      Window()->InvalidateRect({0, 0, Window()->Height(), Window()->Width()});
      Window()->Update();
      Window()->Prepare();
      return 0;
    });
  }
  // A pixel of the ruler in its own coordinates, as the window shows it.
  uint32_t RulerPixel(int h, int v) {
    const Rect16 f = ruler_->WindowFrame();
    return toolbox::PortPixel(Window()->Port(), f.left + h, f.top + v);
  }
  int32_t Calls(const std::string& name) const {
    int32_t n = 0;
    for (const HostCall& c : CallLog()) n += c.name == name;
    return n;
  }
  bool Logged(const std::string& name, const std::string& args) const {
    for (const HostCall& c : CallLog())
      if (c.name == name && c.args.find(args) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<LoadedAssistant> module_;
  CPaneItemControls* ruler_ = nullptr;
};

TEST_F(TimeRulerWindow, OpensOnTheLayersRangeAtItsInPointWithItsLabels) {
  EXPECT_EQ(Now(), (Times{0, 0, 10}));
  EXPECT_EQ(ruler_->GetControlsKind(), 2);
  ClearCallLog();
  Redraw();
  EXPECT_TRUE(Logged("FormatTime", "0/1, 1966080"));      // the in point
  EXPECT_TRUE(Logged("FormatTime", "9/30, 1966080"));     // the range's last frame
  EXPECT_TRUE(Logged("FormatDuration", "1/3, 1966080"));  // its length
}

TEST_F(TimeRulerWindow, TheNeedleFetchesOnReleaseOrLiveWithOption) {
  const struct {
    uint16_t modifiers;
    int32_t fetches;
  } rows[] = {{0, 1}, {0x800, 3}};  // three times passed: 1, 3 and 5
  for (const auto& r : rows) {
    SCOPED_TRACE(r.modifiers);
    DragNeedleTo(0);
    ClearCallLog();
    Drag(X(1), 3, {X(3), X(5)}, r.modifiers);
    EXPECT_EQ(Now(), (Times{5, 0, 10}));
    EXPECT_EQ(Calls("BEE_DrawMattedSourceFrame"), r.fetches);
  }
  Drag(X(2), 3, {int16_t(X(10) + 40)});  // beyond the end: the end itself
  EXPECT_EQ(Now().current, 10);
}

TEST_F(TimeRulerWindow, MarkersDraggedPastEachOtherKeepAStep) {
  const struct {
    bool in;
    int32_t to;
    Times after;
  } rows[] = {
      {true, 4, {0, 4, 10}},
      {true, 10, {0, 9, 10}},  // onto the out point: a step before it
      {false, 7, {0, 0, 7}},
      {false, 0, {0, 0, 1}},   // onto the in point: a step after it
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.in ? "in " : "out ") << r.to);
    // Back to the whole range first.
    Drag(int16_t(X(Now().out) - 1), kStripV, {X(10)});
    Drag(X(Now().in), kStripV, {X(0)});
    ASSERT_EQ(Now(), (Times{0, 0, 10}));
    if (r.in)
      Drag(X(0), kStripV, {X(r.to)});
    else
      Drag(int16_t(X(10) - 1), kStripV, {X(r.to)});
    EXPECT_EQ(Now(), r.after);
  }
}

TEST_F(TimeRulerWindow, InAndOutButtonsSetTheRangeAtTheNeedle) {
  DragNeedleTo(3);
  const Rect16 in = Part(11), out = Part(12);
  Press(11, int16_t(in.right + 40), in.top);  // released outside: nothing
  EXPECT_EQ(Now(), (Times{3, 0, 10}));
  Press(11, int16_t(in.left + 2), int16_t(in.top + 2));
  EXPECT_EQ(Now(), (Times{3, 3, 10}));
  Press(12, int16_t(out.left + 2), int16_t(out.top + 2));
  EXPECT_EQ(Now(), (Times{3, 3, 4}));  // the out point a frame after the needle
}

TEST_F(TimeRulerWindow, TicksMarkTheTrackedFramesOnly) {
  Drag(int16_t(X(10) - 1), kStripV, {X(5)});  // out point at frame 5
  CButton* track = nullptr;
  ForEachView(Window(), [&](CView* v) {
    auto* b = dynamic_cast<CButton*>(v);
    if (!track && b && std::strcmp(b->GetTitleC(), "Track") == 0) track = b;
  });
  ASSERT_NE(track, nullptr);
  const Rect16 f = track->WindowFrame();
  module_->Call([&] {
    ClickWindow(Window(), {int16_t((f.top + f.bottom) / 2), int16_t((f.left + f.right) / 2)}, 0);
    return 0;
  });
  Redraw();
  constexpr int kTickTop = 24;  // the band under the strip: boxes from row 24 to 25
  for (int32_t frame = 0; frame < 10; ++frame) {
    SCOPED_TRACE(frame);
    const bool tracked = frame < 5;  // the range ends before its out point
    EXPECT_EQ(RulerPixel(X(frame) + 2, kTickTop), tracked ? kBlack : kWhite);
  }
}

TEST_F(TimeRulerWindow, MarkersArePaintedOnlyInColour) {
  Drag(X(0), kStripV, {X(3)});
  Drag(int16_t(X(10) - 1), kStripV, {X(7)});
  const Rect16 span = Part(6);
  // A point inside each marker's triangle, off the strip's scale marks.
  auto offMarks = [&](int h) { return (h - Part(2).left) % 10 == 0 ? h + 1 : h; };
  const int inH = offMarks(span.left - 2), outH = offMarks(span.right + 2), v = span.bottom - 2;
  const struct {
    int16_t depth;
    uint32_t in, out;
  } rows[] = {{32, 0xFF00BA00, 0xFFCC0033}, {4, kWhite, kWhite}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.depth);
    SetScreenDepth(r.depth);
    Redraw();
    EXPECT_EQ(RulerPixel(inH, v), r.in);
    EXPECT_EQ(RulerPixel(outH, v), r.out);
    EXPECT_EQ(RulerPixel(span.left - 5, span.bottom), kBlack);  // framed either way
  }
  SetScreenDepth(32);
}

TEST_F(TimeRulerWindow, InfoPaneGoesToTheTimeAsked) {
  const int16_t row = int16_t(Window()->Height() - 8);
  auto clickInfo = [&](int16_t h) {
    const TimedPoint press[] = {{0, h, row}, {1, h, row}};
    SetTimedMouse(press, 2);
    module_->Call([&] {
      ClickWindow(Window(), {row, h}, 0);
      return 0;
    });
  };
  ClearCallLog();
  clickInfo(10);  // on the ratio
  EXPECT_EQ(Calls("DoCoolTimeDialog"), 0);
  ScriptTimeDialog({TDB_TimeRecord{5, 30}, std::nullopt});
  clickInfo(60);
  EXPECT_TRUE(Logged("DoCoolTimeDialog", "\"Goto Time\", 0/3, 1/3, 0/1, 1966080"));
  EXPECT_EQ(Now().current, 5);
  clickInfo(60);  // cancelled: the time stays
  EXPECT_EQ(Now().current, 5);
}

TEST_F(TimeRulerWindow, TheGrowBoxResizesTheWindow) {
  const int16_t w = Window()->Width(), h = Window()->Height();
  const TimedPoint path[] = {{0, int16_t(w - 8), int16_t(h - 8)}, {3, int16_t(w + 42), int16_t(h + 32)}};
  SetTimedMouse(path, 2);
  module_->Call([&] {
    ClickWindow(Window(), {int16_t(h - 8), int16_t(w - 8)}, 0);
    return 0;
  });
  EXPECT_EQ(Window()->Width(), w + 50);
  EXPECT_EQ(Window()->Height(), h + 40);
  EXPECT_EQ(ruler_->Width(), Window()->Width() - 16);  // the ruler follows the width
}

}  // namespace
}  // namespace orv::test::time_ruler_window_cases
