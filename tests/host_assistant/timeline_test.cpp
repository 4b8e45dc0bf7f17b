// SPDX-License-Identifier: MIT
// What a tracking window's ruler and image ask of the host: rounding to a step, frame rates and
// durations, source durations and drawn sizes, change stamps, a rectangle's handles and the
// ruler's mapping between times and pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "host_api_capture.h"
#include "host_api_timeline.h"
#include "host_api_tracker.h"

namespace orv::test {
namespace {

using namespace orv::gp;

struct RoundRow {
  TDB_TimeRecord t, step;
  int32_t error;
  TDB_TimeRecord expected;
};

TEST(Timeline, RoundToNearestTime) {
  const RoundRow rows[] = {
      {{7, 600}, {1, 30}, 0, {0, 30}},
      {{10, 600}, {1, 30}, 0, {1, 30}},    // half a frame: up
      {{-10, 600}, {1, 30}, 0, {0, 30}},   // minus half a frame: up as well
      {{-11, 600}, {1, 30}, 0, {-1, 30}},
      {{45, 30}, {2, 30}, 0, {46, 30}},    // 22.5 steps of two frames
      {{1, 30}, {1, 60}, 0, {2, 60}},      // the step's scale
      {{1001, 30000}, {1, 30}, 0, {1, 30}},
      {{1, 30}, {0, 30}, kHostErrParam, {}},
      {{1, 30}, {-1, 30}, kHostErrParam, {}},
      {{1, 0}, {1, 30}, kHostErrParam, {}},
      {{2147483647, 1}, {1, 30}, kHostErrTime, {}},
  };
  for (const RoundRow& r : rows) {
    SCOPED_TRACE(testing::Message() << +r.t.timeValue << "/" << +r.t.timeScale << " by " << +r.step.timeValue << "/"
                                    << +r.step.timeScale);
    TDB_TimeRecord out{};
    ASSERT_EQ(TDB_RoundToNearestTime(&r.t, &r.step, &out), r.error);
    if (r.error == 0) {
      EXPECT_EQ(out, r.expected);
    }
  }
  TDB_TimeRecord same{20, 600};  // the answer may replace the time itself
  ASSERT_EQ(TDB_RoundToNearestTime(&same, &same, &same), 0);
  EXPECT_EQ(same, (TDB_TimeRecord{20, 600}));
}

TEST(Timeline, FrameRatesGiveExactDurations) {
  const struct {
    int32_t fps;  // 16.16
    int32_t error;
    TDB_TimeRecord expected;
  } rows[] = {
      {30 << 16, 0, {1, 30}}, {24 << 16, 0, {1, 24}}, {1000 << 16, 0, {1, 1000}},
      {1964114, 0, {32768, 982057}},  // 29.97 as 16.16: 65536 / 1964114 reduced
      {0x8000, 0, {2, 1}},             // half a frame a second
      {0, kHostErrParam, {}}, {-(30 << 16), kHostErrParam, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.fps);
    TDB_TimeRecord out{};
    ASSERT_EQ(TDB_FrameRate2Duration(r.fps, &out), r.error);
    if (r.error == 0) {
      EXPECT_EQ(out, r.expected);
    }
  }
}

TEST(Timeline, TimeTextsAtFractionalRates) {
  char text[32];
  const TDB_TimeRecord thirty{30, 1}, early{-1, 25};
  FormatTime(&thirty, 1964114, text);  // 899.1 frames at 29.97, counted in seconds of 30
  EXPECT_STREQ(text, "00:00:29:29");
  FormatDuration(&thirty, 25 << 16, text);
  EXPECT_STREQ(text, "00:00:30:00");
  FormatTime(&early, 25 << 16, text);
  EXPECT_STREQ(text, "-00:00:00:01");
  FormatTime(&thirty, 0, text);  // no rate: one frame a second, never a division by 0
  EXPECT_STREQ(text, "00:00:30:00");
}

// A composition at 30 fps with resolution 2 x 3: thirty 5 x 4 frames at 25 fps, a still, a
// solid without pixels.
ProjectValue Sources() {
  auto frames = std::make_shared<std::vector<SourceFrame>>(30, SourceFrame{5, 4, std::vector<uint8_t>(80, 9)});
  auto still = std::make_shared<std::vector<SourceFrame>>(1, SourceFrame{5, 4, std::vector<uint8_t>(80, 9)});
  CompValue c;
  c.resolution[0] = 2;
  c.resolution[1] = 3;
  c.layers.resize(3);
  c.layers[0].name = "plate";
  c.layers[0].source = {5, 4, 0x20, "plate/%04d.png", 25, frames};
  c.layers[1].name = "still";
  c.layers[1].source = {5, 4, 0x20, "still.png", 0, still};
  c.layers[2].name = "solid";
  c.layers[2].source = {64, 48, 0, "", 0, nullptr};
  ProjectValue p;
  p.comps = {c};
  return p;
}

class TimelineSources : public testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    LoadProject(Sources());
  }
  void TearDown() override { ResetHost(); }
  static BEE_ItemH SourceItem(int32_t layer) { return (*LayerHandle(0, layer))->sourceItem; }
};

