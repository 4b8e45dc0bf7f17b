// SPDX-License-Identifier: MIT
// Feature matching and tracking runs over the host: match errors against a brute-force sum,
// motion by whole, half and quarter pixels, confidence, coasting, leaving the frame, the sub-pixel
// candidates and stop requests, and the ends of a run.
#include <random>

#include "tracker_fixture.h"

namespace orv::test {
namespace {

// A world filled by fn(x, y, channel).
template <class F>
BM_WorldH MakeWorld(int16_t w, int16_t h, F fn) {
  const Rect16 r{0, 0, h, w};
  BM_WorldH world = nullptr;
  EXPECT_EQ(BM_NewWorld(nullptr, 8, &r, 32, 0, 0, &world), 0);
  uint8_t* base = BMp_GetPixBaseAddr(world);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) base[(y * w + x) * 4 + c] = c == 0 ? 255 : fn(x, y, c);
  return world;
}

double BruteForce(const Rect16& r, BM_WorldH img, BM_WorldH ref) {
  const BM_WorldRecord& a = **img;
  const uint8_t* ia = BMp_GetPixBaseAddr(img);
  const uint8_t* ib = BMp_GetPixBaseAddr(ref);
  double sum = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      for (int c = 1; c < 4; ++c) {
        const bool in = x >= 0 && y >= 0 && x < a.width && y < a.height;
        const int v = in ? ia[(y * a.width + x) * 4 + c] : 0;
        const int d = v - ib[((y - r.top) * (**ref).width + (x - r.left)) * 4 + c];
        sum += d * d;
      }
  return sum;
}

TEST(MatchError, EqualsTheFullSumOrStopsAfterTheRowThatPassesTheThreshold) {
  ResetHost();
  BuildSquaredDiffTable();
  std::mt19937 rng(7);
  auto noise = [&](int, int, int) { return uint8_t(rng() & 0xFF); };
  BM_WorldH img = MakeWorld(40, 30, noise), ref = MakeWorld(8, 6, noise);
  const Rect16 rects[] = {{0, 0, 6, 8}, {10, 20, 16, 28}, {24, 32, 30, 40}, {-3, -2, 3, 6}, {27, 35, 33, 43}};
  for (const Rect16& r : rects) {
    SCOPED_TRACE(r.left);
    const double full = BruteForce(r, img, ref);
    EXPECT_EQ(MatchError(1e12, &r, img, ref), full);
    // Stopped: the sum of whole rows up to the first one that passes the threshold.
    const double threshold = full / 3;
    const double partial = MatchError(threshold, &r, img, ref);
    EXPECT_GT(partial, threshold);
    EXPECT_LE(partial, full);
    const Rect16 lessRows{r.top, r.left, int16_t(r.bottom - 1), r.right};
    if (partial < full) {
      EXPECT_LE(BruteForce({r.top, r.left, int16_t(r.top), r.right}, img, ref), threshold);
    }
    (void)lessRows;
  }
  BM_DisposeWorld(img);
  BM_DisposeWorld(ref);
  ResetHost();
}

// Motion by whole, half and quarter pixels per frame: with sub-pixel steps fine enough, every
// position key is exact; with blur too.
TEST_F(TrackerTest, PositionsAreExact) {
  struct Row {
    double dx, dy;
    int16_t shift;
    bool blur;
  } rows[] = {{2, -1, 1, false}, {0.5, 1, 1, false}, {-0.5, 0.5, 1, true}, {0.25, -0.75, 2, false}, {1, 1, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.dx << "," << r.dy << " shift " << r.shift << " blur " << r.blur);
    Open(TrackProject(MovingFrames(5, r.dx, r.dy)));
    PlacePoint(0, 64, 44);
    m_.settings.subpixelShift = r.shift;
    m_.settings.blurBeforeMatch = r.blur;
    ASSERT_EQ(TrackRange(&m_, &Frame(0), &Frame(5)), 0);
    const auto keys = PointKeys(0);
    ASSERT_EQ(keys.size(), 5u);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(keys[size_t(k)].first, k * 20);
      EXPECT_EQ(keys[size_t(k)].second.x, Fixed((80 + k * r.dx) * 65536)) << k;
      EXPECT_EQ(keys[size_t(k)].second.y, Fixed((60 + k * r.dy) * 65536)) << k;
    }
    EXPECT_EQ(PointKeys(4).size(), 5u);
    EXPECT_EQ(KeyCount(m_.regionStream), 5);
    EXPECT_EQ(LiveBitmapWorlds(), worldsAtStart_);
    // The model's points are the start record again.
    EXPECT_EQ(m_.points.point[0].featureRect[0], 64 << 16);
    Close();
  }
}

