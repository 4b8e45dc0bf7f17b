// SPDX-License-Identifier: MIT
// The Quadfit binding end to end: the installed Quadfit read from its module, tracked corners
// applied to a layer, and the effect host rendering the real module with the keyed corners.
#include "effect_host.h"
#include "tracker_fixture.h"

namespace orv::test {
namespace {

constexpr ArgbPixel kRed{255, 255, 0, 0}, kGreen{255, 0, 255, 0}, kBlue{255, 0, 0, 255}, kWhite{255, 255, 255, 255};

// The target layer's picture: a quadrant of its own colour at each corner.
host::Image Quadrants() {
  host::Image image(kFrameW, kFrameH);
  for (int32_t y = 0; y < kFrameH; ++y)
    for (int32_t x = 0; x < kFrameW; ++x)
      image.at(x, y) = y < kFrameH / 2 ? (x < kFrameW / 2 ? kRed : kGreen) : (x < kFrameW / 2 ? kBlue : kWhite);
  return image;
}

bool Same(const ArgbPixel& a, const ArgbPixel& b) {
  return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class QuadfitBinding : public TrackerTest {};

TEST_F(QuadfitBinding, TheRealQuadfitRendersTheKeyedCorners) {
  const std::string path = std::string(ORVANE_PLUGIN_DIR) + "/Quadfit.so";
  const InstalledEffect fx = ReadInstalledEffect(path);
  // Parameter 0 is the layer; the corners follow in the effect's order.
  ASSERT_EQ(fx.params.size(), 5u);
  EXPECT_EQ(fx.params[0].kind, int32_t(ParamLayer));
  EXPECT_EQ(fx.params[1].kind, int32_t(ParamPoint));
  EXPECT_EQ(fx.matchName, "VORN Quadfit");
  SetInstalledEffects({fx});

  Open(TrackProject(MovingFrames(1, 0, 0)));
  SetTrackType(&m_, TrackQuadfit);
  m_.quadfitEffectIndex = 1;  // the director finds it by its match name
  m_.settings.targetLayer = LayerHandle(0, 1);
  // Corners upper-left, upper-right, lower-left, lower-right of a 40 x 40 square at frame 0.
  const FixedPoint corners[4] = {{10 << 16, 20 << 16}, {50 << 16, 20 << 16}, {10 << 16, 60 << 16}, {50 << 16, 60 << 16}};
  ASSERT_EQ(SetPointsAt(&m_, &Frame(0), &m_.points), 0);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(TDB_InsertKey(m_.pointStreams[i], &Frame(0), 0, 1, &corners[i], 3, 3), 0);
  ASSERT_EQ(TDB_InsertKey(m_.pointStreams[4], &Frame(0), 0, 1, &corners[0], 3, 3), 0);
  ++G_inCoDE;
  ASSERT_EQ(ApplyTrackedData(&m_), 0);
  --G_inCoDE;
  const ProjectValue after = SaveProject();
  const LayerValue& target = after.comps[0].layers[1];
  ASSERT_EQ(target.effects, std::vector<EffectValue>{{"VORN Quadfit"}});

  // The layer sits at the corners' mean (30, 40) from the tracked layer's origin; the corners are
  // keyed in its source pixels around it.
  host::EffectSession s(host::LoadedEffect::Load(path));
  s.Open();
  const double expected[4][2] = {{-20, -20}, {20, -20}, {-20, 20}, {20, 20}};
  for (int i = 0; i < 4; ++i) {
    const auto stream = std::find_if(target.streams.begin(), target.streams.end(),
                                     [i](const StreamValue& v) { return v.index == 64 + i; });
    ASSERT_NE(stream, target.streams.end());
    ASSERT_EQ(stream->keys.size(), 1u);
    EXPECT_EQ(stream->keys[0].value[0], expected[i][0]);
    EXPECT_EQ(stream->keys[0].value[1], expected[i][1]);
    host::ParamState& p = s.params()[size_t(i)];
    p.pointInPercent = false;
    p.value.u.point.x = Fixed(stream->keys[0].value[0] * 65536);
    p.value.u.point.y = Fixed(stream->keys[0].value[1] * 65536);
  }
  s.SetLayer(0, Quadrants());
  const host::RenderResult r = s.Render({});
  ASSERT_EQ(r.error, 0);
  const host::Image out = r.output.ToImage();
  // The drawn square: opaque where the picture lands, its extent the keyed corners' 40 pixels,
  // each quadrant of the picture at its own corner.
  int32_t left = out.width, top = out.height, right = -1, bottom = -1;
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x)
      if (out.at(x, y).alpha != 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0);
  EXPECT_NEAR(right - left + 1, 40, 1);
  EXPECT_NEAR(bottom - top + 1, 40, 1);
  EXPECT_TRUE(Same(out.at(left + 2, top + 2), kRed));
  EXPECT_TRUE(Same(out.at(right - 2, top + 2), kGreen));
  EXPECT_TRUE(Same(out.at(left + 2, bottom - 2), kBlue));
  EXPECT_TRUE(Same(out.at(right - 2, bottom - 2), kWhite));
  s.Close();
  SetInstalledEffects({});
}

}  // namespace
}  // namespace orv::test
