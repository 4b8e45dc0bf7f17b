// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numeric.h"
#include "rect16.h"

namespace orv {
namespace {

std::string Str(const Rect16& r) {
  std::string s(1, '{');
  s += std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
       std::to_string(r.right) + "}";
  return s;
}

struct RectCase {
  Rect16 a, b;
  bool overlap;
  Rect16 expected;  // all zero when they do not overlap
};

TEST(IntersectRect16, Table) {
  const RectCase cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},                 // b inside a
      {{0, 0, 10, 10}, {0, 10, 10, 20}, false, {0, 0, 0, 0}},             // touching right edge
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},             // touching bottom edge
      {{0, 0, 10, 10}, {9, 9, 11, 11}, true, {9, 9, 10, 10}},             // one pixel in common
      {{0, 0, 5, 5}, {100, 100, 200, 200}, false, {0, 0, 0, 0}},          // far apart
      {{3, 3, 3, 8}, {0, 0, 10, 10}, false, {0, 0, 0, 0}},                // a has no height
      {{-10, -20, -2, -4}, {-5, -30, 5, -10}, true, {-5, -20, -2, -10}},  // negative coordinates
      {{-5, 7, 45, 107}, {-100, -100, 1000, 1000}, true, {-5, 7, 45, 107}},
      {{-32768, -32768, 32767, 32767}, {0, 0, 1, 1}, true, {0, 0, 1, 1}},
      {{20, 20, 10, 10}, {0, 0, 30, 30}, false, {0, 0, 0, 0}},  // inverted a
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(Str(c.a) + " with " + Str(c.b));
    Rect16 out{99, 99, 99, 99};
    EXPECT_EQ(IntersectRect16(&c.a, &c.b, &out), c.overlap);
    EXPECT_EQ(Str(out), Str(c.expected));
    // The same with the result written over either input.
    Rect16 a = c.a, b = c.b;
    EXPECT_EQ(IntersectRect16(&a, &b, &a), c.overlap);
    EXPECT_EQ(Str(a), Str(c.expected));
    a = c.a;
    EXPECT_EQ(IntersectRect16(&a, &b, &b), c.overlap);
    EXPECT_EQ(Str(b), Str(c.expected));
    // Or only the answer.
    EXPECT_EQ(IntersectRect16(&c.a, &c.b, nullptr), c.overlap);
  }
}

TEST(Numeric, TruncToInt32SaturatesAndTruncatesTowardZero) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    double v;
    int32_t expected;
  } cases[] = {
      {std::nan(""), 0},       {inf, INT32_MAX},        {-inf, INT32_MIN},         {2.9, 2},
      {-2.9, -2},              {0.999999, 0},           {-0.999999, 0},            {2147483647.0, INT32_MAX},
      {2147483646.9, 2147483646}, {2147483648.0, INT32_MAX}, {1e300, INT32_MAX}, {-2147483648.0, INT32_MIN},
      {-2147483647.9, -2147483647}, {-2147483649.0, INT32_MIN}, {-1e300, INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(TruncToInt32(c.v), c.expected);
  }
}

TEST(Numeric, RoundToInt32HalvesAwayFromZero) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    double v;
    int32_t expected;
  } cases[] = {
      {0.5, 1},    {-0.5, -1},   {1.5, 2},    {2.5, 3},    {-2.5, -3},  {0.49, 0},
      {-0.49, 0},  {1.4999, 1},  {-1.5001, -2}, {0.0, 0},  {-0.0, 0},   {std::nan(""), 0},
      {inf, INT32_MAX}, {-inf, INT32_MIN}, {2147483646.5, INT32_MAX}, {2147483647.5, INT32_MAX},
      {-2147483647.5, INT32_MIN}, {-2147483648.5, INT32_MIN}, {1e20, INT32_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(RoundToInt32(c.v), c.expected);
  }
}

TEST(Numeric, DoubleToFixed) {
  EXPECT_EQ(DoubleToFixed(1.0), 0x10000);
  EXPECT_EQ(DoubleToFixed(-0.5), -0x8000);
  EXPECT_EQ(DoubleToFixed(1.0 / 131072.0), 1);  // half a step rounds away from zero
  EXPECT_EQ(DoubleToFixed(std::nan("")), 0);
  EXPECT_EQ(DoubleToFixed(40000.0), INT32_MAX);  // beyond 16.16
  EXPECT_EQ(DoubleToFixed(-40000.0), INT32_MIN);
  EXPECT_EQ(DoubleToFixedTrunc(1.99999), 0x1FFFF);
  EXPECT_DOUBLE_EQ(FixedToDouble(0x18000), 1.5);
}

}  // namespace
}  // namespace orv
