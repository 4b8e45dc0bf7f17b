// SPDX-License-Identifier: MIT
// The Zezududi loaded from its own file: when it is enabled, its dialog, the keys it writes for
// temporal and spatial streams, undo, and the failure sweep over every host call of its command.
#include <gtest/gtest.h>

#include <cmath>

#include "classlib/dialog_runtime.h"
#include "assistant_fixture.h"
#include "fixtures.h"
#include "host_api_curves.h"
#include "loader.h"

// Its own namespace: a unity build compiles it with other test files.
namespace orv::test::zezududi_cases {
namespace {

using namespace orv::gp;

constexpr int16_t kDialog = 5003;
constexpr int16_t kRotation = 5, kPosition = 3, kAnchor = 2, kAudio = 7, kEffectParam = 64;

DialogAction Act(DialogAction::Kind kind, int16_t item = 0, std::string text = "") {
  return {kind, item, std::move(text), 0};
}
const DialogAction kOk = Act(DialogAction::Return);
const DialogAction kCancel = Act(DialogAction::Escape);

// Keys every frame (1/30 s, key times in 1/600 s) from 0 to `frames`, value f(seconds).
template <class F>
std::vector<KeyValue> FrameKeys(int frames, F f) {
  std::vector<KeyValue> keys;
  for (int i = 0; i <= frames; ++i) {
    const auto v = f(i / 30.0);
    keys.push_back(Key(i * 20, v.first, v.second));
  }
  return keys;
}

// One composition at 30 fps; a layer whose stream `index` holds the keys (all selected).
ProjectValue SmoothProject(StreamValue animated, std::vector<int16_t> selected = {}) {
  if (selected.empty())
    for (size_t k = 0; k < animated.keys.size(); ++k) selected.push_back(int16_t(k));
  LayerValue l;
  l.name = "layer";
  for (int16_t index : {kAnchor, kPosition, int16_t(4), kRotation, kAudio}) {
    if (index == animated.index) l.streams.push_back(animated);
    else l.streams.push_back(Constant(index, index == kRotation || index == kAudio ? 1 : 2));
  }
  if (animated.index > kAudio) l.streams.push_back(animated);
  l.streams[0].name = "Anchor Point", l.streams[1].name = "Position", l.streams[3].name = "Rotation";
  CompValue c;
  c.name = "comp";
  c.frameDuration = {1, 30};
  c.layers = {l};
  c.selection = {{0, animated.index, std::move(selected)}};
  ProjectValue p;
  p.comps = {c};
  p.activeComp = 0;
  p.activeLayer = 0;
  return p;
}

StreamValue Stream(int16_t index, int16_t dims, std::vector<KeyValue> keys, bool spatial = false,
                   uint32_t keyTimeScale = 600) {
  StreamValue s = Animated(index, dims, keyTimeScale, std::move(keys));
  if (spatial) s.flags |= StreamSpatial;
  return s;
}

// The stream's value at a time, through the host's evaluation.
std::array<double, 2> ValueAt(int16_t index, TDB_TimeRecord t) {
  const StreamRef ref{LayerHandle(0, 0), index};
  TDB_StreamH stream = nullptr;
  double v[4] = {};
  EXPECT_EQ(BEE_StreamLookup(&ref, &stream), 0);
  EXPECT_EQ(TDB_GetValueF(stream, &t, 0, 0, v, nullptr), 0);
  return {v[0], v[1]};
}

// The stream's value at each frame from 0 to `frames`.
std::vector<std::array<double, 2>> Frames(int16_t index, int frames) {
  std::vector<std::array<double, 2>> out;
  for (int i = 0; i <= frames; ++i) out.push_back(ValueAt(index, {i, 30}));
  return out;
}

int Count(const std::string& routine) {
  int n = 0;
  for (const HostCall& c : CallLog()) n += c.name == routine;
  return n;
}

class Zezududi : public AssistantTest {
 protected:
  Zezududi() : AssistantTest("Zezududi") {}
  CallOutcome Run(std::vector<DialogAction> answers) {
    ScriptDialog(kDialog, std::move(answers));
    ClearCallLog();
    return module_->DoCommand(command_);
  }
  const DialogRecord& LastDialog() {
    EXPECT_FALSE(DialogHistory().empty());
    return DialogHistory().back();
  }
  // Runs OK with the tolerance typed in, expecting success without findings.
  void Smooth(const char* tolerance) {
    const CallOutcome outcome = Run({Act(DialogAction::Type, 3, tolerance), kOk});
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.failure, 0);
    EXPECT_TRUE(outcome.problems.empty()) << outcome.problems.front();
    EXPECT_EQ(LiveDialogObjects(), 0);
  }
  // After a run: one undo group, the rewritten keys first ... last selected, undo gives `before`.
  void ExpectSelectedAndUndoable(const ProjectValue& before, int16_t index) {
    const ProjectValue after = SaveProject();
    const StreamValue& s = StreamOf(after, index);
    std::vector<int16_t> all;
    for (size_t k = 0; k < s.keys.size(); ++k) all.push_back(int16_t(k));
    ASSERT_EQ(after.comps[0].selection.size(), 1u);
    EXPECT_EQ(after.comps[0].selection[0].stream, index);
    EXPECT_EQ(after.comps[0].selection[0].keys, all);
    EXPECT_EQ(UndoNames(), std::vector<std::string>{"The Zezududi"});
    EXPECT_TRUE(Undo());
    EXPECT_EQ(SaveProject(), before);
  }
};

TEST_F(Zezududi, EnabledForOneStreamOfAtMostTwoDimensionsWithThreeSelectedKeys) {
  const auto ramp = [](double t) { return std::pair{t, 2 * t}; };
  StreamValue threeD = Stream(kEffectParam, 3, FrameKeys(3, ramp));
  StreamValue kindOne = Stream(kRotation, 1, FrameKeys(3, ramp));
  kindOne.kind = 1;
  ProjectValue twoStreams = SmoothProject(Stream(kRotation, 1, FrameKeys(3, ramp)));
  twoStreams.comps[0].layers[0].streams[0] = Stream(kAnchor, 2, FrameKeys(3, ramp));
  twoStreams.comps[0].selection.push_back({0, kAnchor, {0, 1, 2}});
  const struct Row {
    const char* name;
    ProjectValue project;
    bool enabled;
  } rows[] = {
      {"one dimension, three keys", SmoothProject(Stream(kRotation, 1, FrameKeys(3, ramp)), {0, 1, 3}), true},
      {"one dimension, two keys", SmoothProject(Stream(kRotation, 1, FrameKeys(3, ramp)), {0, 3}), false},
      {"motion path, three keys", SmoothProject(Stream(kPosition, 2, FrameKeys(3, ramp), true), {0, 1, 2}), true},
      {"three dimensions", SmoothProject(threeD), false},
      {"stream of kind 1", SmoothProject(kindOne), false},
      {"keys on two streams", twoStreams, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Prepare(r.project), r.enabled);
  }
}

// The units text, the tolerance, and the radio buttons forced by the stream; OK only for streams
// of at most two dimensions (a click on the disabled OK is refused, and the dialog is cancelled).
TEST_F(Zezududi, DialogShowsTheStreamsUnitsAndEnableRules) {
  const auto ramp = [](double t) { return std::pair{t, 2 * t}; };
  const struct Row {
    const char* name;
    StreamValue stream;
    const char* units;
    int32_t selected;
    bool temporalEnabled, spatialEnabled, okEnabled;
  } rows[] = {
      {"rotation", Stream(kRotation, 1, FrameKeys(3, ramp)), "degrees", 7, true, false, true},
      {"anchor point (not spatial)", Stream(kAnchor, 2, FrameKeys(3, ramp)), "pixels", 7, true, false, true},
      {"position (motion path)", Stream(kPosition, 2, FrameKeys(3, ramp), true), "pixels", 8, false, true, true},
      {"three dimensions", Stream(kEffectParam, 3, FrameKeys(3, ramp)), "", 7, true, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ProjectValue before = SmoothProject(r.stream);
    Prepare(before);
    const CallOutcome outcome = Run({Act(DialogAction::Click, 11)});
    const DialogRecord& d = LastDialog();
    EXPECT_EQ(d.dlogId, kDialog);
    EXPECT_EQ(d.title, "The Zezududi");
    ASSERT_EQ(d.atEntry.size(), 11u);
    EXPECT_EQ(d.atEntry[3].text, r.units);
    EXPECT_EQ(d.atEntry[2].kind, "number");
    EXPECT_EQ(d.atEntry[2].text, "1");
    EXPECT_EQ(d.atEntry[5].kind, "radiogroup");
    EXPECT_EQ(d.atEntry[5].value, r.selected);
    EXPECT_EQ(d.atEntry[6].enabled, r.temporalEnabled);
    EXPECT_EQ(d.atEntry[7].enabled, r.spatialEnabled);
    EXPECT_FALSE(d.atEntry[8].shown);
    EXPECT_EQ(d.atEntry[8].text, "Spatial Path & Temporal Graph");
    EXPECT_EQ(d.atEntry[10].enabled, r.okEnabled);
    EXPECT_EQ(d.atEntry[10].command, 100);
    EXPECT_EQ(d.unanswered, !r.okEnabled);
    EXPECT_EQ(d.refused.size(), r.okEnabled ? 0u : 1u);
    EXPECT_EQ(outcome.failure, 0);
    EXPECT_EQ(outcome.problems.size(), r.okEnabled ? 0u : 1u);
    if (!r.okEnabled) {
      EXPECT_EQ(SaveProject(), before);
    }
    EXPECT_EQ(LiveDialogObjects(), 0);
  }
}

TEST_F(Zezududi, CancelChangesNothingAndKeepsTheTolerance) {
  const ProjectValue before =
      SmoothProject(Stream(kRotation, 1, FrameKeys(30, [](double t) { return std::pair{std::sin(6 * t), 0.0}; })));
  ASSERT_TRUE(Prepare(before));
  const CallOutcome outcome = Run({Act(DialogAction::Type, 3, "0.5"), kCancel});
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.failure, 0);
  EXPECT_TRUE(outcome.problems.empty());
  EXPECT_EQ(LastDialog().answer, 101);
  EXPECT_EQ(SaveProject(), before);
  EXPECT_EQ(Count("BEE_StartGroup"), 0);
  EXPECT_TRUE(UndoNames().empty());
  Run({kCancel});
  EXPECT_EQ(LastDialog().atEntry[2].text, "1");
  Smooth("0.00000001");  // the field's minimum, shown back the way it can be typed
  Run({kCancel});
  EXPECT_EQ(LastDialog().atEntry[2].text, "0.00000001");
}

TEST_F(Zezududi, WithoutAnActiveLayerTheCommandIsHandledAndDoesNothing) {
  const ProjectValue before =
      SmoothProject(Stream(kRotation, 1, FrameKeys(5, [](double t) { return std::pair{t * t, 0.0}; })));
  ASSERT_TRUE(Prepare(before));
  SetActiveLayer(-1, -1);
  const CallOutcome outcome = Run({kOk});
  EXPECT_EQ(outcome.result, 1);
  EXPECT_TRUE(DialogHistory().empty());
  EXPECT_EQ(Count("CObject::operator new"), 0);
  SetActiveLayer(0, 0);
  EXPECT_EQ(SaveProject(), before);
}

TEST_F(Zezududi, AStraightMotionKeepsOnlyItsEndKeys) {
  const ProjectValue before =
      SmoothProject(Stream(kRotation, 1, FrameKeys(30, [](double t) { return std::pair{10 + 20 * t, 0.0}; })));
  ASSERT_TRUE(Prepare(before));
  Smooth("0.01");
  const ProjectValue after = SaveProject();
  const StreamValue& s = StreamOf(after, kRotation);
  ASSERT_EQ(s.keys.size(), 2u);
  EXPECT_EQ(s.keys[0].time, 0);
  EXPECT_EQ(s.keys[0].value[0], 10);
  EXPECT_EQ(s.keys[1].time, 600);
  EXPECT_EQ(s.keys[1].value[0], 30);
  const auto frames = Frames(kRotation, 30);
  for (int i = 0; i <= 30; ++i) EXPECT_NEAR(frames[size_t(i)][0], 10 + 20 * i / 30.0, 1e-9) << i;
  ExpectSelectedAndUndoable(before, kRotation);
}

// A noisy curve gets fewer keys that stay near it; the end keys keep their times and values and
// every key lies on the frame grid.
TEST_F(Zezududi, ANoisyMotionGetsFewerKeysWithinTheTolerance) {
  const auto noisy = [](double t) {
    const double noise = 0.3 * std::sin(t * 30 * 2.1) * std::cos(t * 30 * 0.7);
    return std::pair{50 * std::sin(2 * M_PI * t) + noise, 0.0};
  };
  const ProjectValue before = SmoothProject(Stream(kRotation, 1, FrameKeys(60, noisy)));
  ASSERT_TRUE(Prepare(before));
  const auto original = Frames(kRotation, 60);
  Smooth("1");
  const ProjectValue after = SaveProject();
  const StreamValue& s = StreamOf(after, kRotation);
  EXPECT_LT(s.keys.size(), 61u / 3);
  EXPECT_GT(s.keys.size(), 2u);
  EXPECT_EQ(s.keys.front().time, 0);
  EXPECT_EQ(s.keys.front().value[0], noisy(0).first);
  EXPECT_EQ(s.keys.back().time, 1200);
  EXPECT_EQ(s.keys.back().value[0], noisy(2).first);
  for (const KeyValue& k : s.keys) EXPECT_EQ(k.time % 20, 0) << k.time;
  const auto smoothed = Frames(kRotation, 60);
  for (size_t i = 0; i < smoothed.size(); ++i) EXPECT_NEAR(smoothed[i][0], original[i][0], 4.0) << i;
  ExpectSelectedAndUndoable(before, kRotation);
}

// A flat dimension is fitted as a constant line: the other dimension keeps its motion.
TEST_F(Zezududi, AFlatDimensionDoesNotLoseTheOtherDimensionsMotion) {
  const struct Row {
    const char* name;
    double (*x)(double);
    double (*y)(double);
  } rows[] = {
      {"second dimension flat", [](double t) { return 40 * std::sin(3 * t); }, [](double) { return 7.0; }},
      {"first dimension flat", [](double) { return -3.0; }, [](double t) { return 40 * std::sin(3 * t); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ProjectValue before = SmoothProject(
        Stream(kAnchor, 2, FrameKeys(60, [&](double t) { return std::pair{r.x(t), r.y(t)}; })));
    ASSERT_TRUE(Prepare(before));
    const auto original = Frames(kAnchor, 60);
    Smooth("0.5");
    const ProjectValue after = SaveProject();
  const StreamValue& s = StreamOf(after, kAnchor);
    EXPECT_GT(s.keys.size(), 2u);
    const auto smoothed = Frames(kAnchor, 60);
    for (size_t i = 0; i < smoothed.size(); ++i) {
      EXPECT_NEAR(smoothed[i][0], original[i][0], 2.0) << i;
      EXPECT_NEAR(smoothed[i][1], original[i][1], 2.0) << i;
    }
    for (const KeyValue& k : s.keys) EXPECT_EQ(k.value[r.x(0) == -3.0 ? 0 : 1], r.x(0) == -3.0 ? -3.0 : 7.0);
    ExpectSelectedAndUndoable(before, kAnchor);
  }
}

// Keys less than a frame apart leave no frame between them: one straight segment, the key between
// deleted, none inserted, and the end keys take the segment's tangents and codes 0/2 and 2/0.
TEST_F(Zezududi, KeysWithinOneFrameBecomeOneSegment) {
  const ProjectValue before = SmoothProject(Stream(kRotation, 1, {Key(0, 0), Key(5, 3), Key(10, 1)}));
  ASSERT_TRUE(Prepare(before));
  Smooth("1");
  const ProjectValue after = SaveProject();
  const StreamValue& s = StreamOf(after, kRotation);
  ASSERT_EQ(s.keys.size(), 2u);
  EXPECT_EQ(s.keys[0].time, 0);
  EXPECT_EQ(s.keys[1].time, 10);
  EXPECT_EQ(s.keys[1].value[0], 1);
  EXPECT_EQ(s.keys[0].inCode, 0);
  EXPECT_EQ(s.keys[0].outCode, 2);
  EXPECT_EQ(s.keys[1].inCode, 2);
  EXPECT_EQ(s.keys[1].outCode, 0);
  EXPECT_NEAR(s.keys[0].shape().outVelocity[0], 60, 1e-9);  // 1 unit in 1/60 s
  EXPECT_NEAR(s.keys[1].shape().inVelocity[0], 60, 1e-9);
  ExpectSelectedAndUndoable(before, kRotation);
}

// Flat everywhere: the keys between are deleted and nothing else changes.
TEST_F(Zezududi, AConstantStretchKeepsOnlyItsEndKeysUntouched) {
  const struct Row {
    const char* name;
    StreamValue stream;
  } rows[] = {
      {"one dimension", Stream(kRotation, 1, FrameKeys(10, [](double) { return std::pair{4.0, 0.0}; }))},
      {"two dimensions", Stream(kAnchor, 2, FrameKeys(10, [](double) { return std::pair{4.0, 5.0}; }))},
      {"motion path on one point", Stream(kPosition, 2, FrameKeys(10, [](double) { return std::pair{4.0, 5.0}; }), true)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ProjectValue before = SmoothProject(r.stream);
    ASSERT_TRUE(Prepare(before));
    Smooth("1");
    const ProjectValue after = SaveProject();
  const StreamValue& s = StreamOf(after, r.stream.index);
    ASSERT_EQ(s.keys.size(), 2u);
    EXPECT_EQ(s.keys[0], r.stream.keys.front());
    EXPECT_EQ(s.keys[1], r.stream.keys.back());
    EXPECT_EQ(Count("BEE_DoCommand"), 2);  // clearing and setting the selection only
    ExpectSelectedAndUndoable(before, r.stream.index);
  }
}

// A motion path is fitted in space: keys on frames, values near the path, no interpolation change
// of the end keys.
TEST_F(Zezududi, AMotionPathIsSmoothedInSpace) {
  const auto circle = [](double t) {
    return std::pair{100 + 80 * std::cos(2 * M_PI * t) + 0.2 * std::sin(90 * t), 100 + 80 * std::sin(2 * M_PI * t)};
  };
  const ProjectValue before = SmoothProject(Stream(kPosition, 2, FrameKeys(30, circle), true));
  ASSERT_TRUE(Prepare(before));
  Smooth("1");
  const ProjectValue after = SaveProject();
  const StreamValue& s = StreamOf(after, kPosition);
  EXPECT_GT(s.keys.size(), 2u);
  EXPECT_LT(s.keys.size(), 16u);
  EXPECT_EQ(s.keys.front().value[0], circle(0).first);
  EXPECT_EQ(s.keys.back().time, 600);
  EXPECT_EQ(s.keys.front().inCode, 1);
  EXPECT_EQ(s.keys.back().outCode, 1);
  for (size_t k = 1; k + 1 < s.keys.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(s.keys[k].time % 20, 0);
    const auto on = circle(s.keys[k].time / 600.0);
    EXPECT_NEAR(std::hypot(s.keys[k].value[0] - on.first, s.keys[k].value[1] - on.second), 0, 3.0);
    EXPECT_NE(s.keys[k].shape().inTangent[0] + s.keys[k].shape().inTangent[1], 0);
  }
  EXPECT_EQ(Count("TDB_SetKeyTangentsF"), 0);
  ExpectSelectedAndUndoable(before, kPosition);
}

// Key times coarser than the frames: knots truncate onto one key time, even onto the first key's.
// The later knot is dropped, no end key is overwritten, and the selection covers the keys written.
TEST_F(Zezududi, KnotsOnOneKeyTimeNeverOverwriteAKey) {
  std::vector<KeyValue> keys;
  for (int i = 0; i <= 10; ++i) keys.push_back(Key(i, (i % 2 ? 5.0 : -5.0) + i, 0));
  const ProjectValue before = SmoothProject(Stream(kRotation, 1, keys, false, 10));
  ASSERT_TRUE(Prepare(before));
  Smooth("0.00000001");
  const ProjectValue after = SaveProject();
  const StreamValue& s = StreamOf(after, kRotation);
  ASSERT_GE(s.keys.size(), 2u);
  EXPECT_EQ(s.keys.front().time, 0);
  EXPECT_EQ(s.keys.front().value[0], -5.0);
  EXPECT_EQ(s.keys.back().time, 10);
  EXPECT_EQ(s.keys.back().value[0], 5.0);
  for (size_t k = 1; k < s.keys.size(); ++k) EXPECT_GT(s.keys[k].time, s.keys[k - 1].time);
  ExpectSelectedAndUndoable(before, kRotation);
}

TEST_F(Zezududi, SmoothingTheAudioStreamAsksForARedraw) {
  const ProjectValue project =
      SmoothProject(Stream(kAudio, 1, FrameKeys(30, [](double t) { return std::pair{std::sin(5 * t), 0.0}; })));
  ASSERT_TRUE(Prepare(project));
  Smooth("0.1");
  EXPECT_EQ(Count("NIM_RefreshWindows"), 1);
  ASSERT_TRUE(Prepare(SmoothProject(Stream(kRotation, 1, FrameKeys(30, [](double t) {
                                             return std::pair{std::sin(5 * t), 0.0};
                                           })))));
  Smooth("0.1");
  EXPECT_EQ(Count("NIM_RefreshWindows"), 0);
}

// The motion of the key grid table: keys every 0.2 s, which every grid there holds, with
// velocities, so each grid gets the same smooth motion.
double Swing(double t, int d) {
  return d == 0 ? 40 * std::sin(2.5 * t) + 15 * std::sin(7 * t) : 30 * std::cos(3 * t) + 8 * std::sin(11 * t);
}
double SwingRate(double t, int d) {
  return d == 0 ? 100 * std::cos(2.5 * t) + 105 * std::cos(7 * t) : -90 * std::sin(3 * t) + 88 * std::cos(11 * t);
}
StreamValue SwingStream(int16_t index, int16_t dims, uint32_t keyTimeScale) {
  std::vector<KeyValue> keys;
  for (int i = 0; i <= 10; ++i) {
    const double t = i / 5.0;
    KeyValue k = Key(int32_t(uint32_t(i) * keyTimeScale / 5), Swing(t, 0), Swing(t, 1));
    k.inCode = k.outCode = 2;
    for (int d = 0; d < 2; ++d) k.EditShape().inVelocity[d] = k.EditShape().outVelocity[d] = SwingRate(t, d);
    keys.push_back(k);
  }
  return Stream(index, dims, std::move(keys), false, keyTimeScale);
}

// What a key grid costs a motion, per dimension: the module truncates a knot's time onto the grid
// and snaps it to a frame, so a key lies up to a grid unit and a frame from the knot it stands for,
// and keys that far apart hold no detail finer than that: the cost is the motion's largest
// departure at a frame from its chord across that width.
std::array<double, 2> GridCost(int16_t index, uint32_t keyTimeScale, int frames) {
  const uint32_t unit = 60 * keyTimeScale;  // frames, the width and the grid in whole units
  const int32_t width = 2 * int32_t(30 + keyTimeScale), end = 2 * frames * int32_t(keyTimeScale);
  std::array<double, 2> cost{};
  for (int i = 0; i <= frames; ++i) {
    const int32_t at = 2 * i * int32_t(keyTimeScale);
    const int32_t a = std::clamp(at - width / 2, 0, end - width), b = a + width;
    const auto va = ValueAt(index, {a, unit}), vb = ValueAt(index, {b, unit}), v = ValueAt(index, {at, unit});
    for (size_t d = 0; d < 2; ++d) {
      const double chord = va[d] + (vb[d] - va[d]) * (at - a) / width;
      cost[d] = std::max(cost[d], std::fabs(v[d] - chord));
    }
  }
  return cost;
}

// Key times coarser than the frames (10 or 25 a second at 30 fps): a knot's time is truncated onto
// the grid and snapped to a frame, and the key holds the fitted curve at the time it lands on, not
// the value of the frame its knot came from. The largest error at a frame stays within what the
// same motion gets on a grid holding every frame (600), the tolerance, and what the grid costs.
// A key that lands on its knot's frame holds what it always has: at 30 and 600 every key of one
// dimension does, the frame's value exactly. Two dimensions' aligned knots lie a hair off the
// frames, and at 30 the truncation puts such a key one frame early.
TEST_F(Zezududi, OnACoarseKeyGridKeysHoldTheCurveAtTheirOwnTimes) {
  const double tolerance = 0.05;  // as typed below
  for (const int16_t dims : {1, 2}) {
    const int16_t index = dims == 1 ? kRotation : kAnchor;
    std::array<double, 2> fine{};  // the largest error per dimension on the 600 grid
    for (const uint32_t scale : {600u, 30u, 25u, 10u}) {
      SCOPED_TRACE(std::to_string(dims) + " dimensions, key times in 1/" + std::to_string(scale) + " s");
      ASSERT_TRUE(Prepare(SmoothProject(SwingStream(index, dims, scale))));
      const auto original = Frames(index, 60);
      const auto cost = GridCost(index, scale, 60);
      std::vector<std::array<double, 2>> onGrid;  // the motion at every key time of the grid
      for (uint32_t u = 0; u <= 2 * scale; ++u) onGrid.push_back(ValueAt(index, {int32_t(u), scale}));
      Smooth("0.05");
      const ProjectValue after = SaveProject();
      const StreamValue& s = StreamOf(after, index);
      ASSERT_GT(s.keys.size(), 2u);
      for (size_t k = 1; k + 1 < s.keys.size() && scale % 30 == 0; ++k) {
        EXPECT_EQ(s.keys[k].time % int32_t(scale / 30), 0) << k;
        if (dims == 1) {
          EXPECT_EQ(s.keys[k].value[0], onGrid[size_t(s.keys[k].time)][0]) << k;
        }
      }
      const auto smoothed = Frames(index, 60);
      for (size_t d = 0; d < size_t(dims); ++d) {
        double worst = 0;
        for (size_t i = 0; i < smoothed.size(); ++i)
          worst = std::max(worst, std::fabs(smoothed[i][d] - original[i][d]));
        if (scale == 600) fine[d] = worst;
        EXPECT_LE(worst, fine[d] + tolerance + cost[d]) << "dimension " << d;
      }
    }
  }
}

// Every host call of the command fails in turn: the first error reaches the host, the group is closed, nothing is left owned or open,
// and the project is unchanged, or restored by undoing the group when edits had begun.
TEST_F(Zezududi, FailureSweepOverTheWholeCommand) {
  const struct Row {
    const char* name;
    StreamValue stream;
  } rows[] = {
      {"temporal, two dimensions",
       Stream(kAnchor, 2, FrameKeys(20, [](double t) { return std::pair{30 * std::sin(4 * t), 9 * t * t}; }))},
      {"spatial", Stream(kPosition, 2, FrameKeys(20, [](double t) { return std::pair{30 * std::cos(4 * t), 20 * t}; }),
                         true)},
      {"temporal, two dimensions, key times in 1/10 s", SwingStream(kAnchor, 2, 10)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ProjectValue before = SmoothProject(r.stream);
    ASSERT_TRUE(Prepare(before));
    Smooth("0.2");
    const int32_t calls = FallibleCallCount();
    ASSERT_GT(calls, 40);
    for (int32_t k = 1; k <= calls; ++k) {
      SCOPED_TRACE(k);
      LoadProject(before);  // the module stays loaded
      ResetDialogRuntime();
      ScriptDialog(kDialog, {Act(DialogAction::Type, 3, "0.2"), kOk});
      ClearCallLog();
      InjectFailure(k, 0x7777);
      const CallOutcome outcome = module_->DoCommand(command_);
      ClearInjection();
      std::string failed;
      for (const HostCall& c : CallLog())
        if (c.args.find("-> injected") != std::string::npos) failed = c.name;
      ASSERT_FALSE(failed.empty());
      // No dialog object and no sample buffer are the module's own codes for a failed allocation.
      const int32_t expected =
          failed == "CObject::operator new" ? kHostErrMemory : (failed == "U_AllocateHandleClear" ? 4 : 0x7777);
      EXPECT_EQ(outcome.failure, expected) << failed;
      EXPECT_TRUE(outcome.problems.empty()) << failed << ": " << outcome.problems.front();
      EXPECT_FALSE(GroupOpen());
      EXPECT_EQ(LiveDialogObjects(), 0) << failed;
      if (!UndoNames().empty()) {
        EXPECT_TRUE(Undo());
      }
      EXPECT_EQ(SaveProject(), before) << failed;
    }
  }
}

}  // namespace
}  // namespace orv::test::zezududi_cases
