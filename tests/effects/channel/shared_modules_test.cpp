// SPDX-License-Identifier: MIT
// The shared effect modules: ramp tables, the brightness and contrast table, choke thresholds and
// the matte blur's passes. Expected tables were worked out by hand from the level rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "channel_fixtures.h"
#include "matte_blur.h"
#include "ramp_table.h"

namespace orv::test::shared_modules_cases {
namespace {

// A host session gives the kit functions a real EffectInput (pow, getRoutine, quality).
class SharedModules : public ::testing::Test {
 protected:
  SharedModules() : s(LoadEffect("Arithmetic")) { UseSpyBlur(s); }
  host::EffectSession s;
};

// Expected table as runs: value v for entries up to and including `last`.
struct LevelRun {
  int last;
  int value;
};
struct StepCase {
  const char* what;
  int inLow, inHigh, outLow, outHigh;
  double gamma;
  uint8_t gammaAsIs;
  std::vector<LevelRun> runs;  // empty: the identity
};

void ExpectRuns(const uint8_t table[256], const std::vector<LevelRun>& runs) {
  int i = 0;
  for (const LevelRun& r : runs)
    for (; i <= r.last; ++i) EXPECT_EQ(table[i], r.value) << "entry " << i;
}

TEST_F(SharedModules, BuildRampTableSteps) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const StepCase cases[] = {
      {"identity", 0, 255, 0, 255, 1.0, 0, {}},
      {"step at 128", 128, 128, 0, 255, 1.0, 0, {{128, 0}, {255, 255}}},
      {"crossed levels step at their mean", 200, 100, 0, 255, 1.0, 0, {{150, 0}, {255, 255}}},
      {"crossed levels, output inverted", 200, 100, 255, 0, 1.0, 0, {{150, 255}, {255, 0}}},
      {"odd mean 150.5", 201, 100, 10, 20, 1.0, 0, {{150, 10}, {255, 20}}},
      // gamma 0 means an infinite exponent: all but the white level go to the output black
      {"gamma 0", 0, 255, 0, 255, 0.0, 0, {{254, 0}, {255, 255}}},
      // a negative exponent sends 0 to infinity; it saturates instead of converting unchecked
      {"gamma -1", 0, 255, 0, 255, -1.0, 0, {{255, 255}}},
      {"NaN exponent", 0, 255, 0, 255, nan, 1, {{254, 0}, {255, 255}}},
      {"infinite exponent as is", 0, 255, 0, 255, inf, 1, {{254, 0}, {255, 255}}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t table[256];
    BuildRampTable(&s.input(), c.inLow, c.inHigh, c.outLow, c.outHigh, c.gamma, c.gammaAsIs, table);
    if (c.runs.empty()) {
      for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], i);
    }
    ExpectRuns(table, c.runs);
  }
}

TEST_F(SharedModules, BuildRampTableRampAndGamma) {
  uint8_t table[256];
  // Levels 50..150 onto 0..200: entry 100 is halfway, 100 + 0.5 truncated.
  BuildRampTable(&s.input(), 50, 150, 0, 200, 1.0, 0, table);
  EXPECT_EQ(table[50], 0);
  EXPECT_EQ(table[51], 2);    // 0.01 * 200 + 0.5
  EXPECT_EQ(table[100], 100);
  EXPECT_EQ(table[149], 198);
  EXPECT_EQ(table[150], 200);
  // Gamma 2 (exponent 1/2): entry 64 of 0..255 -> sqrt(64/255) * 255 + 0.5 = 128.25.
  BuildRampTable(&s.input(), 0, 255, 0, 255, 2.0, 0, table);
  EXPECT_EQ(table[64], 128);
  // The same exponent given as is.
  uint8_t asIs[256];
  BuildRampTable(&s.input(), 0, 255, 0, 255, 0.5, 1, asIs);
  EXPECT_EQ(std::memcmp(table, asIs, 256), 0);
}

