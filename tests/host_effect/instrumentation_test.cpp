// SPDX-License-Identifier: MIT
// The host's instrumentation: call log, failure injection by overall index or by routine, and the
// traps behind the utility slots this host does not provide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "effect_host.h"

// Its own namespace: a unity build compiles it with other test files.
namespace orv::host::instrumentation_cases {
namespace {

std::shared_ptr<LoadedEffect> Module() {
  return LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/Arithmetic.so");
}

std::vector<std::string> Routines(const Instrumentation& in) {
  std::vector<std::string> r;
  for (const HostCall& c : in.log) r.push_back(c.routine);
  return r;
}

TEST(EffectInstrumentation, LogsHostCallsInOrder) {
  EffectSession s(Module());
  s.instrumentation().logCalls = true;
  s.Open();
  const std::vector<std::string> expected{"newBall", "newHandle", "addParam", "addParam",
                                          "addParam", "addParam", "addParam"};
  EXPECT_EQ(Routines(s.instrumentation()), expected);
  EXPECT_EQ(s.instrumentation().log[0].args, "4000 Arithmetic");
  EXPECT_EQ(s.instrumentation().log[1].args, "4");
  EXPECT_EQ(s.instrumentation().log[3].args, "Red Value");
  EXPECT_EQ(s.instrumentation().failableCalls, 7);
  s.Close();
  const std::vector<std::string> after = Routines(s.instrumentation());
  ASSERT_EQ(after.size(), 9u);
  EXPECT_EQ(after[7], "disposeBall");
  EXPECT_EQ(after[8], "disposeHandle");
  EXPECT_EQ(s.LiveHandles(), 0u);
  EXPECT_EQ(s.LiveBalls(), 0u);
}

TEST(EffectInstrumentation, FailsTheNthCallOverall) {
  const struct {
    int64_t at;
    int32_t code;           // what start-up or definition returns
    size_t params;          // definitions the host kept
    size_t handles, balls;  // left live after the failed call
  } cases[] = {
      {1, -9999, 0, 0, 0},  // newBall
      {2, 4, 0, 0, 0},      // newHandle: a failed handle is out of memory
      {3, -9999, 0, 1, 1},  // first addParam
      {7, -9999, 4, 1, 1},  // last addParam
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("failAt " + std::to_string(c.at));
    EffectSession s(Module());
    Instrumentation& in = s.instrumentation();
    in.failAt = c.at;
    in.logCalls = true;
    int32_t err = s.Call(CmdStartup);
    if (err == 0) err = s.Call(CmdDefineParams);
    EXPECT_EQ(err, c.code);
    EXPECT_TRUE(in.failed);
    const std::vector<std::string> routines = Routines(in);
    EXPECT_NE(std::find(routines.begin(), routines.end(), "injected failure"), routines.end());
    EXPECT_EQ(s.params().size(), c.params);
    EXPECT_EQ(s.LiveHandles(), c.handles);
    EXPECT_EQ(s.LiveBalls(), c.balls);
  }
}

TEST(EffectInstrumentation, FailsTheNthCallOfOneRoutine) {
  EffectSession s(Module());
  Instrumentation& in = s.instrumentation();
  in.failRoutine = "addParam";
  in.failAt = 2;
  in.failCode = 516;
  ASSERT_EQ(s.Call(CmdStartup), 0);
  EXPECT_FALSE(in.failed);  // newBall and newHandle were calls 1 and 2 overall, not of addParam
  EXPECT_EQ(s.Call(CmdDefineParams), 516);
  EXPECT_EQ(s.params().size(), 1u);
  EXPECT_EQ(in.callsByRoutine["addParam"], 2);
  EXPECT_EQ(in.callsByRoutine["newBall"], 1);
}

TEST(EffectInstrumentation, OpenReportsAFailedSetUpAndCleansUp) {
  EffectSession s(Module());
  s.instrumentation().failRoutine = "addParam";
  s.instrumentation().failAt = 1;
  s.instrumentation().failCode = -108;
  try {
    s.Open();
    ADD_FAILURE() << "opened";
  } catch (const ModuleError& e) {
    EXPECT_NE(std::string(e.what()).find("there is not enough memory (error -108)"), std::string::npos) << e.what();
  }
  EXPECT_EQ(s.LiveHandles(), 0u);
  EXPECT_EQ(s.LiveBalls(), 0u);
}

// Off, as for a user: a render counts, logs and polls nothing, and renders the same.
TEST(EffectInstrumentation, CountsNothingWhenOff) {
  Image in(5, 3);
  for (int32_t i = 0; i < 15; ++i) in.pixels[size_t(i)] = ArgbPixel{255, uint8_t(9 * i), 7, 200};
  std::vector<Image> outputs;
  for (bool counting : {true, false}) {
    SCOPED_TRACE(counting);
    EffectSession s(Module());
    s.instrumentation().counting = counting;
    s.SetLayer(0, in);
    const int64_t opened = s.instrumentation().failableCalls;
    RenderResult r = s.Render(RenderRequest{});
    ASSERT_EQ(r.error, 0);
    outputs.push_back(r.output.ToImage());
    const Instrumentation& instr = s.instrumentation();
    EXPECT_EQ(instr.failableCalls > opened, counting);
    EXPECT_EQ(instr.callsByRoutine.count("iterateOrigin"), counting ? 1u : 0u);
    EXPECT_EQ(instr.polls, counting ? 3 : 0);  // a poll before each row
    EXPECT_TRUE(instr.log.empty());
  }
  EXPECT_EQ(outputs[0].pixels.size(), outputs[1].pixels.size());
  EXPECT_EQ(std::memcmp(outputs[0].pixels.data(), outputs[1].pixels.data(), outputs[0].pixels.size() * 4), 0);
}

// An armed failure or interruption works with the counters off: calls and polls count from then.
TEST(EffectInstrumentation, ArmedInjectionCountsWhileItIsSet) {
  EffectSession s(Module());
  Instrumentation& in = s.instrumentation();
  in.counting = false;
  s.Open();
  EXPECT_EQ(in.failableCalls, 0);
  in.failRoutine = "iterateOrigin";
  in.failAt = 1;
  in.failCode = 516;
  s.SetLayer(0, Image(4, 4));
  EXPECT_EQ(s.Render(RenderRequest{}).error, 516);
  EXPECT_TRUE(in.failed);
  EXPECT_EQ(in.callsByRoutine["iterateOrigin"], 1);
  in.failAt = 0;
  in.interruptAt = 2;
  EXPECT_EQ(s.Render(RenderRequest{}).error, ErrInterrupted);
  EXPECT_EQ(in.polls, 2);
}

// The arguments of a call are put into words only for the log.
TEST(EffectInstrumentation, DescribesACallOnlyForTheLog) {
  EffectSession s(Module());
  int described = 0;
  auto describe = [&] {
    ++described;
    return std::string("args");
  };
  EXPECT_EQ(s.Enter(RoutineSample, describe), 0);
  EXPECT_EQ(described, 0);
  EXPECT_EQ(s.instrumentation().callsByRoutine["sample"], 1);
  s.instrumentation().logCalls = true;
  EXPECT_EQ(s.Enter(RoutineSample, describe), 0);
  EXPECT_EQ(described, 1);
  ASSERT_EQ(s.instrumentation().log.size(), 1u);
  EXPECT_EQ(s.instrumentation().log[0].routine, "sample");
  EXPECT_EQ(s.instrumentation().log[0].args, "args");
}

// Routines the host does not know by id (the toolbox's) get one when first seen, for good.
TEST(EffectInstrumentation, CountsRoutinesByIdAndByName) {
  EXPECT_EQ(RoutineName(RoutineSampleArea), "sampleArea");
  EXPECT_EQ(RoutineIdOf("sampleArea"), RoutineSampleArea);
  const RoutineId fresh = RoutineIdOf("SomeToolboxCall");
  EXPECT_GE(fresh, RoutineCount);
  EXPECT_EQ(RoutineIdOf("SomeToolboxCall"), fresh);
  EXPECT_EQ(RoutineName(fresh), "SomeToolboxCall");

  RoutineCounts counts;
  EXPECT_EQ(counts.count("SomeToolboxCall"), 0u);
  EXPECT_EQ(counts["SomeToolboxCall"], 0);  // reading a count is no call
  EXPECT_EQ(counts.count("SomeToolboxCall"), 0u);
  EXPECT_EQ(counts.Add(fresh), 1);
  EXPECT_EQ(counts.Add(fresh), 2);
  EXPECT_EQ(counts.count("SomeToolboxCall"), 1u);
  EXPECT_EQ(counts["SomeToolboxCall"], 2);
  counts.clear();
  EXPECT_EQ(counts.count("SomeToolboxCall"), 0u);
}

using EffectInstrumentationDeathTest = ::testing::Test;

TEST_F(EffectInstrumentationDeathTest, UnprovidedSlotsTrapNamingTheSlot) {
  EXPECT_DEATH(
      {
        EffectSession s(Module());
        reinterpret_cast<void (*)()>(s.utils().unused0c)();
      },
      "utility slot 0x0c");
  EXPECT_DEATH(
      {
        EffectSession s(Module());
        reinterpret_cast<void (*)()>(s.utils().unusedc8)();
      },
      "utility slot 0xc8");
  EXPECT_DEATH(
      {
        EffectSession s(Module());
        s.input().reserved18[1]();
      },
      "EffectInput callback at \\+0x1c");
}

}  // namespace
}  // namespace orv::host::instrumentation_cases
