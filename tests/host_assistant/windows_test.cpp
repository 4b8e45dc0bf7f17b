// SPDX-License-Identifier: MIT
// Modeless windows: key tables, panes that follow their window's size, clicks to the pane under
// the point in its own coordinates, buttons that refuse clicks while inactive, and resizing
// within the window's limits by the mouse, and a click given while a run shows a frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture.h"
#include "classlib/dialog_runtime.h"
#include "classlib/window_host.h"
#include "host_api_tracker.h"
#include "host_state.h"
#include "toolbox.h"
#include "window_fixture.h"

namespace orv::test {
namespace {

using namespace orv::gp;
using namespace orv::host::assist;

// A pane that notes where its clicks land.
class Probe : public CPane {
 public:
  void DoClick(Point16 where, int16_t modifiers, int32_t) override {
    at = where;
    held = modifiers;
    shift = U_ModKeyDown(kShiftKey);
  }
  Point16 at{-1, -1};
  int16_t held = 0;
  bool shift = false;
};

using WindowsTest = WindowFixture;

TEST(KeyTableTest, FirstRowWhoseKeyAndModifiersHoldGivesTheCommand) {
  constexpr KeyCommandRow kTable[] = {
      {0, 0, -284, 1},                  // keypad Enter: scan 28, extended
      {0, 0, -28, 2},                   // Enter
      {kCmdKey, 0, -52, 3},             // command+'.'
      {0, 0, -52, 4},                   // '.'
      {0, kShiftKey | kOptionKey, 0x26, 5},  // Up, shift and option allowed
      {kCmdKey, 0, 0x27, 6},            // command+Right
      {0, 0, 0x27, 7},                  // Right
      {0, 0, 0, 0},
      {0, 0, 0x48, 99},                 // past the end: never read
  };
  struct Case {
    uint8_t vk, scan;
    bool extended;
    uint16_t mods;
    int32_t command;
  } cases[] = {
      {0x0D, 28, true, 0, 1},                       // keypad Enter is its own row
      {0x0D, 28, false, 0, 2},
      {0xBE, 52, false, kCmdKey, 3},
      {0xBE, 52, false, 0, 4},
      {0xBE, 52, false, kShiftKey, 0},              // shift is not tolerated there
      {0x26, 72, true, kShiftKey | kOptionKey, 5},
      {0x26, 72, true, kControlKey, 0},              // control is not
      {0x27, 77, true, kCmdKey, 6},
      {0x27, 77, true, kCmdKey | kShiftKey, 0},     // more than required and tolerated
      {0x27, 77, true, 0, 7},
      {0x27, 77, true, 0x0080 | 0x0400, 7},          // button and caps lock do not count
      {0x48, 35, false, 0, 0},                      // after the zero row
  };
  for (const Case& c : cases) {
    const EventRecord e = KeyEvent(kKeyDown, 0, c.vk, c.scan, c.extended, c.mods);
    EXPECT_EQ(TranslateKeyToCommand(kTable, &e), c.command) << "vk " << int(c.vk) << " mods " << c.mods;
  }
}

TEST_F(WindowsTest, PanesFollowTheirSizingWhenTheWindowChangesSize) {
  CWindowPlus* w = director->window();
  auto* scroll = new CScrollPane;
  scroll->IScrollPane(w, director, 0, 0, 0, 0, 5, 5, true, true, true);
  scroll->FitToEnclFrame(true, true);
  auto* left = new CPane;   // stays left, follows the bottom
  left->IPane(scroll, director, 91, 60, 0, 280, 0, 3);
  auto* right = new CPane;  // follows the right and the bottom
  right->IPane(scroll, director, 54, 20, 410, 315, 1, 3);
  EXPECT_EQ(scroll->Interior(), (Rect16{0, 0, 344, 474}));
  EXPECT_EQ(scroll->GetHScrollBar()->WindowFrame(), (Rect16{344, 0, 360, 474}));

  w->ChangeSize(600, 400);
  EXPECT_EQ(scroll->WindowFrame(), (Rect16{0, 0, 400, 600}));
  EXPECT_EQ(left->WindowFrame(), (Rect16{320, 0, 380, 91}));
  EXPECT_EQ(right->WindowFrame(), (Rect16{355, 520, 375, 574}));
  EXPECT_EQ(scroll->GetVScrollBar()->WindowFrame(), (Rect16{0, 584, 384, 600}));
  EXPECT_EQ(scroll->GetSizeBox()->WindowFrame(), (Rect16{384, 584, 400, 600}));
  Rect16 interior;
  w->GetInterior(&interior);
  EXPECT_EQ(interior, (Rect16{40, 40, 440, 640}));
}

TEST_F(WindowsTest, AClickReachesTheTopmostShownPaneInItsOwnCoordinates) {
  CWindowPlus* w = director->window();
  auto* pano = new CPanorama;
  pano->IPanorama(w, director, 200, 100, 10, 20, 0, 2);
  const Rect16 bounds{0, 0, 400, 800};
  pano->SetBounds(&bounds);
  pano->ScrollTo({50, 30}, false);  // h 30, v 50
  auto* inside = new Probe;  // made later, so on top of the panorama
  inside->IPane(w, director, 20, 20, 100, 30, 0, 2);
  auto* under = new Probe;
  under->IPane(pano, director, 50, 50, 40, 60, 0, 2);  // in the picture's coordinates

  ASSERT_TRUE(ClickWindow(w, {35, 105}, kShiftKey));
  EXPECT_EQ(inside->at, (Point16{5, 5}));
  EXPECT_EQ(inside->held, kShiftKey);
  EXPECT_TRUE(inside->shift);
  EXPECT_FALSE(U_ModKeyDown(kShiftKey)) << "held only while the click is handled";

  // Window (25, 35) is the panorama's (25 - 10 + 30, 35 - 20 + 50) = (45, 65): inside `under`.
  ASSERT_TRUE(ClickWindow(w, {35, 25}, 0));
  EXPECT_EQ(under->at, (Point16{5, 5}));
  inside->Hide();
  under->Hide();
  EXPECT_FALSE(ClickWindow(w, {300, 300}, 0)) << "no pane there";
}

TEST_F(WindowsTest, ButtonsSendTheirCommandOnlyWhileActive) {
  CWindowPlus* w = director->window();
  auto* button = new CButton;
  button->IButton(w, director, 60, 20, 10, 10, 0, 2, "Apply");
  button->SetClickCmd(1234);
  button->Deactivate();
  button->SimulateClick();
  ClickWindow(w, {15, 20}, 0);
  EXPECT_TRUE(director->commands.empty());
  button->Activate();
  ClickWindow(w, {15, 20}, 0);
  button->SimulateClick();
  EXPECT_EQ(director->commands, (std::vector<int32_t>{1234, 1234}));
  button->SetTitleC("A title far longer than any button of this window could ever show in its face");
  EXPECT_EQ(std::string(button->GetTitleC()).size(), 63u);
}

TEST_F(WindowsTest, KeysReachTheDirectorWithTheirEvent) {
  KeyWindow(director->window(), KeyEvent(kKeyDown, 'h', 0x48, 35, false, kOptionKey));
  KeyWindow(director->window(), KeyEvent(kKeyUp, 'h', 0x48, 35, false, 0));  // key-ups go to DoKeyUp
  EXPECT_EQ(director->keys, (std::vector<uint8_t>{0x48}));
  EXPECT_EQ(director->mods, (std::vector<uint16_t>{kOptionKey}));
}

TEST_F(WindowsTest, ResizingByTheMouseStaysWithinTheSizeLimits) {
  CWindowPlus* w = director->window();
  const Rect16 limits{360, 490, 768, 1024};
  w->SetSizeRect(&limits);
  struct Case {
    int16_t dh, dv;
    int16_t width, height;
  } cases[] = {{50, 30, 540, 390}, {-200, -100, 490, 360}, {900, 900, 1024, 768}};
  for (const Case& c : cases) {
    w->ChangeSize(490, 360);
    const Point16 press{int16_t(40 + 350), int16_t(40 + 480)};  // global, on the size box
    const orv::toolbox::TimedPoint path[] = {{0, 480, 350}, {2, int16_t(480 + c.dh), int16_t(350 + c.dv)}};
    orv::toolbox::SetTimedMouse(path, 2);
    EventRecord down{kMouseDown, 0, 0, press, 0};
    w->Resize(&down);
    EXPECT_EQ(w->Width(), c.width);
    EXPECT_EQ(w->Height(), c.height);
  }
}

TEST_F(WindowsTest, TheDesktopCentresWindowsAndTheNativeWindowKeepsItsLongs) {
  Rect16 r{40, 40, 400, 530};
  U_CenterRectOnScreen(&r);
  EXPECT_EQ(r, (Rect16{204, 267, 564, 757}));
  EXPECT_EQ((*GetGrayRgn())->rgnBBox, (Rect16{0, 0, 768, 1024}));
  EXPECT_EQ(GetWRefCon(director->window()->Port()), director->window());

  const HWND hwnd = CreateWindowExA(0, "QZ_CDirDLOG_Cls", "T", 0x80CC0000, 1, 2, 3, 4, hWndMain, 0, hExeInst, nullptr);
  SetWindowLongA(hwnd, 0, 11);
  SetWindowLongA(hwnd, 4, 22);
  void* dc = GetDC(hwnd);
  SetBkColor(dc, GetSysColor(15));
  ReleaseDC(hwnd, dc);
  const NativeWindow* n = FindNativeWindow(hwnd);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->longs[0], 11);
  EXPECT_EQ(n->longs[1], 22);
  EXPECT_EQ(n->bkColor, kButtonFaceColour);
  DestroyNativeWindow(hwnd);
  EXPECT_EQ(FindNativeWindow(hwnd), nullptr);
}

TEST_F(WindowsTest, ClosingTheDirectorReturnsTheWindowAndEveryPane) {
  const int32_t before = LiveDialogObjects();
  auto* scroll = new CScrollPane;
  scroll->IScrollPane(director->window(), director, 100, 100, 0, 0, 5, 5, true, true, true);
  auto* text = new CEditText;
  text->IEditText(scroll, director, 50, 20, 0, 0, 0, 2, 50);
  text->SetTextPtr("a\rb", 3);
  EXPECT_STREQ(text->GetTextCString(), "a\rb");
  director->window()->Update();  // draws every pane once
  EXPECT_GT(LiveDialogObjects(), before);
  director->Close(0);
  EXPECT_TRUE(OpenWindows().empty());
  EXPECT_EQ(LiveDialogObjects(), before - 2);  // the director and its window went too
  EXPECT_EQ(orv::toolbox::Live().ports, 0);
}

// A click the user gives while a run shows a frame: it waits until that frame (or a later one) is
// drawn, then AbortInQueue answers it as a request to stop until FlushEvents drops it.
TEST(ScriptedClickTest, PostedWhenItsFrameIsDrawnAndAnsweredUntilFlushed) {
  ResetHost();
  toolbox::Reset();
  auto frames = std::make_shared<std::vector<SourceFrame>>(5, SourceFrame{2, 2, std::vector<uint8_t>(16, 9)});
  LayerValue layer;
  layer.source.width = layer.source.height = 2;
  layer.source.flags = 0x20;
  layer.source.fps = 30;
  layer.source.frames = frames;
  CompValue comp;
  comp.frameDuration = {1, 30};
  comp.layers = {layer};
  ProjectValue project;
  project.comps = {comp};
  LoadProject(project);
  const Rect16 r{0, 0, 2, 2};
  BM_WorldH world = nullptr;
  ASSERT_EQ(BM_NewWorld(nullptr, 8, &r, 32, 0, 0, &world), 0);
  auto draw = [&](int32_t frame) {
    const TDB_TimeRecord t{frame, 30};
    return BEE_DrawMattedSourceFrame(LayerHandle(0, 0), &t, world);
  };
  const struct {
    int32_t clickAt;
    std::vector<int32_t> drawn;  // frames drawn, each followed by a poll
    std::vector<int32_t> polls;
  } rows[] = {
      {2, {0, 1, 2, 3}, {0, 0, 1, 1}},
      {2, {0, 3}, {0, 1}},        // a frame passed over: the next one drawn takes the click
      {4, {0, 1, 7}, {0, 0, 0}},  // no frame there (7): nothing drawn, nothing posted
  };
  for (const auto& row : rows) {
    ScriptClickAtFrame(row.clickAt);
    std::vector<int32_t> polls;
    for (int32_t frame : row.drawn) {
      draw(frame);
      polls.push_back(AbortInQueue());
    }
    EXPECT_EQ(polls, row.polls) << "click at " << row.clickAt;
    const bool answered = row.polls.back() != 0;
    if (answered) {
      FlushEvents(0xFFFF, 0);
      EXPECT_EQ(AbortInQueue(), 0) << "flushed";
    }
    EXPECT_EQ(EndScriptedClick(), answered);
    draw(row.clickAt);
    EXPECT_EQ(AbortInQueue(), 0) << "a click ended is given no more";
  }
  BM_DisposeWorld(world);
  ResetHost();
}

}  // namespace
}  // namespace orv::test
