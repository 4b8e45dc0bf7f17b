// SPDX-License-Identifier: MIT
// Layer check-out: each check-out is a world holding the layer's frame at that time, whole and with
// its row padding intact, whatever the effect did to worlds it checked out and in before.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "effect_host.h"

namespace orv::host {
namespace {

constexpr int32_t kPad = 12;

// Frame n (10 per second) has pixels that name the frame and the position.
Image Frame(int32_t n, int32_t w = 5, int32_t h = 4) {
  Image image(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) image.at(x, y) = ArgbPixel{uint8_t(200 + n), uint8_t(n), uint8_t(x), uint8_t(y)};
  return image;
}

class Checkout : public ::testing::Test {
 protected:
  Checkout() : s(LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/Chronoshift.so")) {
    LayerSource clock;
    clock.fps = 10;
    for (int32_t n = 0; n < 4; ++n) clock.frames.push_back(Frame(n));
    clock.frames.push_back(Frame(4, 7, 3));  // a frame of another size
    s.SetLayer(0, clock);
    s.Render({.rowPadBytes = kPad});  // the session's worlds get padded rows from here on
  }
  // Layer 0 at frame n's time.
  int32_t Out(int32_t n, ParamSlot& slot) {
    return s.input().checkoutParam(s.input().effectRef, 0, n * 100, 100, 1000, &slot);
  }
  void ExpectFrame(const ParamSlot& slot, int32_t n) {
    const Image want = n == 4 ? Frame(4, 7, 3) : Frame(n);
    const PixelWorld& w = slot.u.world;
    ASSERT_EQ(w.width, want.width);
    ASSERT_EQ(w.height, want.height);
    ASSERT_EQ(w.rowBytes, want.width * 4 + kPad);
    for (int32_t y = 0; y < w.height; ++y) {
      EXPECT_EQ(std::memcmp(PixelAt(w, 0, y), &want.at(0, y), size_t(w.width) * 4), 0) << "row " << y;
      const auto* pad = reinterpret_cast<const uint8_t*>(PixelAt(w, w.width, y));
      for (int32_t k = 0; k < kPad; ++k) EXPECT_EQ(pad[k], World::kGuard) << "row " << y;
    }
  }
  // What an effect may do to a world it holds: write every byte of it, padding included.
  static void Scribble(const ParamSlot& slot) {
    std::memset(slot.u.world.data, 0x3C, size_t(slot.u.world.rowBytes) * size_t(slot.u.world.height));
  }

  EffectSession s;
};

TEST_F(Checkout, EachCheckoutShowsItsFrameWhateverWasDoneToEarlierOnes) {
  // Frames in turn, each written over before it is checked in; then one of another size and back.
  for (int32_t n : {0, 1, 1, 3, 4, 2, 4}) {
    SCOPED_TRACE(n);
    ParamSlot slot{};
    ASSERT_EQ(Out(n, slot), 0);
    ExpectFrame(slot, n);
    Scribble(slot);
    EXPECT_EQ(s.input().checkinParam(s.input().effectRef, &slot), 0);
  }
  EXPECT_EQ(s.LiveCheckouts(), 0u);
}

TEST_F(Checkout, WorldsHeldAtOnceAreApart) {
  ParamSlot first{}, second{};
  ASSERT_EQ(Out(1, first), 0);
  EXPECT_EQ(s.input().checkinParam(s.input().effectRef, &first), 0);
  // Checked out again while another is held: each keeps its own pixels.
  ASSERT_EQ(Out(2, first), 0);
  ASSERT_EQ(Out(3, second), 0);
  EXPECT_NE(first.u.world.data, second.u.world.data);
  Scribble(second);
  ExpectFrame(first, 2);
  EXPECT_EQ(s.input().checkinParam(s.input().effectRef, &first), 0);
  EXPECT_EQ(s.input().checkinParam(s.input().effectRef, &second), 0);
  // Checking in a slot again, or one never checked out, is harmless.
  EXPECT_EQ(s.input().checkinParam(s.input().effectRef, &second), 0);
  EXPECT_EQ(s.LiveCheckouts(), 0u);
  // The layer itself is untouched by what was written into its check-outs.
  ParamSlot again{};
  ASSERT_EQ(Out(3, again), 0);
  ExpectFrame(again, 3);
  EXPECT_EQ(s.input().checkinParam(s.input().effectRef, &again), 0);
}

// A sequence too long to hold: frames are read as check-outs ask for them, in order each once,
// and only the last few stay (the first, asked for again at the end, is read again).
TEST(SequenceCheckout, FramesAreReadAsAskedEachOnceAndFewKept) {
  EffectSession s(LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/Chronoshift.so"));
  std::vector<int32_t> reads;
  s.SetLayer(0, LayerSource{.fps = 10, .reader = std::make_shared<FrameCache<Image>>(100, [&](int32_t n) {
                              reads.push_back(n);
                              return Frame(n);
                            })});
  s.Open();
  std::vector<int32_t> asked;
  for (int32_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 50, 99, 0}) {
    ParamSlot slot{};
    ASSERT_EQ(s.input().checkoutParam(s.input().effectRef, 0, n * 100, 100, 1000, &slot), 0);
    EXPECT_EQ(PixelAt(slot.u.world, 0, 0)->red, n);
    EXPECT_EQ(s.input().checkinParam(s.input().effectRef, &slot), 0);
    for (int k = 0; k < 3; ++k) {  // again at the same time: no read
      ASSERT_EQ(s.input().checkoutParam(s.input().effectRef, 0, n * 100, 100, 1000, &slot), 0);
      EXPECT_EQ(s.input().checkinParam(s.input().effectRef, &slot), 0);
    }
    asked.push_back(n);
  }
  EXPECT_EQ(reads, asked);
  static_assert(FrameCache<Image>::kKept < 14);
}

// A frame that cannot be read, asked for by the effect's own check-out, fails the effect's call and
// comes out of Render once the effect has returned, nothing left checked out; other frames render.
TEST(SequenceCheckout, AFrameThatCannotBeReadFailsTheRender) {
  EffectSession s(LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/Chronoshift.so"));
  s.SetLayer(0, LayerSource{.fps = 10, .reader = std::make_shared<FrameCache<Image>>(20, [](int32_t n) {
                              if (n == 10) throw std::runtime_error("f0010.png: damaged");
                              return Frame(n);
                            })});
  Image white(5, 4);
  for (ArgbPixel& p : white.pixels) p = ArgbPixel{255, 255, 255, 255};
  s.SetLayer(1, white);  // the map: every pixel one second later
  try {
    s.Render({.seconds = 0});
    ADD_FAILURE() << "rendered";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "f0010.png: damaged");
  }
  EXPECT_EQ(s.LiveCheckouts(), 0u);
  EXPECT_EQ(s.Render({.seconds = 0.2}).error, 0);
}

}  // namespace
}  // namespace orv::host
