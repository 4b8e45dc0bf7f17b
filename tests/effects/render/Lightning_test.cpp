// SPDX-License-Identifier: MIT
// Lightning: its generators, the bolt model on hand-made states, the drawing, the render's
// restarts and sequences, the instance commands and stored records, and its failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include "Lightning_draw.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::lightning_cases {
namespace {

using namespace orv::lightning;

// Handle routines that record each block's size, for the brush tests outside a host call.
struct SizedHandles {
  // The map is a function-local static, so every test in the program shares it. The stored handle
  // routines are plain function pointers without a session argument, which is why the record
  // cannot live in the fixture.
  static std::map<Handle, uint32_t>& Sizes() {
    static std::map<Handle, uint32_t> sizes;
    return sizes;
  }
  // A handle is a pointer to a master pointer, so two allocations are made: the zeroed block and
  // the cell that points at it. Dispose has to release both.
  static Handle New(uint32_t size) {
    Handle h = new void*(std::calloc(1, size));
    Sizes()[h] = size;
    return h;
  }
  // Serves as both lock and unlock: blocks from New never move, so there is nothing to pin.
  static int32_t Nothing(Handle) { return 0; }
  // Erasing from the map doubles as the ownership test. A null, foreign or already disposed handle
  // is not a key, so the call returns 0 before any memory is touched.
  static int32_t Dispose(Handle h) {
    if (Sizes().erase(h) == 0) return 0;
    std::free(*h);
    delete h;
    return 0;
  }
  // Must run before the code under test allocates anything through this session, since Dispose
  // ignores handles that New did not hand out.
  static void Install(host::EffectSession& s) {
    s.utils().newHandle = New;
    s.utils().lockHandle = Nothing;
    s.utils().unlockHandle = Nothing;
    s.utils().disposeHandle = Dispose;
  }
};

// A session used for its EffectInput only: the maths routines, abortCheck and handles above.
class Kernel : public ::testing::Test {
 protected:
  Kernel() : s(LoadEffect("Lightning")) { SizedHandles::Install(s); }
  // Dispose removes the entry it frees, so begin() is looked up anew on each pass rather than
  // iterated. Blocks left by one test would otherwise stay in the shared map and break the
  // emptiness check of another.
  ~Kernel() override {
    while (!SizedHandles::Sizes().empty()) SizedHandles::Dispose(SizedHandles::Sizes().begin()->first);
  }
  EffectInput* in() { return &s.input(); }
  // A bolt of n vertices with the given ends; interior and branches zero.
  LightningState Bolt(int32_t n, Vec2f first, Vec2f last) {
    // Value initialisation zeroes everything not set below, so strikeAmplitude is 0 until a test
    // assigns it, and no brush slot holds a handle. n must be at least 2, or both ends land in the
    // same slot.
    LightningState st{};
    st.vertexCount = n;
    st.springConstant = 2.0f;
    st.vertexPos[0] = first;
    st.vertexPos[n - 1] = last;
    return st;
  }
  host::EffectSession s;
};

TEST_F(Kernel, GeneratorsFromTheirStartingState) {
  // The expected first value fits a starting state of 100: 100 * 1664525 + 1013904223 =
  // 1180356723. BranchRandom, given 100 below, must return the same number, so both generators
  // share one recurrence.
  g_random = RandomState{};
  EXPECT_EQ(NextRandom(), 1180356723u);
  EXPECT_EQ(NextRandom(), 1498700598u);
  EXPECT_EQ(NextRandom(), 1247090973u);
  g_random = RandomState{};
  // The first draw over 2^32: 1180356723 / 4294967296 = 0.27482. The signed form is twice that
  // minus 1, which gives -0.45035.
  EXPECT_DOUBLE_EQ(UniformUnit(), 0.2748232155572623);
  g_random = RandomState{};
  EXPECT_DOUBLE_EQ(UniformSigned(), -0.4503535688854754);
  uint32_t branch = 100;
  EXPECT_EQ(BranchRandom(&branch), 1180356723u);
  // Seeding drops the spare gaussian: the same seed gives the same first value.
  SeedRandom(7);
  const double first = NextGaussian(in());
  // One call makes a pair of gaussians and keeps the second. If SeedRandom left that spare ready,
  // the first value after reseeding would still belong to the old seed.
  EXPECT_EQ(g_random.spareReady, 1);
  SeedRandom(7);
  EXPECT_EQ(g_random.spareReady, 0);
  EXPECT_EQ(NextGaussian(in()), first);
  EXPECT_EQ(NextGaussian(in()), double(g_random.spareGaussian));
}

TEST_F(Kernel, StrikeAndSpringsOnAStraightBolt) {
  LightningState st = Bolt(7, {0, 50}, {60, 50});
  // With amplitude 0 the strike puts the interior exactly on the line. Seven vertices over 60
  // units are 10 apart, so vertex i is expected at x = 10 * i.
  StrikeBolt(in(), st, 0);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(st.vertexPos[i].x, 10.0f * i);
    EXPECT_EQ(st.vertexPos[i].y, 50.0f);
    EXPECT_EQ(st.vertexVel[i].x, 0.0f);
  }
  const LightningState straight = st;
  StepSprings(in(), st, 0, 0, 10);
  for (int i = 0; i < 7; ++i) {  // evenly spaced and at rest: stays put
    EXPECT_EQ(st.vertexPos[i].x, straight.vertexPos[i].x);
    EXPECT_EQ(st.vertexPos[i].y, straight.vertexPos[i].y);
    EXPECT_EQ(st.vertexVel[i].x, 0.0f);
    EXPECT_EQ(st.vertexVel[i].y, 0.0f);
  }
  // The measure divides by the squared amplitude. Here the deviation is zero too, so a plain
  // division would be 0 / 0; infinity is the required answer instead of NaN.
  EXPECT_EQ(MeasureInstability(in(), st, 0), std::numeric_limits<float>::infinity());  // amplitude 0
  st.strikeAmplitude = 10;
  EXPECT_EQ(MeasureInstability(in(), st, 0), 0.0f);

