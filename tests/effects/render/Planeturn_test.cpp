// SPDX-License-Identifier: MIT
// Planeturn: the matrix library, the mapping's coefficients for a table of angles, the copy at
// zero, the highlight example, the distance, the wireframe pixel for pixel, degenerate planes and
// failures.
#include <gtest/gtest.h>

#include <cmath>

#include "Planeturn_kernel.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::planeturn_cases {
namespace {

using namespace orv::planeturn;

enum { Swivel = 1, Tilt, Distance, Specular, Preview };
constexpr Fixed F(double v) { return Fixed(v * 65536); }

double Sqrt(double v) { return std::sqrt(v); }
double Sin(double v) { return std::sin(v); }
double Cos(double v) { return std::cos(v); }

TEST(PlaneturnMatrices, RotationsProductsAndPerpendiculars) {
  Matrix M;
  const double y[3] = {0, 1, 0}, x[3] = {1, 0, 0};
  AxisRotation(M, y, M_PI / 2, Sqrt, Sin, Cos);
  double p[3] = {0, 0, 1};
  TransformPoint(p, p, M);  // u = z turns towards w = x
  EXPECT_NEAR(p[0], 1, 1e-12);
  EXPECT_NEAR(p[2], 0, 1e-12);
  double right[3] = {1, 0, 0};
  AxisRotation(M, y, 0.3, Sqrt, Sin, Cos);
  TransformPoint(right, right, M);  // swivel: the right half comes towards the viewer
  EXPECT_NEAR(right[2], -std::sin(0.3), 1e-12);
  double below[3] = {0, 1, 0};
  AxisRotation(M, x, 0.3, Sqrt, Sin, Cos);
  TransformPoint(below, below, M);  // tilt: the lower half goes away
  EXPECT_NEAR(below[2], std::sin(0.3), 1e-12);

  Matrix A, B, C;
  AxisRotation(A, y, 0.7, Sqrt, Sin, Cos);
  AxisRotation(B, x, -0.4, Sqrt, Sin, Cos);
  B[3][0] = 5, B[3][2] = -2;
  MultiplyMatrix(C, A, B);
  MultiplyMatrix(A, A, B);  // out may be an operand
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(A[i][j], C[i][j]);

  for (const auto& v : {std::array<double, 3>{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 4, 0}, {0, -2, 0}}) {
    double out[3];
    PerpendicularUnit(out, v.data(), 0, Sqrt);
    EXPECT_NEAR(Dot(out, v.data()), 0, 1e-12);
    EXPECT_NEAR(Dot(out, out), 1, 1e-12);
  }
}

// The render's geometry for a table of angles: the coefficients send each projected corner
// (with its extra 1 on x) back to the unit square's corner.
TEST(PlaneturnMatrices, CoefficientsSendTheProjectedCornersToTheUnitSquare) {
  const double W = 64, H = 48, D = 64;
  struct Case {
    double swivel, tilt, distance;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{30, 20, 0}, Case{-45, 10, 50}, Case{80, -70, 0}, Case{5, 85, 300},
                        Case{0, 0, 100}, Case{170, 0, 0}, Case{-20, -30, -60}}) {
    SCOPED_TRACE(::testing::Message() << c.swivel << " " << c.tilt << " " << c.distance);
    PlaneRecord r{};
    r.W = W, r.H = H, r.halfW = W / 2, r.halfH = H / 2, r.width = 64, r.height = 48;
    Matrix M1, M2, M;
    const double y[3] = {0, 1, 0}, x[3] = {1, 0, 0};
    AxisRotation(M1, y, c.swivel * kDegToRad, Sqrt, Sin, Cos);
    AxisRotation(M2, x, c.tilt * kDegToRad, Sqrt, Sin, Cos);
    MultiplyMatrix(M, M2, M1);
    const double corners[4][2] = {{-32, -24}, {32, -24}, {32, 24}, {-32, 24}};
    for (int i = 0; i < 4; ++i) {
      double p[3] = {corners[i][0], corners[i][1], 0};
      TransformPoint(p, p, M);
      r.corners[i][0] = p[0], r.corners[i][1] = p[1], r.corners[i][2] = p[2] + D * c.distance * 0.01;
    }
    SetupPlaneMapping(r, D);
    ASSERT_TRUE(r.mappable);
    const double unit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      const double k = 1 + r.corners[i][2] / D;
      const double X = r.corners[i][0] / k + W / 2 + 1, Y = r.corners[i][1] / k + H / 2;
      const double* q = r.coef;
      const double Wh = q[6] * X + q[7] * Y + q[8];
      EXPECT_NEAR((q[0] * X + q[1] * Y + q[2]) / Wh, unit[i][0], 1e-9) << i;
      EXPECT_NEAR((q[3] * X + q[4] * Y + q[5]) / Wh, unit[i][1], 1e-9) << i;
    }
    double largest = 0;
    for (double v : r.coef) largest = std::max(largest, std::fabs(v));
    EXPECT_TRUE(largest == 8 || largest < 8) << largest;
  }
}

