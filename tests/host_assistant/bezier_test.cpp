// SPDX-License-Identifier: MIT
// The host's curve fitting and the frame-grid steps the smoothing relies on.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "host_api_curves.h"
#include "host_state.h"

namespace orv::test {
namespace {

using namespace orv::gp;

// Checks the host's Bezier fitting, its splitting of a segment and its frame-grid arithmetic
// against values worked out independently here. Fit turns the host's two lists into vectors, and
// the tests measure them with Eval and Distance, which use no host code. A chain shares its end
// points between segments, so n segments take 3n + 1 points, with knot k at index 3k. The fixture
// resets the host around each test and expects nothing to be left owned at the end.
struct Fitted {
  std::vector<BezPoint> chain;
  std::vector<int32_t> knots;
};

// Takes a plain distance and squares it for the host, so 0.01 is passed as 0.0001. Failures are
// noted with EXPECT because gtest's ASSERT macros need a function returning void.
Fitted Fit(const std::vector<BezPoint>& points, double tolerance) {
  LIST_H chain = nullptr, knots = nullptr;
  EXPECT_EQ(BEZ_FitMultipleCurvesIterate(points.data(), int32_t(points.size()), tolerance * tolerance, 8, &chain,
                                         &knots),
            0);
  Fitted f;
  f.chain.resize(size_t((*chain)->count));
  f.knots.resize(size_t((*knots)->count));
  for (int32_t i = 0; i < (*chain)->count; ++i) EXPECT_EQ(LIST_GetItem(chain, i, &f.chain[size_t(i)]), 0);
  for (int32_t i = 0; i < (*knots)->count; ++i) EXPECT_EQ(LIST_GetItem(knots, i, &f.knots[size_t(i)]), 0);
  // The items have been copied out by now, so both lists can go; the fixture's ownership check
  // runs after every test.
  EXPECT_EQ(LIST_Dispose(chain), 0);
  EXPECT_EQ(LIST_Dispose(knots), 0);
  return f;
}

// Weights the four points by the cubic Bernstein polynomials; p must point at four consecutive
// points. t = 0 gives p[0] exactly and t = 1 gives p[3].
BezPoint Eval(const BezPoint* p, double t) {
  const double s = 1 - t;
  return {s * s * s * p[0].x + 3 * s * s * t * p[1].x + 3 * s * t * t * p[2].x + t * t * t * p[3].x,
          s * s * s * p[0].y + 3 * s * s * t * p[1].y + 3 * s * t * t * p[2].y + t * t * t * p[3].y};
}

// The distance from a point to the chain, by dense evaluation of its segments.
double Distance(const std::vector<BezPoint>& chain, BezPoint q) {
  double best = INFINITY;
  // Segments overlap by one point, hence the step of 3: a chain of 7 points is read from 0 and
  // from 3. With fewer than 4 points the loop never runs and the result stays infinite.
  for (size_t s = 0; s + 3 < chain.size(); s += 3)
    for (int i = 0; i <= 500; ++i) {
      const BezPoint p = Eval(&chain[s], i / 500.0);
      best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
    }
  return best;
}

class Bezier : public testing::Test {
 protected:
  void SetUp() override { ResetHost(); }
  void TearDown() override {
    // Compared before the reset, so that it sees what the test itself left behind.
    EXPECT_EQ(ModuleOwnership(), Ownership{});
    ResetHost();
  }
};

// Every sample within the tolerance; knots on samples, ascending, the ends exact.
TEST_F(Bezier, FitsWithinTheToleranceWithKnotsOnSamples) {
  const struct Row {
    const char* name;
    std::vector<BezPoint> points;
    double tolerance;
    size_t maxSegments;
  } rows[] = {
      {"sine", [] {
         std::vector<BezPoint> p;
         for (int i = 0; i <= 100; ++i) p.push_back({i / 10.0, 3 * std::sin(i / 10.0)});
         return p;
       }(), 0.01, 20},
      {"two points", {{0, 0}, {3, 6}}, 0.5, 1},
      {"repeated points", {{0, 0}, {0, 0}, {1, 2}, {1, 2}, {1, 2}, {2, 1}, {3, 3}, {3, 3}}, 0.001, 7},
      {"all one point", {{5, 5}, {5, 5}, {5, 5}}, 1, 1},
      {"zero tolerance on noise", [] {
         std::vector<BezPoint> p;
         // A fixed zigzag rather than random numbers, so each run fits the same points: 7919
         // leaves 2 modulo 13, so i = 1 gives 2/3 and i = 7 gives 1/3.
         for (int i = 0; i < 40; ++i) p.push_back({double(i), (i * 7919 % 13) / 3.0});
         return p;
       }(), 0, 39},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Fitted f = Fit(r.points, r.tolerance);
    ASSERT_EQ(f.chain.size() % 3, 1u);
    const size_t segments = f.chain.size() / 3;
    EXPECT_GE(segments, 1u);
    // Where the limit is 7 for 8 samples or 39 for 40, it amounts to one segment per gap between
    // neighbouring samples.
    EXPECT_LE(segments, r.maxSegments);
    // Fatal on a mismatch, because the loop below uses each knot's position to index the chain.
    ASSERT_EQ(f.knots.size(), segments + 1);
    EXPECT_EQ(f.knots.front(), 0);
    EXPECT_EQ(f.knots.back(), int32_t(r.points.size()) - 1);
    for (size_t k = 0; k < f.knots.size(); ++k) {
      if (k > 0 && k + 1 < f.knots.size()) {
        EXPECT_GT(f.knots[k], f.knots[k - 1]);
      }
      const BezPoint knot = f.chain[3 * k], sample = r.points[size_t(f.knots[k])];
      // Compared without a margin: a knot has to carry its sample's own coordinates, not a fitted
      // approximation.
      EXPECT_EQ(knot.x, sample.x) << k;
      EXPECT_EQ(knot.y, sample.y) << k;
    }
    for (const BezPoint& c : f.chain) EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
    // Distance looks at 501 positions per segment, so it can only overstate the true distance; the
    // extra 3e-3 allows for that, also where the tolerance is 0.
    for (const BezPoint& p : r.points) EXPECT_LE(Distance(f.chain, p), r.tolerance + 3e-3);
  }
}

TEST_F(Bezier, TwoPointsGiveAStraightSegmentWithControlsAtThirds) {
  // A third of the way from (0, 0) to (3, 6) is (1, 2), and two thirds is (2, 4).
  const Fitted f = Fit({{0, 0}, {3, 6}}, 1);
  ASSERT_EQ(f.chain.size(), 4u);
  EXPECT_NEAR(f.chain[1].x, 1, 1e-12);
  EXPECT_NEAR(f.chain[1].y, 2, 1e-12);
  EXPECT_NEAR(f.chain[2].x, 2, 1e-12);
  EXPECT_NEAR(f.chain[2].y, 4, 1e-12);
}

TEST_F(Bezier, BadInputIsRefused) {
  LIST_H chain = nullptr;
  const BezPoint one[1] = {{0, 0}};
  const BezPoint nan[2] = {{0, 0}, {NAN, 1}};
  EXPECT_EQ(BEZ_FitMultipleCurvesIterate(one, 1, 1, 8, &chain, nullptr), kHostErrParam);
  EXPECT_EQ(BEZ_FitMultipleCurvesIterate(nan, 2, 1, 8, &chain, nullptr), kHostErrParam);
  EXPECT_EQ(BEZ_FitMultipleCurvesIterate(one, 2, -1, 8, &chain, nullptr), kHostErrParam);
  // A refused call leaves the output alone, so the caller has no list to dispose.
  EXPECT_EQ(chain, nullptr);
}

// The five points come back as (left first control, right first control, split point, left
// second control, right second control): stored the way the smoothing stores them, the segment
// becomes two consecutive segments of the same curve.
TEST_F(Bezier, SubdivisionOrderKeepsTheCurve) {
  const BezPoint p[4] = {{0, 0}, {1, 3}, {3, -1}, {4, 2}};
  const BEZ_Curve curve{kBezCurveKind, {&p[0], &p[1], &p[2], &p[3]}};
  double t = 0;
  // x(t) = 3t + 3t^2 - 2t^3 rises all the way from 0 to 4, so exactly one t, about 0.388, gives x
  // = 1.5.
  ASSERT_EQ(BEZ_TFromX(&curve, 1.5, &t), 0);
  EXPECT_NEAR(Eval(p, t).x, 1.5, 1e-9);
  BezPoint five[5];
  ASSERT_EQ(BEZ_SubdivideCurve(&curve, t, five), 0);
  // P0, pt0, pt3, pt2, pt1, pt4, P3: the order the points take in the chain.
  const BezPoint left[4] = {p[0], five[0], five[3], five[2]};
  const BezPoint right[4] = {five[2], five[1], five[4], p[3]};
  for (int i = 0; i <= 10; ++i) {
    const double u = i / 10.0;
    // Each half runs over its own 0 to 1: u on the left half is u * t on the whole curve, and on
    // the right half t + u * (1 - t). With t near 0.388, u = 0.5 compares against 0.194 and 0.694.
    const BezPoint a = Eval(left, u), b = Eval(p, u * t);
    const BezPoint c = Eval(right, u), d = Eval(p, t + u * (1 - t));
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(c.x, d.x, 1e-12);
    EXPECT_NEAR(c.y, d.y, 1e-12);
  }
}

// Step times lie strictly inside a span; the count covers the grid points of a closed span.
TEST_F(Bezier, FrameStepsAndCounts) {
  ProjectValue project = ScaleProject({1, 30}, 600, {Key(0, 1, 1), Key(600, 2, 2)}, {0, 1});
  LoadProject(project);
  const BEE_ItemH comp = CompHandle(0);
  const struct Step {
    // 0 steps forward and 1 steps back. From a grid point the step is a whole frame; from 15/600,
    // between frames 0 and 1, it goes to the nearer grid point on that side. Stepping back from
    // -1/60 gives -1/30, so times before zero are not rounded towards zero.
    int32_t selector;
    TDB_TimeRecord in, out;
  } steps[] = {
      {0, {0, 30}, {1, 30}},   {0, {1, 30}, {2, 30}},  {0, {15, 600}, {1, 30}},
      {1, {1, 30}, {0, 30}},   {1, {15, 600}, {0, 30}}, {1, {-1, 60}, {-1, 30}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.selector) + " at " + std::to_string(s.in.timeValue) + "/" +
                 std::to_string(s.in.timeScale));
    TDB_TimeRecord out{};
    ASSERT_EQ(BEE_GetItemStepTime(comp, s.selector, &s.in, &out), 0);
    EXPECT_EQ(out, s.out);
  }
  const struct Count {
    TDB_TimeRecord duration, frame;
    // Whole frames that fit in the duration, plus one for the grid point at its start: 1 s holds
    // 29.97 frames of 1001/30000, which gives 29 + 1 = 30, and half a frame gives 0 + 1.
    int32_t frames;
  } counts[] = {{{28, 30}, {1, 30}, 29}, {{0, 1}, {1, 30}, 1}, {{1, 60}, {1, 30}, 1}, {{1, 1}, {1001, 30000}, 30}};
  for (const Count& c : counts) {
    int32_t frames = 0;
    ASSERT_EQ(TDB_CountFrames(&c.duration, &c.frame, 0, &frames), 0);
    EXPECT_EQ(frames, c.frames);
  }
  const TDB_TimeRecord negative{-1, 30}, frame{1, 30};
  int32_t frames = 0;
  EXPECT_EQ(TDB_CountFrames(&negative, &frame, 0, &frames), kHostErrParam);
}

}  // namespace
}  // namespace orv::test
