// SPDX-License-Identifier: MIT
// Bulge's on-screen control in the layer and composition windows: which click starts which drag,
// what the drags write, the XOR drawing left balanced by every gesture, the rotated outline, and the
// limits of what a drag can write.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Bulge_control.h"
#include "control_window.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "toolbox.h"

namespace orv::test::bulgecontrol_cases {
namespace {

using host::ControlWindow;
using host::WindowView;

constexpr int64_t F(int64_t v) { return v << 16; }
enum { PHRadius = 1, PVRadius = 2, PCenter = 3 };

struct BulgeControl : ::testing::Test {
  BulgeControl() : session(LoadEffect("Bulge")) {
    session.SetLayer(0, Filled(200, 200, ArgbPixel{255, 90, 140, 200}));
    session.Open();
    SetPoint(session, PCenter, F(100), F(100));
  }
  std::unique_ptr<ControlWindow> Window(host::WindowKind kind, WindowView view = {}, int32_t w = 220, int32_t h = 220) {
    auto win = std::make_unique<ControlWindow>(session, kind, w, h, view);
    win->SetBackground(Filled(w, h, ArgbPixel{255, 255, 255, 255}));
    return win;
  }
  Fixed Radius(int32_t i) { return Value(session, i).u.fixedSlider.value; }
  FixedPoint Centre() { return {Value(session, PCenter).u.point.x, Value(session, PCenter).u.point.y}; }

