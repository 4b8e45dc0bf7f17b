// SPDX-License-Identifier: MIT
// The sweep itself: it passes over a module that cleans up, and it reports one that does not.
#include "failure_sweep.h"

#include <gtest/gtest.h>

namespace orv::test {
namespace {

using host::EffectSession;
using host::Image;
using host::LoadedEffect;

// Gives neighbouring pixels different values, so misplaced ones show. For the sizes used here no
// component wraps: at (4, 3) they are 219, 80, 90 and 12.
Image Gradient(int32_t w, int32_t h) {
  Image image(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      image.at(x, y) = ArgbPixel{uint8_t(255 - 9 * x), uint8_t(20 * x), uint8_t(30 * y), uint8_t(x * y)};
  return image;
}

// The layer is 4 rows high, which is where the expected 4 polls come from; a change of its height
// changes that count.
TEST(FailureSweep, PassesOverArithmetic) {
  EffectSession s(LoadedEffect::Load(ORVANE_PLUGIN_DIR "/Arithmetic.so"));
  s.SetLayer(0, Gradient(5, 4));
  SweepCounts n;
  EXPECT_TRUE(FailureSweep(s, {.quality = 1, .rowPadBytes = 8}, &n));
  EXPECT_EQ(n.calls, 1);  // iterateOrigin
  EXPECT_EQ(n.polls, 4);  // one per row
}

// Expects the sweep to fail, then looks for each planted mistake by its label in the report. The
// failed copyWorld yields two separate problems, a left check-out and a changed slot. Poll labels
// carry no routine name.
TEST(FailureSweep, ReportsLeftCheckoutsAndSwallowedErrors) {
  EffectSession s(LoadedEffect::Load(SWEEP_FAULTY_EFFECT));
  s.SetLayer(0, Gradient(3, 2));
  const ::testing::AssertionResult r = FailureSweep(s, {});
  ASSERT_FALSE(r);
  const std::string report = r.message();
  EXPECT_NE(report.find("failing call 2 of 4 (copyWorld): host fault: command 11 left 1 parameter(s) checked out"),
            std::string::npos) << report;
  EXPECT_NE(report.find("failing call 2 of 4 (copyWorld): params[0] left changed"), std::string::npos) << report;
  EXPECT_NE(report.find("failing call 3 of 4 (iterate): result 0, expected -9999"), std::string::npos) << report;
  EXPECT_NE(report.find("interrupting poll 1 of 2: result 0, expected 517"), std::string::npos) << report;
  // The steps the module handles properly must be absent, which shows that the sweep does not
  // blame neighbouring calls.
  EXPECT_EQ(report.find("failing call 1 of 4"), std::string::npos) << report;  // checkoutParam: passed on
  EXPECT_EQ(report.find("failing call 4 of 4"), std::string::npos) << report;  // checkinParam: passed on
}

}  // namespace
}  // namespace orv::test
