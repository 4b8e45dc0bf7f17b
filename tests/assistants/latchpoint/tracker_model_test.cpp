// SPDX-License-Identifier: MIT
// The tracker model over the host: defaults, track types, key tests, clearing, and the lookups a
// settings file uses.
#include "tracker_fixture.h"

namespace orv::test {
namespace {

// Counts the log entries with this name since the log was last cleared. A test that expects zero
// clears the log after Open(), so that calls made while opening cannot count.
int32_t CallsNamed(const char* name) {
  int32_t n = 0;
  for (const HostCall& c : CallLog()) n += c.name == name;
  return n;
}

TEST_F(TrackerTest, DefaultsFollowTheSourceSize) {
  // cx and cy are half the source size in 16.16 fixed point, rounded down: 101 x 51 gives the
  // centre (50, 25).
  struct Row {
    int16_t width, height;
    Fixed cx, cy;
  } rows[] = {{160, 120, 80 << 16, 60 << 16}, {101, 51, 50 << 16, 25 << 16}, {60, 40, 30 << 16, 20 << 16}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.width);
    ProjectValue p = TrackProject(MovingFrames(1, 0, 0));
    p.comps[0].layers[0].source.width = r.width;
    p.comps[0].layers[0].source.height = r.height;
    // The shared frames are 160 x 120 and would contradict the size just set, so the source goes
    // without pixels.
    p.comps[0].layers[0].source.frames = nullptr;
    Open(p);
    EXPECT_EQ(m_.layerWidth, r.width);
    const TrackPoint& p0 = m_.points.point[0];
    // Point 0's feature starts 43 pixels left of the centre. For the 60 wide layer that is 30 - 43
    // = -13, which must not be clamped to 0.
    EXPECT_EQ(p0.featureRect[0], r.cx - (43 << 16));  // negative for a narrow layer, and kept
    EXPECT_EQ(p0.featureRect[3], r.cy - (11 << 16));
    // Point 3 mirrors point 0 about the centre, so its right edge lies as far out as point 0's
    // left edge.
    EXPECT_EQ(m_.points.point[3].featureRect[2], r.cx + (43 << 16));
    // The search frame reaches 10 pixels beyond the feature: 53 = 43 + 10.
    EXPECT_EQ(p0.searchRect[0], r.cx - (53 << 16));
    EXPECT_EQ(p0.attachOffset[0], 16 << 16);
    EXPECT_EQ(p0.confidence, 100.0);
    // The fixture's layer runs at 30 fps, and 1/30 s is 20 units of the 600 scale.
    EXPECT_EQ(m_.settings.frameDuration, (TDB_TimeRecord{20, kKeyScale}));
    EXPECT_EQ(m_.settings.subpixelShift, 1);
    EXPECT_EQ(m_.settings.tolerance, 80);
    EXPECT_EQ(m_.settings.blurRadius, 2);
    EXPECT_EQ(m_.quadfitEffectIndex, 0);
    EXPECT_EQ(KeyCount(m_.regionStream), 1);
    TDB_TimeRecord t{};
    ASSERT_EQ(TDB_IndexToTime(m_.regionStream, 0, &t), 0);
    EXPECT_EQ(t.timeValue, 0);
    // The region stream has its one key at time 0, so a later time must read back that same
    // record, byte for byte, while isKey says that no key stands there.
    TrackRecord back{};
    const TDB_TimeRecord later{12345, kKeyScale};
    uint8_t isKey = 1;
    ASSERT_EQ(GetPointsAt(&m_, &later, &back, &isKey), 0);
    EXPECT_EQ(std::memcmp(&back, &m_.points, sizeof back), 0);
    EXPECT_EQ(isKey, 0);
    Close();
  }
}

TEST_F(TrackerTest, TrackTypesAndSteps) {
  Open(TrackProject(MovingFrames(1, 0, 0)));
  // 7 and -1 must give the same four points as 3, not an error or an empty track.
  const std::pair<int32_t, int16_t> types[] = {{0, 1}, {1, 2}, {2, 2}, {3, 4}, {7, 4}, {-1, 4}};
  for (auto [type, points] : types) {
    SetTrackType(&m_, type);
    EXPECT_EQ(m_.pointCount, points) << type;
  }
  TDB_TimeRecord step{};
  // Tracking fields halves the step: a frame of 20 units becomes 10.
  m_.settings.trackFields = 1;
  ASSERT_EQ(GetTrackStep(&m_, &step), 0);
  EXPECT_EQ(step, (TDB_TimeRecord{10, kKeyScale}));
  // The rate is 16.16 fixed point and goes in by address; with the duration null, it alone decides
  // the result, 1/25.
  const int32_t fps = 25 << 16;
  ASSERT_EQ(SetFrameDuration(&m_, nullptr, &fps), 0);
  EXPECT_EQ(m_.settings.frameDuration, (TDB_TimeRecord{1, 25}));
}

// The key count comes from the header: an empty or constant stream is never asked for an index.
TEST_F(TrackerTest, KeyTestsReadTheKeyCountFirst) {
  Open(TrackProject(MovingFrames(1, 0, 0)));
  ClearCallLog();
  // Preset to 1, so the zero expected below proves that the call wrote the flag.
  uint8_t has = 1;
  EXPECT_EQ(HasKeyAt(&m_, &Frame(0), &has, 0), 0);
  EXPECT_EQ(has, 0);
  EXPECT_FALSE(HasTrackedData(&m_, 0));
  EXPECT_EQ(CallsNamed("TDB_TimeToIndex"), 0);
  const FixedPoint v{1, 2};
  ASSERT_EQ(TDB_InsertKey(m_.pointStreams[0], &Frame(1), 0, 1, &v, 3, 3), 0);
  EXPECT_TRUE(HasTrackedData(&m_, 0));
  EXPECT_EQ(HasKeyAt(&m_, &Frame(1), &has, 0), 0);
  EXPECT_EQ(has, 1);
  EXPECT_EQ(HasKeyAt(&m_, &Frame(2), &has, 0), 0);
  EXPECT_EQ(has, 0);
  ASSERT_EQ(TDB_SetConstant(m_.pointStreams[0], 1, 0), 0);
  EXPECT_FALSE(HasTrackedData(&m_, 0));  // constant, although it holds a value
  EXPECT_NE((*m_.pointStreams[0])->constantValue, int32_t(0x80000000u));
}

// Keys at frames 0..3 in every stream; a clear of 1..2 keeps 0 and 3; a clear of everything leaves
// the region stream constant at the earliest record, and a Position track stops at the empty
// point stream 1 (point stream 4 keeps its keys).
TEST_F(TrackerTest, ClearTrackedRange) {
  Open(TrackProject(MovingFrames(1, 0, 0)));
  auto fill = [&](std::initializer_list<int> streams) {
    for (int32_t k = 0; k < 4; ++k) {
      TrackRecord r = m_.points;
      // The confidence carries the frame number, which tells later which of the four records
      // survived a clear.
      r.point[0].confidence = k;
      ASSERT_EQ(SetPointsAt(&m_, &Frame(k), &r), 0);
      for (int s : streams) {
        const FixedPoint v{k, s};
        ASSERT_EQ(TDB_InsertKey(m_.pointStreams[s], &Frame(k), 0, 1, &v, 3, 3), 0);
      }
    }
  };
  fill({0, 1, 2, 3, 4});
  ASSERT_EQ(ClearTrackedRange(&m_, &Frame(1), &Frame(2)), 0);
  for (int s = 0; s < 5; ++s) {
    const auto keys = PointKeys(s);
    ASSERT_EQ(keys.size(), 2u);
    // Times are in 1/600 s, so the keys left are frame 0 at 0 and frame 3 at 3 * 20 = 60. Both
    // ends of the cleared range are inclusive.
    EXPECT_EQ(keys[0].first, 0);
    EXPECT_EQ(keys[1].first, 60);
  }
  EXPECT_EQ(KeyCount(m_.regionStream), 2);

  // The range runs past the last key, which stands at frame 3; that is no error.
  ASSERT_EQ(ClearTrackedRange(&m_, &Frame(0), &Frame(9)), 0);
  EXPECT_EQ(KeyCount(m_.regionStream), 0);
  EXPECT_TRUE((*m_.regionStream)->streamFlags & StreamConstant);
  // Frames 0 and 3 were left, with confidences 0 and 3. Reading 0 shows that the earlier record
  // was taken, and not the default of 100.
  EXPECT_EQ(m_.points.point[0].confidence, 0.0);  // the earliest record of the range
  TrackRecord r{};
  uint8_t isKey = 1;
  ASSERT_EQ(GetPointsAt(&m_, &Frame(7), &r, &isKey), 0);
  EXPECT_EQ(r.point[0].confidence, 0.0);
  EXPECT_EQ(isKey, 0);
  for (int s = 0; s < 5; ++s) EXPECT_FALSE(HasTrackedData(&m_, int16_t(s)));

  // The clear left the region stream constant, so it is switched back before fill() gives it keys
  // again.
  ASSERT_EQ(TDB_SetConstant(m_.regionStream, 0, 0), 0);
  fill({0, 4});
  ASSERT_EQ(ClearTrackedRange(&m_, &Frame(0), &Frame(9)), 0);
  EXPECT_FALSE(HasTrackedData(&m_, 0));
  EXPECT_EQ(PointKeys(4).size(), 4u);
}

TEST_F(TrackerTest, ScaleDownAndUp) {
  ProjectValue p = TrackProject(MovingFrames(1, 0, 0));
  // The divisors differ so that a mix-up of the axes shows: the corner (8, 8) becomes (4, 2) and
  // the offset (16, 16) becomes (8, 4). The confidence is no length and stays as it is.
  p.comps[0].resolution[0] = 2;
  p.comps[0].resolution[1] = 4;
  Open(p);
  TrackPoint pt{{8 << 16, 8 << 16, 40 << 16, 40 << 16}, {0, 0, 48 << 16, 48 << 16}, {16 << 16, 16 << 16}, 55.5};
  TrackPoint down = pt;
  ScaleDownPoint(&m_, &down);
  EXPECT_EQ(down.featureRect[0], 4 << 16);
  EXPECT_EQ(down.featureRect[1], 2 << 16);
  EXPECT_EQ(down.attachOffset[0], 8 << 16);
  EXPECT_EQ(down.attachOffset[1], 4 << 16);
  EXPECT_EQ(down.confidence, 55.5);
  ScaleUpPoint(&m_, &down);
  // The round trip can be exact because every coordinate divides evenly by 2 or 4; other values
  // could lose low bits on the way down.
  EXPECT_EQ(std::memcmp(&down, &pt, sizeof pt), 0);
}

// Effect codes below 64 name no effect and ask the host nothing; a point parameter of an applied
// effect qualifies; the stabiliser never takes one.
TEST_F(TrackerTest, CheckEffectPoint) {
  InstalledEffect fx{"Quadfit.so", "VORN Quadfit", "Quadfit", {}};
  fx.params = {{0, "layer"}, {6, "Upper Left", 2, {0, 0}}, {1, "Count", 1, {3}}};
  SetInstalledEffects({fx});
  ProjectValue p = TrackProject(MovingFrames(1, 0, 0));
  p.comps[0].layers[0].effects = {{"VORN Quadfit"}};
  Open(p);
  struct Row {
    int16_t id;
    bool ok;
  } rows[] = {{0, false}, {5, false}, {63, false}, {-64, false}, {64, true}, {65, false},
              {66, false}, {127, false}, {128, false}};
  for (const Row& r : rows) {
    ClearCallLog();
    // 9 is neither answer, so a flag left unwritten fails the comparison. The return value is 0
    // for refused codes too: only the flag tells them apart.
    uint8_t ok = 9;
    EXPECT_EQ(CheckEffectPoint(&m_, r.id, &ok), 0) << r.id;
    EXPECT_EQ(ok, r.ok) << r.id;
    if (r.id < 64) {
      EXPECT_EQ(CallsNamed("FLT_GetParadeSeq"), 0) << r.id;
    }
  }
  // Set on the open model, so code 64, accepted in the loop above, is now refused for this reason
  // alone.
  m_.isStabilizer = 1;
  uint8_t ok = 9;
  EXPECT_EQ(CheckEffectPoint(&m_, 64, &ok), 0);
  EXPECT_EQ(ok, 0);
  SetInstalledEffects({});
}

TEST_F(TrackerTest, FindLayerById) {
  Open(TrackProject(MovingFrames(1, 0, 0)));
  const int32_t trackedId = (*LayerHandle(0, 0))->layerId, targetId = (*LayerHandle(0, 1))->layerId;
  // Ids start at 1, which makes the 0 looked up below an id that no layer has.
  EXPECT_GE(trackedId, 1);
  BEE_LayerH out = nullptr;
  uint8_t found = 0;
  EXPECT_EQ(FindLayerById(&m_, targetId, &out, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(out, LayerHandle(0, 1));
  // The tracked layer is in the comp, yet its own id must not be found: a layer cannot be the
  // target of its own track. Only the flag is checked, since out still holds the earlier match.
  for (int32_t id : {trackedId, 0, 999}) {
    EXPECT_EQ(FindLayerById(&m_, id, &out, &found), 0);
    EXPECT_EQ(found, 0) << id;
  }
}

}  // namespace
}  // namespace orv::test
