// SPDX-License-Identifier: MIT
// The keying kit: both distances, all 768 luminance-table entries from their rule, and the two
// second-pass kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "keying.h"
#include "utility_table.h"

namespace orv::keying::keying_cases {
namespace {

uint32_t KeyWord(ArgbPixel p) {
  uint32_t w;
  std::memcpy(&w, &p, 4);
  return w;
}

TEST(RgbDistance, SquaredDistanceIgnoringAlpha) {
  struct Row {
    ArgbPixel key, pixel;
    int32_t want;
  } rows[] = {
      {{0, 0, 0, 0}, {0, 255, 255, 255}, 195075},
      {{200, 255, 255, 255}, {7, 0, 0, 0}, 195075},
      {{0, 10, 20, 30}, {255, 10, 20, 30}, 0},
      {{0, 10, 20, 30}, {0, 13, 16, 30}, 9 + 16},
      {{0, 1, 2, 3}, {0, 0, 0, 0}, 1 + 4 + 9},  // red, green and blue each from their own byte
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want);
    EXPECT_EQ(RgbDistance(nullptr, KeyWord(r.key), &r.pixel), r.want);
  }
}

// A hue routine that answers the pixel's red byte, so the test chooses the hue.
int32_t RedAsHue(uint32_t, const ArgbPixel* p, int32_t* out) {
  *out = p->red;
  return -1;  // its result is not examined
}

TEST(HueDistance, ACircleOf255Steps) {
  UtilityTable utils{};
  utils.hue = RedAsHue;
  EffectInput input{};
  input.utils = &utils;
  struct Row {
    uint32_t key;
    uint8_t hue;
    int32_t want;
  } rows[] = {{0, 254, 1}, {10, 137, 16129}, {10, 138, 16129}, {77, 77, 0}, {0xFFFFFF00u | 10, 12, 4}, {200, 0, 55 * 55}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.hue);
    const ArgbPixel p{0, r.hue, 0, 0};
    EXPECT_EQ(HueDistance(&input, r.key, &p), r.want);
  }
}

// Entry i from the rule, worked out here with the remainders in a sorted list.
TEST(LumaSplitTables, EveryEntryFollowsTheRuleOrIsOneOfTheSixExceptions) {
  struct Exception {
    int i, r, g, b;
  } exceptions[] = {{32, 9, 19, 4}, {69, 20, 41, 8}, {132, 39, 78, 15}, {169, 50, 100, 19}, {216, 65, 128, 24}, {232, 69, 137, 26}};
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    int want[3] = {30 * i / 100, 59 * i / 100, 11 * i / 100};
    const int rem[3] = {30 * i % 100, 59 * i % 100, 11 * i % 100};
    int order[3] = {0, 1, 2};  // by remainder, largest first; equal ones keep red, green, blue
    std::stable_sort(order, order + 3, [&](int a, int b) { return rem[a] > rem[b]; });
    for (int k = 0, missing = i - want[0] - want[1] - want[2]; k < missing; ++k) ++want[order[k]];
    for (const Exception& e : exceptions)
      if (e.i == i) want[0] = e.r, want[1] = e.g, want[2] = e.b;
    EXPECT_EQ(LumaSplitTables.red[i], want[0]);
    EXPECT_EQ(LumaSplitTables.green[i], want[1]);
    EXPECT_EQ(LumaSplitTables.blue[i], want[2]);
    if (i > 0) {
      EXPECT_GE(LumaSplitTables.red[i], LumaSplitTables.red[i - 1]);
      EXPECT_GE(LumaSplitTables.green[i], LumaSplitTables.green[i - 1]);
      EXPECT_GE(LumaSplitTables.blue[i], LumaSplitTables.blue[i - 1]);
    }
    EXPECT_EQ(LumaOf(ArgbPixel{0, uint8_t(i), uint8_t(i), uint8_t(i)}), i == 216 ? 217 : i);
  }
  // The examples: 35 -> (10, 21, 4), 50 -> (15, 30, 5); the colours.
  EXPECT_EQ(LumaSplitTables.red[35] * 10000 + LumaSplitTables.green[35] * 100 + LumaSplitTables.blue[35], 102104);
  EXPECT_EQ(LumaSplitTables.red[50] * 10000 + LumaSplitTables.green[50] * 100 + LumaSplitTables.blue[50], 153005);
  EXPECT_EQ(LumaOf({0, 255, 0, 0}), 77);
  EXPECT_EQ(LumaOf({0, 0, 255, 0}), 150);
  EXPECT_EQ(LumaOf({0, 0, 0, 255}), 28);
  EXPECT_EQ(LumaOf({0, 255, 255, 255}), 255);
}

TEST(MatteKernels, ShowAndApply) {
  struct Row {
    uint8_t matte;
    ArgbPixel in;
    ArgbPixel show, apply;
  } rows[] = {
      {100, {100, 1, 2, 3}, {255, 39, 39, 39}, {39, 1, 2, 3}},
      {255, {128, 9, 8, 7}, {255, 128, 128, 128}, {128, 9, 8, 7}},
      {0, {200, 50, 60, 70}, {255, 0, 0, 0}, {0, 50, 60, 70}},
      {77, {0, 50, 60, 70}, {255, 0, 0, 0}, {0, 50, 60, 70}},
      {77, {255, 50, 60, 70}, {255, 77, 77, 77}, {77, 50, 60, 70}},
      {254, {254, 1, 1, 1}, {255, 253, 253, 253}, {253, 1, 1, 1}},  // 254 * 254 / 255 = 253.0 truncated
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.matte));
    ArgbPixel in = r.in;
    ArgbPixel show{r.matte, 11, 22, 33}, apply{r.matte, 11, 22, 33};
    EXPECT_EQ(ShowKeyMatteKernel(nullptr, 0, 0, &in, &show), 0);
    EXPECT_EQ(ApplyKeyMatteKernel(nullptr, 0, 0, &in, &apply), 0);
    EXPECT_EQ(KeyWord(show), KeyWord(r.show));
    EXPECT_EQ(KeyWord(apply), KeyWord(r.apply));
  }
}

}  // namespace
}  // namespace orv::keying::keying_cases