  host::EffectSession session;
};

size_t CountTrace(const char* name) {
  size_t n = 0;
  for (size_t i = 0; i < toolbox::TraceSize(); ++i)
    if (std::string(toolbox::TraceLine(i)).rfind(std::string(name) + " ", 0) == 0 || std::string(toolbox::TraceLine(i)) == name) ++n;
  return n;
}

TEST_F(BulgeControl, HandlesAreHitWithinAManhattanDistanceOf15) {
  // Radii 50: the rectangle is 50..150; the top-right handle is at (150, 50).
  struct Row {
    Point16 where;
    int32_t dragPart;
    uint32_t result;
  };
  const Row rows[] = {
      {{55, 140}, 1, 1},   // 10 left, 5 below: 15
      {{55, 139}, 2, 1},   // 11 left, 5 below: 16, inside the rectangle: the centre
      {{50, 150}, 1, 1},   // on the handle
      {{160, 160}, 0, 0},  // outside and away from the handles
      {{10, 10}, 0, 0},
  };
  for (const Row& r : rows) {
    auto w = Window(host::LayerWindow);
    w->event().where = r.where;
    w->Deliver(2);
    EXPECT_EQ(+w->event().dragPart, r.dragPart) << r.where.h << "," << r.where.v;
    EXPECT_EQ(w->event().wantDrag, r.dragPart != 0 ? 1 : 0);
    EXPECT_EQ(+w->event().eventResult, r.result);
  }
}

TEST_F(BulgeControl, RadiusDragsWriteDistancesFromTheCentreOnEitherSide) {
  auto w = Window(host::LayerWindow);
  w->Press({{50, 150}, {60, 145}, {70, 140}});
  EXPECT_EQ(Radius(PHRadius), F(40));
  EXPECT_EQ(Radius(PVRadius), F(30));
  EXPECT_EQ(+w->event().dragPart, 0);
  EXPECT_EQ(w->event().wantDrag, 0);
  EXPECT_TRUE(w->changed().count(PHRadius) && w->changed().count(PVRadius));
  // The mirror position gives the same radii (the handle is now at 140, 70).
  w->Press({{70, 140}, {130, 60}});
  EXPECT_EQ(Radius(PHRadius), F(40));
  EXPECT_EQ(Radius(PVRadius), F(30));
  EXPECT_EQ(w->pressResult(), 1u);
}

TEST_F(BulgeControl, CentreDragsMoveByTheMouseSteps) {
  auto w = Window(host::LayerWindow);
  w->Press({{100, 100}, {104, 103}, {95, 110}});
  EXPECT_EQ(Centre().x, F(110));
  EXPECT_EQ(Centre().y, F(95));
  EXPECT_TRUE(w->changed().count(PCenter));
  EXPECT_EQ(Radius(PHRadius), F(50));
}

TEST_F(BulgeControl, EveryGestureLeavesTheControlsDrawnOnce) {
  toolbox::EnableTrace(true);
  toolbox::ClearTrace();
  auto w = Window(host::LayerWindow);
  w->Draw();
  w->Press({{50, 150}, {60, 145}, {70, 140}});
  w->Press({{100, 100}, {110, 90}, {111, 91}});
  const size_t ovals = CountTrace("FrameOval");
  toolbox::EnableTrace(false);
  // Drawn afresh on the clean window with the final values: the same pixels.
  auto fresh = Window(host::LayerWindow);
  fresh->Draw();
  ExpectSameImage(w->Pixels(), fresh->Pixels());
  EXPECT_GT(ovals, 6u);  // the drags drew their outlines
  EXPECT_EQ(w->port()->pnMode, kPatCopy);
  // The drawing shows: the oval's leftmost point and a handle square.
  EXPECT_EQ(fresh->Pixels().at(int32_t(Centre().x >> 16) - 40, int32_t(Centre().y >> 16)).red, 0);
}

TEST_F(BulgeControl, WithoutFeedbackTheDragsDrawNothingButStillSetValues) {
  toolbox::EnableTrace(true);
  toolbox::ClearTrace();
  auto w = Window(host::LayerWindow);
  w->event().eventFlags = 1;
  w->Press({{50, 150}, {60, 145}, {70, 140}});
  const size_t ovals = CountTrace("FrameOval");
  toolbox::EnableTrace(false);
  EXPECT_EQ(ovals, 1u);  // the host's draw after the gesture
  EXPECT_EQ(Radius(PHRadius), F(40));
}

TEST_F(BulgeControl, TheRotatedOutlineFollowsTheInscribedEllipse) {
  WindowView view;
  view.anchorX = 100, view.anchorY = 100, view.positionX = 150, view.positionY = 150, view.rotation = 30;
  view.scaleX = 1.2, view.scaleY = 0.8;
  SetFixed(session, PHRadius, F(60));
  SetFixed(session, PVRadius, F(35));
  auto w = Window(host::CompositionWindow, view, 300, 300);
  w->Draw();
  // The corners of the turned rectangle on whole pixels (where the handles are), and the ellipse
  // inscribed in them: centre between opposite corners, half-sides as axes.
  const double a = std::numbers::pi / 6, ax = 60 * 1.2, ay = 35 * 0.8;
  std::vector<std::pair<double, double>> corners;
  for (const auto& [cx, cy] : {std::pair{-ax, -ay}, std::pair{ax, -ay}, std::pair{ax, ay}, std::pair{-ax, ay}})
    corners.emplace_back(std::floor(150 + cx * std::cos(a) - cy * std::sin(a) + 0.5),
                         std::floor(150 + cx * std::sin(a) + cy * std::cos(a) + 0.5));
  const double mx = (corners[0].first + corners[2].first) / 2, my = (corners[0].second + corners[2].second) / 2;
  const double ux = (corners[1].first - corners[0].first) / 2, uy = (corners[1].second - corners[0].second) / 2;
  const double vx = (corners[2].first - corners[1].first) / 2, vy = (corners[2].second - corners[1].second) / 2;
  std::vector<std::pair<double, double>> ellipse;
  for (int i = 0; i < 4000; ++i) {
    const double t = 2 * std::numbers::pi * i / 4000;
    ellipse.emplace_back(mx + ux * std::cos(t) + vx * std::sin(t), my + uy * std::cos(t) + vy * std::sin(t));
  }
  const host::Image px = w->Pixels();
  size_t drawn = 0;
  for (int32_t y = 0; y < px.height; ++y)
    for (int32_t x = 0; x < px.width; ++x) {
      if (px.at(x, y).red == 255) continue;
      bool nearCorner = false;
      for (const auto& [cx, cy] : corners) nearCorner |= std::abs(x - cx) <= 4.5 && std::abs(y - cy) <= 4.5;
      if (nearCorner) continue;
      double best = 1e9;
      for (const auto& [ex, ey] : ellipse) best = std::min(best, std::hypot(x - ex, y - ey));
      EXPECT_LE(best, 1.0) << x << "," << y;
      ++drawn;
    }
  EXPECT_GT(drawn, 150u);
}

TEST_F(BulgeControl, TheEffectControlsWindowGetsNothingDrawn) {
  session.SetWindowMask(7);
  auto w = Window(host::EffectControlsWindow);
  w->Draw();
  EXPECT_EQ(+w->event().eventResult, 0u);
  for (const ArgbPixel& p : w->Pixels().pixels) ASSERT_EQ(p.red, 255);
  w->Press({{100, 100}, {120, 120}});
  EXPECT_TRUE(w->changed().empty());
}

TEST_F(BulgeControl, DragsFarOutStayWithinTheParameterRanges) {
  // At 1/100 zoom a step of the mouse is 100 layer pixels.
  WindowView far;
  far.zoom = 0.01;
  auto w = Window(host::LayerWindow, far, 400, 400);
  SetPoint(session, PCenter, F(0), F(0));
  w->Press({{0, 0}, {32000, 32000}});  // the handle at the centre (radius 50 is half a pixel here)
  EXPECT_EQ(Radius(PHRadius), bulge::kRadiusMax);
  EXPECT_EQ(Radius(PVRadius), bulge::kRadiusMax);
  // Handles 31 pixels out at 1/256 zoom: a click on the centre moves it.
  SetFixed(session, PHRadius, F(8000));
  SetFixed(session, PVRadius, F(8000));
  WindowView huge;
  huge.zoom = 1.0 / 256;
  auto h = Window(host::LayerWindow, huge, 100, 100);
  h->Press({{0, 0}, {32000, 32000}, {32767, 32767}});
  EXPECT_LE(Centre().x, F(32767));
  EXPECT_LE(Centre().y, F(32767));
  EXPECT_EQ(h->Draw(), 0);  // a rectangle far out saturates instead of wrapping
}

TEST(BulgeControlMatrices, ScaleRotateAndTransform) {
  host::EffectSession s(LoadEffect("Bulge"));
  s.Open();
  bulge::Matrix3 m;
  bulge::MatrixIdentity(m);
  bulge::MatrixScaleAbout(m, 2, 3, 0, 0, &s.input());
  bulge::MatrixRotateAbout(m, 90, 0, 0, &s.input());
  FixedPoint p[2] = {{F(1), 0}, {0, F(1)}};
  bulge::TransformFixedPoints(m, 2, p);
  // (1, 0) scaled to (2, 0), turned a quarter to (0, 2); (0, 1) to (0, 3), then (-3, 0).
  EXPECT_EQ(p[0].x, 0);
  EXPECT_EQ(p[0].y, F(2));
  EXPECT_EQ(p[1].x, F(-3));
  EXPECT_EQ(p[1].y, 0);
  bulge::MatrixIdentity(m);
  bulge::MatrixScaleAbout(m, 2, 2, 10, 10, &s.input());  // about (10, 10): the point stays
  FixedPoint q{F(10), F(10)};
  bulge::TransformFixedPoints(m, 1, &q);
  EXPECT_EQ(q.x, F(10));
  EXPECT_EQ(q.y, F(10));
}

TEST(BulgeControlSweep, EventsLeakNothing) {
  EXPECT_TRUE(FailureSweepScenario(
      [] {
        auto s = std::make_unique<host::EffectSession>(LoadEffectOnce("Bulge"));
        s->SetLayer(0, Filled(60, 60, ArgbPixel{255, 1, 2, 3}));
        return s;
      },
      [](host::EffectSession& s) {
        ControlWindow w(s, host::LayerWindow, 80, 80);
        w.Draw();
        w.Press({{30, 30}, {35, 33}});
        w.Press({{5, 55}, {10, 50}});
        return ErrNone;
      },
      false));
}

}  // namespace
}  // namespace orv::test::bulgecontrol_cases