TEST_F(TimelineSources, DurationsRatesAndDrawnSizes) {
  const struct {
    int32_t layer;
    TDB_TimeRecord duration;
    int32_t fps;
  } rows[] = {
      {0, {6, 5}, 25 << 16},  // 30 frames at 25 fps; footage runs at its own rate
      {1, {0, 1}, 30 << 16},  // a still lasts 0 and runs at the composition's rate
      {2, {0, 1}, 30 << 16},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.layer);
    TDB_TimeRecord byLayer{}, byItem{}, itemDuration{};
    ASSERT_EQ(BEE_GetSourceDuration(LayerHandle(0, r.layer), &byLayer), 0);
    ASSERT_EQ(BEE_GetSourceDuration(SourceItem(r.layer), &byItem), 0);
    ASSERT_EQ(BEE_GetItemDuration(SourceItem(r.layer), &itemDuration), 0);
    EXPECT_EQ(byLayer, r.duration);
    EXPECT_EQ(byItem, r.duration);
    EXPECT_EQ(itemDuration, r.duration);
    EXPECT_EQ(GetLayerUnderlyingFPS(LayerHandle(0, r.layer), 1), r.fps);
  }
  TDB_TimeRecord d{};
  ASSERT_EQ(BEE_GetItemDuration(CompHandle(0), &d), 0);
  EXPECT_EQ(d, (TDB_TimeRecord{10, 1}));
  EXPECT_EQ(BEE_GetSourceDuration(CompHandle(0), &d), kHostErrParam);
  EXPECT_EQ(GetLayerUnderlyingFPS(nullptr, 1), 1 << 16);  // never 0

  int16_t w = 0, h = 0;
  Rect16 bounds{};
  ASSERT_EQ(BEE_GetSourceDimensionsDSF(LayerHandle(0, 0), &w, &h, &bounds), 0);
  EXPECT_EQ(w, 3);  // 5 / 2 and 4 / 3, rounded up as the drawn frames are
  EXPECT_EQ(h, 2);
  EXPECT_EQ(std::memcmp(&bounds, "\0\0\0\0\2\0\3\0", 8), 0);
  EXPECT_EQ(BEE_GetSourceDimensionsDSF(LayerHandle(0, 0), nullptr, nullptr, nullptr), kHostErrParam);
}

TEST_F(TimelineSources, SourcesSetAfterAStampAreNewer) {
  const uint32_t stamp = BEE_Now();
  EXPECT_FALSE(BEE_IsItemNewerThan(SourceItem(0), stamp));
  EXPECT_EQ(BEE_Now(), stamp);  // asking changes nothing
  LoadProject(Sources());
  EXPECT_TRUE(BEE_IsItemNewerThan(SourceItem(0), stamp));
  EXPECT_FALSE(BEE_IsItemNewerThan(SourceItem(0), BEE_Now()));
  EXPECT_FALSE(BEE_IsItemNewerThan(CompHandle(0), stamp));
}

TEST_F(TimelineSources, RulerMapsTheSourceOntoTheStrip) {
  // 600 pixels from 1 to 601 for the plate's 6/5 s.
  const FEE_RulerSpec spec{{1, 1, 22, 601}, 2, 0, LayerHandle(0, 0)};
  const struct {
    TDB_TimeRecord t;
    int16_t x;
  } toScreen[] = {
      {{0, 1}, 1}, {{3, 5}, 301}, {{6, 5}, 601}, {{1, 25}, 21}, {{1, 1000}, 2},  // half a pixel: up
      {{5, 1}, 601}, {{-1, 1}, 1},                                              // kept on the strip
  };
  for (const auto& r : toScreen) {
    SCOPED_TRACE(testing::Message() << +r.t.timeValue << "/" << +r.t.timeScale);
    int16_t x = 0;
    ASSERT_EQ(RulerTimeToScreen(&spec, &r.t, &x), 0);
    EXPECT_EQ(x, r.x);
  }
  const struct {
    double x;
    TDB_TimeRecord t;
  } toTime[] = {{1, {0, 3000}}, {301, {1800, 3000}}, {601, {3600, 3000}}, {21.5, {123, 3000}}, {-99, {-600, 3000}}};
  for (const auto& r : toTime) {
    SCOPED_TRACE(r.x);
    TDB_TimeRecord t{};
    ASSERT_EQ(RulerFloatScreenToTime(&spec, r.x, &t), 0);
    EXPECT_EQ(t, r.t);
  }
  // A still has no extent: everything lies at its left end. A spec of another kind is refused.
  const FEE_RulerSpec still{{1, 1, 22, 601}, 2, 0, LayerHandle(0, 1)}, other{{1, 1, 22, 601}, 1, 0, LayerHandle(0, 0)};
  const TDB_TimeRecord one{1, 1};
  int16_t x = 0;
  TDB_TimeRecord t{};
  ASSERT_EQ(RulerTimeToScreen(&still, &one, &x), 0);
  EXPECT_EQ(x, 1);
  ASSERT_EQ(RulerFloatScreenToTime(&still, 300, &t), 0);
  EXPECT_EQ(t.timeValue, 0);
  EXPECT_EQ(RulerTimeToScreen(&other, &one, &x), kHostErrParam);
  EXPECT_EQ(RulerFloatScreenToTime(&spec, 0.0 / 0.0, &t), kHostErrParam);
}

TEST(Timeline, RectHandlesInTheirOrder) {
  const Rect16 r{10, 20, 31, 41};
  Point16 p[9];
  BEE_GetRectHandles(&r, p);
  const int16_t expected[9][2] = {{10, 20}, {10, 30}, {10, 41}, {20, 20}, {20, 30},
                                  {20, 41}, {31, 20}, {31, 30}, {31, 41}};  // {v, h}
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(p[i].v, expected[i][0]) << i;
    EXPECT_EQ(p[i].h, expected[i][1]) << i;
  }
  const Rect16 negative{-5, -5, 0, 0};
  BEE_GetRectHandles(&negative, p);
  EXPECT_EQ(p[4].v, -3);  // middles rounded down
  EXPECT_EQ(p[4].h, -3);
}

}  // namespace
}  // namespace orv::test
