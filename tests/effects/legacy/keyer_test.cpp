// SPDX-License-Identifier: MIT
// The legacy keyers' shared keyer: the ramp, the matching set-up per space, the chroma and
// luminance distances (signed), the second-pass kernels and the pull toward grey, against values
// worked out by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "channel_fixtures.h"
#include "keyer.h"

namespace orv::test::keyer_cases {
namespace {

using namespace legacy;

constexpr int64_t F(int64_t v) { return v << 16; }

uint32_t Word(ArgbPixel p) {
  uint32_t w;
  std::memcpy(&w, &p, sizeof w);
  return w;
}

TEST(KeyerRamp, SignedThresholdsAndTruncatedSlope) {
  const struct {
    int32_t d, tol, soft;
    uint8_t want;
  } rows[] = {
      {4356, 4356, 0, 0},       {4357, 4356, 0, 255},     // softness 0: a hard edge just above tol
      {100, 0, 1000, 25},       {999, 0, 1000, 254},      // 25.5 and 254.7 truncate
      {1000, 0, 1000, 255},     {1001, 0, 1000, 255},
      {-20, -20, 0, 0},         {-19, -20, 0, 255},       // negative thresholds compare signed
      {-200, -300, 256, 99},    {-300, -300, 256, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(MatchRamp(r.d, r.tol, r.soft), r.want) << r.d << " " << r.tol << " " << r.soft;
}

TEST(KeyerMatching, ToleranceSoftnessAndKeyPerSpace) {
  host::EffectSession s(LoadEffect("Tintkey"));
  s.Open();
  EffectInput* in = &s.input();
  const ArgbPixel blue{255, 0, 0, 255};
  const struct {
    int32_t space;
    Fixed tolerance, softness;
    int32_t tol, soft;
  } rows[] = {
      {keying::MatchRgb, F(15), 0, 66 * 66, 0},  // the defaults: 15 % is 66, squared 4356
      {keying::MatchRgb, F(100), F(100), 443 * 443, 131072},
      {keying::MatchHue, F(100), F(100), 128 * 128, 18941},
      {keying::MatchChroma, F(100), F(100), 360 * 360, 53084},
      // Beyond 0..100 % the nearer end.
      {keying::MatchRgb, INT32_MAX, -F(3), 443 * 443, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.space);
    const KeyMatch k = SetupKeyMatch(in, r.space, blue, r.tolerance, r.softness);
    EXPECT_EQ(k.tol, r.tol);
    EXPECT_EQ(k.soft, r.soft);
  }
  EXPECT_EQ(SetupKeyMatch(in, keying::MatchRgb, blue, 0, 0).key, Word(blue));
  // The key colour is at distance 0 from itself in every space.
  for (const ArgbPixel key : {blue, ArgbPixel{255, 255, 0, 0}, ArgbPixel{7, 12, 200, 77}, ArgbPixel{255, 255, 255, 255},
                              ArgbPixel{0, 0, 0, 0}})
    for (int32_t space : {keying::MatchRgb, keying::MatchHue, keying::MatchChroma})
      EXPECT_EQ(DistanceOf(space)(in, SetupKeyMatch(in, space, key, 0, 0).key, &key), 0) << space;
  // Chroma: the squared difference of the I and Q bytes of the host's YIQ.
  const uint32_t blueChroma = SetupKeyMatch(in, keying::MatchChroma, blue, 0, 0).key;
  const ArgbPixel yellow{255, 255, 255, 0};
  int32_t yiq[3];
  s.utils().rgbToYiq(0, &yellow, yiq);
  const int32_t di = int32_t((blueChroma >> 16) & 0xFF) - (yiq[1] + 39053) / 307;
  const int32_t dq = int32_t(blueChroma >> 24) - (yiq[2] + 34256) / 269;
  EXPECT_EQ(ChromaDistance(in, blueChroma, &yellow), di * di + dq * dq);
  EXPECT_GT(ChromaDistance(in, blueChroma, &yellow), 0);
  // Removal: 0 to 443 squared.
  EXPECT_EQ(RemovalThreshold(0), 0);
  EXPECT_EQ(RemovalThreshold(F(100)), 196249);
  EXPECT_EQ(RemovalThreshold(F(200)), 196249);
}

TEST(KeyerMatching, LuminanceDistancesAreSigned) {
  host::EffectSession s(LoadEffect("Brightkey"));
  s.Open();
  EffectInput* in = &s.input();
  const uint32_t target128 = 128u << 8;
  const struct {
    uint8_t grey;
    int32_t brighter, darker, similar, dissimilar;
  } rows[] = {
      {128, 0, 0, 0, 0}, {100, 28, -28, 28, -28}, {200, -72, 72, 72, -72}, {0, 128, -128, 128, -128}};
  for (const auto& r : rows) {
    const ArgbPixel p{255, r.grey, r.grey, r.grey};  // a grey's luminance is its level
    EXPECT_EQ(LumaBrighter(in, target128, &p), r.brighter) << int(r.grey);
    EXPECT_EQ(LumaDarker(in, target128, &p), r.darker) << int(r.grey);
    EXPECT_EQ(LumaSimilar(in, target128, &p), r.similar) << int(r.grey);
    EXPECT_EQ(LumaDissimilar(in, target128, &p), r.dissimilar) << int(r.grey);
  }
  // The host's luminance is times 100 and truncates: (299 * 255 + 5) / 10 = 7625, so red is 76.
  const ArgbPixel red{255, 255, 0, 0};
  EXPECT_EQ(LumaDarker(in, 0, &red), 76);
}

TEST(KeyerKernels, SecondPassesScaleByTheChokedMatte) {
  MatchRecord r{};
  for (int i = 0; i < 256; ++i) r.C[i] = uint8_t(i);
  const struct {
    uint8_t inAlpha, matte;
    uint8_t grey;       // MatteOnlyKernel
    ArgbPixel final;    // FinalMatteKernel on (in alpha, 10, 20, 30)
  } rows[] = {
      {255, 255, 255, {255, 10, 20, 30}}, {128, 255, 128, {128, 10, 20, 30}}, {255, 100, 100, {100, 10, 20, 30}},
      {128, 100, 50, {50, 10, 20, 30}},   // 12800 / 255 = 50.2
      {0, 100, 0, {0, 10, 20, 30}},       // transparent stays, colour kept
      {200, 0, 0, {0, 0, 0, 0}},          // a matte of 0 zeroes the pixel
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.matte));
    ArgbPixel in{row.inAlpha, 10, 20, 30};
    ArgbPixel out{row.matte, 1, 2, 3};
    MatteOnlyKernel(&r, 0, 0, &in, &out);
    EXPECT_TRUE(out == (ArgbPixel{255, row.grey, row.grey, row.grey}));
    out = ArgbPixel{row.matte, 1, 2, 3};
    FinalMatteKernel(&r, 0, 0, &in, &out);
    EXPECT_TRUE(out == row.final);
  }
  // The choke table is looked up: a table that maps 100 to 0 keys the pixel out.
  r.C[100] = 0;
  ArgbPixel in{255, 10, 20, 30}, out{100, 0, 0, 0};
  FinalMatteKernel(&r, 0, 0, &in, &out);
  EXPECT_TRUE(out == (ArgbPixel{0, 0, 0, 0}));
}

TEST(KeyerKernels, PullTowardGreyMovesBy255MinusBOver256) {
  // luma of (0, 0, 255): (2805 + 50) / 100 = 28.
  const struct {
    ArgbPixel p;
    uint8_t b;
    ArgbPixel want;
  } rows[] = {
      {{255, 0, 0, 255}, 255, {255, 0, 0, 255}},   // b 255: unchanged
      {{255, 0, 0, 255}, 0, {255, 27, 27, 29}},    // 28 * 255 / 256 = 27.9; -227 * 255 / 256 = -226.1
      {{9, 200, 100, 50}, 0, {9, 126, 124, 124}},  // luma (6000 + 5900 + 550 + 50) / 100 = 125; -74.7, 24.9, 74.7
      {{9, 200, 100, 50}, 127, {9, 163, 112, 87}}, // -37.5, 12.5, 37.5 truncated toward zero
  };
  for (const auto& r : rows) EXPECT_TRUE(PullTowardGrey(r.p, r.b) == r.want) << int(r.b);
}

}  // namespace
}  // namespace orv::test::keyer_cases
