// SPDX-License-Identifier: MIT
// The tracking window of the real Latchpoint module over the assistant host: how it opens (size,
// place, title, native window, popup), its keys and buttons, a run and its apply, and the failure
// sweep over opening, tracking and applying.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "capture.h"
#include "classlib/dialog_runtime.h"
#include "classlib/window_host.h"
#include "loader.h"
#include "toolbox.h"
#include "tracker_fixture.h"

// Its own namespace: a unity build compiles it with other test files.
namespace orv::test::tracker_window_cases {
namespace {

using namespace orv::gp;
using namespace orv::host::assist;

bool Same(const orv::Rect16& a, const orv::Rect16& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

template <class Fn>
void ForEachView(CView* view, Fn&& fn) {
  fn(view);
  for (size_t i = 0; i < view->SubviewCount(); ++i) ForEachView(view->Subview(i), fn);
}

// Key events as the keyboard gives them: virtual key, scan code, extended.
struct Key {
  uint8_t vk, scan;
  bool extended;
};
constexpr Key kEnter{0x0D, 28, false}, kEscape{0x1B, 1, false}, kDelete{0x2E, 83, true}, kRight{0x27, 77, true},
    kEnd{0x23, 79, true}, kHome{0x24, 71, true}, kH{0x48, 35, false}, kPeriod{0xBE, 52, false};

class TrackerWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    InstallEffectHostPixels();
    toolbox::Reset();
    module_ = LoadedAssistant::Load(std::string(ORVANE_PLUGIN_DIR) + "/Latchpoint.so");
  }
  void TearDown() override {
    if (module_) {
      const CallOutcome out = module_->Shutdown();
      EXPECT_TRUE(out.problems.empty()) << out.problems.front();
    }
    EXPECT_TRUE(OpenWindows().empty());
    EXPECT_EQ(toolbox::Live().ports, 0) << "GP_Shutdown returns the views' shared port";
    module_.reset();
    ResetHost();
    toolbox::Reset();
  }

  // Loads a project of `frames` frames and opens the window of the tracker or the stabiliser.
  CallOutcome Open(bool stabilizer = false, int32_t injectAt = 0, int32_t frames = 10) {
    LoadProject(TrackProject(MovingFrames(frames, 1, 0)));
    module_->UpdateMenus(2);
    ClearCallLog();
    if (injectAt) InjectFailure(injectAt, 0x7777);
    return module_->DoCommand(module_->commands()[stabilizer ? 1 : 0]);
  }

  CWindowPlus* Window() const { return OpenWindows().empty() ? nullptr : OpenWindows().back(); }

  CButton* Button(const char* title) const {
    CButton* found = nullptr;
    ForEachView(Window(), [&](CView* v) {
      auto* b = dynamic_cast<CButton*>(v);
      if (!found && b && std::strcmp(b->GetTitleC(), title) == 0) found = b;
    });
    return found;
  }

  CPopupPanePlus* Popup() const {
    CPopupPanePlus* found = nullptr;
    ForEachView(Window(), [&](CView* v) {
      if (!found) found = dynamic_cast<CPopupPanePlus*>(v);
    });
    return found;
  }

  CallOutcome Press(Key k, uint16_t modifiers = 0) {
    return module_->Call([&] {
      CWindowPlus* w = Window();
      if (!w) return 0;
      KeyWindow(w, KeyEvent(kKeyDown, 0, k.vk, k.scan, k.extended, modifiers));
      if (Window() == w) KeyWindow(w, KeyEvent(kKeyUp, 0, k.vk, k.scan, k.extended, modifiers));
      return 0;
    });
  }

  CallOutcome Click(const char* title) {
    CButton* b = Button(title);
    EXPECT_NE(b, nullptr) << title;
    if (!b) return {};
    const orv::Rect16 f = b->WindowFrame();
    return module_->Call([&] {
      ClickWindow(Window(), {int16_t((f.top + f.bottom) / 2), int16_t((f.left + f.right) / 2)}, 0);
      return 0;
    });
  }

  bool Logged(const std::string& name, const std::string& args = "") const {
    for (const HostCall& c : CallLog())
      if (c.name == name && c.args.find(args) != std::string::npos) return true;
    return false;
  }

