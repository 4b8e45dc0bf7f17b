// SPDX-License-Identifier: MIT
// The host's samplers, falloff curve, pixel measures and convertWorld, as host/README.md states
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "channel_fixtures.h"
#include "effect_host.h"

namespace orv::test::distort_routines_cases {
namespace {

class DistortRoutines : public ::testing::Test {
 protected:
  DistortRoutines() : s(LoadEffect("Twirl")) { s.Open(); }

  ArgbPixel Sample(const host::World& w, Fixed x, Fixed y, Fixed hx = 0, Fixed hy = 0, bool area = false) {
    SampleSpec spec{};
    spec.world = const_cast<PixelWorld*>(&w.record());
    spec.footprintWidth = hx;
    spec.footprintHeight = hy;
    ArgbPixel out{1, 2, 3, 4};
    const SampleFn fn = area ? s.utils().sampleArea : s.utils().sample;
    EXPECT_EQ(fn(s.input().effectRef, x, y, &spec, &out), 0);
    return out;
  }
  uint32_t Ref() { return s.input().effectRef; }
  host::EffectSession s;
};

bool Near(ArgbPixel a, ArgbPixel b, int tolerance = 1) {
  return std::abs(a.alpha - b.alpha) <= tolerance && std::abs(a.red - b.red) <= tolerance &&
         std::abs(a.green - b.green) <= tolerance && std::abs(a.blue - b.blue) <= tolerance;
}

TEST_F(DistortRoutines, SampleIsExactAtWholePixelsBilinearBetweenAndClearOutside) {
  host::Image image(2, 2);
  image.at(0, 0) = {255, 255, 255, 255};
  image.at(1, 0) = {0, 0, 0, 0};
  image.at(0, 1) = {10, 20, 30, 40};  // a nearly transparent pixel keeps its colour when hit exactly
  image.at(1, 1) = {255, 0, 0, 200};
  const host::World w = host::World::FromImage(image, 8);
  EXPECT_TRUE(Sample(w, 0, 0) == ArgbPixel({255, 255, 255, 255}));
  EXPECT_TRUE(Sample(w, 0, 1 << 16) == ArgbPixel({10, 20, 30, 40}));
  EXPECT_TRUE(Sample(w, 1 << 16, 1 << 16) == ArgbPixel({255, 0, 0, 200}));
  // Half-way between opaque white and transparent black: half the alpha, colour still white.
  EXPECT_TRUE(Sample(w, 0x8000, 0) == ArgbPixel({128, 255, 255, 255}));
  // A quarter of the way down between white and (255, 0, 0, 200): alpha-weighted colour.
  EXPECT_TRUE(Near(Sample(w, 1 << 16, 0x4000), ArgbPixel({64, 0, 0, 200})));
  EXPECT_TRUE(Sample(w, -(1 << 16), 0) == ArgbPixel({0, 0, 0, 0}));
  EXPECT_TRUE(Sample(w, 2 << 16, 0) == ArgbPixel({0, 0, 0, 0}));
  EXPECT_TRUE(Sample(w, 0, 5 << 16) == ArgbPixel({0, 0, 0, 0}));
  // Half a pixel past the last column: half of it.
  EXPECT_TRUE(Sample(w, 0x18000, 1 << 16) == ArgbPixel({128, 0, 0, 200}));
}

TEST_F(DistortRoutines, SampleAreaAveragesTheBoxWithFractionalCoverage) {
  host::Image image(4, 1);
  image.at(0, 0) = {255, 255, 255, 255};
  image.at(1, 0) = {255, 0, 0, 0};
  image.at(2, 0) = {0, 9, 9, 9};
  image.at(3, 0) = {255, 0, 0, 0};
  const host::World w = host::World::FromImage(image, 4);
  // Half-widths of half a pixel at a whole position: the pixel itself.
  EXPECT_TRUE(Sample(w, 0, 0, 0x8000, 0x8000, true) == ArgbPixel({255, 255, 255, 255}));
  // A box two pixels wide centred between pixels 0 and 1, one row high: half white, half black.
  EXPECT_TRUE(Near(Sample(w, 0x8000, 0, 0x10000, 0x8000, true), ArgbPixel({255, 128, 128, 128})));
  // Three pixels wide centred on pixel 1: white, black, transparent: alpha 2/3, colour of the two.
  EXPECT_TRUE(Near(Sample(w, 1 << 16, 0, 0x18000, 0x8000, true), ArgbPixel({170, 128, 128, 128})));
  // A quarter of pixel 0 and all of pixel 1 (box [0.25, 1.5) in pixel edges): white weighs 1/5.
  EXPECT_TRUE(Near(Sample(w, 0xE000, 0, 0xA000, 0x8000, true), ArgbPixel({255, 51, 51, 51})));
  // Past the layer counts as transparent: the box over pixel 0 and the column before it.
  EXPECT_TRUE(Near(Sample(w, -0x8000, 0, 0x10000, 0x8000, true), ArgbPixel({128, 255, 255, 255})));
  // A footprint larger than 16 pixels is taken at 16: the same as 16 exactly.
  EXPECT_TRUE(Sample(w, 0, 0, 40 << 16, 40 << 16, true) == Sample(w, 0, 0, 16 << 16, 16 << 16, true));
}

TEST_F(DistortRoutines, SampleAreaIsExactForTinyBoxesFarIntoALargeWorld) {
  // Two opaque halves and a band of one translucent colour. Far from the world's first corner the
  // running sums reach 2^37 while a box a few 2^-16 pixel wide holds a few hundred: every bit of
  // them must count.
  host::Image image(1920, 1080);
  for (int32_t y = 0; y < 1080; ++y)
    for (int32_t x = 0; x < 1920; ++x)
      image.at(x, y) = y >= 1000 ? ArgbPixel{100, 200, 150, 50}
                                 : (x < 960 ? ArgbPixel{255, 10, 20, 30} : ArgbPixel{255, 30, 60, 90});
  const host::World w = host::World::FromImage(image);
  const Fixed between = (959 << 16) + 0x8000;  // the edge between the halves
  struct Row {
    Fixed x, y, hx, hy;
    ArgbPixel expected;
  } rows[] = {
      {1900 << 16, 900 << 16, 1, 1, {255, 30, 60, 90}},
      {100 << 16, 50 << 16, 1, 1, {255, 10, 20, 30}},
      {between, 900 << 16, 1, 1, {255, 20, 40, 60}},   // half of each
      {between, 990 << 16, 2, 3, {255, 20, 40, 60}},
      {1800 << 16, 1070 << 16, 1, 1, {100, 200, 150, 50}},
      {1800 << 16, 1070 << 16, 0x40, 0x40, {100, 200, 150, 50}},
      {1800 << 16, (1079 << 16) + 0x8000, 1, 1, {50, 200, 150, 50}},  // half of it past the last row
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.x) + ", " + std::to_string(r.y));
    EXPECT_TRUE(Sample(w, r.x, r.y, r.hx, r.hy, true) == r.expected);
  }
}

