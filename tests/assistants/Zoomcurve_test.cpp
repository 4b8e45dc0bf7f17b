// SPDX-License-Identifier: MIT
// Zoomcurve loaded from its own file: when it is enabled, the keys it writes, undo, and the
// failure sweep over every host call of its command.
#include <gtest/gtest.h>

#include <cmath>

#include "assistant_fixture.h"
#include "fixtures.h"
#include "loader.h"

namespace orv::test {
namespace {

using namespace orv::gp;

class Zoomcurve : public AssistantTest {
 protected:
  Zoomcurve() : AssistantTest("Zoomcurve") {}
  CallOutcome Run() { return module_->DoCommand(command_); }
};

struct CurveRow {
  const char* name;
  TDB_TimeRecord frameDuration;
  uint32_t keyTimeScale;
};

// 100 % to 400 % in one second: a key every half frame (1/60 s), value 4^t, the key at 0.5 s
// exactly 200 %, the first key still 100 %, all 61 keys selected; undo gives the project back.
TEST_F(Zoomcurve, ExponentialKeysEveryHalfFrame) {
  const CurveRow rows[] = {
      {"30 fps as {1, 30}, keys in 1/60 s", {1, 30}, 60},
      {"30 fps as {2, 60}, keys in 1/600 s", {2, 60}, 600},
      {"30 fps as {1, 30}, keys in 1/600 s", {1, 30}, 600},
      {"30 fps as {1000, 30000}, keys in 1/30000 s", {1000, 30000}, 30000},
  };
  for (const CurveRow& r : rows) {
    SCOPED_TRACE(r.name);
    const int32_t K = int32_t(r.keyTimeScale);
    const ProjectValue before = ScaleProject(r.frameDuration, r.keyTimeScale, {Key(0, 1, 1), Key(K, 4, 4)}, {0, 1});
    ASSERT_TRUE(Prepare(before));
    const CallOutcome outcome = Run();
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.failure, 0);
    EXPECT_TRUE(outcome.problems.empty());

    const ProjectValue after = SaveProject();
    const StreamValue& scale = StreamOf(after, 4);
    ASSERT_EQ(scale.keys.size(), 61u);
    for (size_t i = 0; i < 61; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(scale.keys[i].time, int32_t(i) * K / 60);
      const double expected = std::pow(4.0, double(i) / 60);
      EXPECT_NEAR(scale.keys[i].value[0], expected, 1e-12);
      EXPECT_NEAR(scale.keys[i].value[1], expected, 1e-12);
    }
    EXPECT_EQ(scale.keys[0].value[0], 1.0);
    EXPECT_NEAR(scale.keys[30].value[0], 2.0, 1e-9);
    EXPECT_NEAR(scale.keys[60].value[0], 4.0, 1e-9);
    EXPECT_EQ(scale.keys[0].inCode, 0);
    EXPECT_EQ(scale.keys[0].outCode, 1);
    EXPECT_EQ(scale.keys[60].inCode, 1);
    EXPECT_EQ(scale.keys[60].outCode, 0);
    ASSERT_EQ(after.comps[0].selection.size(), 1u);
    EXPECT_EQ(after.comps[0].selection[0].stream, 4);
    std::vector<int16_t> all(61);
    for (int16_t i = 0; i < 61; ++i) all[size_t(i)] = i;
    EXPECT_EQ(after.comps[0].selection[0].keys, all);
    EXPECT_EQ(StreamOf(after, 3), StreamOf(before, 3));

    EXPECT_EQ(UndoNames(), std::vector<std::string>{"Zoomcurve"});
    ASSERT_TRUE(Undo());
    EXPECT_EQ(SaveProject(), before);
  }
}

// A key grid coarser than half a frame: each frame gets one key with the value at its own time,
// and the first key keeps its value.
TEST_F(Zoomcurve, CoarseKeyGridGetsOneKeyPerFrame) {
  ASSERT_TRUE(Prepare(ScaleProject({1, 30}, 30, {Key(0, 1, 1), Key(30, 4, 4)}, {0, 1})));
  EXPECT_EQ(Run().failure, 0);
  const ProjectValue after = SaveProject();
  const StreamValue& scale = StreamOf(after, 4);
  ASSERT_EQ(scale.keys.size(), 31u);
  for (size_t j = 0; j < 31; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(scale.keys[j].time, int32_t(j));
    EXPECT_NEAR(scale.keys[j].value[0], std::pow(4.0, double(j) / 30), 1e-12);
  }
  EXPECT_EQ(after.comps[0].selection[0].keys.size(), 31u);
}

// Inner keys go, keys outside the range stay, the selection covers exactly the keys written.
TEST_F(Zoomcurve, OnlyTheSelectedRangeIsRewritten) {
  ASSERT_TRUE(Prepare(ScaleProject(
      {1, 30}, 600, {Key(0, 5, 5), Key(60, 1, 1), Key(120, 3, 3), Key(360, 4, 4), Key(600, 2, 2)}, {1, 3})));
  EXPECT_EQ(Run().failure, 0);
  const ProjectValue after = SaveProject();
  const StreamValue& scale = StreamOf(after, 4);
  ASSERT_EQ(scale.keys.size(), 33u);  // 0.1 s to 0.6 s: 31 half frames, plus the two outside
  EXPECT_EQ(scale.keys.front().time, 0);
  EXPECT_EQ(scale.keys.front().value[0], 5);
  EXPECT_EQ(scale.keys.back().time, 600);
  EXPECT_EQ(scale.keys.back().value[0], 2);
  EXPECT_EQ(scale.keys[1].value[0], 1);
  EXPECT_EQ(scale.keys[31].time, 360);
  EXPECT_NEAR(scale.keys[31].value[0], 4, 1e-12);
  const std::vector<int16_t>& selected = after.comps[0].selection[0].keys;
  ASSERT_EQ(selected.size(), 31u);
  EXPECT_EQ(selected.front(), 1);
  EXPECT_EQ(selected.back(), 31);
}

// First and last key less than half a frame apart: only the first key is rewritten and selected;
// the last key stays, unselected.
TEST_F(Zoomcurve, KeysCloserThanHalfAFrame) {
  ASSERT_TRUE(Prepare(ScaleProject({1, 30}, 600, {Key(0, 1, 1), Key(5, 2, 2)}, {0, 1})));
  EXPECT_EQ(Run().failure, 0);
  const ProjectValue after = SaveProject();
  ASSERT_EQ(StreamOf(after, 4).keys.size(), 2u);
  EXPECT_EQ(StreamOf(after, 4).keys[0].value[0], 1);
  EXPECT_EQ(after.comps[0].selection[0].keys, std::vector<int16_t>{0});
}

// An exactly zero end value counts as 0.0001 with the other key's sign.
TEST_F(Zoomcurve, ZeroStartsTheCurveAtOneHundredthOfAPercent) {
  ASSERT_TRUE(Prepare(ScaleProject({1, 30}, 600, {Key(0, 0, -0.0), Key(600, 0.5, -0.5)}, {0, 1})));
  EXPECT_EQ(Run().failure, 0);
  const ProjectValue after = SaveProject();
  const StreamValue& scale = StreamOf(after, 4);
  ASSERT_EQ(scale.keys.size(), 61u);
  EXPECT_EQ(scale.keys[0].value[0], 0.0001);
  EXPECT_EQ(scale.keys[0].value[1], -0.0001);
  EXPECT_NEAR(scale.keys[30].value[0], 0.0001 * std::sqrt(5000.0), 1e-12);
  EXPECT_NEAR(scale.keys[30].value[1], -0.0001 * std::sqrt(5000.0), 1e-12);
  EXPECT_NEAR(scale.keys[60].value[0], 0.5, 1e-12);
}

// Each written value is first * e^(k t), computed as 2^(k t log2 e), and only then made percent:
// multiplying by 100 first rounds differently for most of these keys.
TEST_F(Zoomcurve, WrittenValuesRoundAsTheCurveThenPercent) {
  const double x0 = 0.3, x1 = 0.9, y0 = 0.7, y1 = 0.35;
  ASSERT_TRUE(Prepare(ScaleProject({1, 30}, 600, {Key(0, x0, y0), Key(600, x1, y1)}, {0, 1})));
  ClearCallLog();
  EXPECT_EQ(Run().failure, 0);
  std::vector<std::string> written;
  for (const HostCall& c : CallLog())
    if (c.name == "BEE_CmdSetStreamFPV") written.push_back(c.args.substr(c.args.find('{')));
  ASSERT_EQ(written.size(), 61u);
  const double kx = std::log(x1 / x0), ky = std::log(y1 / y0);  // the keys are one second apart
  for (size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(i);
    const double t = double(i) * (1.0 / 60);
    char expected[64];
    std::snprintf(expected, sizeof expected, "{%.17g, %.17g}", 100 * (x0 * std::exp2(kx * t * M_LOG2E)),
                  100 * (y0 * std::exp2(ky * t * M_LOG2E)));
    EXPECT_EQ(written[i], expected);
  }
}

TEST_F(Zoomcurve, EnabledOnlyForOneScaleRangeOfTheActiveLayer) {
  auto twoLayers = [](std::vector<SelectedKeys> selection, int32_t active) {
    ProjectValue p = ScaleProject({1, 30}, 600, {Key(0, 1, 1), Key(600, 4, 4)}, {});
    p.comps[0].layers.push_back(ScaleLayer(600, {Key(0, 1, 1), Key(300, 2, 2), Key(600, 4, 4)}));
    p.comps[0].selection = std::move(selection);
    p.activeLayer = active;
    return p;
  };
  auto single = [](std::vector<KeyValue> keys, std::vector<int16_t> selected) {
    return ScaleProject({1, 30}, 600, std::move(keys), std::move(selected));
  };
  ProjectValue reversed = single({Key(0, 1, 1), Key(600, 4, 4)}, {0, 1});
  reversed.comps[0].layers[0].offset = {1, 1};
  reversed.comps[0].layers[0].stretch = {-1, 1};
  ProjectValue noActive = single({Key(0, 1, 1), Key(600, 4, 4)}, {0, 1});
  noActive.activeLayer = -1;
  struct Row {
    const char* name;
    ProjectValue project;
    bool enabled;
  } rows[] = {
      {"both ends selected", single({Key(0, 1, 1), Key(600, 4, 4)}, {0, 1}), true},
      {"negative y on both ends", single({Key(0, 1, -1), Key(600, 4, -2)}, {0, 1}), true},
      {"first x zero takes the last's sign", single({Key(0, 0, 1), Key(600, -4, 1)}, {0, 1}), true},
      {"x changes sign", single({Key(0, 1, 1), Key(600, -4, 1)}, {0, 1}), false},
      {"y changes sign", single({Key(0, 1, -1), Key(600, 1, 1)}, {0, 1}), false},
      {"one key selected", single({Key(0, 1, 1), Key(600, 4, 4)}, {1}), false},
      {"scale and position", twoLayers({{0, 4, {0, 1}}, {0, 3, {0, 1}}}, 0), false},
      {"scale on two layers", twoLayers({{0, 4, {0, 1}}, {1, 4, {0, 2}}}, 0), false},
      {"scale keys of another layer", twoLayers({{1, 4, {0, 2}}}, 0), false},
      {"scale keys of the active second layer", twoLayers({{1, 4, {0, 2}}}, 1), true},
      {"position only", twoLayers({{0, 3, {0, 1}}}, 0), false},
      {"time-reversed layer", reversed, false},
      {"no active layer", noActive, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Prepare(r.project), r.enabled);
    EXPECT_EQ(ModuleOwnership().lockedLists, 0);
    if (!r.enabled) {  // the command then changes nothing
      const ProjectValue loaded = SaveProject();
      EXPECT_EQ(Run().result, 1);
      EXPECT_EQ(SaveProject(), loaded);
      EXPECT_TRUE(UndoNames().empty());
    }
  }
}

TEST_F(Zoomcurve, MenuKindsAndCommandsItDoesNotOwn) {
  ASSERT_TRUE(Prepare(ScaleProject({1, 30}, 600, {Key(0, 1, 1), Key(600, 4, 4)}, {0, 1})));
  for (int32_t kind : {0, 1, 5}) {
    module_->UpdateMenus(kind);
    EXPECT_FALSE(module_->IsEnabled(command_)) << kind;
  }
  for (int32_t kind : {2, 3, 4}) {
    module_->UpdateMenus(kind);
    EXPECT_TRUE(module_->IsEnabled(command_)) << kind;
  }
  SetActiveLayer(-1, -1);
  ClearCallLog();
  EXPECT_EQ(Run().result, 1);  // its own command with no active layer: handled, nothing done
  ASSERT_EQ(CallLog().size(), 1u);
  EXPECT_EQ(CallLog()[0].name, "NIM_GetActiveLayer");
}

// Every host call of the command fails in turn: the first error reaches the host's frame, the
// group is closed, nothing is left owned or locked, and the project is either unchanged (failure
// before the first edit) or restored exactly by undoing the closed group.
TEST_F(Zoomcurve, FailureSweep) {
  const ProjectValue before =
      ScaleProject({1, 30}, 600, {Key(0, 1, 1), Key(200, 7, 7), Key(600, 4, 4)}, {0, 2});
  ASSERT_TRUE(Prepare(before));
  ClearCallLog();
  ASSERT_EQ(Run().failure, 0);
  const int32_t calls = FallibleCallCount();
  int32_t firstEdit = 0;
  for (int32_t n = 0; const HostCall& c : CallLog()) {
    if (c.name == "FailMirnErr" || c.name == "ReturnMirnErr" || c.name == "NIM_GetActiveLayer" ||
        c.name == "STR_BallStringLookup")
      continue;
    ++n;
    if (c.name == "BEE_DoCommand" && firstEdit == 0) firstEdit = n;
  }
  ASSERT_GT(calls, 200);
  ASSERT_GT(firstEdit, 1);
  for (int32_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE(k);
    LoadProject(before);
    InjectFailure(k, 0x7777);
    const CallOutcome outcome = Run();
    EXPECT_EQ(outcome.result, 0);  // left through the failure frame
    EXPECT_EQ(outcome.failure, 0x7777);
    EXPECT_TRUE(outcome.problems.empty()) << outcome.problems.front();
    EXPECT_EQ(ModuleOwnership(), (Ownership{.balls = 1}));
    if (k < firstEdit) {
      EXPECT_EQ(SaveProject(), before);
      EXPECT_TRUE(UndoNames().empty());
    } else {
      EXPECT_EQ(UndoNames(), std::vector<std::string>{"Zoomcurve"});
      ASSERT_TRUE(Undo());
      EXPECT_EQ(SaveProject(), before);
    }
  }
}

}  // namespace
}  // namespace orv::test
