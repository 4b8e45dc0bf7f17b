// SPDX-License-Identifier: MIT
// Applying tracked motion over the host: each case's keys on offset, scaled and rotated layers,
// one undo group undone exactly, the selection restored; the angle rules; Quadfit found or
// applied, its corners and the layer's position; failures of every host call.
#include "tracker_fixture.h"

namespace orv::test {
namespace {

constexpr double kTrackedX = 320, kTrackedY = 240;  // the tracked layer's position: source + this in comp

// A project whose target layer is moved, scaled and rotated, and whose selection holds a key.
ProjectValue ApplyProject() {
  ProjectValue p = TrackProject(MovingFrames(1, 0, 0));
  LayerValue& target = p.comps[0].layers[1];
  target.streams = {Constant(2, 2, 5, 5), Constant(3, 2, 100, 50), Animated(4, 2, kKeyScale, {Key(0, 2, 2)}),
                    Constant(5, 1, 30)};
  p.comps[0].selection = {{1, 4, {0}}};
  return p;
}

InstalledEffect FakeQuadfit() {
  InstalledEffect fx{"Quadfit.so", "VORN Quadfit", "Quadfit", {}};
  fx.params = {{0, "layer"}, {6, "Upper Left", 2, {0, 0}}, {6, "Upper Right", 2, {100, 0}},
               {6, "Lower Left", 2, {0, 100}}, {6, "Lower Right", 2, {100, 100}}};
  return fx;
}

class ApplyTest : public TrackerTest {
 protected:
  // Tracked data written straight into the model: point i at frame k is pts[k][i].
  void Tracked(const std::vector<std::vector<FixedPoint>>& pts) {
    for (size_t k = 0; k < pts.size(); ++k) {
      ASSERT_EQ(SetPointsAt(&m_, &Frame(int32_t(k)), &m_.points), 0);
      for (size_t i = 0; i < pts[k].size(); ++i)
        ASSERT_EQ(TDB_InsertKey(m_.pointStreams[i], &Frame(int32_t(k)), 0, 1, &pts[k][i], 3, 3), 0);
      ASSERT_EQ(TDB_InsertKey(m_.pointStreams[4], &Frame(int32_t(k)), 0, 1, &pts[k][0], 3, 3), 0);
    }
  }
  int32_t Apply() {
    ++G_inCoDE;
    const int32_t err = ApplyTrackedData(&m_);
    --G_inCoDE;
    return err;
  }
  // Applies, checks one group of the right name, the selection as before, and undo.
  ProjectValue ApplyAndUndo(const char* group) {
    const ProjectValue before = SaveProject();
    EXPECT_EQ(Apply(), 0);
    EXPECT_FALSE(GroupOpen());
    EXPECT_EQ(UndoNames(), std::vector<std::string>{group});
    const ProjectValue after = SaveProject();
    EXPECT_EQ(after.comps[0].selection, before.comps[0].selection);
    EXPECT_TRUE(Undo());
    EXPECT_EQ(SaveProject(), before);
    EXPECT_TRUE(TakeProblems().empty());
    return after;
  }
};

FixedPoint P(double x, double y) { return {Fixed(x * 65536), Fixed(y * 65536)}; }

void ExpectKeys(const StreamValue& s, const std::vector<std::pair<double, double>>& values, int dims = 2) {
  ASSERT_EQ(s.keys.size(), values.size());
  for (size_t k = 0; k < values.size(); ++k) {
    EXPECT_EQ(s.keys[k].time, int32_t(k) * 20) << k;
    EXPECT_NEAR(s.keys[k].value[0], values[k].first, 1e-9) << k;
    if (dims > 1) {
      EXPECT_NEAR(s.keys[k].value[1], values[k].second, 1e-9) << k;
    }
  }
}

// Tracker, position to the target layer: comp coordinates of the tracked points; to an effect
// point of the tracked layer: source coordinates.
TEST_F(ApplyTest, TrackerPosition) {
  Open(ApplyProject());
  m_.settings.targetLayer = LayerHandle(0, 1);
  Tracked({{P(10, 20)}, {P(11.5, 21)}, {P(13, 22.25)}});
  const ProjectValue after = ApplyAndUndo("Latchpoint");
  ExpectKeys(StreamOf(after, 3, 1), {{330, 260}, {331.5, 261}, {333, 262.25}});
  EXPECT_EQ(StreamOf(after, 3, 1).keys[1].inCode, 0);
  EXPECT_EQ(StreamOf(after, 3, 1).keys[1].outCode, 1);

  SetInstalledEffects({FakeQuadfit()});
  ProjectValue p = ApplyProject();
  p.comps[0].layers[0].effects = {{"VORN Quadfit"}};
  p.comps[0].layers[0].streams.push_back(Constant(64, 2, 0, 0));
  p.comps[0].layers[0].streams.push_back(Constant(65, 2, 0, 0));
  Open(p);
  m_.settings.applyToEffectPoint = 1;
  m_.settings.effectPointStream = 65;
  Tracked({{P(10, 20)}, {P(11.5, 21)}});
  ExpectKeys(StreamOf(ApplyAndUndo("Latchpoint"), 65, 0), {{10, 20}, {11.5, 21}});
  SetInstalledEffects({});
}

// The line from point 0 to point 1 turning from 170 to -170 degrees keys 170 and 190; a line
// pointing straight left keys -180 first.
TEST_F(ApplyTest, TrackerRotation) {
  struct Row {
    int32_t type;
    std::vector<double> angles, keys;
  } rows[] = {{TrackPositionAndRotation, {170, -170, -100}, {170, 190, 260}}, {TrackRotation, {180, 170}, {-180, -190}}};
  for (const Row& r : rows) {
    Open(ApplyProject());
    SetTrackType(&m_, r.type);
    m_.settings.targetLayer = LayerHandle(0, 1);
    std::vector<std::vector<FixedPoint>> pts;
    for (double a : r.angles) {
      const double rad = a * M_PI / 180;
      pts.push_back({P(50, 50), P(50 + 40 * std::cos(rad), 50 + 40 * std::sin(rad))});
    }
    Tracked(pts);
    const ProjectValue after = ApplyAndUndo("Latchpoint");
    const StreamValue& rotation = StreamOf(after, 5, 1);
    ASSERT_EQ(rotation.keys.size(), r.keys.size());
    for (size_t k = 0; k < r.keys.size(); ++k) EXPECT_NEAR(rotation.keys[k].value[0], r.keys[k], 1e-3) << k;
    EXPECT_EQ(StreamOf(after, 3, 1).keys.empty(), r.type == TrackRotation);
    Close();
  }
  const std::pair<double, double> unwrap[] = {{0, 0}, {359, -1}, {-181, 179}, {180, -180}, {540, -180}};
  for (auto [x, normal] : unwrap) EXPECT_EQ(NormalizeAngle(x), normal) << x;
  EXPECT_EQ(UnwrapAngle(170, -170), 190);
  EXPECT_EQ(UnwrapAngle(-170, 170), -190);
  EXPECT_EQ(UnwrapAngle(400, 50), 410);
}

// Stabiliser: the anchor point follows point 0's summed changes; rotation counter-rotates
// (a layer at 30 degrees with the line turning +5 per frame keys 30, 25, 20); with position and
// rotation the anchor moves onto point 0 while the picture stays put.
TEST_F(ApplyTest, Stabiliser) {
  ProjectValue p = ApplyProject();
  p.comps[0].layers[0].streams = {Constant(2, 2, 7, 9), Constant(3, 2, kTrackedX, kTrackedY), Constant(4, 2, 1, 1),
                                  Constant(5, 1, 30)};
  Open(p, true);
  Tracked({{P(0, 0)}, {P(1, 0.5)}, {P(2, -1)}});
  // A region key where point 0 was not tracked (a nudge) adds no change.
  ASSERT_EQ(SetPointsAt(&m_, &Frame(5), &m_.points), 0);
  ExpectKeys(StreamOf(ApplyAndUndo("Steadypoint"), 2, 0), {{7, 9}, {8, 9.5}, {10, 8.5}});

  Open(p, true);
  SetTrackType(&m_, TrackRotation);
  Tracked({{P(0, 0), P(0, 0), P(0, 0)}, {P(0, 0), P(0, 0), P(5, 0)}, {P(0, 0), P(0, 0), P(5, 0)}});
  ExpectKeys(StreamOf(ApplyAndUndo("Steadypoint"), 5, 0), {{30, 0}, {25, 0}, {20, 0}}, 1);

  Open(p, true);
  SetTrackType(&m_, TrackPositionAndRotation);
  Tracked({{P(0, 0), P(0, 0), P(0, 0)}, {P(1, 0), P(1, 0), P(0, 0)}});
  const FixedPoint onto{40 << 16, 30 << 16};
  ASSERT_EQ(TDB_InsertKey(m_.pointStreams[4], &Frame(0), 0, 1, &onto, 3, 3), 0);
  const ProjectValue after = ApplyAndUndo("Steadypoint");
  const StreamValue& anchor = StreamOf(after, 2, 0);
  ASSERT_EQ(anchor.keys.size(), 2u);
  EXPECT_EQ(anchor.keys[0].value[0], 40);  // onto point 0
  EXPECT_EQ(anchor.keys[1].value[0], 41);
  const StreamValue& position = StreamOf(after, 3, 0);
  ASSERT_EQ(position.keys.size(), 1u);
  // The anchor moved by (33, 21) in source pixels, rotated 30 degrees into the comp.
  const double a = 30 * M_PI / 180;
  EXPECT_NEAR(position.keys[0].value[0], kTrackedX + 33 * std::cos(a) - 21 * std::sin(a), 1e-9);
  EXPECT_NEAR(position.keys[0].value[1], kTrackedY + 33 * std::sin(a) + 21 * std::cos(a), 1e-9);
  EXPECT_EQ(position.keys[0].inCode, 0);
  EXPECT_EQ(position.keys[0].outCode, 1);
}

// Quadfit: applied last when the target has none (and used when it has one), the position keyed
// at the rounded mean (10.5 gives 11), the corners in the target's source pixels.
TEST_F(ApplyTest, Quadfit) {
  SetInstalledEffects({FakeQuadfit(), FakeQuadfit()});
  for (bool present : {false, true}) {
    SCOPED_TRACE(present);
    ProjectValue p = ApplyProject();
    if (present) {
      p.comps[0].layers[1].effects = {{"VORN Quadfit"}};
      for (int16_t s = 64; s < 68; ++s) p.comps[0].layers[1].streams.push_back(Constant(s, 2, 0, 0));
    }
    Open(p);
    SetTrackType(&m_, TrackQuadfit);
    m_.quadfitEffectIndex = 2;  // the last installed effect carrying the name
    m_.settings.targetLayer = LayerHandle(0, 1);
    Tracked({{P(0, 0), P(20, 1), P(1, 20), P(21, 21)}});
    ClearCallLog();
    const ProjectValue after = ApplyAndUndo("Latchpoint");
    int32_t applied = 0;
    for (const HostCall& c : CallLog()) applied += c.name == "BEE_CmdApplyEffect";
    EXPECT_EQ(applied, present ? 0 : 1);
    ASSERT_EQ(after.comps[0].layers[1].effects.size(), 1u);
    const StreamValue& position = StreamOf(after, 3, 1);
    ASSERT_EQ(position.keys.size(), 1u);
    EXPECT_EQ(position.keys[0].value[0], kTrackedX + 11);  // mean 10.5
    EXPECT_EQ(position.keys[0].value[1], kTrackedY + 11);  // mean 10.5
    // Upper-right (20, 1): comp (340, 241); the target now sits at (331, 251), scale 2, rotated 30
    // degrees about its anchor (5, 5).
    const double a = 30 * M_PI / 180, dx = 340 - 331.0, dy = 241 - 251.0;
    const StreamValue& ur = StreamOf(after, 65, 1);
    ASSERT_EQ(ur.keys.size(), 1u);
    EXPECT_NEAR(ur.keys[0].value[0], (dx * std::cos(a) + dy * std::sin(a)) / 2 + 5, 1e-9);
    EXPECT_NEAR(ur.keys[0].value[1], (-dx * std::sin(a) + dy * std::cos(a)) / 2 + 5, 1e-9);
    Close();
  }
  // Without an installed Quadfit the type edits nothing and fails.
  Open(ApplyProject());
  SetTrackType(&m_, TrackQuadfit);
  m_.settings.targetLayer = LayerHandle(0, 1);
  Tracked({{P(0, 0), P(20, 1), P(1, 20), P(21, 21)}});
  const ProjectValue before = SaveProject();
  EXPECT_EQ(Apply(), kErrNoQuadfit);
  EXPECT_FALSE(GroupOpen());
  EXPECT_EQ(SaveProject(), before);
  SetInstalledEffects({});
}

// A failed group start edits nothing; a stream walked without keys hands nothing over; every
// failing host call comes back as the result with the group closed, copies freed and undo exact.
TEST_F(ApplyTest, Failures) {
  Open(ApplyProject());
  m_.settings.targetLayer = LayerHandle(0, 1);
  const ProjectValue before = SaveProject();
  InjectFailure(1, -108, "BEE_StartGroup");
  EXPECT_EQ(Apply(), -108);
  ClearInjection();
  EXPECT_EQ(SaveProject(), before);
  EXPECT_TRUE(UndoNames().empty());

  // The stabiliser walks point stream 0, keyed but empty (not constant): nothing to hand over.
  Open(ApplyProject(), true);
  ClearCallLog();
  EXPECT_EQ(Apply(), 0);
  for (const HostCall& c : CallLog()) EXPECT_FALSE(c.name == "BEE_DoCommand" && c.args == "10");
  ASSERT_TRUE(Undo());

  Open(ApplyProject());
  m_.settings.targetLayer = LayerHandle(0, 1);
  const ProjectValue start = SaveProject();
  Tracked({{P(10, 20), P(30, 20)}, {P(11, 21), P(31, 22)}});
  SetTrackType(&m_, TrackPositionAndRotation);
  ClearCallLog();
  EXPECT_EQ(Apply(), 0);
  const int32_t calls = FallibleCallCount();
  ASSERT_TRUE(Undo());
  const Ownership owned = ModuleOwnership();
  for (int32_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE(n);
    InjectFailure(n, 0x7777);
    EXPECT_EQ(Apply(), 0x7777);
    ClearInjection();
    EXPECT_FALSE(GroupOpen());
    EXPECT_EQ(ModuleOwnership(), owned);
    if (!UndoNames().empty()) {
      EXPECT_TRUE(Undo());
    }
    EXPECT_EQ(SaveProject(), start);
    TakeProblems();
  }
}

}  // namespace
}  // namespace orv::test