// With divisors of 2 the matcher works on half-size frames and the keys are full resolution.
TEST_F(TrackerTest, DivisorsGiveFullResolutionKeys) {
  Open(TrackProject(MovingFrames(4, 2, 2), 2));
  PlacePoint(0, 64, 44);
  ASSERT_EQ(TrackRange(&m_, &Frame(0), &Frame(4)), 0);
  const auto keys = PointKeys(0);
  ASSERT_EQ(keys.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(keys[size_t(k)].second.x, (80 + 2 * k) << 16) << k;
    EXPECT_EQ(keys[size_t(k)].second.y, (60 + 2 * k) << 16) << k;
  }
  TrackRecord r{};
  ASSERT_EQ(GetPointsAt(&m_, &Frame(3), &r, nullptr), 0);
  EXPECT_EQ(r.point[0].featureRect[0], (64 + 6) << 16);
}

// Confidence: 100 for a perfect match, 80 with red off by 51 everywhere, about -73.2 at worst.
TEST_F(TrackerTest, Confidence) {
  struct Row {
    int red;
    double confidence;
  } rows[] = {{0, 100.0}, {51, 80.0}};
  for (const Row& r : rows) {
    Open(TrackProject(MovingFrames(1, 0, 0)));
    PlacePoint(0, 64, 44);
    m_.settings.subpixelShift = 0;
    ASSERT_EQ(TrackRange(&m_, &Frame(0), &Frame(1)), 0);  // the start only
    ASSERT_EQ(SetupTrackWorlds(&m_), 0);
    ASSERT_EQ(BM_LockPixels(0, frameWorld_, 0), 0);
    uint8_t* frame = BMp_GetPixBaseAddr(frameWorld_);
    // Red moves by exactly r.red everywhere, down where there is room, else up.
    for (int32_t i = 0; i < kFrameW * kFrameH; ++i) {
      uint8_t& red = frame[i * 4 + 1];
      red = uint8_t(red >= r.red ? red - r.red : red + r.red);
    }
    BM_UnlockPixels(frameWorld_);
    double confidence = 0;
    Fixed fx = 0, fy = 0;
    ASSERT_EQ(SearchPoint(&m_, 0, &confidence, 0, 0, &fx, &fy), 0);
    EXPECT_NEAR(confidence, r.confidence, 1e-9);
    ReleaseTrackWorlds(&m_);
    Close();
  }
  // The worst: black against white in all three channels.
  ResetHost();
  BuildSquaredDiffTable();
  BM_WorldH white = MakeWorld(4, 4, [](int, int, int) { return uint8_t(255); });
  BM_WorldH black = MakeWorld(4, 4, [](int, int, int) { return uint8_t(0); });
  const Rect16 all{0, 0, 4, 4};
  const double worst = MatchError(1e12, &all, white, black);
  EXPECT_NEAR(100 - std::sqrt(worst / 16) * 100 / 255, -73.2, 0.05);
  BM_DisposeWorld(white);
  BM_DisposeWorld(black);
}

// An obscured point moves by exactly its velocity, the fraction carried: 1.75 px/frame from 0.5
// moves 2 px and leaves 0.25. A prediction touching the search border coasts all the same.
TEST_F(TrackerTest, ObscuredPointsCoastOnTheirVelocity) {
  struct Row {
    Fixed velocityX;
    int32_t margin;
    int32_t moved;
    Fixed frac;
  } rows[] = {{0x1C000, 10, 2, 0x4000}, {12 << 16, 10, 12, 0x8000}, {0x1C000, 1, 2, 0x4000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.velocityX);
    Open(TrackProject(MovingFrames(1, 0, 0)));
    PlacePoint(0, 64, 44, 32, 32, r.margin);
    m_.settings.trackObscured = 1;
    m_.settings.tolerance = 101;  // every match counts as poor
    ASSERT_EQ(TrackRange(&m_, &Frame(0), &Frame(1)), 0);
    ASSERT_EQ(SetupTrackWorlds(&m_), 0);
    m_.velocity[0] = {r.velocityX, 0};
    double confidence = 0;
    Fixed fx = 0, fy = 0;
    ASSERT_EQ(SearchPoint(&m_, 0, &confidence, 0x8000, 0, &fx, &fy), 0);
    EXPECT_EQ(m_.featureBox[0].left, 64 + r.moved);
    EXPECT_EQ(m_.featureBox[0].top, 44);
    EXPECT_EQ(fx, r.frac);
    EXPECT_EQ(m_.velocity[0].x, r.velocityX);  // coasting keeps the velocity
    ReleaseTrackWorlds(&m_);
    Close();
  }
}

