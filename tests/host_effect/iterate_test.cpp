// SPDX-License-Identifier: MIT
// iterate and iterateOrigin as an effect calls them through its utility table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_host.h"

namespace orv::host {
namespace {

// Gives the fixture a real module to build its session on. The tests below call the session's
// utility table directly and issue no commands to the effect itself.
std::shared_ptr<LoadedEffect> Module() {
  return LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/Arithmetic.so");
}

// A recognisable source pixel: opaque, red = x, green = y.
ArgbPixel SourcePixel(int32_t x, int32_t y) { return {255, uint8_t(x), uint8_t(y), 0x40}; }

// Each pixel carries its own coordinates, so a pixel fetched from the wrong place shows up as a
// wrong colour. Red and green are 8 bits wide, so w and h must stay at 256 or less for the pixels
// to be distinct.
Image SourceImage(int32_t w, int32_t h) {
  Image img(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img.at(x, y) = SourcePixel(x, y);
  return img;
}

// One kernel call. The input pixel is kept by value, because an in-place pass may overwrite what
// the pointer refers to once the call returns.
struct Visit {
  int32_t x, y;
  ArgbPixel in;
};

// Copies in to out and notes every call; fails with stopCode on call number stopAt.
struct Recorder {
  // In call order; its size also serves as the running call count that stopAt is compared with.
  std::vector<Visit> visits;
  // Counted from 1. The default 0 never matches, because a visit is already noted when the
  // comparison is made, so such a recorder never fails.
  int stopAt = 0;
  int32_t stopCode = 0;

  // Static, so that it can be passed as a plain function pointer; the recorder itself travels
  // through refcon, which must therefore point to a Recorder.
  static int32_t Kernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out) {
    auto& r = *static_cast<Recorder*>(refcon);
    r.visits.push_back({x, y, *in});
    *out = *in;
    // The failing call has already been noted and its pixel written, so stopAt = 5 leaves exactly
    // five visits, not four.
    return int(r.visits.size()) == r.stopAt ? r.stopCode : 0;
  }
};

bool Same(const ArgbPixel& a, const ArgbPixel& b) {
  return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Each test gets a fresh fixture and so a fresh session: a progress callback or an armed
// interruption set in one test cannot reach the next.
class Iterate : public ::testing::Test {
 protected:
  Iterate() : session(Module()) {}
  // Wraps iterateOrigin with the session's input block and the recording kernel. A null area means
  // the whole destination. The origin is a by-value parameter whose address is passed on, so it is
  // valid for the duration of the call only.
  int32_t Origin(World& src, World& dst, const Rect16* area, Point16 origin, Recorder& rec, int32_t base = 0,
                 int32_t total = 100) {
    return session.utils().iterateOrigin(&session.input(), base, total, &src.record(), area, &origin, &rec,
                                         Recorder::Kernel, &dst.record());
  }
  EffectSession session;
};

TEST_F(Iterate, OriginPlacesTheSourceAndShowsTransparentBlackOutsideIt) {
  // The first four origins overlap the 5 x 4 destination in part; the last two push the 3 x 2
  // source wholly outside it, where nothing but transparent black may appear.
  const Point16 origins[] = {{0, 0}, {1, 2}, {-1, -1}, {3, -2}, {-10, 0}, {0, 40}};
  for (const Point16 o : origins) {
    SCOPED_TRACE("origin v=" + std::to_string(o.v) + " h=" + std::to_string(o.h));
    World src = World::FromImage(SourceImage(3, 2), 8);
    World dst(5, 4, 12);
    Recorder rec;
    ASSERT_EQ(Origin(src, dst, nullptr, o, rec), 0);
    // 5 x 4 calls whatever the origin: the kernel also runs where the source has no pixel.
    ASSERT_EQ(rec.visits.size(), 20u);  // every pixel of dst once
    const Image out = dst.ToImage();
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 5; ++x) {
        // The origin is where the source's top left pixel lands in the destination. With both
        // parts -1, destination (0, 0) shows source (1, 1), while destination column 2 maps to
        // source column 3, which is already outside.
        const int32_t sx = x - o.h, sy = y - o.v;
        const bool inside = sx >= 0 && sx < 3 && sy >= 0 && sy < 2;
        const ArgbPixel expected = inside ? SourcePixel(sx, sy) : ArgbPixel{0, 0, 0, 0};
        EXPECT_TRUE(Same(out.at(x, y), expected)) << "at " << x << "," << y;
      }
    // The output alone would not show whether the coordinates handed to the kernel match the pixel
    // handed over with them, so each noted call is checked against the same mapping.
    for (const Visit& v : rec.visits) {
      const int32_t sx = v.x - o.h, sy = v.y - o.v;
      const bool inside = sx >= 0 && sx < 3 && sy >= 0 && sy < 2;
      EXPECT_TRUE(Same(v.in, inside ? SourcePixel(sx, sy) : ArgbPixel{0, 0, 0, 0})) << v.x << "," << v.y;
    }
    EXPECT_TRUE(src.GuardsIntact());
    EXPECT_TRUE(dst.GuardsIntact());
  }
}

TEST_F(Iterate, PlainIterateTakesTheSourcePixelAtTheSamePlace) {
  // Wider but shorter than the 4 x 5 destination, which covers both mismatches: source columns 4
  // and 5 go unread, and destination rows 3 and 4 have no source row.
  World src = World::FromImage(SourceImage(6, 3), 4);
  World dst(4, 5, 20);
  Recorder rec;
  ASSERT_EQ(session.utils().iterate(&session.input(), 0, 5, &src.record(), nullptr, &rec, Recorder::Kernel,
                                    &dst.record()),
            0);
  const Image out = dst.ToImage();
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_TRUE(Same(out.at(x, y), y < 3 ? SourcePixel(x, y) : ArgbPixel{})) << x << "," << y;
  EXPECT_TRUE(src.GuardsIntact());
  EXPECT_TRUE(dst.GuardsIntact());
}

TEST_F(Iterate, AreaIsClippedToTheDestination) {
  // An area is given as top, left, bottom, right, with bottom and right exclusive. For {2, 3, 50,
  // 4} the bottom is clipped from 50 to 4, leaving two rows of one pixel. Areas with nothing to
  // visit expect 0, 0, 0, 0, which makes the count zero and the inside test below false
  // everywhere.
  const struct {
    Rect16 area;
    int32_t top, left, bottom, right;  // the pixels the kernel must see
  } cases[] = {
      {{1, 1, 3, 4}, 1, 1, 3, 4},
      {{-5, -5, 100, 100}, 0, 0, 4, 5},
      {{2, 3, 50, 4}, 2, 3, 4, 4},  // one pixel wide
      {{3, 3, 3, 5}, 0, 0, 0, 0},   // empty
      {{10, 10, 20, 20}, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.area.top) + "," + std::to_string(c.area.left) + "," +
                 std::to_string(c.area.bottom) + "," + std::to_string(c.area.right));
    World src = World::FromImage(SourceImage(5, 4), 4);
    World dst(5, 4, 4);
    Recorder rec;
    // An empty area, or one wholly outside the destination, is a success with no kernel calls, not
    // an error.
    ASSERT_EQ(Origin(src, dst, &c.area, {0, 0}, rec), 0);
    // For the first case, (3 - 1) * (4 - 1) = 6 calls.
    EXPECT_EQ(rec.visits.size(), size_t((c.bottom - c.top) * (c.right - c.left)));
    for (const Visit& v : rec.visits) {
      EXPECT_GE(v.x, c.left);
      EXPECT_LT(v.x, c.right);
      EXPECT_GE(v.y, c.top);
      EXPECT_LT(v.y, c.bottom);
    }
    // Outside the area the output keeps what it held (zero).
    const Image out = dst.ToImage();
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 5; ++x) {
        const bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        EXPECT_TRUE(Same(out.at(x, y), in ? SourcePixel(x, y) : ArgbPixel{})) << x << "," << y;
      }
    EXPECT_TRUE(dst.GuardsIntact());
  }
}