// A best-quality pixel's footprint from its four mapped positions: gaps held to 1 .. 16 layer
// pixels, 32- and 64-bit work agreeing, and positions at opposite ends of 64 bits (towards the
// horizon) still held, not overflowing.
TEST(PlaneturnFootprint, GapsHeldAndFarPositionsSaturated) {
  constexpr double P = 65536;
  struct Case {
    double qx[4], qy[4];
    Fixed width, height, area, x, y;
  } cases[] = {
      {{0, 0.25 * P, 0.5 * P, 0.25 * P}, {0, 0, 0.25 * P, 0.25 * P}, 0x8000, 0x8000, 0x10000, 0, 0},
      {{100.7 * P, 120.2 * P, 150.9 * P, 99 * P}, {-5.5 * P, -2 * P, 0.75 * P, -3 * P}, 0x80000, 204800, 6553600,
       6599475, -360448},
      {{1e30, -1e30, 1e30, 1e30}, {-3e20, -3e20, -3e20, 5e25}, 0x80000, 0x80000, 0x1000000, INT32_MAX, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qx[0]);
    const bool fits = c.x != INT32_MAX;
    for (int wide = fits ? 0 : 1; wide < 2; ++wide) {
      SampleSpec spec{};
      Fixed x = 0, y = 0;
      if (wide != 0) MapFootprint<int64_t>(c.qx, c.qy, spec, x, y);
      else MapFootprint<int32_t>(c.qx, c.qy, spec, x, y);
      EXPECT_EQ(spec.footprintWidth, c.width) << wide;
      EXPECT_EQ(spec.footprintHeight, c.height) << wide;
      EXPECT_EQ(spec.footprintArea, c.area) << wide;
      EXPECT_EQ(x, c.x) << wide;
      EXPECT_EQ(y, c.y) << wide;
    }
  }
}

class PlaneturnTest : public ::testing::Test {
 protected:
  PlaneturnTest() : s(LoadEffect("Planeturn")) { s.Open(); }
  host::RenderResult RenderQ(int32_t quality) {
    host::RenderRequest r;
    r.quality = quality;
    return s.Render(r);
  }
  bool Called(const char* routine) { return s.instrumentation().callsByRoutine.count(routine) != 0; }
  host::EffectSession s;
};

TEST_F(PlaneturnTest, CopiesAtZeroUnlessHighlightOrPreviewAsks) {
  s.SetLayer(0, Ramp(16, 12));
  struct Case {
    int32_t quality, specular, preview;
    bool copy;
  };
  for (const Case& c : {Case{1, 0, 0, true}, Case{1, 0, 1, true}, Case{0, 0, 0, true}, Case{0, 1, 0, true},
                        Case{1, 1, 0, false}, Case{0, 0, 1, false}, Case{0, 1, 1, false}}) {
    SCOPED_TRACE(::testing::Message() << c.quality << c.specular << c.preview);
    SetCheckbox(s, Specular, c.specular);
    SetCheckbox(s, Preview, c.preview);
    s.instrumentation().callsByRoutine.clear();
    const host::RenderResult r = RenderQ(c.quality);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(Called("copyWorld"), c.copy);
    if (c.copy) ExpectSameImage(r.output.ToImage(), Ramp(16, 12));
  }
  SetCheckbox(s, Specular, 0);
  SetCheckbox(s, Preview, 0);
  for (auto [param, value] : {std::pair{Swivel, F(1)}, std::pair{Tilt, F(-1)}, std::pair{Distance, F(0.5)}}) {
    Value(s, param).u.intSlider.value = value;
    s.instrumentation().callsByRoutine.clear();
    ASSERT_EQ(RenderQ(1).error, 0);
    EXPECT_FALSE(Called("copyWorld"));
    EXPECT_TRUE(Called("iterate"));
    Value(s, param).u.intSlider.value = 0;
  }
}