TEST_F(SharedModules, BrightContrastTable) {
  struct Case {
    const char* what;
    Fixed brightness, contrast;
    std::vector<LevelRun> runs;
  };
  const Case cases[] = {
      {"none: identity", 0, 0, {}},
      {"contrast 100", 0, 100 << 16, {{127, 0}, {128, 127}, {255, 255}}},
      {"contrast 100, brightness 50", 50 << 16, 100 << 16, {{127, 0}, {255, 255}}},
      // just below 100 the products pass 32 bits; the step must still sit at 128
      {"contrast 99.7", 0, 6533939, {{127, 0}, {255, 255}}},
      {"contrast 0x63FFFF", 0, 0x63FFFF, {{127, 0}, {255, 255}}},
      {"contrast -100", 0, -(100 << 16), {{255, 127}}},
      {"brightness 100", 100 << 16, 0, {{255, 255}}},
      {"brightness -100", -(100 << 16), 0, {{255, 0}}},
      // beyond the valid range counts as its end
      {"contrast 150", 0, 150 << 16, {{127, 0}, {128, 127}, {255, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t table[256];
    BrightContrastTable(c.brightness, c.contrast, table);
    if (c.runs.empty()) {
      for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], i);
    }
    ExpectRuns(table, c.runs);
  }
  // Brightness 20 alone shifts by 20 * 2.55 = 51 levels; contrast 50 doubles the slope about
  // the middle: d = 63.75, input 63.75..191.25 onto 0..255.
  uint8_t t[256];
  BrightContrastTable(20 << 16, 0, t);
  EXPECT_EQ(t[0], 51);
  EXPECT_EQ(t[204], 255);
  EXPECT_EQ(t[203], 254);
  BrightContrastTable(0, 50 << 16, t);
  EXPECT_EQ(t[63], 0);
  EXPECT_EQ(t[64], 0);   // (64 - 63.75) * 2 = 0.5
  EXPECT_EQ(t[65], 2);   // 2.5
  EXPECT_EQ(t[128], 128);
  EXPECT_EQ(t[191], 254);
  EXPECT_EQ(t[192], 255);
}

TEST_F(SharedModules, ChokeThresholds) {
  struct Case {
    Fixed choke;
    int32_t xNum;
    uint32_t xDen;
    int32_t yNum;
    uint32_t yDen;
    int32_t low, high;
    double radius;
  };
  const Case cases[] = {
      {0, 1, 1, 1, 1, 0, 255, 0},
      {10 << 16, 1, 1, 1, 1, 213, 232, 10},
      {-(10 << 16), 1, 1, 1, 1, 22, 41, 10},
      {10 << 16, 1, 2, 1, 2, 213, 232, 5},     // half resolution halves the blur
      {1 << 16, 1, 1, 1, 1, 127, 255, 1},      // 223 -+ 96
      {-(1 << 16), 1, 1, 1, 1, 0, 128, 1},     // 32 -+ 96, clamped
      {0x8000, 1, 1, 1, 1, 31, 255, 0.5},      // 223 - 192
      {10 << 16, 1, 0, 1, 0, 213, 232, 10},    // a zero denominator counts as full resolution
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("choke " + std::to_string(c.choke) + " x " + std::to_string(c.xNum) + "/" + std::to_string(c.xDen));
    EffectInput& in = s.input();
    in.downsampleXNum = c.xNum, in.downsampleXDen = c.xDen, in.downsampleYNum = c.yNum, in.downsampleYDen = c.yDen;
    int32_t low = -1, high = -1;
    double radius = -1;
    EXPECT_EQ(ChokeThresholds(&in, c.choke, &low, &high, &radius), 0);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
    EXPECT_DOUBLE_EQ(radius, c.radius);
  }
}

TEST_F(SharedModules, MatteBlurPasses) {
  host::World world(6, 4);
  struct Case {
    const char* what;
    double radius;
    int32_t quality;
    std::vector<double> radii;  // of the blur calls
  };
  const Case cases[] = {
      {"best quality: two passes at half the radius", 8, 1, {4, 4}},
      {"draft: one pass at the full radius", 8, 0, {8}},
      {"zero radius: nothing", 0.0, 1, {}},
      {"negative zero: nothing", -0.0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlurCalls().clear();
    s.input().quality = c.quality;
    int32_t done = 7;
    EXPECT_EQ(MatteBlur(c.radius, &s.input(), &s.reply(), &done, &world.record()), 0);
    ASSERT_EQ(BlurCalls().size(), c.radii.size());
    for (size_t i = 0; i < c.radii.size(); ++i) {
      EXPECT_EQ(BlurCalls()[i].radius, c.radii[i]);
      EXPECT_EQ(BlurCalls()[i].mode, BlurAlphaOnly);
      EXPECT_EQ(BlurCalls()[i].progressDone, 7 + int32_t(i) * 10);  // the count so far
    }
    EXPECT_EQ(done, 7 + 10 * int32_t(c.radii.size()));  // width + height per pass
  }
}

TEST_F(SharedModules, MatteBlurFailures) {
  host::World world(6, 4);
  host::Instrumentation& instr = s.instrumentation();
  struct Case {
    const char* routine;
    int64_t at;
    size_t blurCalls;
    int32_t done;
  };
  const Case cases[] = {
      {"getRoutine", 1, 0, 0},  // no pass at all
      {"blur", 1, 0, 10},       // the first pass fails: no second, but its progress counts
      {"blur", 2, 1, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.routine) + " " + std::to_string(c.at));
    BlurCalls().clear();
    instr.callsByRoutine.clear();
    instr.failRoutine = c.routine, instr.failAt = c.at;
    s.input().quality = 1;
    int32_t done = 0;
    EXPECT_EQ(MatteBlur(8, &s.input(), &s.reply(), &done, &world.record()), instr.failCode);
    EXPECT_EQ(BlurCalls().size(), c.blurCalls);
    EXPECT_EQ(done, c.done);
  }
}

}  // namespace
}  // namespace orv::test::shared_modules_cases