TEST_F(Iterate, ReportsProgressFromBaseTowardTotal) {
  std::vector<std::pair<int32_t, int32_t>> reports;
  // The callback refers to a local of this test while the session outlives the test body, so no
  // pass may run after the body ends.
  session.onProgress = [&](int32_t done, int32_t total) { reports.emplace_back(done, total); };
  World src = World::FromImage(SourceImage(2, 4), 0);
  World dst(2, 4);
  Recorder rec;
  ASSERT_EQ(Origin(src, dst, nullptr, {0, 0}, rec, 10, 50), 0);
  // One report per row, the first at base itself: base + (total - base) * row / rows, here 10 + 40
  // * row / 4. The total is handed on unchanged, and done never reaches it within the pass.
  const std::vector<std::pair<int32_t, int32_t>> expected{{10, 50}, {20, 50}, {30, 50}, {40, 50}};
  EXPECT_EQ(reports, expected);
}

TEST_F(Iterate, InjectedInterruptionStopsWith517) {
  session.instrumentation().interruptAt = 2;  // the second row's poll
  World src = World::FromImage(SourceImage(3, 4), 0);
  World dst(3, 4);
  Recorder rec;
  EXPECT_EQ(Origin(src, dst, nullptr, {0, 0}, rec), ErrInterrupted);
  // Polls count from 1 and come before a row's pixels, so the second poll stops the pass after one
  // row of three pixels.
  EXPECT_EQ(rec.visits.size(), 3u);  // only the first row ran
}

