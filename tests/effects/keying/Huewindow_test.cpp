// SPDX-License-Identifier: MIT
// Huewindow: its frame, the range tables, the colour conversions, renders worked out by hand in
// each space, progress and interruption, the thumbnails, and the render's sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Huewindow_kernel.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "frame_checks.h"

namespace orv::test::huewindow_cases {
namespace {

using namespace huewindow;
// The numbers count from 1 in the order of the definitions checked below, with Preview as 1. The
// six bounds must stay consecutive, since SetRanges reaches them as PMin1 + k.
enum { PFuzz = 2, PSpace, PMin1, PMax1, PMin2, PMax2, PMin3, PMax3 };

const FrameRow kHuewindow{"Huewindow", "Huewindow", "Keying", 1, 7, 0x8001, "VORN Huewindow", 1, false,
                          "Key out the colors inside a box in Lab, YUV or RGB."};

TEST(HuewindowFrame, PropertyListStartupAndDefinitionsWithTheirLeftovers) {
  ExpectFrame(kHuewindow, {2, 9, 10, 12, 13, 14, 16});
  host::EffectSession s(LoadEffect("Huewindow"));
  // Bit 0x40 is not part of 0x8001, so if startup merged its flags into the old ones the check
  // below would read 0x8041.
  s.reply().outFlags = 0x40;  // assigned, not or-ed
  ASSERT_EQ(s.Call(CmdStartup), 0);
  EXPECT_EQ(s.reply().outFlags, 0x8001u);
  EXPECT_EQ(s.reply().version, 0xB8600u);
  s.Call(CmdShutdown);

  // A second session is used because the first has been shut down. Logging goes on before Open so
  // that the definition calls are in the log read further down.
  host::EffectSession d(LoadEffect("Huewindow"));
  d.instrumentation().logCalls = true;
  d.Open();
  // The control's fields go back to 0 after it; the bounds keep the popup's default (1) at +0x3e,
  // its choices at +0x40, and carry 0x20.
  const std::vector<Field> bound = Slider(127, 0, 255, 0, 255, 0, 0, 0x20) + std::vector<Field>{{0x3e, 2, 1}};
  ExpectDefinitions(
      d, {{"Preview", ParamCustomUi, {{0x04, 4, 2}, {0x08, 2, 185}, {0x0a, 2, 140}, ParamFlags(0)}},
          {"Fuzziness", ParamIntSlider, Slider(20, 0, 200, 0, 200, 0, 0, 0) + std::vector<Field>{{0x04, 4, 0}, {0x08, 4, 0}}},
          {"Color Space", ParamPopup, Popup(1, 3) + std::vector<Field>{{0x80, 4, 200}, {0x8c, 4, 20}}, "Lab|YUV|RGB"},
          {"Min (L, Y, R)", ParamIntSlider, bound}, {"Max (L, Y, R)", ParamIntSlider, bound},
          {"Min (a, U, G)", ParamIntSlider, bound}, {"Max (a, U, G)", ParamIntSlider, bound},
          {"Min (b, V, B)", ParamIntSlider, bound}, {"Max (b, V, B)", ParamIntSlider, bound}});
  // Walks the log in call order: an addParam counts in addsAfter only once a registerUi has been
  // seen, so 0 means that the control is registered after the last parameter.
  int registrations = 0, addsAfter = 0;
  for (const host::HostCall& c : d.instrumentation().log) {
    registrations += c.routine == "registerUi";
    addsAfter += c.routine == "addParam" && registrations > 0;
  }
  EXPECT_EQ(registrations, 1);
  EXPECT_EQ(addsAfter, 0);
  // 9 is the number of definitions in the table above: the preview, the fuzziness, the colour
  // space and six bounds.
  ExpectDefineParamsStopsAtFailure("Huewindow", 9);
}

std::vector<int16_t> Table(int16_t mn, int16_t mx, int16_t fuzz) {
  // -1 is a value no table entry may hold, so an entry that BuildRangeTable leaves unwritten fails
  // the 0..255 check in the grid test.
  std::vector<int16_t> t(256, -1);
  BuildRangeTable(mn, mx, 255, 0, fuzz, t.data());
  return t;
}

TEST(HuewindowTables, RangeTablesOverAGrid) {
  // Steps of 15 and 17 both reach 0 and 255 exactly and meet only there, so the grid holds pairs
  // in both orders as well as ranges of width zero at the two ends.
  for (int16_t mn = 0; mn <= 255; mn += 15)
    for (int16_t mx = 0; mx <= 255; mx += 17)
      for (int16_t fuzz : {0, 1, 2, 3, 7, 20, 99, 200}) {
        SCOPED_TRACE(std::to_string(mn) + " " + std::to_string(mx) + " " + std::to_string(fuzz));
        const std::vector<int16_t> t = Table(mn, mx, fuzz);
        ASSERT_EQ(t, Table(mx, mn, fuzz));  // either order is the range between them
        const int lo = std::min(mn, mx), hi = std::max(mn, mx);
        for (int i = 0; i < 256; ++i) ASSERT_TRUE(t[i] >= 0 && t[i] <= 255) << i;  // every entry written
        for (int i = 1; i <= lo; ++i) ASSERT_LE(t[i - 1], t[i]) << i;
        for (int i = hi + 1; i < 256; ++i) ASSERT_GE(t[i - 1], t[i]) << i;
        // The upper bound itself is left out because with fuzziness 1 the high ramp lowers it to
        // 127, as the next test shows.
        for (int i = lo; i < hi; ++i) ASSERT_EQ(t[i], 255) << i;
        if (fuzz == 0) {
          for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i >= lo && i <= hi ? 255 : 0) << i;
        }
        // The guard keeps the index at 0 or above. With a lower bound of 30 and fuzziness 20 the
        // ramp starts at 10, so entry 9 must be 0.
        if (lo - fuzz > 0) {
          ASSERT_EQ(t[lo - fuzz - 1], 0);
        }
        if (hi + fuzz < 255) {
          ASSERT_EQ(t[hi + fuzz + 1], 0);
        }
      }
}

TEST(HuewindowTables, TheCasesOfTheRamps) {
  std::vector<int16_t> t = Table(127, 127, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i == 127 ? 255 : 0) << i;
  // Fuzziness 1: the low side ends on the bound, the high ramp overwrites the upper bound itself.
  t = Table(100, 150, 1);
  EXPECT_EQ(t[98], 0);
  EXPECT_EQ(t[99], 127);
  EXPECT_EQ(t[100], 255);
  EXPECT_EQ(t[149], 255);
  EXPECT_EQ(t[150], 127);
  EXPECT_EQ(t[151], 0);
  // Fuzziness 10 below 100: s 90, m 95. Up to m 5.08 i^2; from m to 100, 255 - 5.12 i^2 counted from
  // 100 down, which gives 128 at m itself (k in single precision falls short of 128).
  t = Table(100, 100, 10);
  // The product is cut to a whole number before it is subtracted. At 96, four below the bound,
  // 5.12 * 16 = 81.92 becomes 81 and the entry is 255 - 81 = 174, not 173.
  const int16_t low[11] = {0, 5, 20, 45, 81, 128, 174, 209, 235, 250, 255};
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(t[90 + i], low[i]) << 90 + i;
  // 200 runs off both ends.
  t = Table(30, 220, 200);
  // The ramps would run from -170 and to 420, so the table cuts them off partway and both end
  // entries are still above 0.
  EXPECT_GT(t[0], 0);
  EXPECT_GT(t[255], 0);
  EXPECT_EQ(t[30], 255);
  // k = 127/9 rounded to single precision falls one short at the end.
  int16_t ramp[256] = {};
  QuadraticRamp(ramp, 0, 3, 0, 127, true);
  EXPECT_EQ(ramp[3], 126);
  QuadraticRamp(ramp, 253, 260, 0, 100, true);  // past the end: skipped, no write outside
  // Entry 255 is two steps into a ramp of seven: 100 / 49 * 2 * 2 = 8.16, cut to 8.
  EXPECT_EQ(ramp[255], int16_t(std::trunc(double(float(100.0 / 49)) * 4)));
}

TEST(HuewindowTables, LabCurveAndConversions) {
  EXPECT_EQ(LabCurveTable[0], 0);
  EXPECT_EQ(LabCurveTable[1], 9);
  EXPECT_EQ(LabCurveTable[4096], 4080);
  int16_t gamma[256];
  // The test builds its own gamma table, mapping 0..255 to 0..4095 with exponent 1.8 and
  // truncating, so LabOf can be checked without a session.
  for (int i = 0; i < 256; ++i) gamma[i] = int16_t(std::trunc(std::pow(i / 255.0, 1.8) * 4095));
  EXPECT_EQ(gamma[255], 4095);
  auto lab = [&](ArgbPixel p) { return LabOf(gamma, p); };
  // The alpha of 9 must pass through unconverted. A neutral colour sits at 128 on the second and
  // third channels.
  EXPECT_TRUE(lab({9, 255, 255, 255}) == (ArgbPixel{9, 255, 128, 128}));
  EXPECT_TRUE(lab({255, 0, 0, 0}) == (ArgbPixel{255, 0, 128, 128}));
  // Pure red: X = CT[(7751 * 4095 + 8192) >> 14] = CT[1937], Y = CT[1001], Z = CT[94].
  const int32_t X = LabCurveTable[1937], Y = LabCurveTable[1001], Z = LabCurveTable[94];
  const ArgbPixel red = lab({255, 255, 0, 0});
  // The curve's values are sixteen times the 8-bit scale, so they are rounded by adding 8 and
  // shifted by 4: white's 4080 gives 255.
  EXPECT_EQ(red.red, (Y + 8) >> 4);
  // The added constant is half the divisor, which rounds the shift; 128 then moves the signed
  // difference to the middle of the byte, and min stops it at 255.
  EXPECT_EQ(red.green, std::min(255, (((X - Y) * 27694 + 0x20000) >> 18) + 128));
  EXPECT_EQ(red.blue, std::min(255, (((Y - Z) * 22156 + 0x40000) >> 19) + 128));

  YuvTables y;
  FillYuvTables(y);
  int8_t* t[9];
  for (int k = 0; k < 9; ++k) t[k] = y.t[k];
  // White: 76 + 153 + 25; -29 - 57 + 87 + 127; 121 - 101 - 19 + 127. Green passes a signed byte.
  EXPECT_TRUE(YuvOf(t, {255, 255, 255, 255}) == (ArgbPixel{255, 254, 128, 128}));
  // 153 does not fit a signed byte, where it is held as -103, so this shows that the luma still
  // comes out as 153. The others are 127 - 57 = 70 and 127 - 101 = 26.
  EXPECT_TRUE(YuvOf(t, {255, 0, 255, 0}) == (ArgbPixel{255, 153, 70, 26}));
  EXPECT_TRUE(YuvOf(t, {255, 0, 0, 0}) == (ArgbPixel{255, 0, 127, 127}));
}

// The bounds are ordered min, max for each channel in turn, matching the parameter numbers. The
// session must be open, as the parameters are set in place.
void SetRanges(host::EffectSession& s, int32_t space, int32_t fuzz, const int32_t bounds[6]) {
  SetPopup(s, PSpace, space);
  SetInt(s, PFuzz, fuzz);
  for (int k = 0; k < 6; ++k) SetInt(s, PMin1 + k, bounds[k]);
}

TEST(HuewindowRender, ExactInEachSpace) {
  struct Row {
    int32_t space, fuzz, bounds[6];
    ArgbPixel pixel;
    uint8_t alpha;
  };
  // In the first six rows green and blue accept 0..255, so red alone decides. With fuzziness 10
  // the low ramp starts at 90: 85 lies outside and keeps its alpha, while 92 is two steps in.
  const Row rows[] = {
      {3, 10, {100, 150, 0, 255, 0, 255}, {255, 120, 7, 9}, 0},
      {3, 10, {100, 150, 0, 255, 0, 255}, {200, 120, 7, 9}, 0},
      {3, 10, {100, 150, 0, 255, 0, 255}, {255, 85, 7, 9}, 255},
      {3, 10, {150, 100, 0, 255, 0, 255}, {255, 92, 7, 9}, 235},  // 255 - 20 (5.08 * 4)
      {3, 10, {100, 150, 0, 255, 0, 255}, {128, 92, 7, 9}, 117},  // 128 * 235 / 255
      {3, 10, {100, 150, 0, 255, 0, 255}, {255, 160, 7, 9}, 255},
      {1, 0, {250, 255, 120, 136, 120, 136}, {255, 255, 255, 255}, 0},  // white: (255, 128, 128)
      {1, 0, {250, 255, 120, 136, 120, 136}, {255, 0, 0, 0}, 255},
      {1, 0, {0, 5, 128, 128, 128, 128}, {77, 0, 0, 0}, 0},               // black: (0, 128, 128)
      {2, 0, {150, 155, 68, 72, 24, 28}, {255, 0, 255, 0}, 0},            // green: (153, 70, 26)
      {2, 0, {150, 155, 68, 72, 24, 28}, {255, 255, 255, 255}, 255},
      {2, 0, {254, 254, 128, 128, 128, 128}, {200, 255, 255, 255}, 0},    // white: (254, 128, 128)
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(&r - rows);
    host::EffectSession s(LoadEffect("Huewindow"));
    s.SetLayer(0, Filled(3, 2, r.pixel));
    s.Open();
    SetRanges(s, r.space, r.fuzz, r.bounds);
    const host::RenderResult out = s.Render({});
    ASSERT_EQ(out.error, 0);
    // Only the alpha may change; the colour must come out as it went in, not as its Lab or YUV
    // conversion.
    ArgbPixel want = r.pixel;
    want.alpha = r.alpha;
    EXPECT_TRUE(At(out, 2, 1) == want);
  }
}

TEST(HuewindowRender, ProgressAfterEveryRowAndAnInterruptionStopsAfterTheCurrentOne) {
  host::EffectSession s(LoadEffect("Huewindow"));
  s.SetLayer(0, Filled(4, 6, ArgbPixel{255, 9, 9, 9}));
  s.Open();
  const int32_t bounds[6] = {0, 255, 0, 255, 0, 255};  // everything inside: alpha 0
  SetRanges(s, 3, 0, bounds);
  std::vector<std::pair<int32_t, int32_t>> reports;
  s.onProgress = [&](int32_t done, int32_t total) { reports.emplace_back(done, total); };
  host::RenderResult r = s.Render({});
  ASSERT_EQ(r.error, 0);
  EXPECT_TRUE(r.output.ToImage().at(0, 0) == (ArgbPixel{0, 9, 9, 9}));
  // Six rows give six reports numbered 0 to 5, so the done count does not reach the total.
  EXPECT_EQ(reports, (std::vector<std::pair<int32_t, int32_t>>{{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}}));
  // The poll counter runs on across renders, so the first render's polls are added to place the
  // interruption at the third poll of the second one.
  s.instrumentation().interruptAt = s.instrumentation().polls + 3;
  r = s.Render({});
  EXPECT_EQ(r.error, ErrInterrupted);
  const host::Image out = r.output.ToImage();
  for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(out.at(3, y).red, y < 3 ? 9 : 0) << y;  // rows 3.. untouched
}

TEST(HuewindowRender, RowsStopAtTheSmallerWorld) {
  host::EffectSession s(LoadEffect("Huewindow"));
  s.SetLayer(0, Filled(6, 5, ArgbPixel{255, 9, 9, 9}));
  s.Open();
  host::PreparedFrame frame = s.PrepareFrame({});
  // The output is swapped after the frame is prepared, so the render meets a 3 x 2 output with a 6
  // x 5 layer and must keep to the smaller in both directions.
  frame.result.output = host::World(3, 2, 8);
  ASSERT_EQ(s.RenderPrepared(frame), 0);
  EXPECT_TRUE(frame.result.output.GuardsIntact());
  EXPECT_TRUE(frame.result.output.ToImage().at(2, 1) == (ArgbPixel{255, 9, 9, 9}));
}

// The head of the instance record: the tool and the thumbnail.
struct RecordHead {
  // This must mirror the start of the effect's record field for field, since the test casts the
  // handle's contents to it.
  int32_t tool;
  PixelWorld thumb;
  PixelWorld matte;
};

TEST(HuewindowRender, ThumbnailsAreNeverEnlargedAndShowTheMatte) {
  // The results fit a box of 180 x 135: 1800 x 100 is divided by 10 to meet the width, 400 x 400
  // is reduced to 135 to meet the height, and 90 x 60 stays as it is.
  for (auto [w, h, tw, th] : {std::array{90, 60, 90, 60}, std::array{1800, 100, 180, 10}, std::array{400, 400, 135, 135}}) {
    host::EffectSession s(LoadEffect("Huewindow"));
    s.SetLayer(0, Filled(w, h, ArgbPixel{255, 127, 127, 127}));
    s.Open();
    // RGB compares the channels unconverted, so the layer's 127 meets the default bounds of 127
    // directly.
    SetPopup(s, PSpace, 3);
    const host::RenderResult r = s.Render({});
    ASSERT_EQ(r.error, 0);
    EXPECT_TRUE(s.reply().outFlags & OutUiRefreshed);
    const auto* rec = static_cast<const RecordHead*>(*s.input().instanceData);
    EXPECT_EQ(rec->thumb.width, tw);
    EXPECT_EQ(rec->thumb.height, th);
    // The default ranges hold only 127 on every channel: that grey is keyed, its matte black.
    const ArgbPixel m = *PixelAt(rec->matte, 0, 0);
    EXPECT_EQ(m.red, 0);
    EXPECT_EQ(m.blue, 0);
  }
}

TEST(HuewindowRender, FailureSweepOverEveryRenderPath) {
  // Each space is swept on its own because the conversions set up different data, so a failure in
  // one would not exercise the others.
  for (int32_t space : {1, 2, 3}) {
    SCOPED_TRACE(space);
    host::EffectSession s(LoadEffect("Huewindow"));
    s.SetLayer(0, Ramp(7, 5));
    s.Open();
    SetPopup(s, PSpace, space);
    EXPECT_TRUE(FailureSweep(s, {}));
  }
}

}  // namespace
}  // namespace orv::test::huewindow_cases