  // Directions are in degrees, clockwise from up, with y growing downwards: 0 lowers y, 90 raises
  // x, 180 raises y and -90 lowers x.
  struct Pull {
    float direction;
    int sx, sy;  // expected sign of the interior's move
  };
  for (const Pull& p : {Pull{0, 0, -1}, Pull{90, 1, 0}, Pull{180, 0, 1}, Pull{-90, -1, 0}}) {
    SCOPED_TRACE(p.direction);
    // Each direction starts from the same resting bolt, so the whole displacement comes from this
    // one pull and not from the previous case.
    LightningState moved = straight;
    StepSprings(in(), moved, 10, p.direction, 1);
    for (int i = 1; i <= 5; ++i) {
      const double dx = moved.vertexPos[i].x - straight.vertexPos[i].x, dy = moved.vertexPos[i].y - 50.0;
      // The two limits differ on purpose: the pulled axis must move by more than 1e-4, while the
      // other may drift by less than 1e-5, which leaves room for sines and cosines that do not
      // round to exactly 0.
      if (p.sx != 0) EXPECT_GT(dx * p.sx, 1e-4) << i; else EXPECT_LT(std::fabs(dx), 1e-5) << i;
      if (p.sy != 0) EXPECT_GT(dy * p.sy, 1e-4) << i; else EXPECT_LT(std::fabs(dy), 1e-5) << i;
    }
    // The ends are anchors: the pull may move the interior vertices only.
    EXPECT_EQ(moved.vertexPos[0].x, 0.0f);
    EXPECT_EQ(moved.vertexPos[6].x, 60.0f);
  }

  // Struck with an amplitude: each vertex lies within a / 2 of the line, plus the small along-line term.
  LightningState struck = Bolt(7, {0, 50}, {60, 50});
  g_random = RandomState{};
  StrikeBolt(in(), struck, 20);
  for (int i = 1; i <= 5; ++i) {
    // The bolt is horizontal, so y shows only the offset across the line: at most 20 / 2 = 10. The
    // along-line term goes into x and is not bounded here.
    EXPECT_LE(std::fabs(struck.vertexPos[i].y - 50.0), 10.0);
    EXPECT_LE(std::fabs(struck.vertexVel[i].y), 1.0);
  }
  // Five interior vertices at four draws each make 20 steps of the recurrence. They are written
  // out here instead of calling NextRandom, so the number of draws is checked independently. The
  // unsigned product wraps modulo 2^32 by design.
  EXPECT_EQ(g_random.state, [] {
    RandomState r{};
    for (int i = 0; i < 20; ++i) r.state = r.state * 1664525u + 1013904223u;
    return r.state;
  }());
}

TEST_F(Kernel, MeasureOfAThreeVertexBoltWorkedByHand) {
  // Ends 10 apart with two segments give a rest length of 5, and moving the middle to (5, 2)
  // stretches each segment to sqrt(29) = 5.385.
  LightningState st = Bolt(3, {0, 0}, {10, 0});
  st.vertexPos[1] = {5, 2};
  st.strikeAmplitude = 4;
  // m = 5; S1 = 2 (sqrt 29 - 5)^2 / 2; the line y = 0: S2 = 2^2 / 1; divided by a^2 = 16.
  const double s1 = std::pow(std::sqrt(29.0) - 5, 2);
  EXPECT_FLOAT_EQ(MeasureInstability(in(), st, 0), float(2 * (s1 + 4) / 16));
  EXPECT_NEAR(MeasureInstability(in(), st, 0), 0.518544, 1e-6);
  // The pull lowers it by 1 / (1 + 0.1 f32 * F).
  EXPECT_FLOAT_EQ(MeasureInstability(in(), st, 10), float(2 * (s1 + 4) / ((1 + double(0.1f) * 10) * 16)));
}

// Start equal to end: no normal, no line. Nothing undefined reaches the record.
TEST_F(Kernel, BoltWithoutDirection) {
  LightningState st = Bolt(5, {30, 30}, {30, 30});
  // One vertex is moved away and given a velocity, so the checks below prove that the strike
  // overwrites old state and does not merely leave zeros in place.
  st.vertexPos[2] = {1, 2};
  st.vertexVel[2] = {3, 4};
  StrikeBolt(in(), st, 12);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(st.vertexPos[i].x, 30.0f);
    EXPECT_EQ(st.vertexVel[i].y, 0.0f);
  }
  EXPECT_EQ(MeasureInstability(in(), st, 0), std::numeric_limits<float>::infinity());
  // Branching 1 makes births happen even here, where neighbouring vertices coincide and segments
  // have length 0 and no angle of their own.
  StepBranches(in(), st, 1, 0.5f, 1, 10, 0.5f, 10);
  for (const BranchRecord& b : st.branches) EXPECT_FALSE(std::isnan(b.segLength) || std::isnan(b.direction));
}