TEST_F(Iterate, KernelErrorStopsAndIsReturned) {
  World src = World::FromImage(SourceImage(3, 4), 0);
  World dst(3, 4);
  Recorder rec;
  // The fifth call is the second pixel of the second row, so the pass has to stop in the middle of
  // a row and not merely at its end.
  rec.stopAt = 5;
  rec.stopCode = 77;
  EXPECT_EQ(Origin(src, dst, nullptr, {0, 0}, rec), 77);
  EXPECT_EQ(rec.visits.size(), 5u);
  // Also where the kernel is fed transparent pixels outside the source.
  Recorder outside;
  outside.stopAt = 2;
  outside.stopCode = -9;
  World dst2(3, 4);
  // With a 3 x 4 source this origin leaves no overlap, so both calls are made with transparent
  // input; a negative code must come back unchanged too.
  EXPECT_EQ(Origin(src, dst2, nullptr, {0, 10}, outside), -9);
  EXPECT_EQ(outside.visits.size(), 2u);
}

TEST_F(Iterate, NoSourceMeansTransparentBlackEverywhere) {
  World dst(3, 2, 4);
  Recorder rec;
  const Point16 origin{0, 0};
  // An origin is still passed, though without a source there is nothing for it to place.
  ASSERT_EQ(session.utils().iterateOrigin(&session.input(), 0, 2, nullptr, nullptr, &origin, &rec, Recorder::Kernel,
                                          &dst.record()),
            0);
  ASSERT_EQ(rec.visits.size(), 6u);
  for (const Visit& v : rec.visits) EXPECT_TRUE(Same(v.in, ArgbPixel{}));
  EXPECT_TRUE(dst.GuardsIntact());
}

}  // namespace
}  // namespace orv::host

namespace orv::host {
namespace {

// A pass that only reads: the destination is a layer's world, there is no source, and the
// progress total is 0.
TEST_F(Iterate, AReadingPassOverALayerLeavesItAsItWas) {
  const Image picture = SourceImage(4, 3);
  World layer = World::FromImage(picture, 8);
  std::vector<std::pair<int32_t, int32_t>> progress;
  session.onProgress = [&](int32_t done, int32_t total) { progress.emplace_back(done, total); };
  int32_t visible = 0;
  // A lambda without captures converts to the kernel's function pointer type, so the counter has
  // to go through refcon. The condition adds 1 when the layer's pixel is visible and the input,
  // absent here, reads as transparent.
  auto count = [](void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) -> int32_t {
    *static_cast<int32_t*>(refcon) += out->alpha != 0 && in->alpha == 0;
    return 0;
  };
  ASSERT_EQ(session.utils().iterate(&session.input(), 0, 0, nullptr, &layer.record().extent, &visible, count,
                                    &layer.record()),
            0);
  // All 4 x 3 pixels are opaque, so out must point at the layer's existing contents and not at a
  // cleared buffer.
  EXPECT_EQ(visible, 12);
  // One report for each of the three rows even though base and total are both 0; a zero total does
  // not silence progress.
  EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 0}, {0, 0}}));
  const Image after = layer.ToImage();
  for (size_t i = 0; i < picture.pixels.size(); ++i) EXPECT_TRUE(Same(after.pixels[i], picture.pixels[i])) << i;
  EXPECT_TRUE(layer.GuardsIntact());
}

}  // namespace
}  // namespace orv::host

