// SPDX-License-Identifier: MIT
// The time controls' arithmetic (parts of a 600-pixel pane, hit tests, ruler times, labels, the
// zoom ratio) and the info area's texts, bounded by their buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures.h"
#include "time_geometry.h"
#include "track_info.h"

namespace orv::test {
namespace {

using namespace orv::latchpoint;

bool Same(const Rect16& a, const Rect16& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

std::string Show(const Rect16& r) {
  std::string s(1, '{');
  s += std::to_string(r.top) + ", " + std::to_string(r.left) + ", " + std::to_string(r.bottom) + ", " +
       std::to_string(r.right) + "}";
  return s;
}

constexpr Rect16 kPane{0, 0, 48, 600};
constexpr RulerXs kXs{300, 100, 400};  // needle, in, out

TEST(TimeControlsGeometry, PartsOfASixHundredPixelPane) {
  const struct {
    int16_t part;
    RulerXs xs;
    Rect16 expected;
  } rows[] = {
      {PartWhole, kXs, {0, 0, 48, 600}},
      {PartRuler, kXs, {1, 1, 22, 599}},
      {PartNeedle, kXs, {1, 293, 22, 308}},
      {PartNeedle, {-20, 100, 400}, {1, -7, 22, 8}},     // pushed right to reach 8 pixels in
      {PartNeedle, {599, 100, 400}, {1, 592, 22, 607}},  // at the right end: left edge 8 from it
      {PartNeedle, {620, 100, 400}, {1, 592, 22, 607}},  // pulled back left
      {PartOutMarker, kXs, {6, 399, 22, 408}},
      {PartInMarker, kXs, {6, 92, 22, 101}},
      {PartSpan, kXs, {7, 99, 21, 401}},
      {PartLowerArea, kXs, {27, 137, 48, 464}},  // 327 wide, centred
      {PartLowerLeft, kXs, {27, 137, 48, 257}},
      {PartLowerMiddle, kXs, {27, 257, 48, 377}},
      {PartLowerRight, kXs, {27, 377, 48, 464}},
      {PartInButton, kXs, {30, 141, 45, 175}},
      {PartOutButton, kXs, {30, 261, 45, 295}},
      {PartInLabel, kXs, {42, 185, 42, 185}},  // text origins: left and bottom
      {PartOutLabel, kXs, {42, 305, 42, 305}},
      {PartDurationLabel, kXs, {42, 391, 42, 391}},
      {0, kXs, {0, 0, 0, 0}},
      {-1, kXs, {0, 0, 0, 0}},
      {16, kXs, {0, 0, 0, 0}},
  };
  for (const auto& r : rows) {
    const Rect16 got = PartRect(kPane, r.xs, r.part);
    EXPECT_TRUE(Same(got, r.expected)) << "part " << r.part << ": " << Show(got);
  }
  // A pane no wider than the lower area keeps it at its own left edge.
  const Rect16 narrow{10, 20, 58, 347};
  EXPECT_TRUE(Same(PartRect(narrow, kXs, PartLowerArea), {37, 20, 58, 347}));
  EXPECT_TRUE(Same(PartRect(narrow, kXs, PartOutButton), {40, 144, 55, 178}));
}

TEST(TimeControlsGeometry, ClicksFindTheirParts) {
  const struct {
    Point16 where;  // {v, h}
    RulerXs xs;
    int16_t part;
  } rows[] = {
      {{35, 150}, kXs, PartInButton},
      {{40, 280}, kXs, PartOutButton},
      {{35, 200}, kXs, PartNone},      // the lower area between the buttons
      {{35, 50}, kXs, PartNone},       // beside the centred lower area
      {{10, 405}, kXs, PartOutMarker},
      {{10, 95}, kXs, PartInMarker},
      {{3, 100}, kXs, PartNeedle},     // above the in marker: the strip takes the needle
      {{15, 500}, kXs, PartNeedle},
      {{24, 50}, kXs, PartNone},       // between strip and lower area
      {{60, 300}, kXs, PartNone},      // outside the pane
      {{10, 200}, {300, 200, 200}, PartOutMarker},  // overlapping markers: the out marker first
      {{10, 193}, {300, 200, 200}, PartInMarker},
  };
  for (const auto& r : rows) {
    Rect16 rect{-1, -1, -1, -1};
    EXPECT_EQ(PartAt(kPane, r.xs, r.where, &rect), r.part) << r.where.h << "," << r.where.v;
    EXPECT_TRUE(Same(rect, PartRect(kPane, r.xs, r.part))) << Show(rect);
  }
  EXPECT_EQ(PartAt(kPane, kXs, {35, 150}, nullptr), PartInButton);
}

class TimeControlsTimes : public testing::Test {
 protected:
  void SetUp() override { ResetHost(); }
  void TearDown() override { ResetHost(); }
};

TEST_F(TimeControlsTimes, SetRulerTimeClampsRoundsAndKeepsTheRangeOrdered) {
  const TDB_TimeRecord duration{3, 1};  // 90 frames
  const struct {
    int16_t part;
    TDB_TimeRecord t;
    TDB_TimeRecord current, in, out;  // after; they start at 5, 10 and 20 frames
  } rows[] = {
      {PartNeedle, {-5, 600}, {0, 30}, {10, 30}, {20, 30}},   // before 0: 0
      {PartNeedle, {7, 600}, {0, 30}, {10, 30}, {20, 30}},    // 0.35 frames
      {PartNeedle, {31, 600}, {2, 30}, {10, 30}, {20, 30}},   // 1.55 frames
      {PartNeedle, {10, 600}, {1, 30}, {10, 30}, {20, 30}},   // half a frame: up
      {PartNeedle, {3, 1}, {90, 30}, {10, 30}, {20, 30}},     // the end itself
      {PartNeedle, {100, 1}, {90, 30}, {10, 30}, {20, 30}},   // beyond: the end
      {PartOutMarker, {15, 30}, {5, 30}, {10, 30}, {15, 30}},
      {PartOutMarker, {10, 30}, {5, 30}, {10, 30}, {11, 30}},  // onto the in point: a step after it
      {PartOutMarker, {-1, 1}, {5, 30}, {10, 30}, {11, 30}},
      {PartOutButton, {25, 30}, {5, 30}, {10, 30}, {25, 30}},
      {PartOutButton, {9, 30}, {5, 30}, {10, 30}, {11, 30}},
      {PartInMarker, {19, 30}, {5, 30}, {19, 30}, {20, 30}},
      {PartInMarker, {20, 30}, {5, 30}, {19, 30}, {20, 30}},   // onto the out point: a step before it
      {PartInMarker, {100, 1}, {5, 30}, {19, 30}, {20, 30}},
      {PartInButton, {3, 30}, {5, 30}, {3, 30}, {20, 30}},
      {PartSpan, {3, 30}, {5, 30}, {10, 30}, {20, 30}},        // other parts change nothing
      {PartNone, {3, 30}, {5, 30}, {10, 30}, {20, 30}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "part " << r.part << " at " << +r.t.timeValue << "/" << +r.t.timeScale);
    RulerTimes times{{5, 30}, {10, 30}, {20, 30}, {1, 30}};
    ASSERT_EQ(MoveRulerTime(&times, r.part, r.t, duration), 0);
    EXPECT_EQ(times.current, r.current);
    EXPECT_EQ(times.in, r.in);
    EXPECT_EQ(times.out, r.out);
  }
  // Fields: half-frame steps. A still (duration 0): every time is 0.
  RulerTimes fields{{0, 30}, {0, 30}, {20, 30}, {1, 60}};
  ASSERT_EQ(MoveRulerTime(&fields, PartNeedle, {31, 600}, duration), 0);
  EXPECT_EQ(fields.current, (TDB_TimeRecord{3, 60}));
  ASSERT_EQ(MoveRulerTime(&fields, PartNeedle, {1, 1}, {0, 1}), 0);
  EXPECT_EQ(fields.current, (TDB_TimeRecord{0, 60}));
  // A step of 0 cannot round: the host's error comes back and nothing changes.
  RulerTimes broken{{5, 30}, {10, 30}, {20, 30}, {0, 30}};
  EXPECT_EQ(MoveRulerTime(&broken, PartNeedle, {1, 1}, duration), kHostErrParam);
  EXPECT_EQ(broken.current, (TDB_TimeRecord{5, 30}));
}

TEST_F(TimeControlsTimes, LabelsShowInLastFrameAndLength) {
  const struct {
    RulerTimes times;
    TDB_TimeRecord in, last, length;
  } rows[] = {
      {{{0, 30}, {10, 30}, {20, 30}, {1, 30}}, {10, 30}, {19, 30}, {10, 30}},
      {{{0, 30}, {10, 30}, {20, 30}, {1, 60}}, {10, 30}, {39, 60}, {10, 30}},  // fields
      {{{0, 30}, {0, 30}, {1, 30}, {1, 30}}, {0, 30}, {0, 30}, {1, 30}},       // one frame
  };
  for (const auto& r : rows) {
    TDB_TimeRecord out[3];
    ASSERT_EQ(LabelTimes(r.times, out), 0);
    EXPECT_EQ(out[0], r.in);
    EXPECT_EQ(out[1], r.last);
    EXPECT_EQ(out[2], r.length);
  }
}

TEST(TimeControlsGeometry, ZoomRatioTexts) {
  const struct {
    int16_t zoom;
    const char* text;
  } rows[] = {{1, "1:1"}, {2, "2:1"}, {64, "64:1"}, {-2, "1:2"}, {-64, "1:64"}};
  for (const auto& r : rows) {
    char text[16];
    FormatZoomRatio(r.zoom, text, sizeof text);
    EXPECT_STREQ(text, r.text) << r.zoom;
  }
}

class TrackInfoTexts : public testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    ASSERT_EQ(gp::STR_NewBall(kStrings, kAssistantId, kStrings[0], 1, &Module().ball), 0);
  }
  void TearDown() override {
    gp::STR_DisposeBall(Module().ball);
    Module().ball = nullptr;
    ResetHost();
  }
  static TrackerSettings Settings(TDB_TimeRecord frame, int16_t shift, bool blur, bool obscured) {
    TrackerSettings s{};
    s.frameDuration = frame;
    s.subpixelShift = shift;
    s.blurBeforeMatch = blur;
    s.blurRadius = 10;
    s.trackObscured = obscured;
    s.tolerance = 30;
    return s;
  }
};

TEST_F(TrackInfoTexts, SettingsSummary) {
  const struct {
    TrackerSettings settings;
    const char* applyTo;
    const char* text;
  } rows[] = {
      {Settings({1, 30}, 4, true, true), "target", "target\r30 fps\r1/16 pixel\r10 pixels\r30%"},
      {Settings({1001, 30000}, 0, false, false), "effect", "effect\r29.97 fps\roff\roff\roff"},
      {Settings({1, 60}, 1, false, true), "", "\r60 fps\r1/2 pixel\roff\r30%"},
      {Settings({0, 30}, 8, true, false), nullptr, "\r0 fps\r1/256 pixel\r10 pixels\roff"},  // no rate: no division
  };
  for (const auto& r : rows) {
    char text[256];
    FormatTrackValues(r.settings, r.applyTo, text, sizeof text);
    EXPECT_STREQ(text, r.text);
  }
}

TEST_F(TrackInfoTexts, PointLinesAndConfidences) {
  TrackRecord record{};
  const Fixed first[4] = {10 << 16, 20 << 16, 42 << 16, 52 << 16};
  const Fixed second[4] = {0x18000, 0x4000, 0x7C000, 0x7FFFF};  // 1.5, 0.25, 7.75, 7.99998
  std::memcpy(record.point[0].featureRect, first, sizeof first);
  std::memcpy(record.point[1].featureRect, second, sizeof second);
  record.point[0].confidence = 99.6;
  record.point[1].confidence = 12.2;
  char text[256];
  FormatTrackPoints(record, 2, text, sizeof text);
  EXPECT_STREQ(text, "1: (10, 20, 42, 52)\r2: (2, 0, 8, 8)\r1: 100% 2: 12% \r");
  FormatTrackPoints(record, 0, text, sizeof text);
  EXPECT_STREQ(text, "\r");
}

// Names and numbers of any length stay inside the buffer, cut at its end and terminated; the
// bytes after it are untouched.
TEST_F(TrackInfoTexts, LongNamesAndNumbersAreCut) {
  const std::string name(300, 'n');
  TrackRecord record{};
  for (TrackPoint& p : record.point) p.confidence = 1e300;
  const size_t sizes[] = {1, 9, 64, 200};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    char buffer[256 + 8];
    std::memset(buffer, 0x5A, sizeof buffer);
    FormatTrackValues(Settings({1, 30}, 4, true, true), name.c_str(), buffer, size);
    EXPECT_EQ(std::strlen(buffer), size - 1);
    EXPECT_EQ(std::string(buffer), name.substr(0, size - 1));
    EXPECT_EQ(buffer[size], 0x5A);

    std::memset(buffer, 0x5A, sizeof buffer);
    FormatTrackPoints(record, 4, buffer, size);
    EXPECT_EQ(std::strlen(buffer), size - 1);
    EXPECT_EQ(buffer[size], 0x5A);
  }
  char one[4] = {'x', 'y', 'z', 0};
  FormatTrackValues(Settings({1, 30}, 4, true, true), "a", one, 0);  // no room at all: untouched
  EXPECT_STREQ(one, "xyz");
}

}  // namespace
}  // namespace orv::test
