// SPDX-License-Identifier: MIT
// The tracker core over the real assistant host: a project whose tracked layer shows a smooth
// textured patch moving by known amounts, a model on it with the test's own frame fetch, and the
// ledgers checked when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "effect_bridge.h"
#include "pixel_services.h"
#include "fixtures.h"
#include "tracker_model.h"

namespace orv::test {

using namespace orv::latchpoint;
using orv::FixedPoint;

constexpr int32_t kFrameW = 160, kFrameH = 120;
constexpr uint32_t kKeyScale = 600;  // 1/30 s is 20 units

// A smooth texture under a gaussian envelope: no two nearby placements alike, and bilinear
// resampling of a shifted frame reproduces it closely.
inline uint8_t Texture(double x, double y, int channel) {
  const double dx = x - 80, dy = y - 60;
  const double envelope = std::exp(-(dx * dx + dy * dy) / (2 * 18.0 * 18.0));
  const double wave = std::sin(0.41 * x + 0.23 * y + channel) + std::cos(0.29 * y - 0.37 * x + 2 * channel);
  return uint8_t(std::clamp<long>(std::lround(120 + 50 * envelope * wave), 0, 255));
}

// Frames of the texture moved by (k * dx, k * dy) pixels, k = 0 .. count - 1. Each set is made
// once and shared (the frames are constant): under emulation a frame's texture costs about half a
// second, and the failure sweeps load a project per swept call.
inline std::shared_ptr<const std::vector<SourceFrame>> MovingFrames(int32_t count, double dx, double dy,
                                                                    int32_t w = kFrameW, int32_t h = kFrameH) {
  static std::map<std::tuple<int32_t, double, double, int32_t, int32_t>,
                  std::shared_ptr<const std::vector<SourceFrame>>>
      made;
  std::shared_ptr<const std::vector<SourceFrame>>& kept = made[{count, dx, dy, w, h}];
  if (kept) return kept;
  auto frames = std::make_shared<std::vector<SourceFrame>>();
  for (int32_t k = 0; k < count; ++k) {
    SourceFrame f{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = &f.argb[(size_t(y) * size_t(w) + size_t(x)) * 4];
        p[0] = 255;
        for (int c = 1; c < 4; ++c) p[c] = Texture(x - k * dx, y - k * dy, c);
      }
    frames->push_back(std::move(f));
  }
  kept = frames;
  return kept;
}

inline LayerValue TrackLayer(const std::string& name, std::shared_ptr<const std::vector<SourceFrame>> frames,
                             double fps = 30) {
  LayerValue l;
  l.name = name;
  l.streams = {Constant(2, 2), Constant(3, 2, 320, 240), Constant(4, 2, 1, 1), Constant(5, 1)};
  l.source.width = kFrameW;
  l.source.height = kFrameH;
  l.source.flags = 0x20;
  l.source.fps = fps;
  l.source.frames = std::move(frames);
  return l;
}

inline ProjectValue TrackProject(std::shared_ptr<const std::vector<SourceFrame>> frames, int16_t divisor = 1) {
  ProjectValue p;
  CompValue c;
  c.name = "comp";
  c.resolution[0] = c.resolution[1] = divisor;
  c.layers = {TrackLayer("tracked", std::move(frames)), TrackLayer("target", MovingFrames(1, 0, 0))};
  p.comps = {c};
  p.activeComp = 0;
  p.activeLayer = 0;
  return p;
}

// Frame k's time, kept in a table so tests can pass its address.
inline const TDB_TimeRecord& Frame(int32_t k) {
  static TDB_TimeRecord times[64];
  times[k] = {k * 20, kKeyScale};
  return times[k];
}

class TrackerTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    InstallEffectHostPixels();
  }
  void TearDown() override {
    Close();
    ResetHost();
  }

  // A project, its tracked layer's model (tracker or stabiliser) and the frame world.
  void Open(const ProjectValue& project, bool stabilizer = false) {
    Close();
    LoadProject(project);
    ASSERT_EQ(STR_NewBall(kStrings, kAssistantId, kStrings[0], 1, &Module().ball), 0);
    const int16_t d = project.comps[0].resolution[0];
    const Rect16 frame{0, 0, int16_t((kFrameH + d - 1) / d), int16_t((kFrameW + d - 1) / d)};
    ASSERT_EQ(BM_NewWorld(nullptr, 8, &frame, 32, 0, 0, &frameWorld_), 0);
    std::memset(&m_, 0, sizeof m_);
    ASSERT_EQ(InitTrackerModel(&m_, LayerHandle(0, 0), frameWorld_, stabilizer), 0);
    SetCallbacks(&m_, Fetch, nullptr, nullptr, this);
    open_ = true;
    worldsAtStart_ = LiveBitmapWorlds();
  }
  void Close() {
    if (!open_) return;
    open_ = false;
    EXPECT_EQ(DisposeTrackerModel(&m_), 0);
    BM_DisposeWorld(frameWorld_);
    STR_DisposeBall(Module().ball);
    Module().ball = nullptr;
    EXPECT_EQ(LiveBitmapWorlds(), 0);
    EXPECT_EQ(ModuleOwnership(), Ownership{});
  }

  static int32_t Fetch(void* refcon, const TDB_TimeRecord* t, int32_t, BM_WorldH world, uint8_t* got) {
    auto* self = static_cast<TrackerTest*>(refcon);
    ++self->fetches_;
    const int32_t err = BEE_DrawMattedSourceFrame(self->m_.trackedLayer, t, world);
    *got = err == 0;
    return err == kNoFrame ? 0 : err;
  }

  // Point i's feature of size w x h with its top-left corner at (x, y), search `margin` around.
  void PlacePoint(int i, int32_t x, int32_t y, int32_t w = 32, int32_t h = 32, int32_t margin = 10) {
    TrackPoint& p = m_.points.point[i];
    const Fixed f[4] = {x << 16, y << 16, (x + w) << 16, (y + h) << 16};
    for (int k = 0; k < 4; ++k) {
      p.featureRect[k] = f[k];
      p.searchRect[k] = f[k] + (k < 2 ? -margin : margin) * 65536;
    }
    p.attachOffset[0] = (w << 16) / 2;
    p.attachOffset[1] = (h << 16) / 2;
    p.confidence = 100;
    const TDB_TimeRecord zero{0, kKeyScale};
    ASSERT_EQ(SetPointsAt(&m_, &zero, &m_.points), 0);
  }

  std::vector<std::pair<int32_t, FixedPoint>> PointKeys(int stream) {
    std::vector<std::pair<int32_t, FixedPoint>> keys;
    const int32_t n = KeyCount(m_.pointStreams[stream]);
    for (int16_t k = 0; k < n; ++k) {
      TDB_TimeRecord t{};
      FixedPoint v{};
      EXPECT_EQ(TDB_IndexToTime(m_.pointStreams[stream], k, &t), 0);
      EXPECT_EQ(TDB_GetKey(m_.pointStreams[stream], k, &v, 0, 0), 0);
      keys.push_back({t.timeValue, v});
    }
    return keys;
  }

  TrackerModel m_{};
  BM_WorldH frameWorld_ = nullptr;
  bool open_ = false;
  int32_t fetches_ = 0, worldsAtStart_ = 0;
};

}  // namespace orv::test