namespace orv::host {
namespace {

// The row trick: a one-pixel-wide area, one kernel call per row with in and out at the row's first
// pixel; the source may be the destination itself and the progress total 0.
TEST_F(Iterate, TheRowTrickInPlaceCallsOncePerRowAtItsFirstPixel) {
  World world = World::FromImage(SourceImage(5, 3), 8);
  struct Rows {
    int32_t width = 5;
    // The raw pointers stay valid for the checks below because the world outlives them and is not
    // reallocated.
    std::vector<std::pair<ArgbPixel*, ArgbPixel*>> calls;
  } rows;
  auto invert = [](void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) -> int32_t {
    auto& r = *static_cast<Rows*>(refcon);
    r.calls.emplace_back(in, out);
    // The kernel walks the rest of the row itself, which relies on a row's pixels being
    // contiguous. Each step reads and writes the same index, so in and out may be the same memory.
    for (int32_t i = 0; i < r.width; ++i) out[i].red = uint8_t(255 - in[i].red);
    return 0;
  };
  const Rect16 column{0, 0, 3, 1};
  ASSERT_EQ(session.utils().iterate(&session.input(), 0, 0, &world.record(), &column, &rows, invert, &world.record()), 0);
  ASSERT_EQ(rows.calls.size(), 3u);
  for (int32_t y = 0; y < 3; ++y) {
    // Comparing addresses, not colours, shows that the kernel gets the world's own pixels. A
    // pointer to a temporary copy of one pixel would break the walk along the row.
    EXPECT_EQ(rows.calls[size_t(y)].first, PixelAt(world.record(), 0, y));
    EXPECT_EQ(rows.calls[size_t(y)].second, rows.calls[size_t(y)].first);
  }
  const Image after = world.ToImage();
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(after.at(x, y).red, 255 - x) << x << "," << y;
  EXPECT_TRUE(world.GuardsIntact());
}

// copyWorld scales a world into a part of another: the four-up view's quadrants of an odd output.
TEST_F(Iterate, CopyWorldScalesIntoAQuadrantAndTouchesNothingElse) {
  Image small(3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) small.at(x, y) = ArgbPixel{255, uint8_t(60 * x), uint8_t(100 * y), 7};
  World src = World::FromImage(small, 0);
  World dst(7, 5, 4);
  const Rect16 quadrant{2, 3, 5, 7};  // 4 x 3 from 3 x 2
  ASSERT_EQ(session.utils().copyWorld(session.input().effectRef, &src.record(), &dst.record(), nullptr, &quadrant), 0);
  const Image out = dst.ToImage();
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x)
      if (y < 2 || x < 3) {
        // Alpha is enough to tell: every source pixel is opaque, so a stray write would leave a
        // nonzero value here.
        EXPECT_EQ(out.at(x, y).alpha, 0) << x << "," << y;
      }
  // Columns cover 3/4 of a source pixel each: the second mixes 1/4 of pixel 0 and 2/4 of pixel 1.
  EXPECT_EQ(out.at(3, 2).red, 0);
  EXPECT_EQ(out.at(4, 2).red, 40);   // (0 * 1 + 60 * 2) / 3
  // The last column spans 2.25 to 3 in the source, wholly within pixel 2, so its red of 60 * 2
  // arrives unmixed.
  EXPECT_EQ(out.at(6, 4).red, 120);
  EXPECT_EQ(out.at(3, 3).green, 50);  // the middle row: half of each source row
  // Averaging opaque pixels must keep them opaque; weights that did not add up to one would show
  // here.
  EXPECT_EQ(out.at(5, 4).alpha, 255);
  EXPECT_TRUE(dst.GuardsIntact());
}

}  // namespace
}  // namespace orv::host
