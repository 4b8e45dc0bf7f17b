// SPDX-License-Identifier: MIT
// GWorlds and ports over pixels, the current port, handles and pointers, the failure gate, the
// trace, the scripted mouse, the live counts and Reset.
#include <functional>
#include <string>

#include "toolbox_fixture.h"

namespace orv::test {
namespace {

// Checks the toolbox's bookkeeping rather than its drawing: what it creates, counts, refuses,
// traces and frees. Live counts show what is still allocated, and the fault count grows when a
// call is misused, while null arguments to the disposal calls pass silently. The failure gate, the
// trace and the mouse path are global state that a test sets before the calls it observes. Reset
// frees the live objects and clears the counts, which lets one test run several independent
// rounds.
TEST_F(ToolboxTest, NewGWorldMakesAnOffscreenPortOfThatDepth) {
  for (int16_t depth : {int16_t(1), int16_t(32)}) {
    SCOPED_TRACE(depth);
    const Rect16 bounds{0, 0, 53, 76};
    GWorldPtr w = nullptr;
    ASSERT_EQ(NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0), 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->magic, kPortMagic);
    EXPECT_EQ(w->owner, kOwnedGWorld);
    EXPECT_EQ(w->pnMode, kPatCopy);
    EXPECT_EQ(std::memcmp(&w->portRect, &bounds, sizeof bounds), 0);
    PixMapHandle pm = GetGWorldPixMap(w);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(*pm, PortBits(w));
    EXPECT_EQ((*pm)->pixelSize, depth);
    // A row of 76 one-bit pixels needs 9.5 bytes, so 10, rounded up to 12. At depth 32 it is 76 *
    // 4 = 304, already a multiple of 4.
    EXPECT_EQ((*pm)->rowBytes, depth == 1 ? 12 : 76 * 4);  // depth 1: a multiple of 4
    EXPECT_EQ(std::memcmp(&(*pm)->bounds, &bounds, sizeof bounds), 0);
    // Until erased the pixels are garbage, neither all white nor all black.
    std::set<uint32_t> seen;
    // Two different values among the first eight pixels are enough to rule out a uniform fill.
    for (int h = 0; h < 8; ++h) seen.insert(toolbox::PortPixel(w, h, 0));
    EXPECT_GT(seen.size(), 1u);
    EXPECT_TRUE(LockPixels(pm));
    EXPECT_EQ((*pm)->lockCount, 1);
    UnlockPixels(pm);
    EXPECT_EQ((*pm)->lockCount, 0);
    DisposeGWorld(w);
  }
  EXPECT_TRUE(NothingLive());
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

TEST_F(ToolboxTest, NewGWorldRefusesImpossibleWorlds) {
  const struct {
    const char* why;
    int16_t depth;
    Rect16 bounds;
  } rows[] = {
      {"depth 8", 8, {0, 0, 10, 10}},
      {"depth 0", 0, {0, 0, 10, 10}},
      {"empty", 32, {0, 0, 0, 10}},
      {"upside down", 1, {10, 10, 0, 0}},
      {"too large", 32, {-32000, -32000, 32000, 32000}},
  };
  // The last row asks for 64000 by 64000 pixels of 4 bytes, about 16 billion bytes, more than 32
  // bits can count.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    // Starts as a non-null dummy that is never dereferenced, so the null found afterwards must
    // have been written by the refused call.
    GWorldPtr w = reinterpret_cast<GWorldPtr>(1);
    EXPECT_EQ(NewGWorld(&w, row.depth, &row.bounds, nullptr, nullptr, 0), kQDErrMemory);
    EXPECT_EQ(w, nullptr);
  }
  GWorldPtr w = reinterpret_cast<GWorldPtr>(1);
  EXPECT_EQ(NewGWorld(&w, 32, nullptr, nullptr, nullptr, 0), kQDErrMemory);
  EXPECT_EQ(w, nullptr);
  const Rect16 ok{0, 0, 1, 1};
  // With nowhere to store the world the call still reports an error, and the check below shows
  // that it kept nothing allocated.
  EXPECT_EQ(NewGWorld(nullptr, 32, &ok, nullptr, nullptr, 0), kQDErrMemory);
  EXPECT_TRUE(NothingLive());
}

// Each failable call, made to fail by the gate: it reports the failure and leaves nothing live.
struct GateRow {
  const char* routine;
  std::function<bool()> failed;  // makes the call, answers whether it failed as it should
};

TEST_F(ToolboxTest, TheFailureGateFailsEachRoutineByName) {
  const Rect16 bounds{0, 0, 8, 8};
  GWorldPtr world = nullptr;
  ASSERT_EQ(NewGWorld(&world, 1, &bounds, nullptr, nullptr, 0), 0);
  SetGWorld(world, nullptr);
  // The lambdas that use world capture it by reference, because the loop replaces it after each
  // Reset.
  const GateRow rows[] = {
      {"NewGWorld",
       [&] {
         // Starts as a live world, so the row also checks that a refusal clears the caller's
         // pointer.
         GWorldPtr w = world;
         return NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0) == kQDErrMemory && w == nullptr;
       }},
      {"NewHandle", [] { return NewHandle(16) == nullptr; }},
      {"NewHandleClear", [] { return NewHandleClear(16) == nullptr; }},
      {"NewPtrClear", [] { return NewPtrClear(16) == nullptr; }},
      {"OpenPoly", [] { return OpenPoly() == nullptr; }},
      {"LockPixels", [&] { return !LockPixels(GetGWorldPixMap(world)); }},
  };
  // The gate's context: the routine to fail, and a log of each question asked, as the routine's
  // name, a space and its arguments.
  struct Gate {
    std::string fail;
    std::vector<std::string> asked;
  } gate;
  toolbox::SetFailureGate(
      [](void* context, const char* routine, const char* args) {
        auto* g = static_cast<Gate*>(context);
        g->asked.push_back(std::string(routine) + " " + args);
        return int32_t(g->fail == routine);
      },
      &gate);
  for (const GateRow& row : rows) {
    SCOPED_TRACE(row.routine);
    gate.fail = row.routine;
    gate.asked.clear();
    EXPECT_TRUE(row.failed());
    // Stops the test here if the gate was never asked, since back() on an empty vector is
    // undefined.
    ASSERT_FALSE(gate.asked.empty());
    // The last question is compared because the LockPixels row calls another routine first.
    // Including the space keeps NewHandleClear from passing for NewHandle.
    EXPECT_EQ(gate.asked.back().substr(0, std::strlen(row.routine) + 1), std::string(row.routine) + " ");
    const toolbox::LiveCounts n = toolbox::Live();
    EXPECT_EQ(n.handles + n.pointers + n.polygons, 0);
    // The single GWorld is the one this test made, so the failed call left nothing of its own
    // behind.
    EXPECT_EQ(n.gworlds, 1);
    EXPECT_EQ(PortBits(world)->lockCount, 0);
    // With the gate failing something else, the call succeeds.
    gate.fail = "none";
    // This time the call succeeds, and what it creates is dropped by the lambda; only the Reset
    // below frees it.
    EXPECT_FALSE(row.failed());
    // Reset frees world too, so it is made again and set current for the next row. The gate stays
    // installed across Reset.
    toolbox::Reset();
    ASSERT_EQ(NewGWorld(&world, 1, &bounds, nullptr, nullptr, 0), 0);
    SetGWorld(world, nullptr);
  }
  gate.asked.clear();
  gate.fail = "none";
  GWorldPtr w = nullptr;
  NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0);
  // One NewGWorld asks the gate exactly once, giving the depth and then top, left, bottom, right.
  EXPECT_EQ(gate.asked, std::vector<std::string>{"NewGWorld 32 0,0,8,8"});
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

