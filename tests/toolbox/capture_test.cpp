// SPDX-License-Identifier: MIT
// Toolbox calls of a mouse capture: the timed mouse and its clock, the watchdog, the pen's state
// and size, patterned rectangles, point marks and port origins.
#include <csetjmp>
#include <string>

#include "capture.h"
#include "toolbox_fixture.h"

namespace orv::test {
namespace {

using CaptureTest = ToolboxTest;

bool Same(const Rect16& a, const Rect16& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
using toolbox::TimedPoint;

// The clock moves by one at each TickCount, Button and StillDown, at nothing else; the button is
// down from the first point's tick to the last one's; GetMouse answers the latest point come.
TEST_F(CaptureTest, TimedMouseFollowsTheVirtualClock) {
  const TimedPoint path[] = {{3, 10, 20}, {5, 11, 21}, {8, 12, 22}};
  toolbox::SetTimedMouse(path, 3);
  EXPECT_EQ(toolbox::Clock(), 0u);
  EXPECT_EQ(TickCount(), 0u);
  EXPECT_EQ(TickCount(), 1u);
  Point16 at{};
  GetMouse(&at);  // before the first point: the first point
  EXPECT_EQ(at.h, 10);
  EXPECT_EQ(toolbox::Clock(), 2u);
  const bool buttons[] = {Button() != 0, Button() != 0, Button() != 0, Button() != 0};  // ticks 2, 3, 4, 5
  EXPECT_FALSE(buttons[0]);
  EXPECT_TRUE(buttons[1]);
  EXPECT_TRUE(buttons[3]);
  GetMouse(&at);  // tick 6: the point of tick 5
  EXPECT_EQ(at.h, 11);
  EXPECT_EQ(at.v, 21);
  EXPECT_TRUE(StillDown());   // 6
  EXPECT_TRUE(StillDown());   // 7
  EXPECT_TRUE(StillDown());   // 8, the last point's tick
  EXPECT_FALSE(StillDown());  // 9
  GetMouse(&at);
  EXPECT_EQ(at.h, 12);
  toolbox::AdvanceClock(100);
  EXPECT_EQ(TickCount(), 110u);
  toolbox::Reset();
  EXPECT_FALSE(toolbox::TimedMouseSet());
  EXPECT_EQ(toolbox::Clock(), 0u);
}

std::jmp_buf gJump;
std::string gMessage;
[[noreturn]] void Jump(const char* message) {
  gMessage = message;
  std::longjmp(gJump, 1);
}

// A wait of over an hour of ticks, or a wait on the button with no mouse at all, ends through the
// watchdog (the assistant host's raises a failure; this one jumps back here).
TEST_F(CaptureTest, WatchdogEndsEndlessWaits) {
  toolbox::SetWatchdog(Jump);
  uint32_t polls = 0;
  if (setjmp(gJump) == 0) {
    while (!Button()) ++polls;
    FAIL() << "the wait ended";
  }
  EXPECT_EQ(polls, 0u);
  EXPECT_NE(gMessage.find("no mouse script"), std::string::npos);
  const TimedPoint late[] = {{toolbox::kWatchdogTicks * 2, 1, 1}};
  toolbox::SetTimedMouse(late, 1);
  polls = 0;
  if (setjmp(gJump) == 0) {
    while (!Button()) ++polls;
    FAIL() << "the wait ended";
  }
  EXPECT_EQ(polls, toolbox::kWatchdogTicks + 1);
  EXPECT_NE(gMessage.find("over an hour"), std::string::npos);
  // A loop that also polls the clock is a different wait each time and goes on.
  const TimedPoint soon[] = {{5, 1, 1}, {6, 1, 1}};
  toolbox::SetTimedMouse(soon, 2);
  while (!Button()) (void)TickCount();
  toolbox::SetWatchdog(nullptr);
  EXPECT_GE(toolbox::FaultCount(), 2u);
}

TEST_F(CaptureTest, PenStateSizeFillsMarksAndOrigins) {
  GWorldPtr w = World(1, Rect16{0, 0, 16, 16});
  PenState saved{};
  GetPenState(&saved);
  EXPECT_EQ(saved.pnMode, kPatCopy);
  PenSize(1, 1);
  PenMode(kPatXor);
  _MoveTo(3, 4);
  EXPECT_EQ(w->pnMode, kPatXor);
  SetPenState(&saved);
  EXPECT_EQ(w->pnMode, kPatCopy);
  EXPECT_EQ(w->pnLoc.h, saved.pnLoc.h);

  // A 50 % pattern in port coordinates, clipped to the port.
  const Pattern checker{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
  const Rect16 r{2, 2, 20, 6};
  _FillRect(&r, &checker);
  PixelSet expected;
  for (int v = 2; v < 16; ++v)
    for (int h = 2; h < 6; ++h)
      if ((h + v) % 2 == 0) expected.insert({h, v});
  EXPECT_EQ(Blacks(w), expected);

  const Rect16 mark = PointToRect(Point16{9, 12}, 1, 0);  // {v, h}
  EXPECT_TRUE(Same(mark, Rect16{8, 11, 11, 14})) << mark;
  EraseRect(&w->portRect);
  PenMode(kPatXor);
  _FrameRect(&mark);
  EXPECT_EQ(Blacks(w).size(), 8u);
  _FrameRect(&mark);
  EXPECT_TRUE(Blacks(w).empty());

  // A moved origin: drawing at (0, 0) lands on the pixel that was (4, 2); the timed mouse is
  // answered in the same coordinates.
  SetOrigin(-4, -2);
  EXPECT_TRUE(Same(w->portRect, Rect16{-2, -4, 14, 12})) << w->portRect;
  PenMode(kPatCopy);
  _MoveTo(0, 0);
  _LineTo(0, 0);
  SetOrigin(0, 0);
  EXPECT_EQ(Blacks(w), (PixelSet{{4, 2}}));
  SetOrigin(-4, -2);
  const TimedPoint at[] = {{0, 10, 10}};
  toolbox::SetTimedMouse(at, 1);
  Point16 p{};
  GetMouse(&p);
  EXPECT_EQ(p.h, 6);
  EXPECT_EQ(p.v, 8);
  DisposeGWorld(w);
}

}  // namespace
}  // namespace orv::test