// The highlight of a flat 640 x 480 plane: +128 at the top-left pixel, nothing at the centre.
TEST_F(PlaneturnTest, HighlightExample) {
  s.SetLayer(0, Filled(640, 480, {255, 100, 90, 80}));
  SetCheckbox(s, Specular, 1);
  const host::RenderResult r = RenderQ(1);
  ASSERT_EQ(r.error, 0);
  EXPECT_TRUE(At(r, 0, 0) == (ArgbPixel{255, 228, 218, 208}));
  EXPECT_TRUE(At(r, 320, 240) == (ArgbPixel{255, 100, 90, 80}));
  EXPECT_EQ(s.instrumentation().lastProgressTotal, 480);
  for (const host::HostCall& c : s.instrumentation().log) EXPECT_NE(c.routine, "progress");
}

// Distance 100 moves the plane back by max(W, H): half its size about the centre.
TEST_F(PlaneturnTest, DistanceHundredHalvesTheFrame) {
  s.SetLayer(0, Ramp(64, 48));
  UseSpySamplers(s);
  Value(s, Distance).u.fixedSlider.value = F(100);
  const host::RenderResult r = RenderQ(0);
  ASSERT_EQ(r.error, 0);
  // Column c is the screen at c + 1, matched by the projection's extra 1: column 16 maps to the
  // layer's left edge and column 48 to its right edge; rows 12 and 36 to top and bottom.
  EXPECT_TRUE(At(r, 16, 12) == SpyPixel(0, 0));
  EXPECT_TRUE(At(r, 48, 36) == SpyPixel(64 << 16, 48 << 16));
  EXPECT_TRUE(At(r, 32, 24) == SpyPixel(32 << 16, 24 << 16));
  EXPECT_TRUE(At(r, 0, 0) == (ArgbPixel{0, 0, 0, 0}));  // outside the widened box
  EXPECT_TRUE(At(r, 63, 47) == (ArgbPixel{0, 0, 0, 0}));
}

// Draft preview at zero angles: the outline and centre lines in white over a black shadow moved
// by (1, 1), the inner quad in shadow only; 2 x 2 dots for the quads, clipped at the edges.
TEST_F(PlaneturnTest, WireframeAtZeroPixelForPixel) {
  s.SetLayer(0, Ramp(16, 12));
  SetCheckbox(s, Preview, 1);
  const host::RenderResult r = RenderQ(0);
  ASSERT_EQ(r.error, 0);
  host::Image want(16, 12);
  auto plot = [&](int x, int y, ArgbPixel c) {
    if (x >= 0 && y >= 0 && x < 16 && y < 12) want.at(x, y) = c;
  };
  auto line = [&](int x0, int y0, int x1, int y1, ArgbPixel c, bool thick) {  // axis-parallel
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
      for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
        plot(x, y, c);
        if (thick) plot(x + 1, y, c), plot(x, y + 1, c), plot(x + 1, y + 1, c);
      }
  };
  auto quad = [&](int l, int t, int rr, int b, int d, ArgbPixel c) {
    line(l + d, t + d, rr + d, t + d, c, true);
    line(rr + d, t + d, rr + d, b + d, c, true);
    line(rr + d, b + d, l + d, b + d, c, true);
    line(l + d, b + d, l + d, t + d, c, true);
  };
  const ArgbPixel black{255, 0, 0, 0}, white{255, 255, 255, 255};
  quad(0, 0, 16, 12, 1, black);
  quad(1, 1, 15, 11, 1, black);
  line(1, 7, 17, 7, black, false);
  line(9, 1, 9, 13, black, false);
  quad(0, 0, 16, 12, 0, white);
  line(0, 6, 16, 6, white, false);
  line(8, 0, 8, 12, white, false);
  ExpectSameImage(r.output.ToImage(), want);
}

