// SPDX-License-Identifier: MIT
// The host's keys on copies (clones, keys inserted on the curve, derivatives, the key limit) and
// what a capture reads (the work area, the layer transform, matrices, time texts).
#include <gtest/gtest.h>

#include <cmath>

#include "composition_window.h"
#include "fixtures.h"
#include "host_api_capture.h"
#include "host_api_keys.h"

namespace orv::test {
namespace {

using namespace orv::gp;

class CaptureKeys : public testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    KeyValue a = Key(0, 0), b = Key(600, 10), c = Key(1200, 10);
    a.outCode = b.inCode = 0;  // an ease from 0 to 10 with velocities 0 and 30, then a straight hold
    b.EditShape().inVelocity[0] = 30;
    LayerValue l = ScaleLayer(600, {Key(0, 1, 2), Key(600, 2, 2)});
    l.streams[3] = Animated(5, 1, 600, {a, b, c});
    l.streams[1].keys = {Key(0, 100, 50), Key(600, 100, 50)};  // position
    l.streams[0] = Constant(2, 2, 10, 20);                      // anchor
    l.source.width = 40, l.source.height = 30;
    CompValue comp;
    comp.width = 320, comp.height = 240;
    comp.frameDuration = {1, 30};
    comp.duration = {2, 1};
    comp.workArea = {{1, 10}, {3, 2}};
    comp.layers = {l};
    ProjectValue p;
    p.comps = {comp};
    LoadProject(p);
  }
  void TearDown() override { ResetHost(); }
  TDB_StreamH Stream(int16_t index) {
    const StreamRef ref{LayerHandle(0, 0), index};
    TDB_StreamH s = nullptr;
    EXPECT_EQ(BEE_StreamLookup(&ref, &s), 0);
    return s;
  }
  static double ValueAt(TDB_StreamH s, int32_t t) {
    const TDB_TimeRecord time{t, 600};
    double v[4] = {};
    EXPECT_EQ(TDB_GetValueF(s, &time, 0, 0, v, nullptr), 0);
    return v[0];
  }
};

// A key inserted on the curve keeps the curve; derivatives per second and as a third of the segment.
TEST_F(CaptureKeys, InsertedKeysKeepTheCurveAndDerivativesFollowIt) {
  TDB_StreamH copy = nullptr, clone = nullptr;
  ASSERT_EQ(TDB_DuplicateStream(Stream(5), &copy), 0);
  ASSERT_EQ(TDB_CloneStream(Stream(5), &clone), 0);
  EXPECT_EQ((*clone)->dimensionCount, 1);
  EXPECT_EQ((*clone)->keyTimeScale, 600u);
  TDB_TimeRecord t{0, 600};
  uint8_t exists = 1;
  double v[4] = {};
  EXPECT_EQ(TDB_GetValueF(clone, &t, 0, 0, v, &exists), 0);
  EXPECT_EQ(exists, 0);
  std::vector<double> before;
  for (int32_t x = 0; x <= 1200; x += 37) before.push_back(ValueAt(copy, x));
  for (int32_t at : {150, 300, 450, 900, 600}) {
    const TDB_TimeRecord time{at, 600};
    ASSERT_EQ(TDB_InsertKey(copy, &time, 0, 1, nullptr, 0, 0), 0);
  }
  size_t i = 0;
  for (int32_t x = 0; x <= 1200; x += 37) EXPECT_NEAR(ValueAt(copy, x), before[i++], 1e-9) << x;
  double d[4] = {};
  const TDB_TimeRecord start{0, 600}, key{600, 600}, middle{300, 600}, last{1200, 600};
  ASSERT_EQ(TDB_GetDeriv(copy, &start, 0, 0, 0, d, 0), 0);
  EXPECT_NEAR(d[0], 0, 1e-9);
  ASSERT_EQ(TDB_GetDeriv(copy, &key, 0, 0, 0, d, 0), 0);  // the segment starting there: held
  EXPECT_NEAR(d[0], 0, 1e-9);
  ASSERT_EQ(TDB_GetDeriv(Stream(5), &middle, 0, 0, 0, d, 0), 0);
  // Half way through the 1 s ease: (6u - 6u^2) x 10 + (3u^2 - 2u) x 30 = 15 - 7.5.
  EXPECT_NEAR(d[0], 7.5, 1e-9);
  ASSERT_EQ(TDB_GetDeriv(Stream(5), &middle, 0, 1, 0, d, 0), 0);
  EXPECT_NEAR(d[0], 7.5 / 3, 1e-9);
  ASSERT_EQ(TDB_GetDeriv(Stream(5), &last, 0, 0, 0, d, 0), 0);  // the last key: the segment ending there
  EXPECT_NEAR(d[0], 0, 1e-9);
  int16_t flagsKey = 0;
  ASSERT_EQ(TDB_TimeToIndex(copy, &middle, 0, &flagsKey), 0);
  EXPECT_EQ(TDB_SetKeyFlags(copy, flagsKey, 0x38, 0), 0);
  EXPECT_EQ(TDB_DisposeStream(copy), 0);
  EXPECT_EQ(TDB_DisposeStream(clone), 0);
}