TEST_F(Kernel, BranchBirthsDrawsAndLives) {
  LightningState st = Bolt(5, {0, 0}, {40, 0});
  // Vertex 2 is lifted to y = 3, so neighbouring segments differ in slope from the end-to-end line
  // and the expectations can tell them apart.
  for (int i = 1; i < 4; ++i) st.vertexPos[i] = {10.0f * i, i == 2 ? 3.0f : 0.0f};
  // Branching 0: no birth, one uniform per interior vertex.
  SeedRandom(3);
  StepBranches(in(), st, 0, 0.5f, 0.7f, 10, 0.2f, 10);
  for (const BranchRecord& b : st.branches) EXPECT_EQ(b.active, 0);
  // Seeding stores the seed as the state itself, so the replay starts at 3 and takes one step for
  // each of the three interior vertices.
  uint32_t expect = 3;
  for (int i = 0; i < 3; ++i) expect = expect * 1664525u + 1013904223u;
  EXPECT_EQ(g_random.state, expect);

  for (int32_t speed : {1, 3, 10, 20}) {
    SCOPED_TRACE(speed);
    LightningState b = st;
    SeedRandom(11);
    StepBranches(in(), b, 1, 0.5f, 0.7f, 10, 0.2f, speed);
    // Saved before the replay reuses the global generator. The comparison after the loop then
    // shows that StepBranches made exactly the replayed draws and no extra ones.
    const RandomState after = g_random;
    // Replay the listed draws for each interior vertex: uniform, turn, width, life, seed.
    SeedRandom(11);
    // The ends lie on a horizontal line, so the base angle is 0 at each vertex, including those
    // next to the lifted one: a birth's direction is then its turn alone.
    const float theta0 = 0;
    // An integer division, as the model expects: speeds 1, 3, 10 and 20 give 40, 13, 4 and 2. A
    // floating quotient would shift the lives for speed 3.
    const float q = float(40 / speed);
    for (int i = 1; i <= 3; ++i) {
      SCOPED_TRACE(i);
      const BranchRecord& r = b.branches[i];
      // This also consumes the vertex's uniform draw, so it must stay first in the replay. Any
      // value below 1 gives a birth at branching 1.
      ASSERT_LT(UniformUnit(), 1.0);
      const float turn = float(NextGaussian(in()) * speed * kDegToRad);
      const float width = float(NormalSample(in(), 10, float(10.0 * 0.2f)) * 0.7f);
      // Truncated after adding 1. The same step that creates the branch also ages it, hence
      // lifeLeft is life - 1 below, and a life of 0 is born inactive.
      const int32_t life = TruncToInt32(NormalSample(in(), q, q) + 1);
      const uint32_t seed = NextRandom();
      // The length of the segment from this vertex to the next: from (10, 0) to (20, 3) it is
      // sqrt(109) = 10.44, so the branch segment is half of that, 5.22.
      const double s = std::hypot(double(st.vertexPos[i + 1].x) - st.vertexPos[i].x,
                                  double(st.vertexPos[i + 1].y) - st.vertexPos[i].y);
      EXPECT_EQ(r.turnRate, turn);
      EXPECT_EQ(r.direction, float(theta0 + double(turn)));
      EXPECT_EQ(r.baseWidth, width);
      EXPECT_EQ(r.widthSpread, float(double(0.2f) * 0.7f));
      EXPECT_EQ(r.segLength, float(0.5f * s));
      EXPECT_EQ(r.lengthRatio, 0.5f);
      EXPECT_EQ(r.lifeLeft, life - 1);
      EXPECT_EQ(r.seed, seed);
      EXPECT_EQ(r.active, life == 0 || std::fabs(double(r.direction)) > kThirtyDegrees ? 0 : 1);
    }
    EXPECT_EQ(after.state, g_random.state);
    // The end vertices carry no branches, even at branching 1.
    EXPECT_EQ(b.branches[0].active, 0);
    EXPECT_EQ(b.branches[4].active, 0);
  }
  // A life of 0 dies on its next step; a live branch draws no uniform.
  LightningState d = st;
  // Of the positional values, the first is active, the third an angle in radians and the eighth
  // lifeLeft. Thirty degrees is 0.5236, so 0.1 stays within the limit and 0.6 exceeds it.
  d.branches[1] = BranchRecord{1, 0, 0, 1, 0, 1, 0.5f, 0, 1, 1};
  d.branches[2] = BranchRecord{1, 0, 0.1f, 1, 0, 1, 0.5f, -3, 1, 1};
  d.branches[3] = BranchRecord{1, 0, 0.6f, 1, 0, 1, 0.5f, 9, 1, 1};
  SeedRandom(5);
  StepBranches(in(), d, 0, 0.5f, 0.7f, 10, 0.2f, 10);
  EXPECT_EQ(g_random.state, 5u);
  EXPECT_EQ(d.branches[1].active, 0);
  EXPECT_EQ(d.branches[2].active, 1);  // a negative life lasts until the 30 degree test
  EXPECT_EQ(d.branches[2].lifeLeft, -4);
  EXPECT_EQ(d.branches[3].active, 0);  // turned past 30 degrees
}

TEST_F(Kernel, GlowTable) {
  ArgbPixel glow[256];
  // 0x6666 / 65536 is just under 0.4. Against the table without a core further down, the core adds
  // 42 to the first three channels of entry 0, while the last is already at 255. It does not reach
  // entry 255, whose alpha is 7 in both.
  BuildGlowTable(in(), {0, 0, 0, 255}, {255, 255, 255, 255}, float(0x6666 / 65536.0), glow);
  EXPECT_TRUE(glow[0] == (ArgbPixel{84, 42, 42, 255}));
  EXPECT_EQ(glow[255].alpha, 7);
  BuildGlowTable(in(), {0, 0, 0, 255}, {255, 255, 255, 255}, 0, glow);  // no core
  EXPECT_TRUE(glow[0] == (ArgbPixel{42, 0, 0, 255}));
  EXPECT_EQ(glow[255].alpha, 7);
}