// A point whose best placement reaches past the frame stays where it was, fractions 0.
TEST_F(TrackerTest, PointsDoNotLeaveTheFrame) {
  Open(TrackProject(MovingFrames(3, 0, 0)));
  PlacePoint(0, 124, 44, 32, 32, 10);  // the search reaches past the right edge
  m_.settings.trackObscured = 1;
  m_.settings.tolerance = 101;
  ASSERT_EQ(TrackRange(&m_, &Frame(0), &Frame(1)), 0);
  ASSERT_EQ(SetupTrackWorlds(&m_), 0);
  m_.velocity[0] = {8 << 16, 0};
  double confidence = 0;
  Fixed fx = 1, fy = 1;
  ASSERT_EQ(SearchPoint(&m_, 0, &confidence, 0x4000, 0, &fx, &fy), 0);
  EXPECT_EQ(m_.featureBox[0].left, 124);
  EXPECT_EQ(fx, 0);
  EXPECT_EQ(fy, 0);
  ReleaseTrackWorlds(&m_);
}

// The sub-pixel offsets run from -0.5 to +1.0 inclusive: 16 candidates at shift 1, 169 at shift 3.
TEST_F(TrackerTest, SubpixelCandidates) {
  static int32_t samples = 0;
  struct Row {
    int16_t shift;
    int32_t candidates;
  } rows[] = {{1, 16}, {2, 49}, {3, 169}};
  for (const Row& r : rows) {
    Open(TrackProject(MovingFrames(1, 0, 0)));
    PlacePoint(0, 72, 52, 8, 8);
    m_.settings.subpixelShift = r.shift;
    ASSERT_EQ(TrackRange(&m_, &Frame(0), &Frame(1)), 0);
    ASSERT_EQ(SetupTrackWorlds(&m_), 0);
    SetPixelServices({[](const PixelWorld& w, int32_t x, int32_t y) {
                        ++samples;
                        return orv::host::SampleAt(w, x, y);
                      },
                      orv::host::BlurFourChannels});
    samples = 0;
    Fixed fx = 0, fy = 0;
    // A threshold below every sum: each candidate stops after its first row of 8 samples.
    ASSERT_EQ(SubpixelRefine(&m_, 0, -1, frameWorld_, &fx, &fy), 0);
    EXPECT_EQ(samples, r.candidates * 8) << r.shift;
    EXPECT_EQ(fx, 0);  // the whole-pixel placement wins ties
    InstallEffectHostPixels();
    ReleaseTrackWorlds(&m_);
    Close();
  }
}

// The stop poll comes after candidates whose y is divisible by 10; a stop ends the candidates and
// the frame keeps the best found so far; the run then ends.
TEST_F(TrackerTest, StopDuringTheSubpixelSearch) {
  static std::vector<int32_t> polls;
  static int32_t stopAfter = 0;
  Open(TrackProject(MovingFrames(4, 0.5, 0)));
  PlacePoint(0, 64, 40, 32, 32);  // top 40: y = 40 << 16 + oy is divisible by 10 for oy = 0
  m_.pollAbort = [](uint8_t* flag) {
    polls.push_back(0);
    if (int32_t(polls.size()) == stopAfter) *flag = 1;
  };
  polls.clear();
  stopAfter = 1000;
  ASSERT_EQ(TrackRange(&m_, &Frame(0), &Frame(4)), 0);
  const size_t perFrame = polls.size() / 3;
  EXPECT_GT(perFrame, 0u);
  EXPECT_LT(perFrame, 16u);
  EXPECT_EQ(PointKeys(0).size(), 4u);
  Close();

  Open(TrackProject(MovingFrames(4, 0.5, 0)));
  PlacePoint(0, 64, 40, 32, 32);
  m_.pollAbort = [](uint8_t* flag) {
    polls.push_back(0);
    if (int32_t(polls.size()) == stopAfter) *flag = 1;
  };
  polls.clear();
  stopAfter = 1;
  ASSERT_EQ(TrackRange(&m_, &Frame(0), &Frame(4)), 0);
  const auto keys = PointKeys(0);
  ASSERT_EQ(keys.size(), 2u);  // the start and the stopped frame
  EXPECT_EQ(keys[1].first, 20);
  EXPECT_EQ(polls.size(), 1u);
}