TEST_F(CaptureKeys, AStreamHoldsAtMost32767Keys) {
  TDB_StreamH clone = nullptr;
  ASSERT_EQ(TDB_CloneStream(Stream(5), &clone), 0);
  const double v[4] = {1, 0, 0, 0};
  for (int32_t k = 0; k < 32767; ++k) {
    const TDB_TimeRecord t{k, 600};
    ASSERT_EQ(TDB_InsertKeyF(clone, &t, 0, 1, v, 1, 1), 0) << k;
  }
  const TDB_TimeRecord more{40000, 600};
  EXPECT_EQ(TDB_InsertKeyF(clone, &more, 0, 1, v, 1, 1), kHostErrMemory);
  EXPECT_EQ(TDB_InsertKey(clone, &more, 0, 1, nullptr, 0, 0), kHostErrMemory);
  const TDB_TimeRecord existing{5, 600};
  EXPECT_EQ(TDB_InsertKey(clone, &existing, 0, 1, nullptr, 0, 0), 0);  // an existing key: left alone
  EXPECT_EQ(TDB_DisposeStream(clone), 0);
}

// The work area in frames (0.1 s and 1.5 s at 30 a second); the layer transform; the time texts.
TEST_F(CaptureKeys, WorkAreaTransformAndTimeTexts) {
  TDB_TimeRecord t{};
  ASSERT_EQ(BEE_GetItemTime(CompHandle(0), 1, &t), 0);
  EXPECT_EQ(t, (TDB_TimeRecord{3, 30}));
  ASSERT_EQ(BEE_GetItemTime(CompHandle(0), 2, &t), 0);
  EXPECT_EQ(t, (TDB_TimeRecord{45, 30}));
  EXPECT_EQ(BEE_GetItemTime(CompHandle(0), 3, &t), kHostErrParam);
  Rect16 bounds{};
  ASSERT_EQ(BEE_GetSourceDimensions(LayerHandle(0, 0), 0, 0, &bounds), 0);
  EXPECT_EQ(bounds.bottom, 30);
  EXPECT_EQ(bounds.right, 40);

  // At 0 s: scale (1, 2), rotation 0.
  M_Matrix m{};
  const TDB_TimeRecord zero{0, 1};
  ASSERT_EQ(BEE_GetLayerToCompMatrix(LayerHandle(0, 0), &zero, &m), 0);
  M_Point p[2] = {{10, 20}, {12, 21}};  // the anchor lands on the position
  ASSERT_EQ(M_TransformPoints(&m, 2, p), 0);
  EXPECT_NEAR(p[0].x, 100, 1e-12);
  EXPECT_NEAR(p[0].y, 50, 1e-12);
  EXPECT_NEAR(p[1].x, 102, 1e-12);
  EXPECT_NEAR(p[1].y, 52, 1e-12);
  // At 1 s the rotation is 10 degrees clockwise and the scale (2, 2).
  const TDB_TimeRecord one{1, 1};
  ASSERT_EQ(BEE_GetLayerToCompMatrix(LayerHandle(0, 0), &one, &m), 0);
  ASSERT_EQ(M_TranslateMatrix(&m, 5, -5), 0);
  ASSERT_EQ(M_ScaleMatrix(&m, 2, 3, 0, 0, 0, 0), 0);
  M_Point q[1] = {{11, 20}};
  ASSERT_EQ(M_TransformPoints(&m, 1, q), 0);
  const double r = 10 * M_PI / 180;
  EXPECT_NEAR(q[0].x, 2 * (100 + 2 * std::cos(r) + 5), 1e-9);
  EXPECT_NEAR(q[0].y, 3 * (50 + 2 * std::sin(r) - 5), 1e-9);

  char text[32];
  const TDB_TimeRecord longTime{3600 * 30 + 61 * 30 + 7, 30};
  FormatTime(&longTime, 30 << 16, text);  // rates are 16.16
  EXPECT_STREQ(text, "01:01:01:07");
  FormatItemDuration(&t, CompHandle(0), text);
  EXPECT_STREQ(text, "00:00:01:15");
  EXPECT_EQ(GetLayerUnderlyingFPS(LayerHandle(0, 0), 1), 30 << 16);
}

}  // namespace
}  // namespace orv::test
