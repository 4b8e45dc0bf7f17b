// SPDX-License-Identifier: MIT
// Layer properties bound to streams, through whole runs: which keys the first write replaces,
// channel and velocity writes, reads of the keys from before the run, keyframes-only sampling,
// the path tangent, and the order of the bindings.
#include <cmath>

#include "compiler.h"
#include "kinescript_fixture.h"

namespace orv::test {
namespace {

using host::assist::SaveProject;

KeyValue Eased(int32_t time, double x, double y, double velocity) {
  KeyValue k = Key(time, x, y);
  k.inCode = k.outCode = 2;
  for (int d = 0; d < 2; ++d) k.EditShape().inVelocity[d] = k.EditShape().outVelocity[d] = velocity;
  return k;
}

// Layer 1: position keyed at the given times (scale 600) and x = time / 10, y = 2x; an eased scale
// at 0, 0.5 and 1 s; opacity constant. Layer 2 plays backwards from 2 s: layer time 0.5 s is
// composition time 1.5 s.
ProjectValue Keyed(std::vector<int32_t> positionTimes) {
  ProjectValue p = TwoLayers();
  LayerValue& a = p.comps[0].layers[0];
  std::vector<KeyValue> keys;
  for (int32_t t : positionTimes) keys.push_back(Key(t, t / 10.0, t / 5.0));
  a.streams[3] = Animated(3, 2, 600, keys);
  a.streams[3].name = "Position";
  a.streams[3].flags |= gp::StreamSpatial;
  a.streams[4] = Animated(4, 2, 600, {Eased(0, 1, 1, 0.5), Eased(300, 1.25, 1.5, 0.25), Eased(600, 1.5, 1.5, 1)});
  a.streams[4].name = "Scale";
  LayerValue& b = p.comps[0].layers[1];
  b.offset = {2, 1};
  b.stretch = {-1, 1};
  b.inPoint.reset();
  b.outPoint.reset();
  b.streams[3] = Animated(3, 2, 600, {Key(300, 1, 1), Key(900, 2, 2)});
  b.streams[3].name = "Position";
  return p;
}

std::vector<std::pair<int32_t, double>> PositionKeys(int layer = 0) {
  std::vector<std::pair<int32_t, double>> out;
  const ProjectValue p = SaveProject();
  for (const KeyValue& k : p.comps[0].layers[size_t(layer)].streams[3].keys) out.push_back({k.time, k.value[0]});
  return out;
}

class StreamsTest : public KinescriptTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(ModuleOwnership().streams, 0);
    EXPECT_EQ(host::assist::TakeProblems(), std::vector<std::string>{});
    KinescriptTest::TearDown();
  }
};

TEST_F(StreamsTest, TheFirstWriteReplacesExactlyTheKeysInsideTheRange) {
  // One key before 1 s, three in a row inside [1 s, 2 s], one after; samples every 0.1 s.
  LoadProject(Keyed({200, 700, 800, 900, 1500}));
  const Outcome o = RunProgram("value(1, 3) = value(1, 3) + {1000, 0};", 30, 60);
  ASSERT_EQ(o.result.outcome, RunOutcome::Committed) << o.Messages();
  // Every write read the keys from before the run (x = time / 10 on those keys), never its own.
  const std::vector<std::pair<int32_t, double>> expected = {
      {200, 20},    {600, 1060}, {660, 1066}, {720, 1072}, {780, 1078}, {840, 1084},
      {900, 1090},  {960, 1096}, {1020, 1102}, {1080, 1108}, {1140, 1114}, {1500, 150}};
  const auto keys = PositionKeys();
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].first, expected[i].first) << i;
    EXPECT_NEAR(keys[i].second, expected[i].second, 1e-9) << i;
  }
}

TEST_F(StreamsTest, AChannelWriteKeepsTheOtherChannel) {
  struct Row {
    const char* program;
    double x, y;
  };
  const Row rows[] = {
      {"value(1, 3)[y] = 5;", 30, 5},
      {"value(1, 3)[x] = 0;", 0, 60},
      {"value(1, 3)[-2] = {8, 9};", 8, 9},  // "All": the whole vector
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.program);
    LoadProject(Keyed({0, 1200}));
    ASSERT_EQ(RunProgram(r.program, 15, 15).result.outcome, RunOutcome::Committed);
    const ProjectValue after = SaveProject();
    const KeyValue& k = after.comps[0].layers[0].streams[3].keys.at(1);
    EXPECT_EQ(k.time, 300);
    EXPECT_DOUBLE_EQ(k.value[0], r.x);
    EXPECT_DOUBLE_EQ(k.value[1], r.y);
  }
}