TEST_F(ToolboxTest, PortsOverPixelsDrawIntoTheirOwnersPixels) {
  // The filler 0x33 is neither black nor white, so a stray write into the sixth, padding column of
  // a row shows.
  std::vector<uint8_t> pixels(6 * 4 * 5, 0x33);  // 5 wide, padded to 6
  GrafPort* port = toolbox::NewPortOverPixels(pixels.data(), 24, 5, 4, kAlphaOverBlack);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->portRect.top, 0);
  EXPECT_EQ(port->portRect.left, 0);
  EXPECT_EQ(port->portRect.bottom, 4);
  EXPECT_EQ(port->portRect.right, 5);
  EXPECT_EQ(PortBits(port)->baseAddr, pixels.data());
  EXPECT_EQ(PortBits(port)->alphaMode, kAlphaOverBlack);
  EXPECT_EQ(toolbox::Live().ports, 1);
  EXPECT_EQ(toolbox::Live().gworlds, 0);
  SetGWorld(port, nullptr);
  // Much larger than the port, so the erase has to be clipped to the 5 visible columns and not to
  // the 24-byte row.
  const Rect16 all{-5, -5, 50, 50};
  EraseRect(&all);
  _MoveTo(1, 2);
  _LineTo(1, 2);
  for (int v = 0; v < 4; ++v)
    for (int x = 0; x < 6; ++x) {
      // Four bytes a pixel in the order alpha, red, green, blue: the pixel at x 1, v 2 starts at
      // byte 2 * 24 + 4 = 52, and opaque black is 255, 0, 0, 0.
      const uint8_t* p = &pixels[static_cast<size_t>(v * 24 + x * 4)];
      const std::vector<uint8_t> got(p, p + 4);
      if (x == 5) EXPECT_EQ(got, (std::vector<uint8_t>(4, 0x33))) << "padding of row " << v;
      else if (x == 1 && v == 2) EXPECT_EQ(got, (std::vector<uint8_t>{255, 0, 0, 0}));
      else EXPECT_EQ(got, (std::vector<uint8_t>(4, 255)));
    }
  // A port over pixels is not a GWorld, and a GWorld is not freed with DisposePort.
  DisposeGWorld(port);
  // The wrong disposal call is refused with a fault and the port stays alive, as the count of two
  // ports below confirms.
  EXPECT_EQ(toolbox::FaultCount(), 1u);
  const Rect16 b{0, 0, 2, 2};
  GWorldPtr w = nullptr;
  NewGWorld(&w, 1, &b, nullptr, nullptr, 0);
  toolbox::DisposePort(w);
  EXPECT_EQ(toolbox::FaultCount(), 2u);
  // A GWorld counts as a port as well, so these are the port over pixels and w.
  EXPECT_EQ(toolbox::Live().ports, 2);
  // Disposing the current port leaves no port current.
  toolbox::DisposePort(port);
  // Set to w beforehand so that the null can only come from GetGWorld. NewGWorld did not make w
  // current; the port just disposed still was.
  GWorldPtr current = w;
  GetGWorld(&current, nullptr);
  EXPECT_EQ(current, nullptr);
  DisposeGWorld(w);
  EXPECT_TRUE(NothingLive());
  EXPECT_EQ(toolbox::NewPortOverPixels(nullptr, 24, 5, 4, 0), nullptr);
  // Five pixels need 20 bytes a row and only 8 are offered.
  EXPECT_EQ(toolbox::NewPortOverPixels(pixels.data(), 8, 5, 4, 0), nullptr);  // rows too short
}

