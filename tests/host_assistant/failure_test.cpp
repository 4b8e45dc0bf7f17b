// SPDX-License-Identifier: MIT
// The failure convention on both sides (host wrappers and frame, the module's own failure frame)
// and the kit's selection walk and eligibility test.
#include <gtest/gtest.h>

#include "assistant_frame.h"
#include "failure_frame.h"
#include "fixtures.h"
#include "selection_walk.h"

namespace orv::test {
namespace {

using namespace orv::gp;

class Failure : public testing::Test {
 protected:
  void SetUp() override { ResetHost(); }
  void TearDown() override { ResetHost(); }
};

TEST_F(Failure, FailMirnErrJumpsToTheInnermostFrameWithItsCode) {
  struct Case {
    int32_t code;
    bool reachedEnd = false;
  };
  for (int32_t code : {0, 0x7777, -108}) {
    SCOPED_TRACE(code);
    Case c{code};
    const int32_t caught = RunInHostFrame(
        [](void* p) {
          auto* c = static_cast<Case*>(p);
          ORV_FAIL(c->code);
          c->reachedEnd = true;
        },
        &c);
    EXPECT_EQ(caught, code);
    EXPECT_EQ(c.reachedEnd, code == 0);
    EXPECT_EQ(G_inCoDE, 0);
    EXPECT_EQ(__cur_buf, nullptr);
  }
  EXPECT_TRUE(TakeProblems().empty());
}

TEST_F(Failure, WrappersReportAMissingRaiseAndAFailureWithoutFrame) {
  EXPECT_EQ(ORV_RETURN(5), 5);
  EXPECT_TRUE(TakeProblems().empty());
  ReturnMirnErr(0);  // no raise before it
  G_inCoDE = 1;
  FailMirnErr(3);  // no frame at all: the host's debugger hears of it
  const std::vector<std::string> problems = TakeProblems();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "ReturnMirnErr without its G_inCoDE raise");
  EXPECT_EQ(problems[1], "DebugStr: Exception Underflow");
  G_inCoDE = 0;
}

TEST_F(Failure, AFrameLeftInstalledIsReported) {
  static std::jmp_buf stray;
  EXPECT_EQ(RunInHostFrame([](void*) { __cur_buf = &stray; }, nullptr), 0);
  EXPECT_EQ(__cur_buf, nullptr);
  EXPECT_EQ(TakeProblems(), std::vector<std::string>{"failure frames unbalanced: a frame was left in __cur_buf"});
}

struct FrameProbe {
  int32_t innerCode = 0;
  int32_t cleanedWith = -1;
  int32_t frameResult = -1;
  std::jmp_buf* bufInsideCleanup = nullptr;
};

void FailingStep(void* p) { ORV_FAIL(static_cast<FrameProbe*>(p)->innerCode); }
void Cleanup(void* p, int32_t code) {
  auto* probe = static_cast<FrameProbe*>(p);
  probe->cleanedWith = code;
  probe->bufInsideCleanup = __cur_buf;
}

// The module's own frame: clean-up sees the code with the outer frame current again, and the
// code goes on to the outer frame unchanged.
TEST_F(Failure, ModuleFramePassesTheCodeOutwardAfterCleanUp) {
  for (int32_t code : {0, 0x7777}) {
    SCOPED_TRACE(code);
    FrameProbe probe;
    probe.innerCode = code;
    std::jmp_buf* hostFrame = nullptr;
    struct Outer {
      FrameProbe* probe;
      std::jmp_buf** hostFrame;
    } outer{&probe, &hostFrame};
    const int32_t caught = RunInHostFrame(
        [](void* p) {
          auto* o = static_cast<Outer*>(p);
          *o->hostFrame = __cur_buf;
          o->probe->frameResult = RunFailureFrame(FailingStep, Cleanup, o->probe);
        },
        &outer);
    EXPECT_EQ(caught, code);
    EXPECT_EQ(probe.cleanedWith, code == 0 ? -1 : code);
    if (code != 0) {
      EXPECT_EQ(probe.bufInsideCleanup, hostFrame);
    }
    EXPECT_EQ(probe.frameResult, code == 0 ? 0 : -1);  // a failure never comes back here
    EXPECT_EQ(G_inCoDE, 0);
    EXPECT_EQ(__cur_buf, nullptr);
  }
}

// Without an outer frame the code comes back to the caller instead of being dropped.
TEST_F(Failure, ModuleFrameWithoutOuterFrameReturnsTheCode) {
  FrameProbe probe;
  probe.innerCode = 0x7777;
  EXPECT_EQ(RunFailureFrame(FailingStep, Cleanup, &probe), 0x7777);
  EXPECT_EQ(probe.cleanedWith, 0x7777);
  EXPECT_EQ(TakeProblems(), std::vector<std::string>{"DebugStr: Exception Underflow"});
  EXPECT_EQ(G_inCoDE, 0);
}

// Layer 0 (active) and layer 1, each with a 2-D stream 4 of 3 keys, a 3-D stream 10 of 3 keys
// and a 2-D stream 11 of kind 1; the selection varies per row.
ProjectValue EligibilityProject(std::vector<SelectedKeys> selection) {
  auto layer = [] {
    LayerValue l = ScaleLayer(600, {Key(0, 1, 1), Key(300, 2, 2), Key(600, 3, 3)});
    StreamValue three = Animated(10, 3, 600, {Key(0, 1), Key(1, 2), Key(2, 3)});
    StreamValue kindOne = Animated(11, 2, 600, {Key(0, 1), Key(1, 2), Key(2, 3)});
    kindOne.kind = 1;
    l.streams.push_back(three);
    l.streams.push_back(kindOne);
    return l;
  };
  CompValue c;
  c.layers = {layer(), layer()};
  c.selection = std::move(selection);
  ProjectValue p;
  p.comps = {c};
  p.activeComp = 0;
  p.activeLayer = 0;
  return p;
}

TEST_F(Failure, CheckEligibleTable) {
  struct Row {
    const char* name;
    std::vector<SelectedKeys> selection;
    int16_t maxDimensions, minKeys;
    bool ok;
    int16_t stream;
  } rows[] = {
      {"one stream, three keys", {{0, 4, {0, 1, 2}}}, 2, 3, true, 4},
      {"too few keys", {{0, 4, {0, 2}}}, 2, 3, false, 4},
      {"two keys are enough for K = 2", {{0, 4, {0, 2}}}, 4, 2, true, 4},
      {"two streams of one layer", {{0, 4, {0, 1, 2}}, {0, 3, {0, 1}}}, 4, 2, false, 4},
      {"one stream on each of two layers", {{0, 4, {0, 1}}, {1, 4, {0, 1}}}, 4, 2, false, 4},
      {"keys of another layer than the active one", {{1, 4, {0, 1, 2}}}, 2, 3, false, 4},
      {"three dimensions over D = 2", {{0, 10, {0, 1, 2}}}, 2, 3, false, 10},
      {"three dimensions within D = 4", {{0, 10, {0, 1, 2}}}, 4, 2, true, 10},
      {"stream of kind 1", {{0, 11, {0, 1, 2}}}, 4, 2, false, 11},
      {"no selection", {}, 4, 2, false, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    LoadProject(EligibilityProject(r.selection));
    int16_t stream = -1;
    uint8_t ok = 7;
    EXPECT_EQ(CheckEligible(LayerHandle(0, 0), &stream, &ok, r.maxDimensions, r.minKeys), 0);
    EXPECT_EQ(ok, r.ok ? 1 : 0);
    if (r.ok || r.selection.size() == 1) {
      EXPECT_EQ(stream, r.stream);
    }
    EXPECT_EQ(ModuleOwnership().lockedLists, 0);
  }
}

// Host errors met on the walk come back with their code, with every lock released.
TEST_F(Failure, CheckEligibleReturnsHostErrorsAndUnlocks) {
  for (const char* routine : {"LIST_GetAddress", "BEE_StreamLookup", "LIST_Unlock"}) {
    for (int32_t nth : {1, 2}) {
      SCOPED_TRACE(testing::Message() << routine << " #" << nth);
      LoadProject(EligibilityProject({{0, 4, {0, 1, 2}}}));
      InjectFailure(nth, 0x7777, routine);
      int16_t stream = -1;
      uint8_t ok = 1;
      const bool reached = nth == 1 || std::string(routine) != "BEE_StreamLookup";
      EXPECT_EQ(CheckEligible(LayerHandle(0, 0), &stream, &ok, 2, 3), reached ? 0x7777 : 0);
      EXPECT_EQ(ok, reached ? 0 : 1);
      EXPECT_EQ(ModuleOwnership().lockedLists, 0);
      ClearInjection();
    }
  }
}

TEST_F(Failure, SettingsConvertOnlyAsACopy) {
  LoadProject(EligibilityProject({}));
  EXPECT_EQ(ToInternalUnits(LayerHandle(0, 0), 4, 23.0), 0.23);
  struct Probe {
    double setting = 23.0, converted = -1;
  } probe;
  InjectFailure(1, 0x7777, "BEE_ConvertStreamFPV");
  EXPECT_EQ(RunInHostFrame(
                [](void* p) {
                  auto* probe = static_cast<Probe*>(p);
                  probe->converted = ToInternalUnits(LayerHandle(0, 0), 4, probe->setting);
                },
                &probe),
            0x7777);
  EXPECT_EQ(probe.setting, 23.0);
  EXPECT_EQ(probe.converted, -1);
}

// With the log off (a user's command) calls leave no record, through resets too, but are still
// counted and can still be made to fail.
TEST_F(Failure, CallsAreCountedAndFailedWithTheLogOff) {
  LoadProject(EligibilityProject({}));
  LogCalls(false);
  ClearCallLog();
  EXPECT_EQ(ToInternalUnits(LayerHandle(0, 0), 4, 23.0), 0.23);
  EXPECT_TRUE(CallLog().empty());
  EXPECT_GT(FallibleCallCount(), 0);
  ResetHost();
  LoadProject(EligibilityProject({}));
  InjectFailure(1, 0x7777, "BEE_ConvertStreamFPV");
  EXPECT_EQ(RunInHostFrame([](void*) { ToInternalUnits(LayerHandle(0, 0), 4, 23.0); }, nullptr), 0x7777);
  EXPECT_TRUE(CallLog().empty());
  LogCalls(true);
}

}  // namespace
}  // namespace orv::test
