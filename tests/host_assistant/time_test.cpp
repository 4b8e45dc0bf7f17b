// SPDX-License-Identifier: MIT
// Exact time arithmetic, layer and composition time, the frame grid.
#include <gtest/gtest.h>

#include "fixtures.h"

namespace orv::test {
namespace {

using namespace orv::gp;

// Checks times kept as a whole number over a scale, first in plain arithmetic and then as the host
// converts them between layer, composition and frame grid. The arithmetic rows need no project;
// the conversion tests reset the host and load a small one before asking for handles. Results are
// compared with their scale as well as their value in most checks, so 2/60 would not pass for
// 1/30.
struct TimeRow {
  char op;  // + - *
  TDB_TimeRecord a, b;  // for *, b is the ratio {num, den}
  // Passed for * alone. With 0 the call picks a scale: 1/30 times 1/2 doesn't fit in thirtieths
  // and gives 1/60. With 600 the same product is 10/600.
  uint32_t scale;
  // When this isn't 0, `expected` is not looked at.
  int32_t error;
  TDB_TimeRecord expected;
};

constexpr TimeRow kTimeRows[] = {
    {'+', {1, 30}, {1, 30}, 0, 0, {2, 30}},
    {'+', {1, 30}, {1, 60}, 0, 0, {3, 60}},  // not exact in 30: the common scale
    {'+', {1, 60}, {1, 30}, 0, 0, {3, 60}},
    {'+', {7, 600}, {-7, 600}, 0, 0, {0, 600}},
    {'+', {1, 3}, {1, 2}, 0, 0, {5, 6}},
    {'+', {2147483647, 1}, {1, 1}, 0, kHostErrTime, {0, 0}},
    {'-', {0, 30}, {1, 60}, 0, 0, {-1, 60}},
    {'-', {1, 1}, {1, 3}, 0, 0, {2, 3}},
    {'*', {1, 30}, {1, 2}, 0, 0, {1, 60}},
    {'*', {2, 60}, {1, 2}, 0, 0, {1, 60}},
    {'*', {1, 30}, {31, 1}, 0, 0, {31, 30}},  // exact where doubles give 30.999...
    {'*', {1, 30}, {1, 2}, 600, 0, {10, 600}},
    {'*', {1, 60}, {-3, 1}, 0, 0, {-3, 60}},
    {'*', {1, 4000000000u}, {1, 3}, 0, 0, {0, 4000000000u}},  // no exact pair: rounded in the first scale
    {'*', {1, 30}, {1, 0}, 0, kHostErrParam, {0, 0}},
};

TEST(TimeArithmetic, ExactResultsAndScales) {
  for (const TimeRow& r : kTimeRows) {
    // The unary + passes a copy of the field, not a reference to it.
    SCOPED_TRACE(testing::Message() << +r.a.timeValue << "/" << +r.a.timeScale << " " << r.op << " "
                                    << +r.b.timeValue << "/" << +r.b.timeScale);
    // Starts at a value no row expects, so a call that reports success without writing fails.
    TDB_TimeRecord out{-99, 99};
    int32_t e = 0;
    if (r.op == '+') e = TDB_AddTime(&r.a, &r.b, 0, &out);
    if (r.op == '-') e = TDB_SubTime(&r.a, &r.b, 0, &out);
    if (r.op == '*') {
      const TDB_Ratio ratio{r.b.timeValue, int32_t(r.b.timeScale)};
      e = TDB_MulTime(&r.a, &ratio, r.scale, &out);
    }
    EXPECT_EQ(e, r.error);
    if (r.error == 0) {
      EXPECT_EQ(out, r.expected);
    }
  }
}

TEST(TimeArithmetic, OutputMayAliasAnInputAndCompareIsExact) {
  TDB_TimeRecord t{1, 30};
  const TDB_TimeRecord b{1, 60};
  // The result goes over the first operand, so both inputs must be read before anything is
  // written: 1/30 + 1/60 = 3/60.
  ASSERT_EQ(TDB_AddTime(&t, &b, 0, &t), 0);
  EXPECT_EQ(t, (TDB_TimeRecord{3, 60}));
  ASSERT_EQ(TDB_SubTime(&t, &t, 0, &t), 0);
  EXPECT_EQ(+t.timeValue, 0);

  // The last row differs only in scales near 2^32, so comparing by cross products needs more than
  // 32 bits.
  struct {
    TDB_TimeRecord a, b;
    int32_t sign;
  } rows[] = {{{1, 30}, {2, 60}, 0}, {{-1, 30}, {0, 1}, -1}, {{2147483647, 1}, {2147483646, 1}, 1},
              {{1, 4294967295u}, {1, 4294967294u}, -1}};
  for (const auto& r : rows) {
    int32_t sign = 7;
    ASSERT_EQ(TDB_CompareTime(&r.a, &r.b, &sign), 0);
    EXPECT_EQ(sign, r.sign) << +r.a.timeValue << "/" << +r.a.timeScale;
  }
}

// Composition time is layer time times stretch plus offset, given in the layer time's scale. For
// the reversed layer, 600/600 gives 1 * -1 + 2 = 1 s, or 600/600; for the slow one, 15/30 doubles
// to 30/30.
TEST(TimeArithmetic, LayerTimeAndCompositionTime) {
  CompValue c;
  c.frameDuration = {1, 30};
  LayerValue shifted, reversed, slow;
  shifted.offset = {1, 1};
  reversed.offset = {2, 1}, reversed.stretch = {-1, 1};
  slow.stretch = {2, 1};
  c.layers = {shifted, reversed, slow};
  ProjectValue p;
  p.comps = {c};
  ResetHost();
  LoadProject(p);
  struct {
    int32_t layer;
    TDB_TimeRecord local, comp;
  } rows[] = {{0, {30, 30}, {60, 30}}, {1, {0, 600}, {1200, 600}}, {1, {600, 600}, {600, 600}},
              {2, {15, 30}, {30, 30}}, {0, {-1, 60}, {59, 60}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.layer);
    TDB_TimeRecord out{}, back{};
    ASSERT_EQ(BEE_LayerToCompTime(LayerHandle(0, r.layer), &r.local, &out), 0);
    EXPECT_EQ(out, r.comp);
    // The result is fed back in and must return the starting time exactly, scale included.
    ASSERT_EQ(BEE_CompToLayerTime(LayerHandle(0, r.layer), &out, &back), 0);
    EXPECT_EQ(back, r.local);
  }
}

// Half a frame goes to the later frame, not away from zero: 1/60 becomes 1/30, but -1/60 becomes
// 0/30. 1/61 is just under half a frame and drops to 0.
TEST(TimeArithmetic, GridSnapsToTheNearestFrameHalvesUp) {
  CompValue c;
  c.frameDuration = {1, 30};
  ProjectValue p;
  p.comps = {c};
  ResetHost();
  LoadProject(p);
  struct {
    TDB_TimeRecord in, out;
  } rows[] = {{{1, 60}, {1, 30}}, {{1, 61}, {0, 30}}, {{-1, 60}, {0, 30}}, {{599, 600}, {30, 30}},
              {{7, 30}, {7, 30}}};
  for (const auto& r : rows) {
    // The call overwrites its argument, so it works on a copy.
    TDB_TimeRecord t = r.in;
    ASSERT_EQ(BEE_GridToCompTime(CompHandle(0), &t), 0);
    EXPECT_EQ(t, r.out) << +r.in.timeValue << "/" << +r.in.timeScale;
  }
}

}  // namespace
}  // namespace orv::test