TEST_F(ToolboxTest, NullAndStrayArgumentsAreHarmless) {
  GWorldPtr none = nullptr;
  DisposeGWorld(nullptr);
  toolbox::DisposePort(nullptr);
  EXPECT_EQ(GetGWorldPixMap(nullptr), nullptr);
  EXPECT_FALSE(LockPixels(nullptr));
  UnlockPixels(nullptr);
  GetGWorld(nullptr, nullptr);
  // A null port is accepted and leaves no port current, which the two drawing calls further down
  // rely on.
  SetGWorld(nullptr, nullptr);
  GetGWorld(&none, nullptr);
  EXPECT_EQ(none, nullptr);
  DisposeHandle(nullptr);
  DisposePtr(nullptr);
  HLock(nullptr);
  HUnlock(nullptr);
  GetMouse(nullptr);
  EXPECT_EQ(toolbox::FaultCount(), 0u);

  // Drawing with no current port does nothing and is a fault.
  const Rect16 r{0, 0, 4, 4};
  EraseRect(&r);
  _LineTo(3, 3);
  EXPECT_EQ(toolbox::FaultCount(), 2u);

  // Things the toolbox did not give are faults, not crashes.
  int stray = 0;
  // A pointer to a pointer has the shape of a handle, so the toolbox has to recognise its own
  // blocks and cannot go by the shape.
  void* strayMaster = &stray;
  GrafPort fake{};
  SetGWorld(&fake, nullptr);
  DisposeGWorld(&fake);
  DisposeHandle(&strayMaster);
  DisposePtr(&stray);
  EXPECT_FALSE(LockPixels(reinterpret_cast<PixMapHandle>(&strayMaster)));
  KillPoly(reinterpret_cast<PolyHandle>(&strayMaster));
  // The two drawing calls above gave 2 faults, and each of the six stray calls adds one.
  EXPECT_EQ(toolbox::FaultCount(), 8u);
  GetGWorld(&none, nullptr);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ToolboxTest, HandlesAndPointers) {
  Handle h = NewHandle(40);
  ASSERT_NE(h, nullptr);
  const auto* bytes = static_cast<const uint8_t*>(*h);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(bytes[i], 0xA5) << i;  // unwritten records read as garbage
  Handle c = NewHandleClear(40);
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(static_cast<const uint8_t*>(*c)[i], 0) << i;
  void* before = *h;
  HLock(h);
  HUnlock(h);
  EXPECT_EQ(*h, before);  // blocks never move
  void* p = NewPtrClear(12);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(static_cast<const uint8_t*>(p)[i], 0);
  // A handle of size zero is a real one: it counts as live and must be disposed. A negative size
  // gives null and a fault.
  Handle empty = NewHandle(0);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(NewHandle(-1), nullptr);
  EXPECT_EQ(toolbox::FaultCount(), 1u);
  toolbox::LiveCounts n = toolbox::Live();
  EXPECT_EQ(n.handles, 3);
  EXPECT_EQ(n.pointers, 1);
  DisposeHandle(h);
  DisposeHandle(c);
  DisposeHandle(empty);
  DisposePtr(p);
  EXPECT_TRUE(NothingLive());
  // The stale handle and pointer are only passed by value here. Each second disposal adds a fault
  // to the one from the negative size, which makes three.
  DisposeHandle(h);  // twice: a fault
  DisposePtr(p);
  EXPECT_EQ(toolbox::FaultCount(), 3u);
}

