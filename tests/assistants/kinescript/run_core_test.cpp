// SPDX-License-Identifier: MIT
// Whole runs without panes: samples, stop polls, commit in one undo group, and what every other
// ending leaves (nothing changed, nothing held), with a failure sweep over a clean run.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "kinescript_fixture.h"
#include "run_core.h"

namespace orv::test {
namespace {

using host::assist::CallLog;
using host::assist::ClearCallLog;
using host::assist::ClearInjection;
using host::assist::FallibleCallCount;
using host::assist::GroupOpen;
using host::assist::InjectFailure;
using host::assist::SaveProject;
using host::assist::ScriptAbort;
using host::assist::TakeProblems;
using host::assist::Undo;
using host::assist::UndoNames;

int32_t Calls(const std::string& name, const std::string& args = "") {
  return int32_t(std::count_if(CallLog().begin(), CallLog().end(), [&](const auto& c) {
    return c.name == name && (args.empty() || c.args == args);
  }));
}

std::vector<int32_t> KeyTimes(const ProjectValue& p, int layer, int stream) {
  std::vector<int32_t> times;
  for (const auto& k : p.comps[0].layers[size_t(layer)].streams[size_t(stream)].keys) times.push_back(k.time);
  return times;
}

// The call that answered the injected failure.
std::string Injected() {
  for (const auto& c : CallLog())
    if (c.args.find("-> injected") != std::string::npos) return c.name;
  return "";
}

class RunCoreTest : public KinescriptTest {
 protected:
  void SetUp() override {
    KinescriptTest::SetUp();
    LoadProject(TwoLayers());
    before = SaveProject();
  }
  void TearDown() override {
    EXPECT_EQ(ModuleOwnership().streams, 0);
    EXPECT_FALSE(GroupOpen());
    EXPECT_EQ(TakeProblems(), std::vector<std::string>{});
    KinescriptTest::TearDown();
  }
  ProjectValue before;
};

TEST_F(RunCoreTest, OneSecondAtTenASecondIsTenSamplesCommittedAsOneGroup) {
  ClearCallLog();
  const Outcome o = RunProgram("value(2, 3) = {time(), 1};\rv = value(1, 3);");
  EXPECT_EQ(o.result.outcome, RunOutcome::Committed) << o.Messages() << o.result.failure;
  EXPECT_TRUE(o.result.runFinished());
  EXPECT_EQ(o.result.samples, 10);
  EXPECT_EQ(o.Messages(), "");
  EXPECT_EQ(o.result.selectPos, -1);
  EXPECT_EQ(o.seen.starts, 1);
  ASSERT_EQ(o.seen.elapsed.size(), 10u);
  EXPECT_EQ(o.seen.elapsed.front(), (TDB_TimeRecord{3, 30}));
  EXPECT_EQ(o.seen.elapsed.back(), (TDB_TimeRecord{30, 30}));  // the time after the last sample: the end
  EXPECT_EQ(o.seen.total, (TDB_TimeRecord{30, 30}));
  // The two keys of layer 2 (at 0 and 1 s, both in the range) gave way to the ten samples.
  const ProjectValue after = SaveProject();
  EXPECT_EQ(KeyTimes(after, 1, 3), (std::vector<int32_t>{0, 60, 120, 180, 240, 300, 360, 420, 480, 540}));
  EXPECT_EQ(after.comps[0].layers[1].streams[3].keys[4].value[0], 0.4);
  EXPECT_EQ(after.comps[0].layers[0], before.comps[0].layers[0]);  // read only
  EXPECT_EQ(UndoNames(), std::vector<std::string>{"Kinescript"});
  EXPECT_EQ(Calls("BEE_StartGroup"), 1);
  EXPECT_EQ(Calls("BEE_DoCommand", "10"), 1);  // one ReplaceStream: the one written stream
  EXPECT_EQ(Calls("BEE_DoCommand", "7"), 1);   // the selection cleared
  EXPECT_EQ(Calls("AbortInQueue"), 1);
  EXPECT_TRUE(after.comps[0].selection.empty());
}

TEST_F(RunCoreTest, ARangeThatStartsWhereItEndsIsSampledOnce) {
  const Outcome o = RunProgram("value(1, 3) = {1, 2};", 15, 15);
  EXPECT_EQ(o.result.outcome, RunOutcome::Committed) << o.Messages();
  EXPECT_EQ(o.result.samples, 1);
  const ProjectValue after = SaveProject();
  const auto& keys = after.comps[0].layers[0].streams[3].keys;
  ASSERT_EQ(KeyTimes(SaveProject(), 0, 3), (std::vector<int32_t>{0, 300, 600}));
  EXPECT_EQ(keys[1].value[1], 2);
}

TEST_F(RunCoreTest, TheStopRequestIsPolledEveryTenthSample) {
  ScriptAbort({0, 1});
  ClearCallLog();
  const Outcome o = RunProgram("value(1, 3) = {1, 2};", 0, 300);
  EXPECT_EQ(o.result.outcome, RunOutcome::Interrupted);
  EXPECT_EQ(o.result.samples, 20);
  EXPECT_EQ(Calls("AbortInQueue"), 2);
  EXPECT_EQ(o.Messages(), "");
  EXPECT_EQ(o.result.selectPos, -1);
  EXPECT_EQ(SaveProject(), before);
  EXPECT_TRUE(UndoNames().empty());
}

// Inside a loop the stop request is polled every kStepsPerPoll evaluation steps, so a sample's
// long loop can be stopped: the run ends interrupted in that sample, with no message and no line,
// and nothing changed. Unanswered, the polls cost nothing but their calls; a short loop makes none.
TEST_F(RunCoreTest, ALoopPollsTheStopRequestByItsSteps) {
  const auto loop = [](int passes) {
    return "value(1, 3) = {1, 2};\rn = 0;\rwhile (n < " + std::to_string(passes) + ") n = n + 1;";
  };
  ScriptAbort({0, 1});
  ClearCallLog();
  const Outcome stopped = RunProgram(loop(4000), 15, 15);
  EXPECT_EQ(stopped.result.outcome, RunOutcome::Interrupted);
  EXPECT_EQ(Calls("AbortInQueue"), 2);
  EXPECT_EQ(stopped.result.samples, 1);
  EXPECT_FALSE(stopped.result.stopped);
  EXPECT_EQ(stopped.Messages(), "");
  EXPECT_EQ(stopped.result.selectPos, -1);
  EXPECT_EQ(SaveProject(), before);
  EXPECT_TRUE(UndoNames().empty());

  std::vector<int32_t> polls;
  for (const int passes : {10, 2000, 4000}) {
    ScriptAbort({});
    ClearCallLog();
    const Outcome o = RunProgram(loop(passes), 15, 15);
    EXPECT_EQ(o.result.outcome, RunOutcome::Committed) << passes << " passes: " << o.Messages();
    polls.push_back(Calls("AbortInQueue"));
  }
  EXPECT_EQ(polls[0], 0);
  EXPECT_GE(polls[1], 2);
  EXPECT_NEAR(polls[2], 2 * polls[1], 1) << "a poll every so many steps, however many passes";
}

struct EndingRow {
  const char* program;
  RunOutcome outcome;
  int32_t samples;
  int32_t selectPos;
  const char* messages;
};

TEST_F(RunCoreTest, EveryOtherEndingLeavesTheCompositionAsItWas) {
  const EndingRow rows[] = {
      {"value(1, 3) = {1, 2};\r\rv = ;", RunOutcome::SyntaxError, 0, 26,
       "Syntax Error at line 3 near ';':\r  Improper expression.\r"},
      {"value(1, 3) = {1, 2};\rif (time() > 0.25) r = 1 / 0;", RunOutcome::Stopped, 4, 46,
       "line 2: Illegal divide by zero\r"},
      {"value(1, 3) = {1, 2};\rp = print(value(2, 3));", RunOutcome::Stopped, 1, 44, "print: line 2: {100, 200}\r"},
      {"value(1, 3) = {1, 2};\rif (time() > 0.5) h = halt();", RunOutcome::Stopped, 7, 50, ""},
  };
  for (const EndingRow& r : rows) {
    SCOPED_TRACE(r.program);
    const Outcome o = RunProgram(r.program);
    EXPECT_EQ(o.result.outcome, r.outcome);
    EXPECT_EQ(o.result.samples, r.samples);
    EXPECT_EQ(o.result.selectPos, r.selectPos);
    EXPECT_EQ(o.Messages(), r.messages);
    EXPECT_EQ(o.seen.starts, r.outcome == RunOutcome::SyntaxError ? 0 : 1);
    EXPECT_EQ(SaveProject(), before);
    EXPECT_TRUE(UndoNames().empty());
    EXPECT_EQ(ModuleOwnership().streams, 0);
  }
}

// Whatever ends the program's lines (a file written here ends them in LF), a message names the
// line of its statement and the selection points into it: the scanner's, the parser's and a
// run-time one's, and halt's place.
TEST_F(RunCoreTest, MessagesNameTheLineWhateverEndsTheLines) {
  const struct {
    const char* name;
    const char* ends[3];  // after the first three statements
    char line;            // the third statement's
  } forms[] = {
      {"LF", {"\n", "\n", "\n"}, '3'},
      {"CR LF", {"\r\n", "\r\n", "\r\n"}, '3'},
      {"CR", {"\r", "\r", "\r"}, '3'},
      {"mixed", {"\r\n", "\n", "\r"}, '3'},
      {"LF CR", {"\n\r", "\n", "\n"}, '4'},  // an empty line between the first two
  };
  const struct {
    const char* third;
    const char* messages;  // @ stands for its line
  } rows[] = {
      {"c = 1 #;", "*** Illegal character '#' at line @\r"},
      {"c = ;", "Syntax Error at line @ near ';':\r  Improper expression.\r"},
      {"c = 1 / 0;", "line @: Illegal divide by zero\r"},
      {"c = halt();", ""},
  };
  for (const auto& f : forms)
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(f.name) + ": " + r.third);
      const std::string program =
          std::string("a = 1;") + f.ends[0] + "b = 2;" + f.ends[1] + r.third + f.ends[2] + "d = 4;";
      const Outcome o = RunProgram(program);
      std::string expected = r.messages;
      std::replace(expected.begin(), expected.end(), '@', f.line);
      EXPECT_EQ(o.Messages(), expected);
      if (o.result.outcome == RunOutcome::Committed) continue;  // a warning only: the run went on
      const int32_t third = int32_t(program.find(r.third));
      EXPECT_GE(o.result.selectPos, third - 1);
      EXPECT_LE(o.result.selectPos, third + int32_t(std::strlen(r.third)));
    }
}