  // Keys of the target layer's position stream.
  size_t TargetPositionKeys() const {
    const ProjectValue project = SaveProject();  // held: the loop reads inside it
    for (const StreamValue& s : project.comps[0].layers[1].streams)
      if (s.index == 3) return s.keys.size();
    return 0;
  }

  std::unique_ptr<LoadedAssistant> module_;
};

TEST_F(TrackerWindowTest, OpensCentredWithTitleNativeWindowAndLimits) {
  struct Case {
    bool stabilizer;
    const char* title;
    int16_t popupItems;
  } cases[] = {{false, "Latchpoint [tracked]", 4}, {true, "Steadypoint [tracked]", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const CallOutcome out = Open(c.stabilizer);
    ASSERT_EQ(out.failure, 0);
    ASSERT_EQ(OpenWindows().size(), 1u);
    CWindowPlus* w = Window();
    orv::Rect16 interior;
    w->GetInterior(&interior);
    EXPECT_TRUE(Same(interior, {204, 267, 564, 757})) << interior.top << "," << interior.left;
    EXPECT_STREQ(w->TitleC(), c.title);
    EXPECT_TRUE(Same(w->SizeLimits(), {360, 490, 768, 1024}));
    EXPECT_TRUE(w->IsModal());
    const NativeWindow* n = FindNativeWindow(w->Port()->nativeWindow);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->className, "QZ_CDirDLOG_Cls");
    EXPECT_EQ(n->style, 0x80CC0000u);
    EXPECT_EQ(n->title, c.title);
    EXPECT_EQ(n->parent, hWndMain);
    EXPECT_EQ(uint32_t(n->longs[0]), uint32_t(reinterpret_cast<uintptr_t>(w->Port())));
    EXPECT_EQ(uint32_t(n->longs[1]), uint32_t(reinterpret_cast<uintptr_t>(w)));
    EXPECT_EQ(n->bkColor, kButtonFaceColour);
    EXPECT_EQ(w->Port()->bkColor, 0xFFD4D0C8u);
    ASSERT_NE(Popup(), nullptr);
    const MenuHandle menu = Popup()->GetPopupMenu()->GetMacMenu();
    EXPECT_EQ(CountMItems(menu), c.popupItems);
    // The stabiliser asks nothing of the installed effects (the tracker's fourth item: below).
    EXPECT_EQ(Logged("FLT_InqNumPF"), !c.stabilizer);
    EXPECT_TRUE(Button("Cancel")->IsDefault());
    EXPECT_FALSE(Button("Apply")->IsEnabled());
    EXPECT_NE(Button(c.stabilizer ? "Stabilize" : "Track"), nullptr);
    EXPECT_EQ(Press(kEscape).failure, 0);
    EXPECT_TRUE(OpenWindows().empty());
  }
}

TEST_F(TrackerWindowTest, ALaterOpeningTakesTheLastClosedFrame) {
  ASSERT_EQ(Open().failure, 0);
  module_->Call([&] {
    Window()->ChangeSize(600, 420);
    Window()->Move(10, 30);
    return 0;
  });
  EXPECT_EQ(Click("Cancel").failure, 0);
  ASSERT_TRUE(OpenWindows().empty());
  ASSERT_EQ(Open().failure, 0);
  orv::Rect16 interior;
  Window()->GetInterior(&interior);
  EXPECT_TRUE(Same(interior, {30, 10, 450, 610})) << interior.top << "," << interior.left << ","
                                                  << interior.bottom << "," << interior.right;
}

TEST_F(TrackerWindowTest, EnterClicksTheDefaultButton) {
  // Before a run the ring is on Cancel: Enter closes the window and writes nothing.
  ASSERT_EQ(Open().failure, 0);
  EXPECT_EQ(Press(kEnter).failure, 0);
  EXPECT_TRUE(OpenWindows().empty());
  EXPECT_EQ(TargetPositionKeys(), 0u);

  // After a run it is on Apply: Enter writes the keys and closes.
  ASSERT_EQ(Open().failure, 0);
  ClearCallLog();
  EXPECT_EQ(Click("Track").failure, 0);
  EXPECT_TRUE(Logged("CButton::SetTitleC", "\"Stop\"")) << "the button reads Stop during the run";
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Button("Apply")->IsEnabled());
  EXPECT_TRUE(Button("Apply")->IsDefault());
  EXPECT_EQ(Press(kEnter).failure, 0);
  EXPECT_TRUE(OpenWindows().empty());
  EXPECT_GT(TargetPositionKeys(), 1u);
}