TEST_F(ToolboxTest, TheTraceNamesEveryCallWithItsArguments) {
  // Tracing has to be on before the first call, since the expected list begins with NewGWorld.
  toolbox::EnableTrace(true);
  const Rect16 bounds{0, 0, 22, 60}, button{0, 31, 22, 57};
  GWorldPtr w = nullptr;
  NewGWorld(&w, 1, &bounds, nullptr, nullptr, 0);
  SetGWorld(w, nullptr);
  _InvertRect(&button);
  PenMode(kPatXor);
  _MoveTo(1, 2);
  _LineTo(3, 4);
  EXPECT_TRUE(LockPixels(GetGWorldPixMap(w)));
  CopyBits(PortBits(w), PortBits(w), &button, &button, kSrcCopy, nullptr);
  Handle h = NewHandleClear(8);
  DisposeHandle(h);
  _PtInRect(Point16{5, 6}, &button);
  DisposeGWorld(w);
  // Objects appear as a kind and a number and a null as 0. Rectangles print top, left, bottom,
  // right, but a point prints h before v, so Point16{5, 6} reads 6,5. GetGWorldPixMap comes before
  // LockPixels because an argument is evaluated before the call.
  const std::vector<std::string> expected = {
      "NewGWorld 1 0,0,22,60",
      "SetGWorld port1 0",
      "_InvertRect 0,31,22,57",
      "PenMode 10",
      "_MoveTo 1 2",
      "_LineTo 3 4",
      "GetGWorldPixMap port1",
      "LockPixels pixmap1",
      "CopyBits pixmap1 pixmap1 0,31,22,57 0,31,22,57 0 0",
      "NewHandleClear 8",
      "DisposeHandle handle1",
      "_PtInRect 6,5 0,31,22,57",
      "DisposeGWorld port1",
  };
  std::vector<std::string> got;
  for (size_t i = 0; i < toolbox::TraceSize(); ++i) got.push_back(toolbox::TraceLine(i));
  EXPECT_EQ(got, expected);
  toolbox::ClearTrace();
  EXPECT_EQ(toolbox::TraceSize(), 0u);
  toolbox::EnableTrace(false);
  _SetRect(nullptr, 0, 0, 0, 0);
  EXPECT_EQ(toolbox::TraceSize(), 0u);
}