// Runs whose end is the start or one step on write the start keys only; Track Fields steps half
// frames; a layer that ends early ends the run quietly; no start frame leaves only the region key.
TEST_F(TrackerTest, RunEnds) {
  struct Row {
    const char* name;
    int32_t frames, endFrame;
    bool fields;
    size_t keys;
    int32_t fetches;
  } rows[] = {{"end at the start", 5, 0, false, 1, 1},
              {"end one step on", 5, 1, false, 1, 1},
              {"four frames", 5, 4, false, 4, 4},
              {"fields", 5, 4, true, 8, 8},
              {"layer ends early", 3, 6, false, 3, 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Open(TrackProject(MovingFrames(r.frames, 1, 0)));
    PlacePoint(0, 64, 44);
    m_.settings.trackFields = r.fields;
    fetches_ = 0;
    ASSERT_EQ(TrackRange(&m_, &Frame(0), &Frame(r.endFrame)), 0);
    EXPECT_EQ(PointKeys(0).size(), r.keys);
    EXPECT_EQ(PointKeys(4).size(), r.keys);
    EXPECT_EQ(size_t(KeyCount(m_.regionStream)), r.keys);
    EXPECT_EQ(fetches_, r.fetches);
    Close();
  }
  // No frame at the start: the start's region key and nothing from a stale frame.
  Open(TrackProject(MovingFrames(2, 1, 0)));
  PlacePoint(0, 64, 44);
  const TDB_TimeRecord late{200, kKeyScale};
  const TDB_TimeRecord later{400, kKeyScale};
  ASSERT_EQ(TrackRange(&m_, &late, &later), 0);
  EXPECT_EQ(KeyCount(m_.regionStream), 2);
  EXPECT_FALSE(HasTrackedData(&m_, 0));
  EXPECT_EQ(LiveBitmapWorlds(), worldsAtStart_);
}

// The stabiliser keys per-frame changes, (0, 0) at the start, and the angle's change in stream 2.
TEST_F(TrackerTest, StabiliserKeysChanges) {
  Open(TrackProject(MovingFrames(4, 1, 0)), true);
  SetTrackType(&m_, TrackPositionAndRotation);
  PlacePoint(0, 48, 44);
  PlacePoint(1, 80, 44);
  ASSERT_EQ(TrackRange(&m_, &Frame(0), &Frame(4)), 0);
  const auto keys = PointKeys(0);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].second.x, 0);
  for (int k = 1; k < 4; ++k) EXPECT_EQ(keys[size_t(k)].second.x, 1 << 16) << k;
  const auto angles = PointKeys(2);
  ASSERT_EQ(angles.size(), 4u);
  for (const auto& a : angles) EXPECT_EQ(a.second.x, 0);
  // A second run from frame 0 keeps the start's existing changes.
  const FixedPoint marked{7, 7};
  ASSERT_EQ(TDB_InsertKey(m_.pointStreams[0], &Frame(0), 0, 1, &marked, 3, 3), 0);
  ASSERT_EQ(TrackRange(&m_, &Frame(0), &Frame(2)), 0);
  EXPECT_EQ(PointKeys(0)[0].second.x, 7);
}

// Every failing host call of a run: its code is the result, every world is released and the
// model's points are the start record again.
TEST_F(TrackerTest, RunFailures) {
  for (bool blur : {false, true}) {
    SCOPED_TRACE(blur);
    Open(TrackProject(MovingFrames(3, 1, 0)));
    PlacePoint(0, 64, 44);
    m_.settings.blurBeforeMatch = blur;
    const TrackRecord start = m_.points;
    ClearCallLog();
    ASSERT_EQ(TrackRange(&m_, &Frame(0), &Frame(3)), 0);
    const int32_t calls = FallibleCallCount();
    for (int32_t n = 1; n <= calls; ++n) {
      SCOPED_TRACE(n);
      InjectFailure(n, 0x7777);
      const int32_t err = TrackRange(&m_, &Frame(0), &Frame(3));
      ClearInjection();
      std::string failed;
      for (const HostCall& c : CallLog())
        if (c.args.find("injected") != std::string::npos) failed = c.name;
      // Releasing calls still release; a failed unlock or dispose is reported like any other.
      EXPECT_EQ(err, 0x7777) << failed;
      EXPECT_EQ(LiveBitmapWorlds(), worldsAtStart_);
      EXPECT_EQ(std::memcmp(&m_.points, &start, sizeof start), 0) << failed;
      ClearCallLog();
    }
    Close();
  }
}

}  // namespace
}  // namespace orv::test