// The window's scroll bars move the view over an image larger than it (the 160 x 120 frame at 4:1,
// in a view of 474 x 228): an arrow by the window's step of 8 pixels, a page area by the view less
// a step, the thumb as it is dragged; the image drawn follows each scroll.
TEST_F(TrackerWindowTest, ItsScrollBarsScrollTheViewOverTheImage) {
  ASSERT_EQ(Open().failure, 0);
  EXPECT_EQ(Press(kPeriod).failure, 0);
  EXPECT_EQ(Press(kPeriod).failure, 0);
  CScrollPane* scroll = nullptr;
  ForEachView(Window(), [&](CView* v) {
    if (!scroll) scroll = dynamic_cast<CScrollPane*>(v);
  });
  ASSERT_NE(scroll, nullptr);
  CScrollBar* across = scroll->GetHScrollBar();
  CScrollBar* down = scroll->GetVScrollBar();
  EXPECT_EQ(down->Maximum(), 480 - 228);
  EXPECT_EQ(across->Maximum(), 640 - 474);
  auto position = [&] {
    Point16 p{};
    scroll->GetPanorama()->GetPosition(&p);
    return p;
  };
  auto press = [&](CScrollBar* bar, CScrollBar::Part part, int16_t dv = 0) {
    const orv::Rect16 r = bar->PartRect(part), f = bar->WindowFrame();
    const Point16 at{int16_t(f.top + (r.top + r.bottom) / 2), int16_t(f.left + (r.left + r.right) / 2)};
    const toolbox::TimedPoint path[] = {{0, at.h, at.v}, {4, at.h, int16_t(at.v + dv)}};
    return module_->Call([&] {
      toolbox::SetTimedMouse(path, 2);
      ClickWindow(Window(), at, 0);
      return 0;
    });
  };
  auto picture = [&] {  // a sample of the view's pixels, rows 0 to 219
    module_->Call([&] {
      Window()->Update();
      return 0;
    });
    Window()->Prepare();
    std::vector<uint32_t> pixels;
    for (int v = 0; v < 220; v += 4)
      for (int h = 20; h < 460; h += 11) pixels.push_back(toolbox::PortPixel(Window()->Port(), h, v));
    return pixels;
  };
  const Point16 start = position();
  EXPECT_EQ(down->Value(), start.v);
  EXPECT_EQ(across->Value(), start.h);
  const std::vector<uint32_t> before = picture();

  // A press held for five moments: five steps.
  ASSERT_GE(start.v, 40);
  EXPECT_EQ(press(down, CScrollBar::kLessArrow).failure, 0);
  EXPECT_EQ(position().v, start.v - 40);
  EXPECT_EQ(down->Value(), start.v - 40);
  const std::vector<uint32_t> after = picture();
  size_t same = 0, compared = 0;
  for (size_t i = 0; i + 10 * 40 < before.size(); ++i, ++compared) same += after[i + 10 * 40] == before[i] ? 1 : 0;
  EXPECT_EQ(same, compared) << "the image moved down 40 rows";

  ASSERT_GE(start.h, 40);
  EXPECT_EQ(press(across, CScrollBar::kLessArrow).failure, 0);
  EXPECT_EQ(position().h, start.h - 40);
  EXPECT_EQ(press(down, CScrollBar::kLessPage).failure, 0);
  EXPECT_EQ(position().v, std::max(0, start.v - 40 - 216)) << "a page: the view's 228 in steps of 8, less one";
  EXPECT_EQ(press(down, CScrollBar::kThumb, 400).failure, 0);
  EXPECT_EQ(position().v, 480 - 228) << "the thumb dragged to the end";
  EXPECT_EQ(OpenWindows().size(), 1u);
}

