// SPDX-License-Identifier: MIT
// Polygons: recording from the pen, the record's bytes, pattern fills in port coordinates, frames.
#include "toolbox_fixture.h"

namespace orv::test {
namespace {

constexpr Pattern kSolid{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
constexpr Pattern kGrey{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

class PolygonTest : public ToolboxTest, public testing::WithParamInterface<int16_t> {
 protected:
  // A trapezoid, wider at the bottom, closed by its last line.
  static PolyHandle Trapezoid() {
    PolyHandle p = OpenPoly();
    _MoveTo(10, 2);
    _LineTo(30, 2);
    _LineTo(40, 18);
    _LineTo(0, 18);
    _LineTo(10, 2);
    ClosePoly();
    return p;
  }
};

TEST_P(PolygonTest, RecordsThePenWithoutDrawing) {
  GWorldPtr w = World(GetParam(), Rect16{0, 0, 24, 48});
  PolyHandle p = Trapezoid();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(Blacks(w).empty());  // recording draws nothing
  EXPECT_EQ(w->openPoly, nullptr);
  const Polygon& poly = **p;
  EXPECT_EQ(poly.polySize, 10 + 4 * 5);
  EXPECT_EQ(poly.polyBBox.top, 2);
  EXPECT_EQ(poly.polyBBox.left, 0);
  EXPECT_EQ(poly.polyBBox.bottom, 18);
  EXPECT_EQ(poly.polyBBox.right, 40);
  const Point16* pts = poly.polyPoints;
  const int16_t expected[5][2] = {{10, 2}, {30, 2}, {40, 18}, {0, 18}, {10, 2}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pts[i].h, expected[i][0]) << i;
    EXPECT_EQ(pts[i].v, expected[i][1]) << i;
  }
  // After ClosePoly the pen draws again.
  _MoveTo(45, 20);
  _LineTo(45, 22);
  EXPECT_EQ(Blacks(w).size(), 3u);
  KillPoly(p);
  EXPECT_EQ(toolbox::Live().polygons, 0);
}

TEST_P(PolygonTest, FillPolyPaintsThePatternInsideOnly) {
  GWorldPtr w = World(GetParam(), Rect16{0, 0, 24, 48});
  PolyHandle p = Trapezoid();
  FillPoly(p, &kSolid);
  // Clear interior and exterior probes.
  for (const Pixel& in : {Pixel{20, 10}, Pixel{10, 2}, Pixel{29, 2}, Pixel{1, 17}, Pixel{38, 17}, Pixel{20, 17}})
    EXPECT_TRUE(IsBlack(w, in.first, in.second)) << in.first << "," << in.second;
  for (const Pixel& out : {Pixel{20, 1}, Pixel{20, 18}, Pixel{3, 4}, Pixel{37, 4}, Pixel{41, 17}, Pixel{45, 10}})
    EXPECT_FALSE(IsBlack(w, out.first, out.second)) << out.first << "," << out.second;

  // The pattern: byte v & 7, bit 7 - (h & 7), set is black, clear paints white.
  FillPoly(p, &kGrey);
  EXPECT_TRUE(IsBlack(w, 20, 10));    // 0xAA, bit 3
  EXPECT_FALSE(IsBlack(w, 21, 10));   // 0xAA, bit 2
  EXPECT_FALSE(IsBlack(w, 20, 11));   // 0x55, bit 3
  EXPECT_TRUE(IsBlack(w, 21, 11));    // 0x55, bit 2
  KillPoly(p);
}

TEST_P(PolygonTest, PatternFollowsPortCoordinates) {
  // Bounds that start mid-byte: the pattern still follows h and v, not the bytes.
  const Rect16 bounds{5, 3, 25, 43};
  GWorldPtr w = World(GetParam(), bounds);
  PolyHandle p = OpenPoly();
  _MoveTo(3, 5), _LineTo(43, 5), _LineTo(43, 25), _LineTo(3, 25), _LineTo(3, 5);
  ClosePoly();
  FillPoly(p, &kGrey);
  for (int v = bounds.top; v < bounds.bottom; ++v)
    for (int h = bounds.left; h < bounds.right; ++h)
      ASSERT_EQ(IsBlack(w, h, v), ((kGrey.pat[v & 7] >> (7 - (h & 7))) & 1) != 0) << h << "," << v;
  KillPoly(p);
}

TEST_P(PolygonTest, RectanglePolygonFillsItsPixelsAndFramesItsPoints) {
  GWorldPtr w = World(GetParam(), Rect16{0, 0, 12, 16});
  PolyHandle p = OpenPoly();
  _MoveTo(0, 0), _LineTo(10, 0), _LineTo(10, 5), _LineTo(0, 5), _LineTo(0, 0);
  ClosePoly();
  FillPoly(p, &kSolid);
  PixelSet filled;
  for (int v = 0; v < 5; ++v)
    for (int h = 0; h < 10; ++h) filled.insert({h, v});
  EXPECT_EQ(Blacks(w), filled);  // like the rectangle {0, 0, 5, 10}

  const Rect16 all = w->portRect;
  EraseRect(&all);
  FramePoly(p);
  PixelSet frame;
  for (int h = 0; h <= 10; ++h) frame.insert({h, 0}), frame.insert({h, 5});
  for (int v = 1; v < 5; ++v) frame.insert({0, v}), frame.insert({10, v});
  EXPECT_EQ(Blacks(w), frame);
  KillPoly(p);
}

INSTANTIATE_TEST_SUITE_P(Toolbox, PolygonTest, testing::Values<int16_t>(1, 32),
                         [](const testing::TestParamInfo<int16_t>& info) { return "Depth" + std::to_string(info.param); });

TEST_F(ToolboxTest, NullAndFailedPolygonsAreHarmless) {
  GWorldPtr w = World(1, Rect16{0, 0, 10, 10});
  FillPoly(nullptr, &kSolid);
  FramePoly(nullptr);
  KillPoly(nullptr);
  EXPECT_EQ(toolbox::FaultCount(), 0u);

  // A polygon that cannot be opened records nothing: the pen draws as usual.
  toolbox::SetFailureGate([](void*, const char* routine, const char*) { return int32_t(std::strcmp(routine, "OpenPoly") == 0); },
                          nullptr);
  EXPECT_EQ(OpenPoly(), nullptr);
  _MoveTo(1, 1);
  _LineTo(3, 1);
  ClosePoly();
  EXPECT_EQ(Blacks(w).size(), 3u);
  EXPECT_EQ(toolbox::Live().polygons, 0);

  // A polygon without lines fills and frames nothing; killing it twice is a fault, not a crash.
  toolbox::SetFailureGate(nullptr, nullptr);
  PolyHandle p = OpenPoly();
  _MoveTo(5, 5);
  ClosePoly();
  EXPECT_EQ((**p).polySize, 10);
  FillPoly(p, &kSolid);
  FramePoly(p);
  KillPoly(p);
  KillPoly(p);
  EXPECT_EQ(toolbox::FaultCount(), 1u);
  EXPECT_EQ(Blacks(w).size(), 3u);
  EXPECT_EQ(toolbox::Live().polygons, 0);
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

TEST_F(ToolboxTest, APolygonStopsGrowingWhereItsSizeFieldEnds) {
  World(1, Rect16{0, 0, 8, 8});
  PolyHandle p = OpenPoly();
  _MoveTo(0, 0);
  for (int i = 0; i < 8200; ++i) _LineTo(static_cast<int16_t>(i & 7), static_cast<int16_t>(i % 5));
  ClosePoly();
  EXPECT_EQ((**p).polySize, 10 + 4 * 8189);  // the last size a 16-bit field holds
  EXPECT_EQ(toolbox::FaultCount(), 12u);     // one per point refused
  KillPoly(p);
}

}  // namespace
}  // namespace orv::test
