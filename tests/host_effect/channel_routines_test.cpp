// SPDX-License-Identifier: MIT
// The host's channel routines: blendWorlds, the blur of getRoutine selector -2 and the HLS
// conversions, checked against what the effects rely on and what host/README.md promises.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "effect_host.h"

namespace orv::host {
namespace {

class ChannelRoutines : public ::testing::Test {
 protected:
  ChannelRoutines() : s(LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/Arithmetic.so")) {}

  BlurFn Blur() {
    HostRoutine r = nullptr;
    EXPECT_EQ(s.utils().getRoutine(s.input().effectRef, 0, 0, SelectBlur, &r), 0);
    return reinterpret_cast<BlurFn>(r);
  }
  int32_t RunBlur(double radius, int32_t mode, World& w) {
    int32_t done = 5;
    const int32_t err = Blur()(&s.input(), &s.reply(), radius, &done, mode, &w.record());
    EXPECT_EQ(done, 5);  // the caller counts the progress
    return err;
  }

  EffectSession s;
};

World Fill(int32_t w, int32_t h, ArgbPixel p, int32_t pad = 8) {
  World world(w, h, pad);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *PixelAt(world.record(), x, y) = p;
  return world;
}

ArgbPixel At(World& w, int32_t x, int32_t y) { return *PixelAt(w.record(), x, y); }

TEST_F(ChannelRoutines, BlendWorldsMixesPerChannel) {
  struct Case {
    Fixed ratio;
    ArgbPixel want;
  };
  // a = {0, 100, 255, 7}, b = {255, 200, 0, 8}
  const Case cases[] = {
      {0, {0, 100, 255, 7}},
      {0x10000, {255, 200, 0, 8}},
      {0x8000, {128, 150, 128, 8}},  // halves rounded up: 127.5, 150, 127.5, 7.5
      {0x4000, {64, 125, 191, 7}},
      {-5, {0, 100, 255, 7}},        // outside 0..1.0 counts as its end
      {0x20000, {255, 200, 0, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    World a = Fill(3, 2, {0, 100, 255, 7}), b = Fill(3, 2, {255, 200, 0, 8});
    // dst may be a
    EXPECT_EQ(s.utils().blendWorlds(s.input().effectRef, &a.record(), &b.record(), c.ratio, &a.record()), 0);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) {
        const ArgbPixel p = At(a, x, y);
        EXPECT_EQ(p.alpha, c.want.alpha);
        EXPECT_EQ(p.red, c.want.red);
        EXPECT_EQ(p.green, c.want.green);
        EXPECT_EQ(p.blue, c.want.blue);
      }
    EXPECT_TRUE(a.GuardsIntact());
  }
  World a = Fill(3, 2, {}), b = Fill(2, 2, {});
  EXPECT_EQ(s.utils().blendWorlds(s.input().effectRef, &a.record(), &b.record(), 0, &a.record()), ErrBeyondLimits);
}

TEST_F(ChannelRoutines, BlurKeepsAUniformWorldUniform) {
  for (int32_t mode : {BlurAlphaOnly, BlurAllChannels})
    for (double radius : {0.4, 1.0, 3.5, 40.0}) {
      SCOPED_TRACE(std::to_string(mode) + " radius " + std::to_string(radius));
      World w = Fill(9, 5, {173, 41, 222, 9});
      ASSERT_EQ(RunBlur(radius, mode, w), 0);
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 9; ++x) {
          const ArgbPixel p = At(w, x, y);
          EXPECT_TRUE(p.alpha == 173 && p.red == 41 && p.green == 222 && p.blue == 9) << x << "," << y;
        }
      EXPECT_TRUE(w.GuardsIntact());
    }
}

// A vertical edge: alpha 255 left of column 20, 0 from it on; colours vary to show mode 113
// leaves them alone.
World Edge() {
  World w(40, 3, 8);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 40; ++x) *PixelAt(w.record(), x, y) = ArgbPixel{uint8_t(x < 20 ? 255 : 0), uint8_t(x), uint8_t(6 * x), 3};
  return w;
}

TEST_F(ChannelRoutines, BlurRadiusIsTheWidthOfTheSoftenedEdge) {
  for (double radius : {2.0, 6.0}) {
    SCOPED_TRACE(radius);
    World w = Edge();
    ASSERT_EQ(RunBlur(radius, BlurAlphaOnly, w), 0);
    const int32_t r = int32_t(radius);
    for (int32_t x = 0; x < 40; ++x) {
      const ArgbPixel p = At(w, x, 1);
      EXPECT_EQ(p.red, x);  // colour untouched in mode 113
      EXPECT_EQ(p.green, 6 * x);
      // mirror symmetric about the edge
      EXPECT_NEAR(p.alpha, 255 - At(w, 39 - x, 1).alpha, 1) << x;
    }
    EXPECT_GT(At(w, 19, 1).alpha, 128);
    EXPECT_LT(At(w, 20, 1).alpha, 128);
    // the ramp reaches 2.3% and 97.7% (two standard deviations) at the radius from the edge,
    // which lies half-way between 19 and 20; well beyond it nothing changes
    const double low = 0.023 * 255, high = 0.977 * 255;
    EXPECT_GT(At(w, 20 + r - 1, 1).alpha, low);
    EXPECT_LT(At(w, 20 + r, 1).alpha, low);
    EXPECT_LT(At(w, 19 - r + 1, 1).alpha, high);
    EXPECT_GT(At(w, 19 - r, 1).alpha, high);
    EXPECT_EQ(At(w, 20 + 2 * r, 1).alpha, 0);
    EXPECT_EQ(At(w, 19 - 2 * r, 1).alpha, 255);
  }
}

TEST_F(ChannelRoutines, BlurAllChannelsAndNothingAtZero) {
  World w = Edge();
  ASSERT_EQ(RunBlur(3, BlurAllChannels, w), 0);
  EXPECT_LT(At(w, 20, 1).alpha, 128);  // the edge softened
  EXPECT_GT(At(w, 20, 1).alpha, 0);
  EXPECT_EQ(At(w, 20, 1).green, 120);  // a straight ramp stays straight
  EXPECT_GT(At(w, 0, 1).green, 0);     // but its end meets the repeated border
  EXPECT_EQ(At(w, 20, 1).blue, 3);     // a constant channel stays
  World z = Edge();
  for (double radius : {0.0, -2.0}) ASSERT_EQ(RunBlur(radius, BlurAllChannels, z), 0);
  for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(At(z, x, 0).alpha, x < 20 ? 255 : 0);
  EXPECT_EQ(RunBlur(3, 5, z), ErrBeyondLimits);  // an unknown mode
}

TEST_F(ChannelRoutines, BlurAnswersTheUsersInterruption) {
  World w = Edge();
  s.instrumentation().interruptAt = s.instrumentation().polls + 1;
  EXPECT_EQ(RunBlur(3, BlurAlphaOnly, w), ErrInterrupted);
}

TEST_F(ChannelRoutines, HlsOfKnownColours) {
  struct Case {
    ArgbPixel rgb;
    double h, l, s;
  };
  const Case cases[] = {
      {{0, 255, 0, 0}, 0, 0.5, 1},     {{0, 0, 255, 0}, 120, 0.5, 1}, {{0, 0, 0, 255}, 240, 0.5, 1},
      {{0, 255, 255, 0}, 60, 0.5, 1},  {{0, 255, 0, 255}, 300, 0.5, 1},
      {{0, 0, 0, 0}, 0, 0, 0},         {{0, 255, 255, 255}, 0, 1, 0}, {{0, 128, 128, 128}, 0, 128 / 255.0, 0},
      {{0, 191, 64, 64}, 0, 0.5, 127 / 255.0},  // l = 255/510, s = 127 / 255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rgb.red) + "," + std::to_string(c.rgb.green) + "," + std::to_string(c.rgb.blue));
    Fixed hls[3];
    ASSERT_EQ(s.utils().rgbToHls(0, &c.rgb, hls), 0);  // callers pass 0 as the reference
    EXPECT_NEAR(hls[0], c.h * 65536, 1);
    EXPECT_NEAR(hls[1], c.l * 65536, 1);
    EXPECT_NEAR(hls[2], c.s * 65536, 1);
  }
}

TEST_F(ChannelRoutines, HlsRoundTripWithinOneStep) {
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 5) {
        const ArgbPixel in{0x42, uint8_t(r), uint8_t(g), uint8_t(b)};
        Fixed hls[3];
        s.utils().rgbToHls(0, &in, hls);
        EXPECT_GE(hls[0], 0);
        EXPECT_LT(hls[0], 360 << 16);
        ArgbPixel out = in;
        s.utils().hlsToRgb(0, hls, &out);
        ASSERT_TRUE(std::abs(out.red - r) <= 1 && std::abs(out.green - g) <= 1 && std::abs(out.blue - b) <= 1 &&
                    out.alpha == 0x42)
            << r << "," << g << "," << b << " -> " << int(out.red) << "," << int(out.green) << "," << int(out.blue);
      }
}

TEST_F(ChannelRoutines, ProductTableIsTheRoundedProductAndMustBeGivenBack) {
  const uint32_t ref = s.input().effectRef;
  const uint8_t* table = nullptr;
  ASSERT_EQ(s.utils().hostTable(ref, kHostTableProducts, &table), 0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(s.LiveTables(), 1);
  // a * b / 255 to nearest, worked out by hand: 128 * 128 = 16384 -> 64.25; 200 * 100 -> 78.43;
  // 3 * 170 = 510 -> 2 exactly; 1 * 128 -> 0.502; 1 * 127 -> 0.498.
  const struct {
    int a, b, want;
  } cases[] = {{128, 128, 64}, {200, 100, 78}, {100, 200, 78}, {3, 170, 2}, {1, 128, 1}, {1, 127, 0},
               {255, 255, 255}, {0, 255, 0}, {254, 1, 1}, {77, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(table[c.a * 256 + c.b], c.want) << c.a << " x " << c.b;
  for (int a = 0; a < 256; ++a) {
    ASSERT_EQ(table[a * 256 + 255], a);  // b = 255 keeps a
    ASSERT_EQ(table[a * 256], 0);
  }
  const uint8_t* again = nullptr;
  ASSERT_EQ(s.utils().hostTable(ref, kHostTableProducts, &again), 0);
  EXPECT_EQ(again, table);
  EXPECT_EQ(s.utils().hostTable(ref, kHostTableRelease), 0);
  EXPECT_EQ(s.utils().hostTable(ref, kHostTableRelease), 0);
  EXPECT_EQ(s.LiveTables(), 0);
  EXPECT_TRUE(s.instrumentation().faults.empty());

  // A release of none, a selector the host does not know, and a table still lent when a call
  // returns are faults; a failure injected into the lending gives no table.
  s.utils().hostTable(ref, kHostTableRelease);
  EXPECT_EQ(s.utils().hostTable(ref, 3, &again), ErrBeyondLimits);
  ASSERT_EQ(s.utils().hostTable(ref, kHostTableProducts, &again), 0);
  s.Call(CmdAbout);
  EXPECT_EQ(s.LiveTables(), 0);
  ASSERT_EQ(s.instrumentation().faults.size(), 3u);
  EXPECT_EQ(s.instrumentation().faults[2], "command 0 left the product table lent");
  s.instrumentation().failRoutine = "hostTable";
  s.instrumentation().failAt = s.instrumentation().callsByRoutine["hostTable"] + 1;
  EXPECT_EQ(s.utils().hostTable(ref, kHostTableProducts, &again), s.instrumentation().failCode);
  EXPECT_EQ(s.LiveTables(), 0);
}

TEST_F(ChannelRoutines, GetRoutineIgnoresItsMiddleArguments) {
  HostRoutine asDifferenceAsks = nullptr, plain = nullptr;
  ASSERT_EQ(s.utils().getRoutine(s.input().effectRef, 1, 1, SelectBlur, &asDifferenceAsks), 0);
  ASSERT_EQ(s.utils().getRoutine(s.input().effectRef, 0, 0, SelectBlur, &plain), 0);
  EXPECT_EQ(asDifferenceAsks, plain);
  EXPECT_EQ(asDifferenceAsks, Blur() == nullptr ? nullptr : reinterpret_cast<HostRoutine>(Blur()));
}

}  // namespace
}  // namespace orv::host
