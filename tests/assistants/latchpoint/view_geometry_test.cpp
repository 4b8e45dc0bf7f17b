// SPDX-License-Identifier: MIT
// The tracker view's arithmetic: zoom steps and limits, coordinates both ways, blit rectangles,
// hit tests, drags, nudges and the rotation link.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "view_geometry.h"

namespace orv {
bool operator==(const Rect16& a, const Rect16& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
std::ostream& operator<<(std::ostream& o, const Rect16& r) {
  return o << "{" << r.top << ", " << r.left << ", " << r.bottom << ", " << r.right << "}";
}

}  // namespace orv

namespace orv::latchpoint {
bool operator==(const FixRect& a, const FixRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::ostream& operator<<(std::ostream& o, const FixRect& r) {
  return o << "{" << r.left / 65536.0 << ", " << r.top / 65536.0 << ", " << r.right / 65536.0 << ", "
           << r.bottom / 65536.0 << "}";
}
namespace {

constexpr Fixed Px(int v) { return Fixed(v) * 65536; }

FixRect PxRect(int left, int top, int right, int bottom) { return FixRect{Px(left), Px(top), Px(right), Px(bottom)}; }

TrackPoint MakePoint(FixRect feature, FixRect search, Fixed ax, Fixed ay) {
  TrackPoint p{};
  FromFixRect(feature, p.featureRect);
  FromFixRect(search, p.searchRect);
  p.attachOffset[0] = ax;
  p.attachOffset[1] = ay;
  return p;
}

// The handle points as the host gives them: corners, edge middles and centre.
void HandlesOf(const Rect16& r, Handles out) {
  const int16_t h[3] = {r.left, int16_t((r.left + r.right) / 2), r.right};
  const int16_t v[3] = {r.top, int16_t((r.top + r.bottom) / 2), r.bottom};
  for (int i = 0; i < 9; ++i) out[i] = Point16{v[i / 3], h[i % 3]};
}

TEST(ViewZoom, StepsWalkBothWaysAndComeBackToOne) {
  std::vector<int16_t> in{1}, out{1};
  while (in.back() < kMaxZoom) in.push_back(ZoomInStep(in.back()));
  while (out.back() > -kMaxZoom) out.push_back(ZoomOutStep(out.back()));
  EXPECT_EQ(in, (std::vector<int16_t>{1, 2, 4, 8, 16, 32, 64}));
  EXPECT_EQ(out, (std::vector<int16_t>{1, -2, -4, -8, -16, -32, -64}));
  const struct {
    int16_t from, in, out;
  } cases[] = {{-2, 1, -4}, {-3, 1, -6}, {-4, -2, -8}, {-8, -4, -16}, {2, 4, 1}, {3, 6, 1}, {5, 10, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(ZoomInStep(c.from), c.in) << c.from;
    EXPECT_EQ(ZoomOutStep(c.from), c.out) << c.from;
  }
}

TEST(ViewZoom, LimitsRefuseHugeImagesAndFarZooms) {
  const struct {
    int16_t z, w, h;
    bool allowed;
  } cases[] = {
      {32, 640, 480, true},    {64, 640, 480, false},  // 64 x 640 = 40960
      {2, 15999, 10, true},    {2, 16000, 10, false},  // exactly 32000 is refused
      {2, 10, 16000, false},   {64, 400, 400, true},   {65, 1, 1, false},
      {-64, 8000, 8000, true}, {-65, 1, 1, false},     {3, 32767, 32767, false},  // no int16 overflow
  };
  for (const auto& c : cases) EXPECT_EQ(ZoomAllowed(c.z, c.w, c.h), c.allowed) << c.z << " " << c.w << "x" << c.h;
  EXPECT_EQ(NormalizeZoom(0, 2), -2);
  EXPECT_EQ(NormalizeZoom(-1, 1), -2);
  EXPECT_EQ(NormalizeZoom(-1, -2), 1);
  EXPECT_EQ(NormalizeZoom(0, -4), 1);
  EXPECT_EQ(NormalizeZoom(-3, 2), -3);
  EXPECT_EQ(ExtentOf(641, -2), 320);
  EXPECT_EQ(ExtentOf(641, 3), 1923);
}

TEST(ViewCoordinates, ImageToViewRoundsToNearest) {
  const struct {
    Fixed v;
    int16_t z;
    int32_t view;
  } cases[] = {
      {Px(7), 1, 7},         {0x18000, 1, 2},      {0x17FFF, 1, 1},   {-0x18000, 1, -1},
      {0x18000, 3, 5},       {0x15555, 3, 4},      {Px(3), -2, 2},    {Px(5), -2, 3},  // 2.5 rounds up
      {Px(1), -3, 0},        {Px(2), -3, 1},       {Px(640), -64, 10}, {Px(500), 64, 32000},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageToView(c.v, c.z), c.view) << std::hex << c.v << " z " << std::dec << c.z;
}

TEST(ViewCoordinates, ViewToImageAndDeltas) {
  const struct {
    int32_t v;
    int16_t z;
    Fixed image, delta;
  } cases[] = {
      {5, 1, Px(5), Px(5)},      {5, 2, Px(5) / 2, Px(2)},   {5, 3, 109226, Px(1)},  // 5/3 truncated
      {-5, 2, -Px(5) / 2, -Px(2)}, {-5, 3, -109226, -Px(1)}, {5, -2, Px(10), Px(10)},
      {3, -3, Px(9), Px(9)},      {1, 64, 1024, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ViewToImage(c.v, c.z), c.image) << c.v << " z " << c.z;
    EXPECT_EQ(ViewDeltaToImage(c.v, c.z), c.delta) << c.v << " z " << c.z;
  }
  const FixedPoint in = ClampedImagePoint(Point16{10, 20}, 2, 640, 480);
  EXPECT_EQ(in.x, Px(10));
  EXPECT_EQ(in.y, Px(5));
  const FixedPoint low = ClampedImagePoint(Point16{-3, -1}, 1, 640, 480);
  EXPECT_EQ(low.x, 0);
  EXPECT_EQ(low.y, 0);
  const FixedPoint high = ClampedImagePoint(Point16{600, 700}, -2, 640, 480);
  EXPECT_EQ(high.x, Px(640) - 1);
  EXPECT_EQ(high.y, Px(480) - 1);
}

TEST(ViewBlit, RectanglesCoverWholeSourcePixels) {
  const struct {
    const char* what;
    BlitGeometry g;
    Rect16 update, src, dst;
  } cases[] = {
      {"2x: the update needs source rows 0..2, columns 1..4", {2, 640, 480, 1280, 960, 640, 480},
       {1, 3, 6, 9}, {0, 1, 3, 5}, {0, 2, 6, 10}},
      {"3x at the far corner, clipped to the extent", {3, 10, 10, 30, 30, 10, 10}, {25, 25, 400, 400},
       {8, 8, 10, 10}, {24, 24, 30, 30}},
      {"reduced: the whole item onto the reduced extent", {-2, 640, 480, 320, 240, 640, 480},
       {10, 10, 20, 20}, {0, 0, 480, 640}, {0, 0, 240, 320}},
      {"a frame drawn at half resolution is read at its own size", {2, 640, 480, 1280, 960, 320, 240},
       {0, 0, 960, 1280}, {0, 0, 240, 320}, {0, 0, 960, 1280}},
  };
  for (const auto& c : cases) {
    Rect16 s{}, d{};
    ASSERT_TRUE(BlitRects(c.g, c.update, &s, &d)) << c.what;
    EXPECT_EQ(s, c.src) << c.what;
    EXPECT_EQ(d, c.dst) << c.what;
  }
  // Outside the image nothing is drawn.
  Rect16 s{}, d{};
  EXPECT_FALSE(BlitRects(cases[0].g, Rect16{960, 0, 1000, 100}, &s, &d));
  EXPECT_FALSE(BlitRects(cases[0].g, Rect16{-40, -40, 0, 0}, &s, &d));
}

TEST(ViewLayout, SmallImagesAreCentredLargeOnesKeepTheirScroll) {
  const struct {
    int32_t extent, pane, position, start, out;
  } cases[] = {
      {300, 474, 50, -87, -87}, {301, 474, 0, -86, -86}, {1280, 474, 900, 0, 806},
      {1280, 474, -20, 0, 0},   {1280, 474, 300, 0, 300}, {474, 474, 5, 0, 0},
  };
  for (const auto& c : cases) {
    const AxisLayout a = LayOutAxis(c.extent, c.pane, c.position);
    EXPECT_EQ(a.boundsStart, c.start) << c.extent;
    EXPECT_EQ(a.position, c.out) << c.extent;
  }
  EXPECT_EQ(CentredScroll(400, 474), 163);
}

TEST(ViewHits, HandlesThenEdgesThenInside) {
  const Rect16 r{10, 10, 50, 90};
  Handles handles;
  HandlesOf(r, handles);
  const struct {
    int16_t h, v, handle;
  } cases[] = {
      {10, 10, 0}, {6, 6, 0},   {8, 20, kHandleCentre},  // outside, in the left edge's band
      {50, 14, 1}, {90, 10, 2}, {14, 30, 3}, {50, 30, 4}, {94, 34, 5}, {10, 50, 6}, {50, 54, 7}, {86, 46, 8},
      {30, 7, kHandleCentre},   {30, 6, kNoHandle},       // the top edge's 3-pixel band
      {92, 20, kHandleCentre},  {93, 20, kNoHandle},      // the right edge's band
      {30, 30, kHandleCentre},  {200, 200, kNoHandle},
  };
  for (const auto& c : cases) EXPECT_EQ(HitTestRect(r, handles, Point16{c.v, c.h}), c.handle) << c.h << "," << c.v;
}

TEST(ViewHits, FirstHitWinsInTheRegionsOrder) {
  ViewRegions g{};
  g.count = 2;
  // Point 1's feature lies inside point 0's search; point 0's feature and search are nested.
  g.feature[0] = Rect16{40, 40, 60, 60};
  g.search[0] = Rect16{20, 20, 120, 120};
  g.feature[1] = Rect16{90, 90, 110, 110};
  g.search[1] = Rect16{80, 80, 130, 130};
  for (int i = 0; i < 2; ++i) {
    HandlesOf(g.feature[i], g.featureHandles[i]);
    HandlesOf(g.search[i], g.searchHandles[i]);
  }
  g.attach[0] = Point16{100, 100};  // on point 1's feature
  g.attach[1] = Point16{0, 0};
  const struct {
    bool attachHits;
    int16_t selected, h, v;
    int16_t kind, point, isFeature;
  } cases[] = {
      {false, -1, 100, 100, kHitRect, 1, 1},  // features before searches
      {false, 0, 100, 100, kHitRect, 0, 0},   // the selected point's search before other features
      {true, -1, 100, 100, kHitAttach, 0, 0}, // attach points first
      {true, 1, 102, 102, kHitAttach, 0, 0},
      {false, -1, 30, 70, kHitRect, 0, 0},    // only point 0's search
      {false, -1, 200, 200, kHitNothing, -1, 0},
  };
  for (const auto& c : cases) {
    g.attachHits = c.attachHits;
    const HitRecord hit = HitTestRegions(g, c.selected, Point16{c.v, c.h}, 512);
    EXPECT_EQ(hit.kind, c.kind) << c.h << "," << c.v;
    EXPECT_EQ(hit.point, c.point) << c.h << "," << c.v;
    EXPECT_EQ(hit.isFeature, c.isFeature) << c.h << "," << c.v;
    EXPECT_EQ(hit.modifiers, 512);
  }
}

TEST(ViewEdits, HandleDragsMoveTheirEdgesAndShiftSquares) {
  const FixRect r = PxRect(10, 10, 50, 30);  // 40 x 20
  const struct {
    int16_t handle;
    int dx, dy;
    bool shift;
    FixRect expect;
  } cases[] = {
      {4, 5, -3, false, PxRect(15, 7, 55, 27)},
      {0, 2, 3, false, PxRect(12, 13, 50, 30)},
      {0, 60, 30, false, PxRect(50, 30, 50, 30)},  // an edge stops at the opposite one
      {8, -100, -100, false, PxRect(10, 10, 10, 10)},
      {1, 7, -4, false, PxRect(10, 6, 50, 30)},    // only the top moves
      {5, 7, -4, false, PxRect(10, 10, 57, 30)},
      {8, 0, 0, true, PxRect(10, 10, 30, 30)},     // 40 x 20 becomes 20 x 20
      {0, 0, 0, true, PxRect(30, 10, 50, 30)},
      {2, -30, 0, true, PxRect(10, 20, 20, 30)},   // 10 x 20: the taller side is shortened
      {7, 0, 0, true, PxRect(10, 10, 50, 50)},     // height := width
      {1, 0, 0, true, PxRect(10, -10, 50, 30)},
      {3, 0, 0, true, PxRect(30, 10, 50, 30)},     // width := height
      {5, 0, 0, true, PxRect(10, 10, 30, 30)},
  };
  for (const auto& c : cases) {
    FixRect out = r;
    ApplyHandleDrag(c.handle, Px(c.dx), Px(c.dy), c.shift, &out);
    EXPECT_EQ(out, c.expect) << "handle " << c.handle << " shift " << c.shift;
  }
}

TEST(ViewEdits, MovesStayInsideTheLayerWithASearchMargin) {
  const struct {
    FixRect feature, search, wantFeature, wantSearch;
    bool moved;
  } cases[] = {
      // Inside with margins: nothing moves.
      {PxRect(10, 10, 20, 20), PxRect(0, 0, 40, 40), PxRect(10, 10, 20, 20), PxRect(0, 0, 40, 40), false},
      // Past the right edge: shifted back whole; the search follows with 3 pixels beyond.
      {PxRect(95, 10, 105, 20), PxRect(80, 0, 110, 30), PxRect(90, 10, 100, 20), PxRect(80, 0, 110, 30), true},
      {PxRect(95, 10, 105, 20), PxRect(80, 0, 100, 30), PxRect(90, 10, 100, 20), PxRect(83, 0, 103, 30), true},
      // Above the top.
      {PxRect(10, -4, 20, 6), PxRect(0, -10, 30, 20), PxRect(10, 0, 20, 10), PxRect(0, -10, 30, 20), true},
      // Wider than the layer: its left edge comes back to 0.
      {PxRect(-5, 10, 115, 20), PxRect(-8, 0, 118, 30), PxRect(0, 10, 120, 20), PxRect(-3, 0, 123, 30), true},
      // A search too small for the margins: the right and bottom ones win.
      {PxRect(10, 10, 20, 20), PxRect(8, 8, 20, 20), PxRect(10, 10, 20, 20), PxRect(11, 11, 23, 23), true},
  };
  for (const auto& c : cases) {
    FixRect f = c.feature, s = c.search;
    EXPECT_EQ(ConstrainRegions(100, 50, &f, &s), c.moved) << c.feature;
    EXPECT_EQ(f, c.wantFeature) << c.feature;
    EXPECT_EQ(s, c.wantSearch) << c.feature;
  }
}

TEST(ViewEdits, ResizesClampTheFeatureAndPushTheSearchOut) {
  FixRect f = PxRect(-4, 5, 110, 30), s = PxRect(-10, 0, 112, 40);
  EXPECT_TRUE(ConstrainResize(100, 50, &f, &s));
  EXPECT_EQ(f, PxRect(0, 5, 100, 30));
  EXPECT_EQ(s, PxRect(-10, 0, 112, 40));
  f = PxRect(10, 10, 20, 20);
  s = PxRect(9, 5, 21, 25);
  EXPECT_TRUE(ConstrainResize(100, 50, &f, &s));
  EXPECT_EQ(s, PxRect(7, 5, 23, 25));
  EXPECT_FALSE(ConstrainResize(100, 50, &f, &s));
}

TEST(ViewEdits, DragsKeepOrMoveTheAttachPoint) {
  const TrackPoint pressed = MakePoint(PxRect(20, 20, 40, 40), PxRect(10, 10, 50, 50), Px(10), Px(10));
  const auto drag = [&](int16_t handle, bool isFeature, int dx, int dy, bool option, bool shift = false) {
    return DragPoint(pressed, DragInput{handle, isFeature, shift, option, Px(dx), Px(dy), 100, 80});
  };
  // Top-left handle: left and top move, the attach point stays at (30, 30) in the image.
  TrackPoint p = drag(0, true, -5, -3, false);
  EXPECT_EQ(ToFixRect(p.featureRect), PxRect(15, 17, 40, 40));
  EXPECT_EQ(ToFixRect(p.searchRect), PxRect(10, 10, 50, 50));
  EXPECT_EQ(p.featureRect[0] + p.attachOffset[0], Px(30));
  EXPECT_EQ(p.featureRect[1] + p.attachOffset[1], Px(30));
  // ... and pushes the search out when it comes within 3 pixels of it.
  p = drag(0, true, -9, 0, false);
  EXPECT_EQ(ToFixRect(p.searchRect), PxRect(8, 10, 50, 50));
  // The centre moves the whole point, attach point included, unless option is down.
  p = drag(kNoHandle, true, 7, 4, false);
  EXPECT_EQ(ToFixRect(p.featureRect), PxRect(27, 24, 47, 44));
  EXPECT_EQ(ToFixRect(p.searchRect), PxRect(17, 14, 57, 54));
  EXPECT_EQ(p.attachOffset[0], Px(10));
  p = drag(4, true, 7, 4, true);
  EXPECT_EQ(p.featureRect[0] + p.attachOffset[0], Px(30));
  EXPECT_EQ(p.featureRect[1] + p.attachOffset[1], Px(30));
  // Against the right edge the feature stops there; the search keeps its 3-pixel margin beyond.
  p = drag(4, true, 90, 0, false);
  EXPECT_EQ(ToFixRect(p.featureRect), PxRect(80, 20, 100, 40));
  EXPECT_EQ(ToFixRect(p.searchRect), PxRect(70, 10, 110, 50));
  // With shift the bottom-right corner of the 20 x 20 feature after a 20 x 0 drag squares it back.
  p = drag(8, true, 20, 0, false, true);
  EXPECT_EQ(ToFixRect(p.featureRect), PxRect(20, 20, 40, 40));
  // The search moved alone cannot leave its feature's margin.
  p = drag(4, false, 20, 0, false);
  EXPECT_EQ(ToFixRect(p.featureRect), PxRect(20, 20, 40, 40));
  EXPECT_EQ(ToFixRect(p.searchRect), PxRect(17, 10, 57, 50));
  EXPECT_EQ(p.attachOffset[0], Px(10));
  // Resizing the search's bottom-right grows it.
  p = drag(8, false, 6, 2, false);
  EXPECT_EQ(ToFixRect(p.searchRect), PxRect(10, 10, 56, 52));
}

TEST(ViewEdits, NudgesMoveUnlessTheyWouldLeaveTheLayer) {
  const TrackPoint start = MakePoint(PxRect(20, 20, 40, 40), PxRect(10, 10, 50, 50), Px(10), Px(10));
  TrackPoint p = start;
  EXPECT_TRUE(NudgePoint(&p, FixedPoint{Px(10), 0}, false, 100, 80));
  EXPECT_EQ(ToFixRect(p.featureRect), PxRect(30, 20, 50, 40));
  EXPECT_EQ(ToFixRect(p.searchRect), PxRect(20, 10, 60, 50));
  EXPECT_EQ(p.attachOffset[0], Px(10));
  p = start;
  EXPECT_TRUE(NudgePoint(&p, FixedPoint{0, -Px(1)}, true, 100, 80));  // option: the attach point stays
  EXPECT_EQ(p.featureRect[1] + p.attachOffset[1], Px(30));
  p = start;
  EXPECT_FALSE(NudgePoint(&p, FixedPoint{-Px(21), 0}, false, 100, 80));
  EXPECT_EQ(std::memcmp(&p, &start, sizeof p), 0);
}

TEST(ViewLink, EndsLeaveEachFeatureTowardTheOther) {
  FixedPoint a, b;
  ASSERT_TRUE(RotationLinkEnds(PxRect(0, 0, 20, 10), PxRect(60, 0, 80, 10), &a, &b));
  EXPECT_EQ(a.x, Px(20));
  EXPECT_EQ(a.y, Px(5));
  EXPECT_EQ(b.x, Px(60));
  EXPECT_EQ(b.y, Px(5));
  // Diagonal: from (10, 10) toward (50, 30) the first rectangle is left through its right side,
  // the second at its top-left corner.
  ASSERT_TRUE(RotationLinkEnds(PxRect(0, 0, 20, 20), PxRect(40, 25, 60, 35), &a, &b));
  EXPECT_EQ(a.x, Px(20));
  EXPECT_EQ(a.y, Px(15));
  EXPECT_EQ(b.x, Px(40));
  EXPECT_EQ(b.y, Px(25));
  // Rounded half away from zero (in Fixed units): exits at (2, -1.5) and (4, -2.5).
  ASSERT_TRUE(RotationLinkEnds(FixRect{0, -2, 2, 0}, FixRect{4, -4, 6, -2}, &a, &b));
  EXPECT_EQ(a.x, 2);
  EXPECT_EQ(a.y, -2);
  EXPECT_EQ(b.x, 4);
  EXPECT_EQ(b.y, -3);
  // Coincident centres: no direction, so no link.
  EXPECT_FALSE(RotationLinkEnds(PxRect(0, 0, 20, 20), PxRect(5, 5, 15, 15), &a, &b));
}

TEST(ViewLink, ChevronPointsAtTheSecondPoint) {
  Point16 armA, tip, armB;
  ASSERT_TRUE(LinkChevron(Point16{0, 0}, Point16{0, 20}, &armA, &tip, &armB));
  EXPECT_EQ(tip.h, 10);
  EXPECT_EQ(tip.v, 0);
  EXPECT_EQ(armA.h, 6);
  EXPECT_EQ(armB.h, 6);
  EXPECT_EQ(armA.v + armB.v, 0);
  EXPECT_EQ(std::abs(armA.v), 4);
  ASSERT_TRUE(LinkChevron(Point16{20, 5}, Point16{0, 5}, &armA, &tip, &armB));  // pointing up
  EXPECT_EQ(tip.v, 10);
  EXPECT_EQ(armA.v, 14);
  EXPECT_EQ(armB.v, 14);
  EXPECT_FALSE(LinkChevron(Point16{3, 3}, Point16{3, 3}, &armA, &tip, &armB));
}

TEST(ViewZoom, ActualSizeTogglesBetweenOneAndTheSavedZoom) {
  ActualSizeStep s = NextActualSize(4, 1);
  EXPECT_TRUE(s.change);
  EXPECT_EQ(s.zoom, 1);
  EXPECT_FALSE(s.aboutSavedCentre);
  s = NextActualSize(1, 4);
  EXPECT_TRUE(s.change);
  EXPECT_EQ(s.zoom, 4);
  EXPECT_TRUE(s.aboutSavedCentre);
  EXPECT_FALSE(NextActualSize(1, 1).change);
}

}  // namespace
}  // namespace orv::latchpoint