TEST_F(StreamsTest, AVelocityReadAndWrittenBackChangesNothing) {
  // Scale's user units are percent: each conversion must happen once each way.
  LoadProject(Keyed({0, 1200}));
  const ProjectValue before = SaveProject();
  const Outcome o = RunProgram("velocity(1, scale) = velocity(1, scale);", 15, 15);
  ASSERT_EQ(o.result.outcome, RunOutcome::Committed) << o.Messages();
  EXPECT_EQ(SaveProject().comps[0].layers[0].streams[4], before.comps[0].layers[0].streams[4]);
}

TEST_F(StreamsTest, KeyframesOnlySamplesTheStartThenTheBoundKeysAndWritesOnlyAtKeys) {
  // Layer 1's keys at 0.3 and 0.7 s; layer 2's at layer times 0.5 and 1.5 s, played backwards from
  // 2 s: composition times 1.5 and 0.5 s.
  LoadProject(Keyed({180, 420}));
  const Outcome o = RunProgram("v = value(2, 3);\rvalue(1, 3) = {1, 1};", 0, 60, 1);
  ASSERT_EQ(o.result.outcome, RunOutcome::Committed) << o.Messages();
  EXPECT_EQ(o.result.samples, 5);
  std::vector<double> next;
  for (const TDB_TimeRecord& t : o.seen.elapsed) next.push_back(double(t.timeValue) / t.timeScale);
  EXPECT_EQ(next, (std::vector<double>{0.3, 0.5, 0.7, 1.5, 2.0}));
  EXPECT_EQ(PositionKeys(), (std::vector<std::pair<int32_t, double>>{{180, 1}, {420, 1}}));
  EXPECT_EQ(PositionKeys(1).size(), 2u);  // only read
}

TEST_F(StreamsTest, KeyframesOnlyWithNoKeysSamplesOnceAndWritesNothing) {
  LoadProject(Keyed({0, 1200}));
  const ProjectValue before = SaveProject();
  const Outcome o = RunProgram("value(1, opacity) = 50;", 0, 60, 1);
  ASSERT_EQ(o.result.outcome, RunOutcome::Committed) << o.Messages();
  EXPECT_EQ(o.result.samples, 1);
  EXPECT_EQ(SaveProject(), before);
}

TEST_F(StreamsTest, TangentFollowsTheMotionPath) {
  LoadProject(Keyed({0, 600}));
  struct Row {
    const char* program;
    const char* messages;
    double x, y;
  };
  const Row rows[] = {
      // The segment from (0, 0) to (60, 120), a third of it per key: (20, 40) all along.
      {"r = tangent(1, position);", "", 20, 40},
      {"r = tmap(1, tangent(1, 3));", "", 20, 40},
      {"r = tangent(1, opacity);", "line 1: tangent function only works on non-custom spatial parameters\r", 0, 0},
      {"r = tangent(1, scale);", "line 1: tangent function only works on non-custom spatial parameters\r", 0, 0},
      {"r = tangent(3, 3);", "line 1: Invalid layer passed to tangent function: layer = 3\r", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.program);
    const Outcome o = RunProgram(std::string(r.program) + "\rp = print(r);", 9, 9);
    if (*r.messages) {
      EXPECT_EQ(o.Messages(), r.messages);
      continue;
    }
    char text[120];
    std::snprintf(text, sizeof text, "print: line 2: {%g, %g}\r", r.x, r.y);
    EXPECT_EQ(o.Messages(), text);
  }
}

TEST_F(StreamsTest, BindingsOrderByHandleWithoutOverflow) {
  auto binding = [](uintptr_t layer, int16_t code) {
    StreamBinding b{};
    b.layer = reinterpret_cast<BEE_LayerH>(layer);
    b.streamIndex = code;
    return b;
  };
  struct Row {
    uintptr_t a;
    int16_t codeA;
    uintptr_t b;
    int16_t codeB;
    int32_t sign;
  };
  const Row rows[] = {
      {0x10, 3, 0x20, 3, -1},
      {0x7FFFFFF0u, 3, 0x80000010u, 3, -1},  // a difference would wrap to positive
      {0x80000010u, 3, 0x7FFFFFF0u, 3, 1},
      {0x00000010u, 3, 0xF0000000u, 3, -1},
      {0x80000010u, 2, 0x80000010u, 9, -1},
      {0x80000010u, 9, 0x80000010u, 9, 0},
  };
  for (const Row& r : rows) {
    const StreamBinding a = binding(r.a, r.codeA), b = binding(r.b, r.codeB);
    const int32_t s = CompareBindings(&a, &b);
    EXPECT_EQ((s > 0) - (s < 0), r.sign) << std::hex << r.a << " " << r.b;
  }
}

}  // namespace
}  // namespace orv::test