TEST_F(Kernel, SegmentsTake255DrawsAndStamp2PowerLevelLines) {
  LightningState st{};
  BuildGlowTable(in(), {0, 0, 0, 255}, {255, 255, 255, 255}, 0.4f, st.glow);
  host::World world(64, 64);
  // 255 is 1 + 2 + 4 + ... + 128, the number of midpoints in eight halvings. The full count is
  // drawn at each level, so changing the detail level does not shift the random values used
  // afterwards.
  uint32_t after255 = 9;
  for (int i = 0; i < 255; ++i) after255 = after255 * 1664525u + 1013904223u;
  for (int32_t level = 0; level <= 9; ++level) {
    SCOPED_TRACE(level);
    SeedRandom(9);
    const int64_t polls = s.instrumentation().polls;
    ASSERT_EQ(DrawSegment(in(), st, 2, 30, 60, 34, level, 8, 3, world.record()), 0);
    EXPECT_EQ(g_random.state, after255);
    // One poll per stamped line, with the level capped at 8: level 3 gives 8 polls, and levels 8
    // and 9 both give 256.
    EXPECT_EQ(s.instrumentation().polls - polls, 1 << std::min(level, 8));
    // No direction: nothing drawn, the same draws and polls.
    host::World empty(8, 8);
    SeedRandom(9);
    const int64_t before = s.instrumentation().polls;
    ASSERT_EQ(DrawSegment(in(), st, 4, 4, 4, 4, level, 8, 3, empty.record()), 0);
    ASSERT_EQ(DrawSegment(in(), st, NAN, 4, 4, 4, level, 8, 3, empty.record()), 0);
    // Two calls were made, one with equal ends and one with a NaN coordinate, hence twice the
    // count of a single segment.
    EXPECT_EQ(s.instrumentation().polls - before, 2 << std::min(level, 8));
    ExpectSameImage(empty.ToImage(), host::Image(8, 8));
  }
  // Interrupted at the third line: its answer, and nothing stamped after it.
  s.instrumentation().interruptAt = s.instrumentation().polls + 3;
  // Level 3 would stamp 8 lines. The poll count must equal interruptAt afterwards, which shows
  // that the loop stopped at the refusal and did not ask again.
  EXPECT_EQ(DrawSegment(in(), st, 2, 30, 60, 34, 3, 8, 3, world.record()), ErrInterrupted);
  EXPECT_EQ(s.instrumentation().polls, s.instrumentation().interruptAt);
  // The brushes are cached in st and outlive each DrawSegment call, so they have to be freed
  // explicitly before the size map can be empty.
  FreeBrushes(in(), st);
  EXPECT_TRUE(SizedHandles::Sizes().empty());
}

TEST_F(Kernel, BrushesStampsAndClipping) {
  LightningState st{};
  BuildGlowTable(in(), {0, 0, 0, 255}, {255, 255, 255, 255}, 0.4f, st.glow);
  host::World world(40, 40);
  // The slot is the width cut to a whole number and held to 1..100, with NaN going to 1. Brush
  // sides are odd, so there is a centre pixel: 3, 13 and 103 for slots 1, 10 and 100, at 4 bytes a
  // pixel.
  struct Case {
    float width;
    int32_t slot;
    uint32_t bytes;
  };
  for (const Case& c : {Case{1.5f, 1, 3 * 3 * 4}, Case{0.2f, 1, 36}, Case{10, 10, 13 * 13 * 4},
                        Case{100, 100, 103 * 103 * 4}, Case{5000, 100, 103 * 103 * 4}, Case{NAN, 1, 36}}) {
    SCOPED_TRACE(c.width);
    // Several widths share a slot, such as 1.5, 0.2 and NaN in slot 1, so the later ones must be
    // served by the brush already there.
    ASSERT_EQ(StampSegment(in(), st, 20, 20, 21, 20, c.width, world.record()), 0);
    ASSERT_NE(st.brushes[c.slot], nullptr);
    EXPECT_EQ(SizedHandles::Sizes()[st.brushes[c.slot]], c.bytes);
  }
  // A 3 x 3 brush: the centre and its four neighbours (the last glow entry), not the corners.
  host::World one(5, 5);
  // Uses the slot 1 brush left by the loop above. The line is one pixel long and gets a single
  // stamp at (2, 2), which covers columns and rows 1 to 3.
  StampLine(2, 2, 3, 2, 3, static_cast<const ArgbPixel*>(*st.brushes[1]), one.record());
  const host::Image img = one.ToImage();
  EXPECT_TRUE(img.at(2, 2) == st.glow[0]);
  EXPECT_TRUE(img.at(1, 2) == st.glow[255]);
  EXPECT_TRUE(img.at(1, 1) == (ArgbPixel{0, 0, 0, 0}));
  EXPECT_TRUE(img.at(3, 2) == st.glow[255]);  // the end point itself gets no stamp of its own

  // Adds saturate; stamps near the edges of a world narrower than the brush stay in their rows.
  host::World narrow(3, 4, 12);
  // The brush is 13 pixels wide and the world only 3, so each stamp is clipped on both sides.
  // Twenty repeats push every channel to its limit; an add that wrapped would end on some other
  // value.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(StampSegment(in(), st, 0, 1, 3, 2, 10, narrow.record()), 0);
  EXPECT_TRUE(narrow.GuardsIntact());
  EXPECT_TRUE(narrow.ToImage().at(1, 1) == (ArgbPixel{255, 255, 255, 255}));
  // Far and undefined ends: no stamp outside, no endless walk.
  host::World far(16, 16, 8);
  // The distance between these ends is 2^32 - 1, which does not fit a signed 32-bit difference,
  // and a walk over each pixel of it would not finish in reasonable time.
  ASSERT_EQ(StampSegment(in(), st, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 4, far.record()), 0);
  ASSERT_EQ(StampSegment(in(), st, -2000000000, 8, 2000000000, 8, 4, far.record()), 0);
  ASSERT_EQ(StampSegment(in(), st, 5000000, 5000000, 6000000, 5000000, 4, far.record()), 0);
  EXPECT_TRUE(far.GuardsIntact());
  // Both the diagonal and the horizontal line pass through (8, 8), while (8, 0) is too far from
  // either for a width of 4 to reach.
  EXPECT_GT(far.ToImage().at(8, 8).alpha, 0);
  EXPECT_EQ(far.ToImage().at(8, 0).alpha, 0);
  FreeBrushes(in(), st);
}

// --- through the host ----------------------------------------------------------------------------

