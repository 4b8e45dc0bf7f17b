// SPDX-License-Identifier: MIT
// Rectangles, lines and ovals: half-open edges, both line ends, clipping, XOR that undoes itself.
#include <functional>

#include "toolbox_fixture.h"

namespace orv::test {
namespace {

class DrawTest : public ToolboxTest, public testing::WithParamInterface<int16_t> {};

PixelSet RectPixels(int top, int left, int bottom, int right) {
  PixelSet set;
  for (int v = top; v < bottom; ++v)
    for (int h = left; h < right; ++h) set.insert({h, v});
  return set;
}

TEST_P(DrawTest, RectanglesAreHalfOpen) {
  const Rect16 bounds{0, 0, 20, 30};
  GWorldPtr w = World(GetParam(), bounds);
  EXPECT_TRUE(Blacks(w).empty());

  const Rect16 r{2, 3, 5, 17};  // spans a byte boundary at depth 1
  _InvertRect(&r);
  EXPECT_EQ(Blacks(w), RectPixels(2, 3, 5, 17));

  EraseRect(&r);
  EXPECT_TRUE(Blacks(w).empty());

  const Rect16 frame{2, 3, 6, 8};
  _FrameRect(&frame);
  PixelSet outline = RectPixels(2, 3, 6, 8);
  for (const Pixel& p : RectPixels(3, 4, 5, 7)) outline.erase(p);
  EXPECT_EQ(Blacks(w), outline);
  EXPECT_EQ(outline.size(), 14u);

  // Empty and inverted rectangles draw nothing.
  EraseRect(&bounds);
  const Rect16 empties[] = {{5, 5, 5, 9}, {5, 5, 9, 5}, {9, 9, 5, 5}};
  for (const Rect16& e : empties) {
    _InvertRect(&e);
    _FrameRect(&e);
  }
  EXPECT_TRUE(Blacks(w).empty());
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

TEST_F(ToolboxTest, DepthThirtyTwoWritesOpaqueBlackAndWhite) {
  GWorldPtr w = World(32, Rect16{0, 0, 4, 4});
  const uint8_t* base = PortBits(w)->baseAddr;
  EXPECT_EQ(base[0], 0xFF);  // erased: A, R, G, B all 255
  EXPECT_EQ(base[1], 0xFF);
  const Rect16 one{0, 0, 1, 1};
  _InvertRect(&one);
  EXPECT_EQ((std::vector<uint8_t>(base, base + 4)), (std::vector<uint8_t>{0xFF, 0, 0, 0}));
  EXPECT_EQ(toolbox::PortPixel(w, 0, 0), kBlack);
}

TEST_P(DrawTest, LinesDrawBothEnds) {
  GWorldPtr w = World(GetParam(), Rect16{0, 0, 20, 30});
  _MoveTo(1, 1);
  _LineTo(5, 3);
  PixelSet line = Blacks(w);
  EXPECT_EQ(line.size(), 5u);  // one pixel per step of the longer axis
  EXPECT_TRUE(line.count({1, 1}) && line.count({5, 3}));
  EXPECT_EQ(w->pnLoc.h, 5);
  EXPECT_EQ(w->pnLoc.v, 3);

  const Rect16 all = w->portRect;
  EraseRect(&all);
  _MoveTo(7, 9);
  _LineTo(7, 9);  // a point is one pixel
  EXPECT_EQ(Blacks(w), (PixelSet{{7, 9}}));

  EraseRect(&all);
  _MoveTo(10, 2);
  _LineTo(10, 12);
  EXPECT_EQ(Blacks(w), RectPixels(2, 10, 13, 11));
}

TEST_P(DrawTest, DrawingIsClippedToThePort) {
  // Histogram bars: from row 64 of a 64-high world up by their height.
  GWorldPtr w = World(GetParam(), Rect16{0, 0, 64, 256});
  const int heights[] = {0, 1, 2, 30, 63, 64};
  for (int i = 0; i < 6; ++i) {
    _MoveTo(static_cast<int16_t>(i), 64);
    _LineTo(static_cast<int16_t>(i), static_cast<int16_t>(64 - heights[i]));
  }
  const PixelSet blacks = Blacks(w);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(heights[i]);
    EXPECT_EQ(static_cast<int>(std::count_if(blacks.begin(), blacks.end(), [&](const Pixel& p) { return p.first == i; })),
              heights[i]);
  }
  EXPECT_EQ(blacks.size(), 0u + 1 + 2 + 30 + 63 + 64);

  // A line from far outside to far outside keeps only its pixels inside.
  GWorldPtr small = World(GetParam(), Rect16{0, 0, 20, 20});
  _MoveTo(-100, -100);
  _LineTo(300, 300);
  PixelSet diagonal;
  for (int i = 0; i < 20; ++i) diagonal.insert({i, i});
  EXPECT_EQ(Blacks(small), diagonal);

  // A world whose bounds do not start at 0 clips in its own coordinates.
  GWorldPtr moved = World(GetParam(), Rect16{10, 20, 30, 50});
  const Rect16 huge{-1000, -1000, 1000, 1000};
  _InvertRect(&huge);
  EXPECT_EQ(Blacks(moved), RectPixels(10, 20, 30, 50));
  EXPECT_EQ(toolbox::PortPixel(moved, 19, 10), 0u);  // outside reads as 0
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

// A figure drawn with the pen, for the XOR checks below.
struct Figure {
  const char* name;
  std::function<void()> draw;
};

Polygon** gPoly;

std::vector<Figure> Figures() {
  return {
      {"line", [] { _MoveTo(2, 3), _LineTo(37, 21); }},
      {"steep line", [] { _MoveTo(30, 1), _LineTo(27, 28); }},
      {"clipped line", [] { _MoveTo(-10, 15), _LineTo(50, -5); }},
      {"point", [] { _MoveTo(5, 5), _LineTo(5, 5); }},
      {"frame", [] { Rect16 r{3, 4, 20, 33}; _FrameRect(&r); }},
      {"thin frame", [] { Rect16 r{3, 4, 4, 33}; _FrameRect(&r); }},
      {"narrow frame", [] { Rect16 r{3, 4, 20, 5}; _FrameRect(&r); }},
      {"clipped frame", [] { Rect16 r{-5, -5, 10, 50}; _FrameRect(&r); }},
      {"invert", [] { Rect16 r{1, 9, 17, 26}; _InvertRect(&r); }},
      {"oval", [] { Rect16 r{2, 3, 27, 37}; FrameOval(&r); }},
      {"odd oval", [] { Rect16 r{1, 1, 12, 20}; FrameOval(&r); }},
      {"tiny oval", [] { Rect16 r{4, 4, 6, 7}; FrameOval(&r); }},
      {"clipped oval", [] { Rect16 r{-10, 20, 40, 70}; FrameOval(&r); }},
      {"polygon", [] { FramePoly(gPoly); }},
  };
}

TEST_P(DrawTest, XorInvertsEachCoveredPixelOnceAndUndoesItself) {
  const Rect16 bounds{0, 0, 30, 40};
  GWorldPtr w = World(GetParam(), bounds);
  // A self-crossing polygon whose last edge returns to the start.
  gPoly = OpenPoly();
  _MoveTo(2, 2), _LineTo(35, 25), _LineTo(35, 2), _LineTo(2, 25), _LineTo(2, 2);
  ClosePoly();

  for (const Figure& f : Figures()) {
    SCOPED_TRACE(f.name);
    // In copy mode on white the figure shows which pixels it covers ...
    EraseRect(&bounds);
    PenMode(kPatCopy);
    f.draw();
    const PixelSet covered = Blacks(w);
    EXPECT_FALSE(covered.empty());
    // ... and XOR on white must invert exactly those (a pixel visited twice would stay white).
    EraseRect(&bounds);
    PenMode(kPatXor);
    f.draw();
    EXPECT_EQ(Blacks(w), covered);
    // Over any picture, twice restores it.
    Scramble(w);
    const std::vector<uint32_t> before = Snapshot(w);
    f.draw();
    EXPECT_NE(Snapshot(w), before);
    f.draw();
    EXPECT_EQ(Snapshot(w), before);
  }
  EXPECT_EQ(w->pnMode, kPatXor);  // where the modules read it
  EXPECT_EQ(*reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(w) + 0x48), kPatXor);
  KillPoly(gPoly);
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

struct OvalRow {
  Rect16 r;
  bool closedCurve;  // big enough that every outline pixel has two neighbours on it
};

constexpr OvalRow kOvals[] = {
    {{0, 0, 10, 10}, true},  {{2, 3, 9, 20}, true},   {{0, 0, 1, 1}, false},  {{0, 0, 2, 7}, false},
    {{5, 5, 40, 12}, true},  {{1, 1, 30, 31}, true},  {{0, 0, 3, 50}, false}, {{7, 9, 8, 30}, false},
    {{3, 2, 44, 61}, true},  {{0, 0, 64, 64}, true},
};

TEST_P(DrawTest, FrameOvalIsSymmetricAndInsideItsRectangle) {
  const Rect16 bounds{0, 0, 64, 64};
  GWorldPtr w = World(GetParam(), bounds);
  for (const OvalRow& row : kOvals) {
    const Rect16& r = row.r;
    SCOPED_TRACE(testing::Message() << r);
    EraseRect(&bounds);
    FrameOval(&r);
    const PixelSet oval = Blacks(w);
    ASSERT_FALSE(oval.empty());
    PixelSet mirrorH, mirrorV;
    int minH = 1 << 30, maxH = -1, minV = 1 << 30, maxV = -1;
    for (const auto& [h, v] : oval) {
      EXPECT_TRUE(h >= r.left && h < r.right && v >= r.top && v < r.bottom) << h << "," << v;
      mirrorH.insert({r.left + r.right - 1 - h, v});
      mirrorV.insert({h, r.top + r.bottom - 1 - v});
      minH = std::min(minH, h), maxH = std::max(maxH, h), minV = std::min(minV, v), maxV = std::max(maxV, v);
    }
    EXPECT_EQ(mirrorH, oval);
    EXPECT_EQ(mirrorV, oval);
    // It touches all four sides of its rectangle.
    EXPECT_EQ(minH, r.left);
    EXPECT_EQ(maxH, r.right - 1);
    EXPECT_EQ(minV, r.top);
    EXPECT_EQ(maxV, r.bottom - 1);
    if (!row.closedCurve) continue;
    // A closed thin curve: every pixel has two 8-neighbours on it, and the centre is left clear.
    for (const auto& [h, v] : oval) {
      int neighbours = 0;
      for (int dv = -1; dv <= 1; ++dv)
        for (int dh = -1; dh <= 1; ++dh) neighbours += (dh || dv) && oval.count({h + dh, v + dv});
      EXPECT_GE(neighbours, 2) << h << "," << v;
    }
    EXPECT_FALSE(oval.count({(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
  }
}

INSTANTIATE_TEST_SUITE_P(Toolbox, DrawTest, testing::Values<int16_t>(1, 32),
                         [](const testing::TestParamInfo<int16_t>& info) { return "Depth" + std::to_string(info.param); });

struct InsetRow {
  Rect16 r;
  int16_t dh, dv;
  Rect16 expected;
};

constexpr InsetRow kInsets[] = {
    {{0, 0, 10, 10}, 2, 3, {3, 2, 7, 8}},
    {{0, 0, 10, 10}, -1, -2, {-2, -1, 12, 11}},
    {{0, 0, 10, 10}, 5, 0, {0, 0, 0, 0}},  // nothing left: the empty rectangle
    {{0, 0, 10, 10}, 4, 4, {4, 4, 6, 6}},
    {{0, 0, 10, 10}, 1, 5, {0, 0, 0, 0}},
};

TEST_F(ToolboxTest, RectangleArithmetic) {
  for (const InsetRow& row : kInsets) {
    SCOPED_TRACE(testing::Message() << row.r << " " << row.dh << " " << row.dv);
    Rect16 r = row.r;
    InsetRect(&r, row.dh, row.dv);
    EXPECT_EQ(std::memcmp(&r, &row.expected, sizeof r), 0) << r;
  }
  Rect16 r;
  _SetRect(&r, 1, 2, 3, 4);  // left, top, right, bottom
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.bottom, 4);
  EXPECT_EQ(r.right, 3);
  _OffsetRect(&r, 10, -20);
  EXPECT_EQ(r.top, -18);
  EXPECT_EQ(r.left, 11);
  EXPECT_EQ(r.bottom, -16);
  EXPECT_EQ(r.right, 13);

  const Rect16 box{10, 20, 30, 40};
  const struct {
    int16_t h, v;
    bool in;
  } points[] = {{20, 10, true}, {39, 29, true}, {40, 29, false}, {39, 30, false}, {19, 10, false}, {20, 9, false}};
  for (const auto& p : points) EXPECT_EQ(_PtInRect(Point16{p.v, p.h}, &box), p.in) << p.h << "," << p.v;
  // Null rectangles are harmless.
  InsetRect(nullptr, 1, 1);
  _SetRect(nullptr, 1, 2, 3, 4);
  _OffsetRect(nullptr, 1, 1);
  EXPECT_FALSE(_PtInRect(Point16{0, 0}, nullptr));
}

}  // namespace
}  // namespace orv::test
