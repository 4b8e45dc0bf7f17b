// SPDX-License-Identifier: MIT
// The colour-difference keyers' shared pieces: the choke table and its blur radius, and the hue
// turn of the hue path on the circle's edges.
#include <gtest/gtest.h>

#include "channel_fixtures.h"
#include "choke.h"
#include "duokey_pipeline.h"
#include "ramp_table.h"

namespace orv::test::duokey_pipeline_cases {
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

// Stand-ins for the host's conversions: the hue handed in, and the hue that comes back.
Fixed gHueIn = 0, gHueOut = 0;
int32_t StubToHls(uint32_t, const ArgbPixel*, Fixed hls[3]) {
  hls[0] = gHueIn, hls[1] = 0x8000, hls[2] = 0x10000;
  return 0;
}
int32_t StubToRgb(uint32_t, const Fixed hls[3], ArgbPixel* out) {
  gHueOut = hls[0];
  out->red = 1;  // the colour is the conversion's; alpha stays the pixel's
  return 0;
}

TEST(DuokeyPipeline, HueRotateKernelWrapsOnTheCircle) {
  struct Case {
    int32_t hue, rotation, want;  // degrees
  };
  const Case cases[] = {{120, 120, 240}, {350, 20, 10}, {10, -20, 350}, {300, 60, 360}, {0, -120, 240},
                        {240, 0, 240},   {359, 1, 360}};
  duokey::DuokeyTables t{};
  t.rgbToHls = StubToHls, t.hlsToRgb = StubToRgb;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hue) + " + " + std::to_string(c.rotation));
    gHueIn = c.hue << 16;
    t.rotation = c.rotation * 65536;
    ArgbPixel p{77, 9, 8, 7};
    duokey::HueRotateKernel(&t, 0, 0, &p, &p);  // in place, as the way back runs
    EXPECT_EQ(gHueOut, c.want << 16);
    EXPECT_EQ(p.alpha, 77);
    EXPECT_EQ(p.red, 1);
  }
}

}  // namespace
}  // namespace orv::test::duokey_pipeline_cases