TEST_F(DistortRoutines, SampleAreaSeesTheWorldItIsGiven) {
  // Two worlds one after the other at the same size: the second's pixels, not the first's.
  const host::World a = host::World::FromImage(Filled(3, 3, {255, 10, 10, 10}));
  const host::World b = host::World::FromImage(Filled(3, 3, {255, 200, 200, 200}));
  EXPECT_TRUE(Sample(a, 1 << 16, 1 << 16, 0x10000, 0x10000, true) == ArgbPixel({255, 10, 10, 10}));
  EXPECT_TRUE(Sample(b, 1 << 16, 1 << 16, 0x10000, 0x10000, true) == ArgbPixel({255, 200, 200, 200}));
}

TEST_F(DistortRoutines, SampleAreaSeesEveryChangedPixel) {
  // One pixel of a large picture changes in place (here through fillWorld), or the picture is
  // freed and another made in its place: the box over that pixel shows the new colour.
  const ArgbPixel grey{255, 90, 90, 90}, red{255, 250, 0, 0};
  const Fixed x = 40 << 16, y = 33 << 16, half = 0x8000;
  host::World w = host::World::FromImage(Filled(64, 64, grey));
  EXPECT_TRUE(Sample(w, x, y, half, half, true) == grey);
  const Rect16 pixel{33, 40, 34, 41};
  ASSERT_EQ(s.utils().fillWorld(Ref(), &red, &pixel, &w.record()), 0);
  EXPECT_TRUE(Sample(w, x, y, half, half, true) == red);

  host::Image next = Filled(64, 64, grey);
  next.at(40, 33) = ArgbPixel{255, 0, 0, 250};
  w = host::World::FromImage(next);
  EXPECT_TRUE(Sample(w, x, y, half, half, true) == ArgbPixel({255, 0, 0, 250}));
}