constexpr Fixed F(double v) { return Fixed(v * 65536); }

class LightningTest : public ::testing::Test {
 protected:
  LightningTest() : s(LoadEffect("Lightning")) {
    s.Open();
    s.SetLayer(0, Ramp(64, 48));
  }
  // At the default 8 frames a second one frame lasts 0.125 s. The step counts expected below rest
  // on this: 0.75 s is 6 steps from time 0.
  host::RenderResult RenderAt(double seconds, double fps = 8) {
    host::RenderRequest r;
    r.seconds = seconds;
    r.fps = fps;
    return s.Render(r);
  }
  // Instance data is a handle, so it is dereferenced twice. Fetch the state again after any call
  // that may replace the instance, as a restore can.
  const LightningState& State() { return *static_cast<const LightningState*>(*s.input().instanceData); }
  // Check-outs of the last render, and how many of them were of the start point at time 0 (restarts).
  int32_t CheckoutsLogged(const char* match = "") {
    // The match is a plain substring, so patterns need the space after the index: "index=1" alone
    // would also count index=13. An empty pattern counts all check-outs.
    int32_t n = 0;
    for (const host::HostCall& c : s.instrumentation().log)
      if (c.routine == "checkoutParam" && c.args.find(match) != std::string::npos) ++n;
    return n;
  }
  // Clears the call log only. The per-routine counters in callsByRoutine keep running, and tests
  // that arm a failure build on that.
  void Log() {
    s.instrumentation().log.clear();
    s.instrumentation().logCalls = true;
  }
  host::EffectSession s;
};

TEST_F(LightningTest, DefaultsDrawABoltAcrossTheMiddle) {
  const host::RenderResult r = RenderAt(0);
  ASSERT_EQ(r.error, 0);
  const host::Image out = r.output.ToImage(), layer = Ramp(64, 48);
  int changedNearMiddle = 0, changedFar = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // The vertical band below takes in rows 9 to 39. Changes are required inside it and
      // forbidden outside, so a bolt that strays or a composite that alters the whole layer fails.
      const bool changed = !(out.at(x, y) == layer.at(x, y));
      (std::abs(y - 24) < 16 ? changedNearMiddle : changedFar) += changed;
    }
  EXPECT_GT(changedNearMiddle, 30);
  EXPECT_EQ(changedFar, 0);
  EXPECT_EQ(State().vertexCount, 7);
  EXPECT_EQ(State().restartPending, 0);
  EXPECT_EQ(State().cachedSegments, 7);
  EXPECT_EQ(State().vertexPos[0].x, 16.0f);  // 25% of 64
  EXPECT_EQ(State().vertexPos[6].y, 24.0f);
  // Rendering the same frame again gives the same picture.
  const host::RenderResult again = RenderAt(0);
  ExpectSameImage(again.output.ToImage(), out);
}

TEST_F(LightningTest, RestartsAndSteps) {
  // The cases below share this instance and build on one another: each change stays in force, and
  // each expected count depends on the time the previous case left behind.
  ASSERT_EQ(RenderAt(0.5).error, 0);
  struct Case {
    const char* what;
    std::function<void()> change;
    double seconds;
    bool restart;
    int32_t steps;
  };
  // A later time continues from the stored state, so 0.5 to 1.0 is 4 steps. An earlier time or a
  // changed bolt parameter starts over at time 0, so 0.75 is 6 steps. With Simulation on, even an
  // unchanged repeat starts over.
  const std::vector<Case> cases = {
      {"the same time", [] {}, 0.5, false, 0},
      {"a later time", [] {}, 1.0, false, 4},
      {"an earlier time", [] {}, 0.75, true, 6},
      {"Segments", [&] { SetInt(s, ParamSegments, 9); }, 0.75, true, 6},
      {"Random Seed", [&] { SetInt(s, ParamRandomSeed, 4); }, 0.75, true, 6},
      {"Amplitude", [&] { SetFixed(s, ParamAmplitude, F(20)); }, 0.75, true, 6},
      {"Branching", [&] { SetFixed(s, ParamBranching, F(0.5)); }, 0.75, true, 6},
      {"Width", [&] { SetFixed(s, ParamWidth, F(3)); }, 0.75, true, 6},
      {"Width Variation", [&] { SetFixed(s, ParamWidthVariation, F(0.5)); }, 0.75, true, 6},
      {"Branch Width", [&] { SetFixed(s, ParamBranchWidth, F(0.5)); }, 0.75, true, 6},
      {"Pull Force", [&] { SetFixed(s, ParamPullForce, F(3)); }, 0.75, true, 6},
      {"Pull Direction", [&] { SetAngle(s, ParamPullDirection, F(45)); }, 0.75, true, 6},
      {"Start point", [&] { SetPoint(s, ParamStart, F(3), F(4)); }, 0.75, true, 6},
      {"End point", [&] { SetPoint(s, ParamEnd, F(50), F(40)); }, 0.75, true, 6},
      {"Core Width (no restart)", [&] { SetFixed(s, ParamCoreWidth, F(0.1)); }, 0.75, false, 0},
      {"Speed (no restart)", [&] { SetInt(s, ParamSpeed, 3); }, 0.75, false, 0},
      {"Simulation", [&] { SetCheckbox(s, ParamSimulation, 1); }, 0.75, true, 6},
      {"Simulation again", [] {}, 0.75, true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    Log();
    ASSERT_EQ(RenderAt(c.seconds).error, 0);
    EXPECT_EQ(CheckoutsLogged("index=1 time=0/65536"), c.restart ? 1 : 0);
    EXPECT_EQ(CheckoutsLogged("index=13 "), c.steps);  // Speed: once per step
    // Besides index 4, counted apart, a restart makes 3 check-outs and each step 12. A restart
    // with 6 steps thus makes 3 + 72 = 75, and a repeat at the same time makes none.
    EXPECT_EQ(CheckoutsLogged() - CheckoutsLogged("index=4 ") - (c.restart ? 3 : 0), 12 * c.steps);
    // Times are kept in ticks of 1/3000 s, so the expected value goes through the same rounding.
    EXPECT_EQ(State().lastTime, double(RoundToInt32(c.seconds * 3000)) / 3000);
  }
}

TEST_F(LightningTest, EqualInstancesEqualStatesAndSequences) {
  host::EffectSession other(LoadEffect("Lightning"));
  other.Open();
  other.SetLayer(0, Ramp(64, 48));
  // Both instances get the same settings, so only their render history differs.
  for (auto* session : {&s, &other}) {
    SetFixed(*session, ParamBranching, F(0.8));
    SetFixed(*session, ParamPullForce, F(20));
  }
  ASSERT_EQ(RenderAt(0.25).error, 0);
  // This instance takes 2 steps and then 10 more, the other all 12 in one render. Byte-equal
  // records show that drawing the frame in between leaves no trace in the state.
  ASSERT_EQ(RenderAt(1.5).error, 0);
  host::RenderRequest r;
  r.seconds = 1.5, r.fps = 8;
  ASSERT_EQ(other.Render(r).error, 0);
  EXPECT_EQ(s.StoreInstance(), other.StoreInstance());

  // With "Simulation" on, frame k of a sequence is the single render at its time.
  SetCheckbox(s, ParamSimulation, 1);
  std::vector<host::Image> sequence;
  for (int k = 0; k < 5; ++k) sequence.push_back(RenderAt(k / 8.0).output.ToImage());
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // A new session for each frame, so no state from the sequence or from the previous k can help
    // the picture match.
    host::EffectSession single(LoadEffect("Lightning"));
    single.Open();
    single.SetLayer(0, Ramp(64, 48));
    SetFixed(single, ParamBranching, F(0.8));
    SetFixed(single, ParamPullForce, F(20));
    SetCheckbox(single, ParamSimulation, 1);
    r.seconds = k / 8.0;
    ExpectSameImage(single.Render(r).output.ToImage(), sequence[size_t(k)]);
  }
}

