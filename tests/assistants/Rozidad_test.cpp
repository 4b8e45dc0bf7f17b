// SPDX-License-Identifier: MIT
// The Rozidad loaded from its own file: its resources, the host's pinned random numbers, the noise
// key count and deviations, whole commands on straight curves worked out with the pinned
// generator, interruption, and the failure sweep over the command.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "assistant_fixture.h"
#include "classlib/dialog_runtime.h"
#include "fixtures.h"
#include "host_api_curves.h"
#include "host_api_keys.h"
#include "module_file.h"
#include "resource_bytes.h"
#include "rozidad_noise.h"

// Its own namespace: a unity build compiles it with other test files.
namespace orv::test::rozidad_cases {
namespace {

using namespace orv::gp;

constexpr int16_t kDialog = 5001;
constexpr int16_t kAnchor = 2, kPosition = 3, kScale = 4, kRotation = 5;
enum Field : int16_t { ItemTemporal = 5, ItemSpatial = 6, ItemOneDimension = 10, ItemIndependent = 11, ItemSame = 12,
                      ItemDimension = 13, ItemFrequency = 15, ItemMagnitude = 18, ItemUnits = 19, ItemSmooth = 22,
                      ItemJagged = 23 };

DialogAction Act(DialogAction::Kind kind, int16_t item = 0, std::string text = "") {
  return {kind, item, std::move(text), 0};
}
const DialogAction kOk = Act(DialogAction::Return);
const DialogAction kCancel = Act(DialogAction::Escape);

// The minimal standard generator as the host pins it, written out again here.
struct Reference {
  uint64_t seed = 1;
  int16_t Next() {
    seed = seed * 16807 % 2147483647;
    return int16_t(int32_t(seed % 65535) - 32767);
  }
  double Draw(double m) { return m * Next() / 32767; }
};

// ---- Resources ---------------------------------------------------------------------------------

Bytes ResourceBytes(const char* type, int32_t id) { return ModuleResource("Rozidad", type, id); }

TEST(RozidadResources, DlogDitlAndMnuuByteForByte) {
  Bytes dlog;
  Append(dlog, {0x01, 0x00, 0x60, 0x00, 0xAE, 0x00, 0x94, 0x01, 0xD3, 0x01});  // 96, 174, 404, 467
  Append(dlog, {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  Append(dlog, {0x89, 0x13, 0x0B, 0x00});  // DITL 5001, title of 11 bytes
  AppendText(dlog, "The Rozidad");
  Append(dlog, {0x00, 0x00});
  EXPECT_EQ(ResourceBytes("DLOG", 5001), dlog);

  Bytes ditl;
  Append(ditl, {0x01, 0x00, 0x16, 0x00});  // 23 items
  Item(ditl, {270, 206, 290, 274}, 0x04, "OK#100");
  Item(ditl, {270, 126, 290, 190}, 0x04, "Cancel#101");
  Item(ditl, {8, 20, 24, 87}, 0x88, "Apply To:");
  Item(ditl, {24, 32, 48, 276}, 0x08, "@rg");
  Item(ditl, {28, 34, 44, 162}, 0x06, "Temporal Graph");
  Item(ditl, {28, 163, 44, 271}, 0x06, "Spatial Path");
  Item(ditl, {65, 16, 143, 277}, 0x00, "");
  Item(ditl, {57, 24, 74, 97}, 0x88, "Dimension");
  Item(ditl, {72, 28, 140, 260}, 0x08, "@rg");
  Item(ditl, {75, 34, 91, 149}, 0x06, "One Dimension");
  Item(ditl, {96, 34, 114, 254}, 0x06, "All Dimensions Independently");
  Item(ditl, {119, 34, 135, 220}, 0x06, "All Dimensions The Same");
  Item(ditl, {74, 158, 89, 232}, 0x08, "@*7000");
  Item(ditl, {155, 20, 175, 100}, 0x88, "Frequency:");
  Item(ditl, {155, 108, 171, 168}, 0x10, "10.0000\r@#0.001#100#. JC L7", true);
  Item(ditl, {155, 178, 175, 262}, 0x88, "per second");
  Item(ditl, {189, 20, 209, 100}, 0x88, "Magnitude:");
  Item(ditl, {189, 108, 205, 168}, 0x10, "9999999\r@#0.000001#9999999#. JC L7", true);
  Item(ditl, {189, 178, 205, 293}, 0x88, "units");
  Item(ditl, {221, 20, 237, 104}, 0x88, "Noise Type:");
  Item(ditl, {239, 28, 261, 188}, 0x08, "@rg");
  Item(ditl, {241, 33, 257, 106}, 0x06, "Smooth");
  Item(ditl, {241, 110, 257, 183}, 0x06, "Jagged");
  EXPECT_EQ(ResourceBytes("DITL", 5001), ditl);
  // Item 15: 14 + 28 bytes of text and its zero byte, an odd count, so a pad follows.
  EXPECT_EQ(ditl.size(), 4u + 23 * 14 + 6 + 10 + 10 + 4 + 14 + 12 + 0 + 10 + 4 + 14 + 28 + 24 + 6 + 10 + 28 + 10 +
                             10 + 36 + 6 + 12 + 4 + 6 + 6);

  Bytes mnuu;
  Append(mnuu, {0x03, 0x00, ' ', 0x00, 0x03, 0x00});
  int n = 1;
  for (const char* item : {"X", "Y", "blue"}) {
    AppendText(mnuu, item);
    Append(mnuu, {0, 0, 0, 0, 0, 0, 0, 0, 0, n++, 0, 0, 0});
  }
  ASSERT_EQ(mnuu.size(), 6u + 14 + 14 + 17);
  EXPECT_EQ(ResourceBytes("MNUU", 7000), mnuu);
}

// ---- The host's random numbers -----------------------------------------------------------------

TEST(RozidadRandom, PinnedOverTheSeedAndRestartedByTheHost) {
  ResetHost();
  EXPECT_EQ(qd.randSeed, 1);
  // 16807, 282475249 and 1622650073 modulo 65535, less 32767.
  EXPECT_EQ(Random(), -15960);
  EXPECT_EQ(Random(), -13368);
  EXPECT_EQ(Random(), -29294);
  EXPECT_EQ(qd.randSeed, 1622650073);
  qd.randSeed = 0;  // counts as 1
  EXPECT_EQ(Random(), -15960);
  Reference r;
  ResetHost();
  int lo = 0, hi = 0;
  for (int i = 0; i < 20000; ++i) {
    const int16_t v = Random();
    ASSERT_EQ(v, r.Next()) << i;
    lo = std::min<int>(lo, v), hi = std::max<int>(hi, v);
  }
  EXPECT_GE(lo, -32767);
  EXPECT_LE(hi, 32767);
  ResetHost();
}

// ---- Noise keys and deviations -----------------------------------------------------------------

TEST(RozidadNoise, KeyCountAddsTheLastKeyUnlessTheSpanIsWhole) {
  const struct {
    double span, period;
    int32_t count;
  } rows[] = {{2.0, 1.0, 3}, {2.5, 1.0, 4}, {2.005, 1.0, 3}, {2.011, 1.0, 4}, {0.6, 0.2, 4}, {0.0, 1.0, 1},
              {1e12, 1e-3, INT32_MAX}};
  for (const auto& r : rows) EXPECT_EQ(rozidad::NoiseKeyCount(r.span, r.period), r.count) << r.span;
}

// Draw order, the dimension modes, the division by the period, each of the four clamps and
// smoothness, worked out from the reference generator.
TEST(RozidadNoise, MakeDeviationsTable) {
  using rozidad::Deviations;
  using rozidad::NoiseSettings;
  const double m = 2, T = 0.5, h = T / 3;
  // Raw draws per dimension (v, a, b) for a seed.
  auto raws = [&](uint64_t seed, int dims) {
    Reference r{seed};
    std::vector<std::array<double, 3>> out;
    for (int d = 0; d < dims; ++d) out.push_back({r.Draw(m), r.Draw(m), r.Draw(m)});
    return out;
  };
  auto run = [&](uint64_t seed, int32_t count, NoiseSettings s, bool streamSpatial) {
    qd.randSeed = int32_t(seed);
    Deviations d{};
    EXPECT_EQ(rozidad::MakeDeviations(count, m, T, s, streamSpatial, &d), 0);
    return d;
  };
  ResetHost();
  {
    SCOPED_TRACE("spatial path: raw draws in the order v, a, b per dimension");
    const auto raw = raws(1, 2);
    const Deviations d = run(1, 2, {-2, 1, 1}, true);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(d.v[k], raw[size_t(k)][0]);
      EXPECT_EQ(d.a[k], raw[size_t(k)][1]);
      EXPECT_EQ(d.b[k], raw[size_t(k)][2]);  // smooth does not touch the spatial path
    }
    EXPECT_EQ(qd.randSeed, 470211272);  // six draws
  }
  {
    SCOPED_TRACE("all the same: dimension 0's three draws everywhere");
    const auto raw = raws(1, 1);
    const Deviations d = run(1, 3, {-1, 0, 1}, true);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(d.v[k], raw[0][0]) << k;
    EXPECT_EQ(d.b[2], raw[0][2]);
    EXPECT_EQ(qd.randSeed, 1622650073);  // three draws
  }
  {
    SCOPED_TRACE("one dimension: the other draws happen, then become 0");
    const auto raw = raws(1, 2);
    const Deviations d = run(1, 2, {1, 0, 1}, true);
    EXPECT_EQ(d.v[0], 0);
    EXPECT_EQ(d.a[0], 0);
    EXPECT_EQ(d.v[1], raw[1][0]);
    EXPECT_EQ(d.b[1], raw[1][2]);
  }
  {
    SCOPED_TRACE("motion path in the temporal graph: no division, smooth makes b = a");
    const auto raw = raws(1, 1);
    const Deviations d = run(1, 1, {-2, 1, 0}, true);
    EXPECT_EQ(d.a[0], raw[0][1]);
    EXPECT_EQ(d.b[0], raw[0][1]);
  }
  // Temporal graph: velocities per second, clamped; find a seed for each branch.
  struct Branch {
    const char* name;
    bool (*hits)(double v, double a, double b, double m, double h);
  } branches[] = {
      {"in above", [](double v, double a, double, double m, double h) { return v - h * a > m; }},
      {"in below", [](double v, double a, double, double m, double h) { return v - h * a < -m; }},
      {"out above", [](double v, double, double b, double m, double h) { return v + h * b > m; }},
      {"out below", [](double v, double, double b, double m, double h) { return v + h * b < -m; }},
      {"no clamp",
       [](double v, double a, double b, double m, double h) {
         return std::fabs(v - h * a) <= m && std::fabs(v + h * b) <= m;
       }},
  };
  for (const Branch& br : branches) {
    SCOPED_TRACE(br.name);
    uint64_t seed = 1;
    for (; seed < 100000; ++seed) {
      const auto raw = raws(seed, 1)[0];
      if (br.hits(raw[0], raw[1] / T, raw[2] / T, m, h)) break;
    }
    ASSERT_LT(seed, 100000u);
    const auto raw = raws(seed, 1)[0];
    const double v = raw[0];
    double a = raw[1] / T, b = raw[2] / T;
    if (v - h * a > m) a = (v - m) / h;
    else if (v - h * a < -m) a = (v + m) / h;
    if (v + h * b > m) b = (m - v) / h;
    else if (v + h * b < -m) b = -(v + m) / h;
    const Deviations jagged = run(seed, 1, {-2, 0, 0}, false);
    EXPECT_EQ(jagged.v[0], v);
    EXPECT_EQ(jagged.a[0], a);
    EXPECT_EQ(jagged.b[0], b);
    EXPECT_LE(std::fabs(jagged.v[0] - h * jagged.a[0]), m + 1e-12);
    EXPECT_LE(std::fabs(jagged.v[0] + h * jagged.b[0]), m + 1e-12);
    const Deviations smooth = run(seed, 1, {-2, 1, 0}, false);
    EXPECT_EQ(smooth.a[0], a);
    EXPECT_EQ(smooth.b[0], a);
  }
  ResetHost();
}

// ---- Whole commands ----------------------------------------------------------------------------

KeyValue Velocity(KeyValue k, double v0, double v1 = 0) {
  k.inCode = k.outCode = 2;
  KeyShape& shape = k.EditShape();
  shape.inVelocity[0] = shape.outVelocity[0] = v0;
  shape.inVelocity[1] = shape.outVelocity[1] = v1;
  return k;
}

// A layer whose stream `animated` holds the keys, `selected` of them selected.
ProjectValue WiggleProject(StreamValue animated, std::vector<int16_t> selected) {
  LayerValue l;
  l.name = "layer";
  for (int16_t index : {kAnchor, kPosition, kScale, kRotation}) {
    if (index == animated.index) l.streams.push_back(animated);
    else l.streams.push_back(Constant(index, index == kRotation ? 1 : 2));
  }
  CompValue c;
  c.name = "comp";
  c.layers = {l};
  c.selection = {{0, animated.index, std::move(selected)}};
  ProjectValue p;
  p.comps = {c};
  p.activeComp = 0;
  p.activeLayer = 0;
  return p;
}

// A straight line: rotation from 0 at 0 s to 20 at 2 s (10 a second), keys in 1/600 s.
StreamValue Line(int32_t lastTime = 1200) {
  const double end = 10.0 * lastTime / 600;
  return Animated(kRotation, 1, 600, {Velocity(Key(0, 0), 10), Velocity(Key(lastTime, end), 10)});
}

int Count(const std::string& routine) {
  int n = 0;
  for (const HostCall& c : CallLog()) n += c.name == routine;
  return n;
}

class Rozidad : public AssistantTest {
 protected:
  Rozidad() : AssistantTest("Rozidad") {}
  CallOutcome Run(std::vector<DialogAction> answers) {
    ScriptDialog(kDialog, std::move(answers));
    ClearCallLog();
    return module_->DoCommand(command_);
  }
  // OK with frequency and magnitude typed in, and the given extra answers first.
  void Wiggle(const char* frequency, const char* magnitude, std::vector<DialogAction> extra = {}) {
    extra.push_back(Act(DialogAction::Type, ItemFrequency, frequency));
    extra.push_back(Act(DialogAction::Type, ItemMagnitude, magnitude));
    extra.push_back(kOk);
    const CallOutcome outcome = Run(std::move(extra));
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.failure, 0);
    EXPECT_TRUE(outcome.problems.empty()) << outcome.problems.front();
    EXPECT_EQ(LiveDialogObjects(), 0);
  }
  const DialogRecord& LastDialog() { return DialogHistory().back(); }
};

TEST_F(Rozidad, EnabledForOneStreamOfAtMostFourDimensionsWithTwoSelectedKeys) {
  StreamValue fiveD = Line();
  fiveD.index = 64;
  StreamValue kindOne = Line();
  kindOne.kind = 1;
  ProjectValue fourD = WiggleProject(Line(), {0, 1});
  fourD.comps[0].layers[0].streams.push_back(Animated(64, 4, 600, {Key(0, 1), Key(600, 2)}));
  fourD.comps[0].selection = {{0, 64, {0, 1}}};
  const struct {
    const char* name;
    ProjectValue project;
    bool enabled;
  } rows[] = {
      {"two keys", WiggleProject(Line(), {0, 1}), true},
      {"one key", WiggleProject(Line(), {1}), false},
      {"four dimensions", fourD, true},
      {"kind 1", WiggleProject(kindOne, {0, 1}), false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Prepare(r.project), r.enabled);
  }
}

// The noise key count seen on the keys written: the copy gets a key at every inner noise time.
TEST_F(Rozidad, NoiseKeysCountedAndPlacedOnTheCopy) {
  const struct {
    const char* name;
    int32_t lastTime;
    const char* frequency;
    std::vector<int32_t> times;
  } rows[] = {
      {"n = 2.0", 1200, "1", {0, 600, 1200}},
      {"n = 2.5", 1200, "1.25", {0, 480, 960, 1200}},
      {"n = 2.005", 1203, "1", {0, 600, 1203}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(Prepare(WiggleProject(Line(r.lastTime), {0, 1})));
    Wiggle(r.frequency, "1");
    std::vector<int32_t> times;
    const ProjectValue after = SaveProject();
    for (const KeyValue& k : StreamOf(after, kRotation).keys) times.push_back(k.time);
    EXPECT_EQ(times, r.times);
  }
  // Key times in 1/60 s and 75 noise keys a second: times truncate, several noise keys share one
  // (the first inner one shares the first key's) and the copy gets one key per distinct time.
  StreamValue coarse = Animated(kRotation, 1, 60, {Velocity(Key(0, 0), 10), Velocity(Key(6, 1), 10)});
  ASSERT_TRUE(Prepare(WiggleProject(coarse, {0, 1})));
  Wiggle("75", "1");
  const double T = 1 / 75.0;
  std::set<int32_t> expected{0, 6};
  for (int i = 1; i < 8; ++i) expected.insert(int32_t(i * T * 60));
  std::set<int32_t> times;
  const ProjectValue after = SaveProject();
  for (const KeyValue& k : StreamOf(after, kRotation).keys) times.insert(k.time);
  EXPECT_EQ(times, expected);
  EXPECT_LT(times.size(), 9u);
}

// Frequency 1 on the 2-second line, jagged, all dimensions independently: three noise keys drawn
// in turn, each v, a, b; values and velocities exactly the curve's plus the noise.
TEST_F(Rozidad, JaggedNoiseOnAStraightLineGivesExactKeys) {
  const ProjectValue before = WiggleProject(Line(), {0, 1});
  ASSERT_TRUE(Prepare(before));
  Wiggle("1", "1", {Act(DialogAction::Click, ItemJagged)});
  Reference r;
  const double m = 1, T = 1, h = T / 3;
  double v[3], a[3], b[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = r.Draw(m), a[i] = r.Draw(m) / T, b[i] = r.Draw(m) / T;
    if (v[i] - h * a[i] > m) a[i] = (v[i] - m) / h;
    else if (v[i] - h * a[i] < -m) a[i] = (v[i] + m) / h;
    if (v[i] + h * b[i] > m) b[i] = (m - v[i]) / h;
    else if (v[i] + h * b[i] < -m) b[i] = -(v[i] + m) / h;
  }
  const ProjectValue after = SaveProject();
  const StreamValue& s = StreamOf(after, kRotation);
  ASSERT_EQ(s.keys.size(), 3u);
  EXPECT_EQ(s.keys[0].value[0], 0);  // end keys keep their values and outer sides
  EXPECT_EQ(s.keys[0].shape().inVelocity[0], 10);
  EXPECT_EQ(s.keys[0].shape().outVelocity[0], 10 + b[0]);
  EXPECT_EQ(s.keys[1].time, 600);
  EXPECT_EQ(s.keys[1].value[0], 10 + v[1]);
  EXPECT_EQ(s.keys[1].shape().inVelocity[0], 10 + a[1]);
  EXPECT_EQ(s.keys[1].shape().outVelocity[0], 10 + b[1]);
  EXPECT_EQ(s.keys[2].value[0], 20);
  EXPECT_EQ(s.keys[2].shape().inVelocity[0], 10 + a[2]);
  EXPECT_EQ(s.keys[2].shape().outVelocity[0], 10);
  EXPECT_EQ(s.keys[0].inCode, 0);
  EXPECT_EQ(s.keys[1].inCode, 0);  // the host's codes for a key inserted on the curve
  EXPECT_EQ(s.keys[2].outCode, 0);
  ASSERT_EQ(after.comps[0].selection.size(), 1u);
  EXPECT_EQ(after.comps[0].selection[0].keys, (std::vector<int16_t>{0, 1, 2}));
  EXPECT_EQ(UndoNames(), std::vector<std::string>{"The Rozidad"});
  EXPECT_EQ(StatusHistory().back(), "Wiggling Selected Parameter");  // the status line is left as it was
  EXPECT_TRUE(Undo());
  EXPECT_EQ(SaveProject(), before);
}

// Smooth noise: equal sides on every inner key; "all the same" on two dimensions: one deviation;
// magnitude 1 on scale is 0.01 internally, and the settings keep 1.
TEST_F(Rozidad, SmoothSameAndUserUnits) {
  StreamValue scale = Animated(kScale, 2, 600, {Velocity(Key(0, 1, 2), 0.5, 1), Velocity(Key(1200, 2, 4), 0.5, 1)});
  ASSERT_TRUE(Prepare(WiggleProject(scale, {0, 1})));
  Wiggle("1", "1", {Act(DialogAction::Click, ItemSame)});
  Reference r;
  r.Next(), r.Next(), r.Next();  // noise key 0
  const double v1 = r.Draw(0.01);
  const ProjectValue after = SaveProject();
  const StreamValue& s = StreamOf(after, kScale);
  ASSERT_EQ(s.keys.size(), 3u);
  EXPECT_DOUBLE_EQ(s.keys[1].value[0], 1.5 + v1);
  EXPECT_DOUBLE_EQ(s.keys[1].value[1], 3.0 + v1);
  EXPECT_EQ(s.keys[1].shape().inVelocity[0], s.keys[1].shape().outVelocity[0]);
  EXPECT_EQ(s.keys[1].shape().inVelocity[0] - 0.5, s.keys[1].shape().inVelocity[1] - 1.0);
  Run({kCancel});
  EXPECT_EQ(LastDialog().atEntry[ItemMagnitude - 1].text, "1");
  EXPECT_EQ(LastDialog().atEntry[ItemIndependent - 1 + 1].value, 1);  // "All Dimensions The Same" kept
}

// A motion path in the temporal graph: values stay, only the first dimension's velocities move.
// On the spatial path a key with a zero-length incoming handle gets the opposite of its new
// incoming handle as outgoing one, not a spike of 10^4 times the outgoing length.
TEST_F(Rozidad, MotionPathTemporalAndSpatial) {
  auto path = [] {
    StreamValue p = Animated(kPosition, 2, 600, {Velocity(Key(0, 0, 0), 30, 15), Velocity(Key(1200, 60, 30), 30, 15)});
    p.flags |= StreamSpatial;
    p.keys[0].EditShape().outTangent[0] = 10, p.keys[0].EditShape().outTangent[1] = 5;  // its incoming handle is zero
    p.keys[1].EditShape().inTangent[0] = -10, p.keys[1].EditShape().inTangent[1] = -5;
    return p;
  };
  ASSERT_TRUE(Prepare(WiggleProject(path(), {0, 1})));
  Wiggle("1", "2");
  const ProjectValue temporal = SaveProject();
  const StreamValue& t = StreamOf(temporal, kPosition);
  ASSERT_EQ(t.keys.size(), 3u);
  EXPECT_EQ(t.keys[1].value[0], 30);
  EXPECT_EQ(t.keys[1].value[1], 15);
  EXPECT_NE(t.keys[1].shape().inVelocity[0], 30);

  ASSERT_TRUE(Prepare(WiggleProject(path(), {0, 1})));
  Wiggle("1", "2", {Act(DialogAction::Click, ItemSpatial)});
  Reference r;
  const double v0x = r.Draw(2), a0x = r.Draw(2);
  r.Draw(2);
  const double v0y = r.Draw(2), a0y = r.Draw(2);
  (void)v0x, (void)v0y;
  const ProjectValue spatial = SaveProject();
  const StreamValue& s = StreamOf(spatial, kPosition);
  ASSERT_EQ(s.keys.size(), 3u);
  EXPECT_DOUBLE_EQ(s.keys[0].shape().outTangent[0], -a0x);
  EXPECT_DOUBLE_EQ(s.keys[0].shape().outTangent[1], -a0y);
  EXPECT_EQ(s.keys[0].shape().inTangent[0], 0);
}

TEST_F(Rozidad, DialogNamesTheDimensionsAndFollowsTheRadioButtons) {
  ASSERT_TRUE(Prepare(WiggleProject(
      [] {
        StreamValue p = Animated(kPosition, 2, 600, {Key(0, 0, 0), Key(600, 5, 5)});
        p.flags |= StreamSpatial;
        return p;
      }(),
      {0, 1})));
  Run({Act(DialogAction::Click, ItemOneDimension), Act(DialogAction::Pick, ItemDimension), kCancel});
  const DialogRecord& d = LastDialog();
  const ItemSnapshot& popup = d.atEntry[ItemDimension - 1];
  EXPECT_EQ(popup.popupItems, (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(popup.value, 1);
  EXPECT_EQ(d.atEntry[ItemUnits - 1].text, "pixels");  // plain until a toggle
  EXPECT_EQ(d.atEntry[ItemSpatial - 1].enabled, true);
  EXPECT_EQ(d.atEntry[ItemFrequency - 1].text, "5");
  EXPECT_EQ(d.atEntry[ItemIndependent - 1].value, 1);
  Run({Act(DialogAction::Click, ItemSpatial), Act(DialogAction::Click, ItemTemporal), kCancel});
  bool perSecond = false;
  for (const HostCall& c : CallLog()) perSecond |= c.args.find("pixels/sec") != std::string::npos;
  EXPECT_TRUE(perSecond);
  // A stream without a motion path: "Spatial Path" disabled, "Temporal Graph" on.
  ASSERT_TRUE(Prepare(WiggleProject(Line(), {0, 1})));
  Run({kCancel});
  EXPECT_FALSE(LastDialog().atEntry[ItemSpatial - 1].enabled);
  EXPECT_EQ(LastDialog().atEntry[ItemTemporal - 2].value, ItemTemporal);
  EXPECT_EQ(LastDialog().atEntry[ItemDimension - 1].popupItems, std::vector<std::string>{"X"});
}

TEST_F(Rozidad, CancelChangesNothing) {
  const ProjectValue before = WiggleProject(Line(), {0, 1});
  ASSERT_TRUE(Prepare(before));
  const CallOutcome outcome = Run({Act(DialogAction::Type, ItemMagnitude, "5"), kCancel});
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.failure, 0);
  EXPECT_EQ(Count("BEE_StartGroup"), 0);
  EXPECT_EQ(SaveProject(), before);
  Run({kCancel});
  EXPECT_EQ(LastDialog().atEntry[ItemMagnitude - 1].text, "1");
}

// 25 noise keys and 25 copy keys: AbortInQueue at noise keys 0, 10, 20 and copy keys 0, 10, 20.
// A stop at any of them leaves the stream as it was, shows "Rozidad canceled", closes the group
// and clears the selection; nothing stays owned.
TEST_F(Rozidad, StopsAtEveryPollLeaveTheStreamUnchanged) {
  const ProjectValue before = WiggleProject(Line(), {0, 1});
  ASSERT_TRUE(Prepare(before));
  Wiggle("12", "1");
  EXPECT_EQ(StreamOf(ProjectValue(SaveProject()), kRotation).keys.size(), 25u);
  EXPECT_EQ(Count("AbortInQueue"), 6);
  for (int stop = 1; stop <= 6; ++stop) {
    SCOPED_TRACE(stop);
    LoadProject(before);
    std::vector<int32_t> answers(size_t(stop), 0);
    answers.back() = 1;
    ScriptAbort(answers);
    const CallOutcome outcome = Run({Act(DialogAction::Type, ItemFrequency, "12"), kOk});
    EXPECT_EQ(outcome.failure, 0);
    EXPECT_TRUE(outcome.problems.empty()) << outcome.problems.front();
    EXPECT_EQ(Count("AbortInQueue"), stop);
    EXPECT_EQ(StatusHistory().back(), "Rozidad canceled");
    EXPECT_FALSE(GroupOpen());
    EXPECT_EQ(UndoNames().size(), 1u);
    const ProjectValue after = SaveProject();
    EXPECT_EQ(StreamOf(after, kRotation), StreamOf(before, kRotation));
    EXPECT_TRUE(after.comps[0].selection.empty());
    ScriptAbort({});
  }
}

// Every host call of the command fails in turn. The results the module does not use (the noise
// keys' insertion and tangents, the extra keys of the copy) may pass or show later as the host's
// -50; every other failure reaches the host unchanged. The group is closed, nothing stays owned,
// and undo gives the project back.
TEST_F(Rozidad, FailureSweepOverTheWholeCommand) {
  const struct {
    const char* name;
    StreamValue stream;
    std::vector<DialogAction> answers;
  } rows[] = {
      {"temporal", Line(), {}},
      {"spatial", [] {
         StreamValue p = Animated(kPosition, 2, 600, {Key(0, 0, 0), Key(600, 5, 9), Key(1200, 40, 2)});
         p.flags |= StreamSpatial;
         return p;
       }(), {Act(DialogAction::Click, ItemSpatial)}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const ProjectValue before = WiggleProject(r.stream, {0, int16_t(r.stream.keys.size() - 1)});
    ASSERT_TRUE(Prepare(before));
    auto answers = r.answers;
    answers.push_back(Act(DialogAction::Type, ItemFrequency, "2"));
    answers.push_back(kOk);
    ASSERT_EQ(Run(answers).failure, 0);
    const int32_t calls = FallibleCallCount();
    ASSERT_GT(calls, 30);
    for (int32_t k = 1; k <= calls; ++k) {
      SCOPED_TRACE(k);
      LoadProject(before);
      ResetDialogRuntime();
      ScriptDialog(kDialog, answers);
      ClearCallLog();
      InjectFailure(k, 0x7777);
      const CallOutcome outcome = module_->DoCommand(command_);
      ClearInjection();
      std::string failed;
      for (const HostCall& c : CallLog())
        if (c.args.find("-> injected") != std::string::npos) failed = c.name;
      ASSERT_FALSE(failed.empty());
      const bool unused = failed == "TDB_InsertKey" || failed == "TDB_InsertKeyF" ||
                          failed == "TDB_SetKeyVelocityF" || failed == "TDB_SetKeySpaceTangentsF";
      if (failed == "CObject::operator new") EXPECT_EQ(outcome.failure, kHostErrMemory);
      else if (!unused) EXPECT_EQ(outcome.failure, 0x7777) << failed;
      else EXPECT_TRUE(outcome.failure == 0 || outcome.failure == 0x7777 || outcome.failure == kHostErrParam)
               << failed << " " << outcome.failure;
      EXPECT_TRUE(outcome.problems.empty()) << failed << ": " << outcome.problems.front();
      EXPECT_FALSE(GroupOpen());
      EXPECT_EQ(LiveDialogObjects(), 0);
      if (outcome.failure != 0 && !UndoNames().empty()) {
        EXPECT_TRUE(Undo());
      }
      if (outcome.failure != 0) {
        EXPECT_EQ(SaveProject(), before) << failed;
      }
    }
    // The magnitude is the user's after every failure: the next dialog shows it as typed.
    Run({kCancel});
    EXPECT_EQ(LastDialog().atEntry[ItemMagnitude - 1].text, "1");
  }
}

}  // namespace
}  // namespace orv::test::rozidad_cases