TEST_F(TrackerWindowTest, KeysWithoutARowAndTheZeroKeyChangeNothing) {
  ASSERT_EQ(Open().failure, 0);
  const size_t before = CallLog().size();
  for (const Key k : {Key{0x58, 45, false}, Key{0x30, 11, false}}) {
    EXPECT_EQ(Press(k).failure, 0);
    ASSERT_EQ(OpenWindows().size(), 1u);
  }
  for (size_t i = before; i < CallLog().size(); ++i)
    EXPECT_TRUE(CallLog()[i].name == "TranslateKeyToCommand") << CallLog()[i].name;
  // Frame keys move the ruler (the info texts follow), H and its key-up switch tools.
  for (const Key k : {kRight, kEnd, kHome, kH, kDelete}) EXPECT_EQ(Press(k, k.vk == 0x27 ? kCmdKey : 0).failure, 0);
  EXPECT_EQ(OpenWindows().size(), 1u);
}

TEST_F(TrackerWindowTest, APopupPickMovesTheRingToTrackAndDisabledEntriesAreRefused) {
  ASSERT_EQ(Open().failure, 0);
  EXPECT_EQ(Click("Track").failure, 0);
  ASSERT_TRUE(Button("Apply")->IsDefault());
  bool picked = true;
  module_->Call([&] {
    picked = Popup()->PickItem(4);  // Quadfit, disabled
    return 0;
  });
  EXPECT_FALSE(picked);
  EXPECT_TRUE(Button("Apply")->IsDefault());
  module_->Call([&] {
    picked = Popup()->PickItem(2);  // Track Rotation: two points, none tracked yet
    return 0;
  });
  EXPECT_TRUE(picked);
  EXPECT_TRUE(Button("Track")->IsDefault());
  EXPECT_FALSE(Button("Apply")->IsEnabled());
}

// With installed effects named "VORN Quadfit" the tracker's fourth popup item can be picked.
TEST_F(TrackerWindowTest, AnInstalledQuadfitEnablesTheFourthItem) {
  SetInstalledEffects({{"one.so", "VORN Quadfit", "Quadfit"}, {"two.so", "VORN Quadfit", "Quadfit"}});
  ASSERT_EQ(Open().failure, 0);
  bool picked = false;
  module_->Call([&] {
    picked = Popup()->PickItem(4);
    return 0;
  });
  EXPECT_TRUE(picked);
  EXPECT_EQ(Popup()->GetCheckedItem(), 4);
}

// The sweeps run on two frames: every path of opening, a run and applying is there, and the
// many runs stay cheap.
constexpr int32_t kSweepFrames = 2;

std::string InjectedCall() {
  std::string failed;
  for (const HostCall& c : CallLog())
    if (c.args.find("-> injected") != std::string::npos) failed = c.name;
  return failed;
}

// Tracker or stabiliser, and which half of the calls (odd or even): each half is its own test, so
// that each stays short under emulation.
class OpeningSweep : public TrackerWindowTest, public testing::WithParamInterface<std::tuple<bool, int32_t>> {};

// A failure at any fallible host call while the window opens reaches the host's frame with its
// code, once, and leaves nothing open or owned.
TEST_P(OpeningSweep, EveryFailureLeavesNothingOpen) {
  const bool stabilizer = std::get<0>(GetParam());
  ASSERT_EQ(Open(stabilizer, 0, kSweepFrames).failure, 0);
  const int32_t calls = FallibleCallCount();
  Press(kEscape);
  ASSERT_GT(calls, 10);
  const int32_t objects = LiveDialogObjects(), ports = toolbox::Live().ports;  // the views' shared port stays
  for (int32_t k = 1 + std::get<1>(GetParam()); k <= calls; k += 2) {
    SCOPED_TRACE(k);
    const CallOutcome out = Open(stabilizer, k, kSweepFrames);
    const std::string failed = InjectedCall();
    if (out.failure == 0) {
      // A failure the window answers itself (the first frame not drawn) leaves it open.
      ASSERT_EQ(OpenWindows().size(), 1u) << failed;
      Press(kEscape);
    } else {
      EXPECT_EQ(out.failure, failed == "CObject::operator new" ? kHostErrMemory : 0x7777) << failed;
    }
    EXPECT_TRUE(OpenWindows().empty()) << failed;
    EXPECT_TRUE(out.problems.empty()) << failed << ": " << (out.problems.empty() ? "" : out.problems.front());
    EXPECT_EQ(G_inCoDE, 0);
    EXPECT_EQ(LiveDialogObjects(), objects) << failed;
    EXPECT_EQ(toolbox::Live().ports, ports) << failed;
  }
}