TEST_F(RunCoreTest, AFullMessageBufferEndsTheRunAsAFailure) {
  // Each lone '&' is a lexical warning of 36 bytes; the 29th does not fit and is not written.
  std::string program = "value(1, 3) = {1, 2};\ra = 1";
  for (int i = 0; i < 40; ++i) program += " &";
  const Outcome o = RunProgram(program + " 2;");
  EXPECT_EQ(o.result.outcome, RunOutcome::Failed);
  EXPECT_EQ(o.result.failure, 1);
  EXPECT_EQ(o.result.messageLength, 28 * 36);
  EXPECT_EQ(o.Messages().substr(0, 36), "*** Illegal character '&' at line 2\r");
  EXPECT_EQ(SaveProject(), before);
}

TEST_F(RunCoreTest, EveryFailingHostCallEndsTheRunWithNothingChangedOrHeld) {
  const char* const program = "value(2, 3) = value(1, 3) + {time(), 0};\rv = velocity(2, 3);\rvelocity(1, 4)[x] = 2;";
  ClearCallLog();
  ASSERT_EQ(RunProgram(program, 0, 6).result.outcome, RunOutcome::Committed);
  const int32_t calls = FallibleCallCount();
  ASSERT_GT(calls, 20);
  for (int32_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE(n);
    LoadProject(TwoLayers());
    ClearCallLog();
    InjectFailure(n, -108);
    const Outcome o = RunProgram(program, 0, 6);
    ClearInjection();
    // Only the selection command and the group's end have results that change nothing.
    if (o.result.outcome == RunOutcome::Committed) {
      EXPECT_EQ(UndoNames().size(), 1u);
    } else {
      EXPECT_EQ(o.result.outcome, RunOutcome::Failed) << o.Messages() << " at " << Injected();
      // A block the host cannot give is the objects' own out-of-memory error.
      EXPECT_TRUE(o.result.failure == -108 || o.result.failure == kErrMemory) << o.result.failure;
      // A hand-over that fails part way still ends its group: one undo puts everything back.
      EXPECT_EQ(o.result.commitFailed, !UndoNames().empty() || Injected() == "BEE_StartGroup");
      if (!UndoNames().empty()) {
        EXPECT_EQ(UndoNames(), std::vector<std::string>{"Kinescript"});
        EXPECT_TRUE(Undo());
      }
      EXPECT_EQ(SaveProject(), before);
    }
    EXPECT_EQ(ModuleOwnership().streams, 0);
    EXPECT_EQ(ModuleOwnership().handles, 0);
    EXPECT_EQ(ModuleOwnership().lists, 0);
    EXPECT_FALSE(GroupOpen());
    EXPECT_EQ(TakeProblems(), std::vector<std::string>{});
  }
}