// Every way a pixel of the sampled world can change in place, at the same address and size: the
// tables, checked against the pixels once after each, show the new pixel. A swap of two pixels
// keeps the sums over both, so only a check of each pixel tells.
TEST_F(DistortRoutines, SampleAreaSeesPixelsChangedInPlaceByEveryRoute) {
  const ArgbPixel grey{255, 90, 90, 90}, red{255, 250, 0, 0};
  const Fixed x = 40 << 16, y = 33 << 16, half = 0x8000;
  const Rect16 pixel{33, 40, 34, 41};  // (40, 33)
  struct Route {
    const char* name;
    std::function<void(host::EffectSession&, host::World&)> change;
  };
  const auto direct = [](host::World& w) { *PixelAt(w.record(), 40, 33) = ArgbPixel{255, 250, 0, 0}; };
  const std::vector<Route> routes = {
      {"fillWorld", [&](host::EffectSession& s, host::World& w) {
         ASSERT_EQ(s.utils().fillWorld(Ref(), &red, &pixel, &w.record()), 0);
       }},
      {"copyWorld", [&](host::EffectSession& s, host::World& w) {
         host::World from = host::World::FromImage(Filled(1, 1, red));
         ASSERT_EQ(s.utils().copyWorld(Ref(), &from.record(), &w.record(), nullptr, &pixel), 0);
       }},
      {"copyWorld scaled", [&](host::EffectSession& s, host::World& w) {
         host::World from = host::World::FromImage(Filled(2, 2, red));
         ASSERT_EQ(s.utils().copyWorld(Ref(), &from.record(), &w.record(), nullptr, &pixel), 0);
       }},
      {"blendWorlds", [&](host::EffectSession& s, host::World& w) {
         host::World b = host::World::FromImage(Filled(64, 64, red));
         ASSERT_EQ(s.utils().blendWorlds(Ref(), &w.record(), &b.record(), 0x10000, &w.record()), 0);
       }},
      {"iterate's kernel", [&](host::EffectSession& s, host::World& w) {
         const PixelKernel paint = [](void*, int32_t, int32_t, ArgbPixel*, ArgbPixel* out) {
           *out = ArgbPixel{255, 250, 0, 0};
           return int32_t(0);
         };
         ASSERT_EQ(s.utils().iterate(&s.input(), 0, 1, nullptr, &pixel, nullptr, paint, &w.record()), 0);
       }},
      {"a module's call", [&](host::EffectSession& s, host::World& w) {
         direct(w);  // as an effect writes the pixels itself, noticed when its call ends
         s.About();
       }},
      {"newWorld", [&](host::EffectSession& s, host::World& w) {
         direct(w);
         PixelWorld made{};
         ASSERT_EQ(s.utils().newWorld(Ref(), 2, 2, 0, &made), 0);
         ASSERT_EQ(s.utils().disposeWorld(Ref(), &made), 0);
       }},
      {"a pixel swapped in a module's call", [&](host::EffectSession& s, host::World& w) {
         *PixelAt(w.record(), 41, 33) = red;
         s.About();
         EXPECT_TRUE(Sample(w, x, y, half, half, true) == grey);  // tables of the neighbour's change
         std::swap(*PixelAt(w.record(), 40, 33), *PixelAt(w.record(), 41, 33));
         s.About();
       }},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    host::World w = host::World::FromImage(Filled(64, 64, grey));
    EXPECT_TRUE(Sample(w, x, y, half, half, true) == grey);
    const ArgbPixel* before = w.record().data;
    route.change(s, w);
    ASSERT_EQ(w.record().data, before);
    EXPECT_TRUE(Sample(w, x, y, half, half, true) == red);
  }
}