INSTANTIATE_TEST_SUITE_P(TrackerAndStabiliser, OpeningSweep, testing::Combine(testing::Bool(), testing::Values(0, 1)));

// A failure at any fallible call of a run is shown at most once; one in the redrawing after the
// run goes on to the host's frame with its code. The window stays for the next run (one window
// serves the whole sweep: a run starts from the same in point each time).
TEST_F(TrackerWindowTest, FailureSweepOverTrack) {
  ASSERT_EQ(Open(false, 0, kSweepFrames).failure, 0);
  ClearCallLog();
  Click("Track");
  const int32_t calls = FallibleCallCount();
  ASSERT_GT(calls, 3);
  for (int32_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE(k);
    ClearCallLog();
    const size_t alerts = Alerts().size();
    InjectFailure(k, 0x7777);
    const CallOutcome out = Click("Track");
    const std::string failed = InjectedCall();
    EXPECT_TRUE(out.failure == 0 || out.failure == 0x7777) << failed;
    EXPECT_TRUE(out.problems.empty()) << failed << ": " << (out.problems.empty() ? "" : out.problems.front());
    EXPECT_EQ(G_inCoDE, 0) << failed;
    EXPECT_LE(Alerts().size(), alerts + 1) << failed;
    ASSERT_EQ(OpenWindows().size(), 1u) << failed;
  }
  Press(kEscape);
  EXPECT_TRUE(OpenWindows().empty());
}

// The run's own error is shown once: by the frame fetch when it failed there, else by the
// director (the matcher's worlds not made).
TEST_F(TrackerWindowTest, ARunsErrorIsShownOnce) {
  struct Case {
    const char* routine;
  } cases[] = {{"BEE_DrawMattedSourceFrame"}, {"BM_NewWorld"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    ASSERT_EQ(Open().failure, 0);
    const size_t alerts = Alerts().size();
    InjectFailure(1, 0x7777, c.routine);
    EXPECT_EQ(Click("Track").failure, 0);
    ASSERT_EQ(Alerts().size(), alerts + 1);
    EXPECT_EQ(Alerts().back().substr(0, 6), "30583:");
    EXPECT_TRUE(Button("Track")) << "the button reads Track again";
    Press(kEscape);
  }
}

// A failure while applying reaches the host's frame with its code and leaves the window open (a
// failure in closing, whose results are ignored, does not); every port comes back.
TEST_F(TrackerWindowTest, FailureSweepOverApply) {
  ASSERT_EQ(Open(false, 0, kSweepFrames).failure, 0);
  Click("Track");
  ClearCallLog();
  Click("Apply");
  const int32_t calls = FallibleCallCount();
  ASSERT_GT(calls, 3);
  const int32_t ports = toolbox::Live().ports;  // the views' shared port stays
  for (int32_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(Open(false, 0, kSweepFrames).failure, 0);
    Click("Track");
    ClearCallLog();
    InjectFailure(k, 0x7777);
    const CallOutcome out = Click("Apply");
    const std::string failed = InjectedCall();
    const int32_t code = failed == "CObject::operator new" ? kHostErrMemory : 0x7777;
    EXPECT_TRUE(out.failure == 0 || out.failure == code) << failed;
    EXPECT_EQ(out.failure != 0, Window() != nullptr) << failed;
    EXPECT_TRUE(out.problems.empty()) << failed << ": " << (out.problems.empty() ? "" : out.problems.front());
    EXPECT_EQ(G_inCoDE, 0) << failed;
    if (Window()) Press(kEscape);
    EXPECT_TRUE(OpenWindows().empty());
    EXPECT_EQ(toolbox::Live().ports, ports) << failed;
  }
}


}  // namespace
}  // namespace orv::test::tracker_window_cases