TEST_F(PlaneturnTest, HighlightMarkerOnTheWireframe) {
  s.SetLayer(0, Ramp(64, 48));
  SetCheckbox(s, Preview, 1);
  SetCheckbox(s, Specular, 1);
  SetAngle(s, Swivel, F(20));
  SetAngle(s, Tilt, F(-20));  // the light's reflection lands near (27, 22), on the plane
  const host::RenderResult r = RenderQ(0);
  ASSERT_EQ(r.error, 0);
  int marks = 0;
  const host::Image img = r.output.ToImage();
  for (const ArgbPixel& p : img.pixels) marks += p == (ArgbPixel{0, 255, 0, 255});
  EXPECT_EQ(marks, 20);  // five 2 x 2 dots
  EXPECT_TRUE(img.at(27, 22) == (ArgbPixel{0, 255, 0, 255}));
}

// Edge-on, at or behind the eye: a transparent frame; the wireframe draws no such lines.
TEST_F(PlaneturnTest, DegeneratePlanesGiveTransparentFrames) {
  s.SetLayer(0, Filled(40, 30, {255, 9, 9, 9}));
  struct Case {
    double swivel, tilt, distance;
    int32_t quality, preview;
  };
  for (const Case& c : {Case{90, 0, 0, 1, 0}, Case{0, 90, 0, 0, 0}, Case{0, 0, -100, 1, 0}, Case{0, 0, -200, 0, 0},
                        Case{0, 0, -100, 0, 1}, Case{0, 0, -150, 0, 1}, Case{20, 0, -100, 1, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.swivel << " " << c.tilt << " " << c.distance << " q" << c.quality);
    SetAngle(s, Swivel, F(c.swivel));
    SetAngle(s, Tilt, F(c.tilt));
    Value(s, Distance).u.fixedSlider.value = F(c.distance);
    SetCheckbox(s, Preview, c.preview);
    host::RenderRequest req;
    req.quality = c.quality;
    req.rowPadBytes = 8;
    const host::RenderResult r = s.Render(req);
    ASSERT_EQ(r.error, 0);
    ExpectSameImage(r.output.ToImage(), host::Image(40, 30));
  }
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

// Wide frames and planes near the eye: large accumulators, saturated positions, no fault.
TEST_F(PlaneturnTest, WideFramesAndNearTheEye) {
  s.SetLayer(0, Ramp(5000, 3));
  SetAngle(s, Swivel, F(30));
  SetAngle(s, Tilt, F(10));
  SetCheckbox(s, Specular, 1);
  ASSERT_EQ(RenderQ(1).error, 0);
  ASSERT_EQ(RenderQ(0).error, 0);
  s.SetLayer(0, Ramp(40, 30));
  Value(s, Distance).u.fixedSlider.value = F(-99.9);
  SetAngle(s, Swivel, F(3));
  for (int q : {0, 1}) EXPECT_EQ(RenderQ(q).error, 0);
  SetCheckbox(s, Preview, 1);
  EXPECT_EQ(RenderQ(0).error, 0);
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

// The samplers' results are not looked at, so the sweep leaves them out (the spy never fails).
TEST_F(PlaneturnTest, FailureSweeps) {
  s.SetLayer(0, Ramp(24, 18));
  UseSpySamplers(s);
  struct Case {
    double swivel;
    int32_t quality, specular, preview;
  };
  for (const Case& c : {Case{0, 1, 0, 0}, Case{25, 0, 0, 0}, Case{25, 1, 1, 0}, Case{25, 0, 1, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.swivel << " q" << c.quality);
    SetAngle(s, Swivel, F(c.swivel));
    SetCheckbox(s, Specular, c.specular);
    SetCheckbox(s, Preview, c.preview);
    host::RenderRequest r;
    r.quality = c.quality;
    EXPECT_TRUE(FailureSweep(s, r));
  }
}

}  // namespace
}  // namespace orv::test::planeturn_cases