TEST_F(RunCoreTest, StepForRateTruncatesTheFrameScaleOverTheRate) {
  EXPECT_EQ(StepForRate({1, 30}, 10), (TDB_TimeRecord{3, 30}));
  EXPECT_EQ(StepForRate({1001, 30000}, 7), (TDB_TimeRecord{4285, 30000}));
  EXPECT_EQ(StepForRate({1, 25}, 99), (TDB_TimeRecord{0, 25}));  // the dialog refuses such a rate
  EXPECT_EQ(StepForRate({1, 30}, 30), (TDB_TimeRecord{1, 30}));
  EXPECT_EQ(StepForRate({1, 30}, 0), (TDB_TimeRecord{0, 30}));
  EXPECT_EQ(StepForRate({1, 30}, std::nan("")), (TDB_TimeRecord{0, 30}));
}

TEST_F(RunCoreTest, AStepThatDoesNotAdvanceIsRefusedBeforeAnySample) {
  RunSettings s;
  s.composition = CompHandle(0);
  s.end = {30, 30};
  s.step = StepForRate({1, 30}, 99);
  char text[] = "x = 1;";
  RunResult r;
  RunCore(text, sizeof text, s, RunHooks{}, &r);
  EXPECT_EQ(r.outcome, RunOutcome::Failed);
  EXPECT_EQ(r.failure, kHostErrParam);
  EXPECT_EQ(r.samples, 0);
}

}  // namespace
}  // namespace orv::test
