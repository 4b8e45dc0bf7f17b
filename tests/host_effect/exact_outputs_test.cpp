// SPDX-License-Identifier: MIT
// The exact outputs of the host's pixel routines on varied input (random pixels and alphas, edge
// and sub-pixel positions, boxes at the cap, odd sizes), pinned by a digest of every byte they give.
// The renders of the effects stand on these bytes: a faster routine must give each one unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>

#include "effect_host.h"

namespace orv::host {
namespace {

// FNV-1a over every byte fed to it.
class Digest {
 public:
  void Add(uint8_t b) { value_ = (value_ ^ b) * 0x100000001B3ull; }
  void Add(const ArgbPixel& p) { Add(p.alpha), Add(p.red), Add(p.green), Add(p.blue); }
  void Add(int32_t v) {
    for (int k = 0; k < 4; ++k) Add(uint8_t(uint32_t(v) >> (8 * k)));
  }
  void Add(const World& w) {
    for (int32_t y = 0; y < w.height(); ++y)
      for (int32_t x = 0; x < w.width(); ++x) Add(*PixelAt(w.record(), x, y));
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

// Pixels of every kind in patches: random alpha, opaque, transparent with colour, one shared alpha.
World Patchwork(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 random(seed);
  World world(w, h, 12);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = random();
      const uint8_t r = uint8_t(v), g = uint8_t(v >> 8), b = uint8_t(v >> 16);
      uint8_t a = uint8_t(v >> 24);
      switch ((x / 7 + y / 5) % 4) {
        case 1: a = 255; break;
        case 2: a = 0; break;
        case 3: a = 131; break;
        default: break;
      }
      *PixelAt(world.record(), x, y) = ArgbPixel{a, r, g, b};
    }
  return world;
}

// A position anywhere from two pixels before the world to two past it, often on a whole pixel or
// a half, and often on the last row or column.
Fixed Position(std::mt19937& random, int32_t size) {
  const uint32_t v = random();
  const int32_t whole = int32_t(v % uint32_t(size + 4)) - 2;
  int32_t frac = int32_t(random() & 0xFFFF);
  switch ((v >> 24) & 7) {
    case 0: frac = 0; break;
    case 1: frac = 0x8000; break;
    case 2: return Fixed(((size - 1) << 16) + frac);
    default: break;
  }
  return Fixed(whole * 65536 + frac);
}

class ExactOutputs : public ::testing::Test {
 protected:
  ExactOutputs() : s(LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/Arithmetic.so")) {}
  uint32_t Ref() { return s.input().effectRef; }

  // The digest of a sampler's answers at 200000 positions over the world, each request's
  // footprint set by `footprint` from the same generator.
  template <class Footprint>
  uint64_t SampleDigest(SampleFn sampler, const World& w, uint32_t seed, Footprint&& footprint) {
    SampleSpec spec{};
    spec.world = const_cast<PixelWorld*>(&w.record());
    std::mt19937 random(seed);
    Digest d;
    for (int i = 0; i < 200000; ++i) {
      const Fixed x = Position(random, w.width()), y = Position(random, w.height());
      footprint(random, spec);
      ArgbPixel out{1, 2, 3, 4};
      if (sampler(Ref(), x, y, &spec, &out) != 0) ADD_FAILURE() << "the sampler failed";
      d.Add(out);
    }
    return d.value();
  }

  EffectSession s;
};

TEST_F(ExactOutputs, Sample) {
  const World w = Patchwork(61, 47, 11);
  EXPECT_EQ(SampleDigest(s.utils().sample, w, 5, [](std::mt19937&, SampleSpec&) {}), 0xCF77D9D583AED540ull);
}

// Positions far from the world, up to the ends of the 32-bit range, and worlds one pixel wide or
// high, where no point has all four neighbours inside.
TEST_F(ExactOutputs, SampleFarAndOnThinWorlds) {
  std::mt19937 random(21);
  const int32_t far[] = {INT32_MIN, INT32_MIN + 1, -(32767 << 16) - 0x8000, -(1 << 16) - 1, -(1 << 16), -1, 0, 1,
                         (32767 << 16) + 0x8000, INT32_MAX - 0xFFFF, INT32_MAX};
  Digest d;
  for (const auto& [w, h] : {std::pair{61, 47}, std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}, std::pair{2, 2}}) {
    const World world = Patchwork(w, h, 16);
    SampleSpec spec{};
    spec.world = const_cast<PixelWorld*>(&world.record());
    for (int i = 0; i < 20000; ++i) {
      const uint32_t pick = random();
      const Fixed x = pick % 3 == 0 ? far[random() % std::size(far)] : Position(random, w);
      const Fixed y = pick % 5 == 0 ? far[random() % std::size(far)] : Position(random, h);
      ArgbPixel out{1, 2, 3, 4};
      ASSERT_EQ(s.utils().sample(Ref(), x, y, &spec, &out), 0);
      d.Add(out);
    }
  }
  EXPECT_EQ(d.value(), 0x5AEA94A1A2F0F635ull);
}

TEST_F(ExactOutputs, SampleArea) {
  // Wide enough that the sums are large where the box lies far from the corner.
  const World w = Patchwork(1501, 211, 12);
  auto footprint = [](std::mt19937& random, SampleSpec& spec) {
    const uint32_t v = random();
    // Half-widths from none to past the cap of 16 pixels, negative ones, and the half pixel.
    Fixed hx = Fixed(v % (20u << 16)), hy = Fixed((v >> 7) % (20u << 16));
    if ((v & 7) == 0) hx = 0x8000, hy = 0x8000;
    if ((v & 7) == 1) hx = -hx;
    if ((v & 7) == 2) hy = 0;
    if ((v & 7) == 3) hx = 16 << 16, hy = 40 << 16;
    spec.footprintWidth = hx;
    spec.footprintHeight = hy;
  };
  EXPECT_EQ(SampleDigest(s.utils().sampleArea, w, 6, footprint), 0x6E1A156970F63FBCull);
}

TEST_F(ExactOutputs, SampleAreaOnAFullFrame) {
  // A frame as large as renders take, where the sums run far past 2^32, and boxes from a
  // sixty-fourth of a pixel across to the cap.
  const World w = Patchwork(1920, 1080, 13);
  auto footprint = [](std::mt19937& random, SampleSpec& spec) {
    const uint32_t v = random();
    spec.footprintWidth = Fixed(1024 + v % (17u << 16));
    spec.footprintHeight = (v & 3) == 0 ? spec.footprintWidth : Fixed(1024 + (v >> 5) % (17u << 16));
  };
  EXPECT_EQ(SampleDigest(s.utils().sampleArea, w, 7, footprint), 0x7D3E669E93FB3CBEull);
}

// Boxes centred far from the world, up to the ends of the 32-bit range, and around 2^30 pixel
// units and the far edge of a world as wide as any can be, where the edges leave 32 bits.
TEST_F(ExactOutputs, SampleAreaFarOut) {
  std::mt19937 random(23);
  const int32_t far[] = {INT32_MIN, INT32_MIN + 1, -(1 << 30) - 1, -(1 << 30), -(1 << 30) + 1, -1, 0,
                         (1 << 30) - 1, 1 << 30, (1 << 30) + 1, (32767 << 16) + 0x8000, INT32_MAX - 0xFFFF, INT32_MAX};
  auto near = [&](int32_t size) {
    const uint32_t v = random();
    const int32_t around = far[v % std::size(far)];
    switch ((v >> 8) % 4) {
      case 0: return around;
      case 1:  // within 32 pixels either side
        return Fixed(std::clamp<int64_t>(int64_t(around) + random() % (1u << 22) - (1 << 21), INT32_MIN, INT32_MAX));
      case 2:  // the last 32 pixels
        return Fixed((size << 16) - int32_t(random() % (1u << 21)));
      default: return Position(random, size);
    }
  };
  Digest d;
  for (const auto& [w, h] : {std::pair{32767, 5}, std::pair{61, 47}}) {
    const World world = Patchwork(w, h, 17);
    SampleSpec spec{};
    spec.world = const_cast<PixelWorld*>(&world.record());
    for (int i = 0; i < 40000; ++i) {
      const uint32_t v = random();
      spec.footprintWidth = Fixed(1 + v % (17u << 16));
      spec.footprintHeight = Fixed(1 + (v >> 3) % (17u << 16));
      const Fixed x = near(w), y = (v & 1) ? near(h) : Position(random, h);
      ArgbPixel out{1, 2, 3, 4};
      ASSERT_EQ(s.utils().sampleArea(Ref(), x, y, &spec, &out), 0);
      d.Add(out);
    }
  }
  EXPECT_EQ(d.value(), 0xCB72517656D69F60ull);
}

// Boxes of a few pixels at quarter-pixel positions and sizes over a frame of few levels, where many
// means fall exactly on a half step and the sums far from the corner run past 2^32.
TEST_F(ExactOutputs, SampleAreaOfSmallBoxes) {
  std::mt19937 random(19);
  World w(1920, 1080, 4);
  constexpr uint8_t kAlphas[] = {0, 1, 128, 255, 255}, kLevels[] = {0, 1, 2, 127, 128, 254, 255};
  for (int32_t y = 0; y < 1080; ++y)
    for (int32_t x = 0; x < 1920; ++x) {
      const uint32_t v = random();
      *PixelAt(w.record(), x, y) = ArgbPixel{kAlphas[v % 5], kLevels[(v >> 4) % 7], kLevels[(v >> 8) % 7],
                                             kLevels[(v >> 12) % 7]};
    }
  auto footprint = [](std::mt19937& random, SampleSpec& spec) {
    const uint32_t v = random();
    // Quarter pixels from a quarter to three, or anything below three pixels.
    spec.footprintWidth = (v & 1) ? Fixed((1 + v % 12) << 14) : Fixed(1 + (v >> 1) % (3u << 16));
    spec.footprintHeight = (v & 2) ? Fixed((1 + (v >> 8) % 12) << 14) : Fixed(1 + (v >> 9) % (3u << 16));
  };
  auto position = [](std::mt19937& random, int32_t size) {
    const uint32_t v = random();
    return (v & 1) ? Fixed((int32_t(v % uint32_t(4 * size + 16)) - 8) << 14) : Position(random, size);
  };
  SampleSpec spec{};
  spec.world = &w.record();
  Digest d;
  for (int i = 0; i < 300000; ++i) {
    const Fixed x = position(random, w.width()), y = position(random, w.height());
    footprint(random, spec);
    ArgbPixel out{1, 2, 3, 4};
    ASSERT_EQ(s.utils().sampleArea(Ref(), x, y, &spec, &out), 0);
    d.Add(out);
  }
  EXPECT_EQ(d.value(), 0x36AE6F4839107917ull);
}

TEST_F(ExactOutputs, RgbToHlsOfEveryColour) {
  Digest d;
  Fixed hls[3];
  for (uint32_t c = 0; c < (1u << 24); ++c) {
    const ArgbPixel p{255, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    s.utils().rgbToHls(0, &p, hls);
    d.Add(hls[0]), d.Add(hls[1]), d.Add(hls[2]);
  }
  EXPECT_EQ(d.value(), 0x0A083EB8A0917A01ull);
}

TEST_F(ExactOutputs, HlsToRgb) {
  std::mt19937 random(7);
  Digest d;
  for (int i = 0; i < 1000000; ++i) {
    const uint32_t v = random();
    Fixed hls[3];
    // Hues of any size and sign (the callers turn them), lightness and saturation a little past
    // their ends, and the exact values 0, 1/2 and 1.
    hls[0] = (v & 3) == 0 ? Fixed(random()) : Fixed(int32_t(random() % (1440u << 16)) - (720 << 16));
    for (int k = 1; k < 3; ++k) {
      const uint32_t u = random();
      hls[k] = (u & 7) < 3 ? Fixed((u & 7) << 15) : Fixed(int32_t(u % 0x14000) - 0x2000);
    }
    ArgbPixel out{9, 9, 9, 9};
    s.utils().hlsToRgb(0, hls, &out);
    d.Add(out);
  }
  EXPECT_EQ(d.value(), 0xE9EAA0D86668709Aull);
}

// What the keyers and Blend hand back: every colour's lightness and saturation with its hue turned,
// by none, a third of a turn either way (a green key) or by odd angles of a key picked anywhere.
TEST_F(ExactOutputs, HlsToRgbOfEveryColourTurned) {
  constexpr Fixed kTurns[] = {0, 120 << 16, -(120 << 16), 0x004B1C37, -0x00D2F00D, 0x00EFFFFF, 1};
  Digest d;
  Fixed hls[3];
  for (uint32_t c = 0; c < (1u << 24); ++c) {
    const ArgbPixel p{255, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    s.utils().rgbToHls(0, &p, hls);
    hls[0] += kTurns[c % 7];
    ArgbPixel out{9, 9, 9, 9};
    s.utils().hlsToRgb(0, hls, &out);
    d.Add(out);
  }
  EXPECT_EQ(d.value(), 0x68F09C6CC3201EFCull);
}

TEST_F(ExactOutputs, Blur) {
  HostRoutine routine = nullptr;
  ASSERT_EQ(s.utils().getRoutine(Ref(), 0, 0, SelectBlur, &routine), 0);
  const auto blur = reinterpret_cast<BlurFn>(routine);
  Digest d;
  for (int32_t mode : {BlurAlphaOnly, BlurAllChannels})
    for (double radius : {0.3, 1.0, 2.5, 7.25, 30.0, 150.0}) {  // the last two reach past the world
      SCOPED_TRACE(std::to_string(mode) + " radius " + std::to_string(radius));
      World w = Patchwork(97, 61, 13);
      int32_t done = 0;
      ASSERT_EQ(blur(&s.input(), &s.reply(), radius, &done, mode, &w.record()), 0);
      EXPECT_TRUE(w.GuardsIntact());
      d.Add(w);
    }
  EXPECT_EQ(d.value(), 0x5728BE0120ACD82Dull);
}

// Worlds a pixel or a few wide or high, widths on either side of the lengths the work goes in,
// rows with and without padding: every pixel near an edge, where the border pixels repeat.
TEST_F(ExactOutputs, BlurNarrowWorlds) {
  HostRoutine routine = nullptr;
  ASSERT_EQ(s.utils().getRoutine(Ref(), 0, 0, SelectBlur, &routine), 0);
  const auto blur = reinterpret_cast<BlurFn>(routine);
  const struct {
    int32_t width, height, rowPadBytes;
  } sizes[] = {{1, 1, 0}, {1, 23, 4}, {23, 1, 0}, {2, 2, 8}, {5, 3, 0}, {7, 40, 4},
               {8, 9, 0}, {9, 8, 12}, {15, 7, 0}, {16, 17, 4}, {17, 2, 0}, {33, 5, 8}};
  Digest d;
  uint32_t seed = 40;
  for (int32_t mode : {BlurAlphaOnly, BlurAllChannels})
    for (double radius : {0.6, 2.5, 9.0})
      for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(mode) + " radius " + std::to_string(radius) + " " +
                     std::to_string(size.width) + "x" + std::to_string(size.height));
        World patchwork = Patchwork(size.width, size.height, ++seed);
        World w(size.width, size.height, size.rowPadBytes);
        for (int32_t y = 0; y < size.height; ++y)
          for (int32_t x = 0; x < size.width; ++x) *PixelAt(w.record(), x, y) = *PixelAt(patchwork.record(), x, y);
        int32_t done = 0;
        ASSERT_EQ(blur(&s.input(), &s.reply(), radius, &done, mode, &w.record()), 0);
        EXPECT_TRUE(w.GuardsIntact());
        d.Add(w);
      }
  EXPECT_EQ(d.value(), 0x6120D8D23C3CF311ull);
}

TEST_F(ExactOutputs, CopyWorldScaled) {
  const World src = Patchwork(53, 37, 14);
  const struct {
    int32_t width, height;
    Rect16 from, to;  // an empty rectangle stands for the whole world
  } cases[] = {
      {20, 15, {}, {}},                     // smaller both ways
      {120, 80, {}, {}},                    // larger both ways
      {53, 10, {}, {}},                     // one axis only
      {7, 90, {}, {}},                      // smaller one way, larger the other
      {40, 40, {3, 5, 30, 50}, {1, 2, 39, 23}},  // part into part
      {1, 1, {}, {}},                       // all of it into one pixel
  };
  Digest d;
  for (const auto& c : cases) {
    World dst = Patchwork(c.width, c.height, 15);
    const bool wholeSrc = c.from.bottom == 0, wholeDst = c.to.bottom == 0;
    ASSERT_EQ(s.utils().copyWorld(Ref(), const_cast<PixelWorld*>(&src.record()), &dst.record(),
                                  wholeSrc ? nullptr : &c.from, wholeDst ? nullptr : &c.to),
              0);
    EXPECT_TRUE(dst.GuardsIntact());
    d.Add(dst);
  }
  EXPECT_EQ(d.value(), 0xA760730DDC77008Full);
}

// Strips of 2, 3 and 4 rows reduced into one row, as supersampling renders do, and copies within
// one world whose rectangles overlap.
TEST_F(ExactOutputs, CopyWorldReducesStripsAndOverlaps) {
  Digest d;
  for (int16_t f = 2; f <= 4; ++f) {
    const World strip = Patchwork(53 * f, f, 17);
    World dst = Patchwork(53, 5, 18);
    const Rect16 from{0, 0, f, int16_t(53 * f)}, to{int16_t(f), 0, int16_t(f + 1), 53};
    ASSERT_EQ(s.utils().copyWorld(Ref(), const_cast<PixelWorld*>(&strip.record()), &dst.record(), &from, &to), 0);
    EXPECT_TRUE(dst.GuardsIntact());
    d.Add(dst);
  }
  const struct {
    Rect16 from, to;
  } overlaps[] = {
      {{0, 0, 20, 30}, {5, 7, 15, 22}},   // shrinking onto itself
      {{10, 10, 20, 25}, {0, 0, 31, 40}},  // growing over itself
      {{0, 0, 31, 40}, {0, 0, 31, 13}},   // one axis, from the same corner
  };
  for (const auto& c : overlaps) {
    World w = Patchwork(40, 31, 19);
    ASSERT_EQ(s.utils().copyWorld(Ref(), &w.record(), &w.record(), &c.from, &c.to), 0);
    EXPECT_TRUE(w.GuardsIntact());
    d.Add(w);
  }
  EXPECT_EQ(d.value(), 0xFD75F0677B085CD3ull);
}

}  // namespace
}  // namespace orv::host
