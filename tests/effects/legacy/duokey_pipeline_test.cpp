// SPDX-License-Identifier: MIT
// The colour-difference keyers' shared pieces: the choke table and its blur radius.
#include <gtest/gtest.h>

#include "channel_fixtures.h"
#include "choke.h"
#include "ramp_table.h"

namespace orv::test {
namespace {

TEST(DuokeyChoke, TableAndRadius) {
  host::EffectSession s(LoadEffect("Arithmetic"));
  struct Case {
    const char* what;
    Fixed choke;
    int32_t xDen, yDen;  // downsample denominators (numerators 1)
    int low, high;       // the ramp's levels: 0 at and below low, 255 at and above high
    double radius;
  };
  const Case cases[] = {
      {"no choke: identity, no blur", 0, 1, 1, 0, 255, 0},
      {"+10 chokes high", 10 << 16, 1, 1, 213, 232, 10},
      {"-10 spreads low", -(10 << 16), 1, 1, 22, 41, 10},
      {"+10 at half size halves the radius", 10 << 16, 2, 2, 213, 232, 5},
      {"+0.5: levels clamp", 1 << 15, 1, 1, 31, 255, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.input().downsampleXNum = s.input().downsampleYNum = 1;
    s.input().downsampleXDen = uint32_t(c.xDen), s.input().downsampleYDen = uint32_t(c.yDen);
    uint8_t table[256];
    double radius = -1;
    BuildChokeTable(&s.input(), c.choke, table, &radius);
    EXPECT_DOUBLE_EQ(radius, c.radius);
    uint8_t want[256];
    BuildRampTable(&s.input(), c.low, c.high, 0, 255, 1.0, 1, want);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], want[i]) << "entry " << i;
    EXPECT_EQ(table[c.low], 0);
    EXPECT_EQ(table[c.high], 255);
  }
}

}  // namespace
}  // namespace orv::test