// A world whose tables the process cannot hold: sampleArea answers out of memory, as the effect's
// own failure, and the next world samples as ever.
TEST_F(DistortRoutines, SampleAreaWithoutMemoryForTheTablesFails) {
  host::World small = host::World::FromImage(Filled(3, 3, {255, 10, 20, 30}));
  PixelWorld huge = small.record();
  huge.width = huge.height = 32767;
  huge.rowBytes = 0;  // every row the first: the table's size is what counts
  SampleSpec spec{};
  spec.world = &huge;
  spec.footprintWidth = spec.footprintHeight = 0x8000;
  ArgbPixel out{1, 2, 3, 4};
  EXPECT_EQ(s.utils().sampleArea(Ref(), 1 << 16, 1 << 16, &spec, &out), ErrOutOfMemory);
  EXPECT_TRUE(Sample(small, 1 << 16, 1 << 16, 0x8000, 0x8000, true) == ArgbPixel({255, 10, 20, 30}));
}

TEST_F(DistortRoutines, SamplersCanBeFailedAndTheSupersamplerIsThePointSampler) {
  const host::World w = host::World::FromImage(Filled(2, 2, {255, 1, 2, 3}));
  SampleSpec spec{};
  spec.world = &const_cast<host::World&>(w).record();
  ArgbPixel out{};
  s.instrumentation().failRoutine = "sampleArea";
  s.instrumentation().failAt = 1;
  EXPECT_EQ(s.utils().sampleArea(Ref(), 0, 0, &spec, &out), s.instrumentation().failCode);
  HostRoutine r = nullptr;
  ASSERT_EQ(s.utils().getRoutine(Ref(), 0, 0, SelectSuperSample, &r), 0);
  EXPECT_EQ(reinterpret_cast<SampleFn>(r), s.utils().sample);
}

TEST_F(DistortRoutines, FalloffRunsSmoothlyFromOneToZero) {
  HostRoutine r = nullptr;
  ASSERT_EQ(s.utils().getRoutine(Ref(), 1, 0, SelectFalloff, &r), 0);
  const auto f = reinterpret_cast<FalloffFn>(r);
  EXPECT_EQ(f(0), 1.0);
  EXPECT_EQ(f(1), 0.0);
  EXPECT_DOUBLE_EQ(f(0.5), 0.5);
  EXPECT_EQ(f(1.71), 0.0);  // Twirl asks beyond 1
  EXPECT_EQ(f(1e300), 0.0);
  double previous = 1.0;
  for (int i = 1; i <= 100; ++i) {
    const double v = f(i / 100.0);
    EXPECT_LE(v, previous);
    EXPECT_LT(previous - v, 0.016);  // no jumps
    previous = v;
  }
}

TEST_F(DistortRoutines, PixelMeasures) {
  struct Row {
    ArgbPixel p;
    int32_t luminance, hue, lightness, saturation;
  } rows[] = {
      {{255, 255, 255, 255}, 25500, 0, 255, 0},
      {{0, 0, 0, 0}, 0, 0, 0, 0},
      {{255, 255, 0, 0}, 7625, 0, 128, 255},  // 0.299 * 255 * 100 = 7624.5
      {{255, 0, 255, 0}, 14969, 85, 128, 255},
      {{255, 0, 0, 255}, 2907, 170, 128, 255},
      {{255, 128, 128, 128}, 12800, 0, 128, 0},
      {{255, 255, 0, 255}, 10532, 213, 128, 255},  // magenta: 300 degrees
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.p.red) * 65536 + int(r.p.green) * 256 + r.p.blue);
    int32_t v = -1;
    EXPECT_EQ(s.utils().luminance(Ref(), &r.p, &v), 0);
    EXPECT_EQ(v, r.luminance);
    s.utils().hue(Ref(), &r.p, &v);
    EXPECT_EQ(v, r.hue);
    s.utils().lightness(Ref(), &r.p, &v);
    EXPECT_EQ(v, r.lightness);
    s.utils().saturation(Ref(), &r.p, &v);
    EXPECT_EQ(v, r.saturation);
  }
}

TEST_F(DistortRoutines, ConvertWorldModeOneLeavesThePixels) {
  host::World w = host::World::FromImage(Ramp(3, 2));
  EXPECT_EQ(s.utils().convertWorld(Ref(), 1, &w.record()), 0);
  ExpectSameImage(w.ToImage(), Ramp(3, 2));
}

}  // namespace
}  // namespace orv::test::distort_routines_cases