TEST_F(ToolboxTest, TheMouseFollowsItsPathOnePointPerStillDown) {
  EXPECT_FALSE(StillDown());  // no path: the button is up
  const Point16 path[3] = {{10, 20}, {11, 25}, {12, 30}};  // {v, h}
  toolbox::SetMousePath(path, 3);
  Point16 where{};
  GetMouse(&where);
  EXPECT_EQ(where.h, 20);
  EXPECT_EQ(toolbox::MousePointsReached(), 1u);

  // Answer, then the mouse (h, v) and the points reached after each call.
  const struct {
    bool down;
    int h, v;
    size_t reached;
  } steps[] = {{true, 20, 10, 1}, {true, 25, 11, 2}, {true, 30, 12, 3}, {true, 30, 12, 3},
               {false, 30, 12, 3}, {false, 30, 12, 3}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    // StillDown moves the mouse and GetMouse only reads it. The first call stays on the first
    // point, each later one advances a point, and one more answers down at the last point before
    // the release. A path of 3 points therefore gives 4 downs.
    EXPECT_EQ(StillDown() != 0, steps[i].down);
    GetMouse(&where);
    EXPECT_EQ(where.h, steps[i].h);
    EXPECT_EQ(where.v, steps[i].v);
    EXPECT_EQ(toolbox::MousePosition().h, steps[i].h);
    EXPECT_EQ(toolbox::MousePointsReached(), steps[i].reached);
  }
  // The usual loop sees every point once.
  toolbox::SetMousePath(path, 3);
  std::vector<int> seen;
  Point16 mouse = path[0];
  while (StillDown()) {
    seen.push_back(mouse.h);
    GetMouse(&mouse);
  }
  // The first 20 is the starting value of mouse and the second is the first point read in the
  // loop. The final 30 is recorded on the extra down, so the last point is not lost.
  EXPECT_EQ(seen, (std::vector<int>{20, 20, 25, 30}));
  toolbox::SetMousePath(nullptr, 0);
  EXPECT_FALSE(StillDown());
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

TEST_F(ToolboxTest, APressEndsAfterThePollCap) {
  // Five points more than the cap, so the press cannot end by running out of path and only the cap
  // can stop it.
  std::vector<Point16> path(toolbox::kPollCap + 5, Point16{1, 1});
  toolbox::SetMousePath(path.data(), path.size());
  int downs = 0;
  while (StillDown()) ++downs;
  EXPECT_EQ(downs, toolbox::kPollCap);
  // After the cap the button stays up, and asking again adds no second fault.
  EXPECT_FALSE(StillDown());
  ASSERT_EQ(toolbox::FaultCount(), 1u);
  EXPECT_NE(std::string(toolbox::Fault(0)).find("StillDown"), std::string::npos);
  // A new press starts afresh.
  toolbox::SetMousePath(path.data(), 1);
  // A path of one point gives two downs, then the release.
  EXPECT_TRUE(StillDown());
  EXPECT_TRUE(StillDown());
  EXPECT_FALSE(StillDown());
  EXPECT_EQ(toolbox::FaultCount(), 1u);
}

TEST_F(ToolboxTest, ResetFreesEverythingLive) {
  const Rect16 b{0, 0, 4, 4};
  GWorldPtr w = nullptr;
  NewGWorld(&w, 32, &b, nullptr, nullptr, 0);
  SetGWorld(w, nullptr);
  // The polygon is left open on purpose: Reset has to cope with a recording still in progress.
  OpenPoly();
  _MoveTo(0, 0), _LineTo(2, 2);
  NewHandle(4);
  NewPtrClear(4);
  std::vector<uint8_t> pixels(16 * 4);
  // The result is dropped, so only Reset can free this port. The pixels stay with the vector.
  toolbox::NewPortOverPixels(pixels.data(), 16, 4, 4, 0);
  const Point16 p{1, 1};
  toolbox::SetMousePath(&p, 1);
  toolbox::EnableTrace(true);
  DisposeHandle(reinterpret_cast<Handle>(&pixels));  // a fault
  const toolbox::LiveCounts n = toolbox::Live();
  EXPECT_EQ(n.handles, 1);
  EXPECT_EQ(n.pointers, 1);
  EXPECT_EQ(n.gworlds, 1);
  // The GWorld and the port over pixels.
  EXPECT_EQ(n.ports, 2);
  EXPECT_EQ(n.polygons, 1);
  EXPECT_EQ(toolbox::FaultCount(), 1u);

  toolbox::Reset();
  EXPECT_TRUE(NothingLive());
  EXPECT_EQ(toolbox::FaultCount(), 0u);
  EXPECT_EQ(toolbox::TraceSize(), 0u);
  EXPECT_FALSE(StillDown());
  // The old pointer is stale after Reset; it only serves as a non-null start value and is not
  // dereferenced.
  GWorldPtr current = w;
  GetGWorld(&current, nullptr);
  EXPECT_EQ(current, nullptr);
  // Numbering starts again.
  NewHandle(1);
  // Reset emptied the trace but left tracing on, so this call is recorded. Without a line,
  // TraceSize() - 1 would wrap around.
  EXPECT_EQ(std::string(toolbox::TraceLine(toolbox::TraceSize() - 1)), "NewHandle 1");
  DisposeHandle(nullptr);
}

}  // namespace
}  // namespace orv::test