TEST_F(LightningTest, FramesInOrderCostOneStepEach) {
  ASSERT_EQ(RenderAt(0).error, 0);
  for (int k = 1; k < 6; ++k) {
    Log();
    ASSERT_EQ(RenderAt(k / 8.0).error, 0);
    // Exactly one step's worth: a needless restart would add its own 3 check-outs and replay the
    // earlier frames.
    EXPECT_EQ(CheckoutsLogged() - CheckoutsLogged("index=4 "), 12) << k;
  }
}

TEST_F(LightningTest, EndpointWandersPerFrameNotPerRender) {
  // With the endpoint free and Simulation on, each render restarts, so the repeat below matches
  // only if the wander depends on the frame and not on how many renders came before.
  SetCheckbox(s, ParamFixedEndpoint, 0);
  SetCheckbox(s, ParamSimulation, 1);
  const host::Image a = RenderAt(0.5).output.ToImage();
  ExpectSameImage(RenderAt(0.5).output.ToImage(), a);
  EXPECT_NE(std::memcmp(RenderAt(0.625).output.ToImage().pixels.data(), a.pixels.data(), a.pixels.size() * 4), 0);
  // The default end is at 75% of 64. The wander may shift what is drawn but must not be written
  // back into the bolt, where it would pile up from frame to frame.
  EXPECT_EQ(State().vertexPos[6].x, 48.0f);  // the simulated end stays put
}

TEST_F(LightningTest, DegenerateInputsFinishWithFiniteState) {
  struct Case {
    const char* what;
    std::function<void()> set;
    double seconds, fps;
  };
  // Settings carry over from case to case, so the pulled case still has equal ends. In the last
  // two, 40000 s at 0.01 frames a second is 400 frames of 100 s, and a frame at 1e9 a second is
  // far shorter than one tick of 1/3000 s.
  const std::vector<Case> cases = {
      {"start equals end", [&] { SetPoint(s, ParamEnd, F(16), F(24)), SetPoint(s, ParamStart, F(16), F(24)); }, 2, 8},
      {"start equals end, pulled", [&] { SetFixed(s, ParamPullForce, F(500)); }, 3, 8},
      {"amplitude 0", [&] { SetFixed(s, ParamAmplitude, 0); }, 1, 8},
      {"core width 0", [&] { SetFixed(s, ParamCoreWidth, 0); }, 1, 8},
      {"far points", [&] { SetPoint(s, ParamStart, F(-30000), F(-30000)), SetPoint(s, ParamEnd, F(30000), F(20)); }, 1, 8},
      {"out-of-range sliders",
       [&] {
         SetInt(s, ParamSegments, 1000), SetInt(s, ParamDetailLevel, 12), SetInt(s, ParamSpeed, 0);
         SetInt(s, ParamBranchSegments, 1 << 30);
         SetPoint(s, ParamStart, F(5), F(5));
       },
       1, 8},
      {"past 32767 s", [&] { SetInt(s, ParamSegments, 5), SetInt(s, ParamSpeed, 1); }, 40000, 0.01},
      {"no frame step", [] {}, 50, 1e9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    const host::RenderResult r = RenderAt(c.seconds, c.fps);
    EXPECT_EQ(r.error, 0);
    const LightningState& st = State();
    for (int i = 0; i < VertexCount(st); ++i) {
      EXPECT_TRUE(std::isfinite(st.vertexPos[i].x) && std::isfinite(st.vertexPos[i].y)) << i;
      EXPECT_TRUE(std::isfinite(st.vertexVel[i].x)) << i;
    }
    for (const BranchRecord& b : st.branches) EXPECT_FALSE(std::isnan(b.segLength));
    EXPECT_TRUE(s.instrumentation().faults.empty());
  }
  // Start on the end: no bolt, the layer composited as it is.
  host::EffectSession still(LoadEffect("Lightning"));
  still.Open();
  still.SetLayer(0, Ramp(64, 48));
  SetPoint(still, ParamStart, F(20), F(20));
  SetPoint(still, ParamEnd, F(20), F(20));
  host::RenderRequest r;
  r.seconds = 1, r.fps = 8;
  ExpectSameImage(still.Render(r).output.ToImage(), Ramp(64, 48));
}

TEST_F(LightningTest, InterruptedRenderCachesRestartsAndDoesNotComposite) {
  ASSERT_EQ(RenderAt(0.25).error, 0);
  Log();
  // The second poll from here is refused, which falls in the drawing: lastTime has already reached
  // 0.5 when the render returns.
  s.instrumentation().interruptAt = s.instrumentation().polls + 2;
  EXPECT_EQ(RenderAt(0.5).error, ErrInterrupted);
  EXPECT_EQ(s.instrumentation().callsByRoutine.count("transferWorld"), 1u);  // from the first render only
  EXPECT_EQ(s.instrumentation().callsByRoutine["transferWorld"], 1);
  // Needed because lastTime was stored: a retry at 0.5 would otherwise look like a repeat of a
  // finished frame and skip the restart.
  EXPECT_EQ(State().restartPending, 1);
  EXPECT_EQ(State().lastTime, 0.5);
  Log();
  ASSERT_EQ(RenderAt(0.5).error, 0);
  EXPECT_EQ(CheckoutsLogged("index=1 time=0/65536"), 1);
}

TEST_F(LightningTest, FlattenFreesOnlyTheBrushes) {
  ASSERT_EQ(RenderAt(0.5).error, 0);
  EXPECT_GT(s.LiveHandles(), 2u);
  const auto* block = static_cast<const uint8_t*>(*s.input().instanceData);
  // Copied before StoreInstance, which works on the live record and clears its brush slots.
  std::vector<uint8_t> before(block, block + sizeof(LightningState));
  const std::vector<uint8_t> stored = s.StoreInstance();
  ASSERT_EQ(stored.size(), 2936u);
  EXPECT_EQ(s.LiveHandles(), 2u);  // the global block and the record
  // These 404 bytes are the 101 brush slots, 0 to 100, at 4 bytes each. Handles mean nothing once
  // stored, so they must be zero, and all other bytes must be unchanged.
  for (size_t i = 2436; i < 2840; ++i) before[i] = 0;
  EXPECT_EQ(stored, before);
}

TEST_F(LightningTest, RestoredRecordsRenderAsAFreshInstance) {
  SetFixed(s, ParamBranching, F(0.6));
  ASSERT_EQ(RenderAt(0.75).error, 0);
  const std::vector<uint8_t> stored = s.StoreInstance();
  // Takes the live instance past the stored moment, so the restored record is older than the state
  // it replaces.
  ASSERT_EQ(RenderAt(1.0).error, 0);
  s.RestoreInstance(stored);
  // A restored record is not continued: the next render starts again from time 0, which is why it
  // can match an instance that never rendered at 0.75.
  EXPECT_EQ(State().restartPending, 1);
  const host::Image restored = RenderAt(1.0).output.ToImage();

  host::EffectSession fresh(LoadEffect("Lightning"));
  fresh.Open();
  fresh.SetLayer(0, Ramp(64, 48));
  SetFixed(fresh, ParamBranching, F(0.6));
  host::RenderRequest r;
  r.seconds = 1, r.fps = 8;
  ExpectSameImage(fresh.Render(r).output.ToImage(), restored);

  // Garbage that the re-creation never reads: accepted, and still a fresh instance.
  std::vector<uint8_t> garbage = stored;
  const float nan = NAN;
  // Fills the first 100 floats with NaN and puts 1000 into the integer after them. The restart
  // must rewrite all of this before reading it, or the picture would differ.
  for (size_t i = 0; i < 400; i += 4) std::memcpy(&garbage[i], &nan, 4);
  const int32_t thousand = 1000;
  std::memcpy(&garbage[400], &thousand, 4);
  s.RestoreInstance(garbage);
  ExpectSameImage(RenderAt(1.0).output.ToImage(), restored);
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

TEST_F(LightningTest, DamagedRecordsAreRefused) {
  ASSERT_EQ(RenderAt(0.25).error, 0);
  const std::vector<uint8_t> stored = s.StoreInstance();
  const size_t handles = s.LiveHandles();
  Log();
  // A record has exactly 2936 bytes; one byte less and one more are both refused, as are 0 and 1.
  for (size_t size : {size_t(0), size_t(2935), size_t(2937), size_t(1)}) {
    SCOPED_TRACE(size);
    EXPECT_THROW(s.RestoreInstance(std::vector<uint8_t>(size, 0)), host::ModuleError);
  }
  for (const host::HostCall& c : s.instrumentation().log) EXPECT_NE(c.routine, "lockHandle");  // no module code ran
  EXPECT_EQ(s.LiveHandles(), handles);

  std::vector<uint8_t> foreign = stored;
  const uint32_t bad = 0xDEADBEEF;
  // Stored records have zero in each brush slot. Anything else would later be taken for a handle
  // that this session never issued, so the record has to be refused.
  for (size_t i = 2436; i < 2840; i += 4) std::memcpy(&foreign[i], &bad, 4);
  EXPECT_THROW(s.RestoreInstance(foreign), host::ModuleError);
  EXPECT_EQ(s.LiveHandles(), handles);
  // The refused record may have left fault entries, and the final check of this test reads the
  // whole list.
  s.instrumentation().faults.clear();
  ASSERT_EQ(RenderAt(0.5).error, 0);  // a fresh instance took its place

  // Random damage: restore, then render; nothing may crash or leak.
  std::mt19937 rng(1234);
  // The fixed seed makes every run damage the same bytes. A round overwrites 1 to 7 bytes, and
  // each fifth round also plants a bad value in one of the 101 brush slots.
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> bytes = stored;
    for (int k = 0; k < 1 + round % 7; ++k) bytes[rng() % bytes.size()] = uint8_t(rng());
    if (round % 5 == 0) std::memcpy(&bytes[2436 + 4 * (rng() % 101)], &bad, 4);
    // Acceptance and refusal are both fine here; what counts is that the render afterwards
    // succeeds either way.
    try {
      s.RestoreInstance(bytes);
    } catch (const host::ModuleError&) {
    }
    EXPECT_EQ(RenderAt(0.125 * (round % 4)).error, 0);
  }
  for (const std::string& f : s.instrumentation().faults) EXPECT_NE(f.find("did not give"), std::string::npos) << f;
}

TEST_F(LightningTest, InstanceCommandsFailCleanly) {
  // Create: a failed handle is out of memory with no instance; a failed lock disposes it.
  for (const char* routine : {"newHandle", "lockHandle"}) {
    SCOPED_TRACE(routine);
    host::EffectSession c(LoadEffect("Lightning"));
    // The commands are sent one by one instead of through Open, so that the failure can be armed
    // between startup and instance creation.
    ASSERT_EQ(c.Call(CmdStartup), 0);
    ASSERT_EQ(c.Call(CmdDefineParams), 0);
    c.instrumentation().failRoutine = routine;
    // failAt is compared with the running count for the routine, so one more than the count so far
    // means the very next call.
    c.instrumentation().failAt = c.instrumentation().callsByRoutine[routine] + 1;
    const int32_t err = c.Call(CmdInstanceCreate);
    // A failed allocation is reported as out of memory, whereas a failed lock passes on the host's
    // own code.
    EXPECT_EQ(err, std::string(routine) == "newHandle" ? ErrOutOfMemory : c.instrumentation().failCode);
    EXPECT_EQ(c.reply().instanceData, nullptr);
    // Only the global block from startup remains, so a record whose lock failed has been disposed
    // again.
    EXPECT_EQ(c.LiveHandles(), 1u);
    EXPECT_EQ(c.Call(CmdRender), ErrDamagedInstance);  // no instance: nothing to render from
    EXPECT_EQ(c.Call(CmdShutdown), 0);
    EXPECT_EQ(c.LiveHandles(), 0u);
  }
  // Flatten, dispose and re-create pass a failed lock on and keep the record.
  for (uint32_t cmd : {uint32_t(CmdInstanceFlatten), uint32_t(CmdInstanceDispose), uint32_t(CmdInstanceRecreate)}) {
    SCOPED_TRACE(cmd);
    ASSERT_EQ(RenderAt(0.25).error, 0);
    const size_t handles = s.LiveHandles();
    s.instrumentation().failRoutine = "lockHandle";
    s.instrumentation().failAt = s.instrumentation().callsByRoutine["lockHandle"] + 1;
    EXPECT_EQ(s.Call(cmd), s.instrumentation().failCode);
    EXPECT_NE(s.input().instanceData, nullptr);
    EXPECT_EQ(s.LiveHandles(), handles);
    // Disarms the failure; the render at the top of the next pass needs its locks to work.
    s.instrumentation().failAt = 0;
  }
  // Re-create whose create fails: out of memory, no instance, nothing left behind.
  s.instrumentation().failRoutine = "newHandle";
  s.instrumentation().failAt = s.instrumentation().callsByRoutine["newHandle"] + 1;
  EXPECT_EQ(s.Call(CmdInstanceRecreate), ErrOutOfMemory);
  // Only the global block is left: the old record was released before the allocation of its
  // replacement failed.
  EXPECT_EQ(s.LiveHandles(), 1u);
  EXPECT_FALSE(s.HasInstanceData());
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

TEST_F(LightningTest, MissingBrushEndsTheRenderWithoutComposite) {
  Log();
  s.instrumentation().failRoutine = "newHandle";
  // Open has already created the instance, so the next allocation is the first brush, made while
  // the bolt is being drawn.
  s.instrumentation().failAt = s.instrumentation().callsByRoutine["newHandle"] + 1;
  EXPECT_EQ(RenderAt(0.25).error, ErrOutOfMemory);
  for (const host::HostCall& c : s.instrumentation().log) EXPECT_NE(c.routine, "transferWorld");
  EXPECT_EQ(State().restartPending, 1);
  // The global block and the record: the failed brush leaves no partly built block behind.
  EXPECT_EQ(s.LiveHandles(), 2u);
}

// Rerunning at each frame, every render restarts and steps again, so each one makes the same
// calls; a first render builds the brushes the sweep's renders then find in the cache.
TEST_F(LightningTest, FailureSweeps) {
  SetFixed(s, ParamBranching, F(0.9));
  SetCheckbox(s, ParamSimulation, 1);
  host::RenderRequest r;
  r.seconds = 0.25, r.fps = 8;
  ASSERT_EQ(s.Render(r).error, 0);
  SweepCounts n;
  EXPECT_TRUE(FailureSweep(s, r, &n));
  // Lower bounds that keep the sweep meaningful: a render that returned early would offer few
  // calls to fail and would pass without testing much.
  EXPECT_GT(n.calls, 30);
  EXPECT_GT(n.polls, 20);
  for (int32_t mode : {1, 3}) {
    SetPopup(s, ParamBlendingMode, mode);
    EXPECT_TRUE(FailureSweep(s, r)) << mode;
  }
  // With Simulation off a repeat at 0.25 s takes no steps unless an earlier failure left a restart
  // pending, so this sweep covers the short path as well.
  SetCheckbox(s, ParamSimulation, 0);
  ASSERT_EQ(s.Render(r).error, 0);
  EXPECT_TRUE(FailureSweep(s, r));
}

}  // namespace
}  // namespace orv::test::lightning_cases
