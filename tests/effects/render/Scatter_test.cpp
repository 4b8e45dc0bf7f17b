// SPDX-License-Identifier: MIT
// Scatter: the generator's known answers, swap counts, the shuffle's progress, renders against a
// model worked out here, permutations for every grain, randomness over time, the blocks' failures
// and the sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <vector>

#include "Scatter/Scatter_kernel.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::scatter_cases {
namespace {

using namespace orv::scatter;

// Parameter indices start at 1 because index 0 is the layer, as in SetLayer(0, ...).
enum { Amount = 1, GrainParam, Randomness };
// Horizontal moves pixels along x alone and vertical along y alone; none does both. The values are
// those given to the popup, and Model() takes the same ones.
enum { GrainNone = 1, GrainHorizontal, GrainVertical };

double Pow(double a, double b) { return std::pow(a, b); }

// Both draws advance the same state but take different bits of it. ScatterRandom halves the low 16
// bits: 12345 >> 1 is 6172. ShuffleBits takes 15 bits from bit 16 up: 3554416254 >> 16 is 54236,
// and without its top bit 21468. Swapping one draw for the other would keep the states and change
// the picture.
TEST(ScatterGenerator, KnownAnswersFromSeedZero) {
  uint32_t s = 0;
  SetScatterSeed(&s, 0);
  const uint32_t states[] = {12345u, 3554416254u, 2802067423u};
  const uint16_t values[] = {6172, 2879, 5103};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ScatterRandom(&s), values[i]);
    EXPECT_EQ(s, states[i]);
  }
  s = 0;
  const uint32_t indices[] = {0, 21468, 9988};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ShuffleBits(&s), indices[i]);
  EXPECT_EQ(s, states[2]);
}

// The count is pow(amount / 6 / 65536, 1.4) x (n - 1), rounded to nearest, where the division by 6
// is a whole-number one. At 6 pixels the power is 1 whatever the exponent, so n - 1 comes out
// exactly.
TEST(ScatterGenerator, SwapCounts) {
  for (int32_t n : {1, 2, 100, 2049}) EXPECT_EQ(SwapCount(Pow, 6 << 16, n), n - 1) << n;  // 6 pixels: n - 1
  EXPECT_EQ(SwapCount(Pow, 5, 1000), 0);          // under 6/65536 of a pixel, divided by 6: 0
  EXPECT_EQ(SwapCount(Pow, 0, 1000), 0);
  EXPECT_EQ(SwapCount(Pow, 6 * 1000, 100), 0);     // pow(...) x 99 under 0.5
  // 2^1.4 is about 2.639, so ten neighbouring pairs get 26 swaps: the count may exceed the number
  // of pairs.
  EXPECT_EQ(SwapCount(Pow, 12 << 16, 11), int32_t(std::pow(2.0, 1.4) * 10 + 0.5));
  EXPECT_EQ(SwapCount(Pow, 0x80000000u, 100), 0);  // a negative amount: no swaps
}

TEST(ScatterGenerator, ShuffleReportsEvery2048SwapsAndStopsWhenAsked) {
  std::vector<std::pair<int32_t, int32_t>> calls;
  // Returning 0 lets the shuffle go on.
  auto record = [&](int32_t done, int32_t total) {
    calls.emplace_back(done, total);
    return 0;
  };
  std::vector<int16_t> table(50);
  std::iota(table.begin(), table.end(), int16_t(0));
  uint32_t s = 7;
  // 5000 - 4096 = 904 and 904 >> 8 = 3; 5000 - 2048 = 2952 and 2952 >> 8 = 11. Added to the base
  // of 100 these give 103 and 111.
  EXPECT_EQ(ShuffleAdjacent(100, 999, record, &s, table.data(), 50, 5000), 0);
  // At swaps left 4096 and 2048: base + (5000 - r) >> 8.
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{103, 999}, {111, 999}}));
  // Swaps can reorder the entries but never lose or repeat one, so sorting must give back 0 to 49.
  std::vector<int16_t> sorted = table;
  std::sort(sorted.begin(), sorted.end());
  for (int16_t i = 0; i < 50; ++i) EXPECT_EQ(sorted[size_t(i)], i);

  // The first non-zero answer ends it.
  int answered = 0;
  // Only the first call answers 517. A shuffle that carried on would call again at 2048 swaps
  // left, and the count would show it.
  auto stop = [&](int32_t, int32_t) { return ++answered == 1 ? 517 : 0; };
  EXPECT_EQ(ShuffleAdjacent(0, 1, stop, &s, table.data(), 50, 4096), 517);
  EXPECT_EQ(answered, 1);
  // Nothing to do: no swaps, or a table of one entry.
  calls.clear();
  EXPECT_EQ(ShuffleAdjacent(0, 1, record, &s, table.data(), 50, 0), 0);
  EXPECT_EQ(ShuffleAdjacent(0, 1, record, &s, table.data(), 1, 4096), 0);
  EXPECT_TRUE(calls.empty());
}

// A layer whose pixels name their place.
host::Image Places(int32_t w, int32_t h) {
  // Coordinates need more than 8 bits on the wide layers, so each is split over two channels, x
  // with its high byte inverted in alpha. For example x = 300 gives alpha 254 and red 44, and
  // alpha stays opaque for x below 256.
  host::Image img(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img.at(x, y) = {uint8_t(255 - (x >> 8)), uint8_t(x), uint8_t(y), uint8_t(y >> 8)};
  return img;
}
// Inverts Places(): alpha 254 and red 44 give (1 << 8) | 44 = 300.
std::pair<int32_t, int32_t> PlaceOf(const ArgbPixel& p) { return {(255 - p.alpha) << 8 | p.red, p.blue << 8 | p.green}; }

// The render worked out here, in the order the draws are consumed.
host::Image Model(const host::Image& layer, uint32_t seed, Fixed amount, int32_t grain) {
  // Every draw comes from one sequence, so the order is part of the result: a table choice for
  // each row, one for each column, then the 32 column tables, then the 32 row tables. An axis the
  // grain leaves out draws nothing for its shuffles, but its choices are still drawn.
  const int32_t W = layer.width, H = layer.height;
  uint32_t s = seed;
  auto next = [&] { return s = s * 1103515245u + 12345u; };
  std::vector<int> rowChoice(static_cast<size_t>(H)), columnChoice(static_cast<size_t>(W));
  for (int& c : rowChoice) c = int((next() & 0xFFFF) >> 1) % 32;
  for (int& c : columnChoice) c = int((next() & 0xFFFF) >> 1) % 32;
  std::vector<std::vector<int>> columns(32, std::vector<int>(size_t(W))), rows(32, std::vector<int>(size_t(H)));
  for (auto& t : columns) std::iota(t.begin(), t.end(), 0);
  for (auto& t : rows) std::iota(t.begin(), t.end(), 0);
  auto shuffle = [&](std::vector<int>& t, int32_t n) {
    // For 1.5 pixels on 23 columns: 0x18000 / 6 / 65536 = 0.25, to the power 1.4 about 0.144,
    // times 22 plus 0.5 gives 3 swaps. With n = 1 the count is 0, so the remainder by n - 1 below
    // is not reached.
    const int swaps = int(std::pow(amount / 6 / 65536.0, 1.4) * (n - 1) + 0.5);
    for (int r = 0; r < swaps; ++r) {
      const size_t i = ((next() >> 16) & 0x7FFF) % uint32_t(n - 1);
      std::swap(t[i], t[i + 1]);
    }
  };
  if (grain != GrainVertical)
    for (auto& t : columns) shuffle(t, W);
  if (grain != GrainHorizontal)
    for (auto& t : rows) shuffle(t, H);
  host::Image out(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      // The column table is chosen by the source row, not the output row. Each step is then
      // one-to-one, first y to sy within a column, then x to sx within a source row, so together
      // they use each layer pixel once.
      const int sy = rows[size_t(columnChoice[size_t(x)])][size_t(y)];
      out.at(x, y) = layer.at(columns[size_t(rowChoice[size_t(sy)])][size_t(x)], sy);
    }
  return out;
}

class ScatterTest : public ::testing::Test {
 protected:
  ScatterTest() : s(LoadEffect("Scatter")) { s.Open(); }
  host::Image Render(double seconds = 0) {
    const host::RenderResult r = s.Render({.seconds = seconds, .rowPadBytes = 8});
    EXPECT_EQ(r.error, 0);
    return r.output.ToImage();
  }
  host::EffectSession s;
};

TEST_F(ScatterTest, RendersAsTheModel) {
  const host::Image layer = Places(23, 17);
  s.SetLayer(0, layer);
  for (int32_t grain : {GrainNone, GrainHorizontal, GrainVertical})
    for (Fixed amount : {Fixed(0x18000), Fixed(20 << 16), Fixed(127 << 16)}) {
      SCOPED_TRACE(amount);
      SetFixed(s, Amount, amount);
      SetPopup(s, GrainParam, grain);
      ExpectSameImage(Render(), Model(layer, 0, amount, grain));
    }
  // Randomized: the seed is the time in the host's units (3000 a second).
  SetCheckbox(s, Randomness, 1);
  SetPopup(s, GrainParam, GrainNone);
  // The amount is still the 127 pixels left by the loop's last round.
  ExpectSameImage(Render(2), Model(layer, 6000, 127 << 16, GrainNone));
}

TEST_F(ScatterTest, APermutationForEveryShapeAndGrain) {
  SetFixed(s, Amount, 60 << 16);
  for (const auto& [w, h] : {std::pair{1, 40}, {40, 1}, {7, 5}, {300, 9}}) {
    const host::Image layer = Places(w, h);
    s.SetLayer(0, layer);
    for (int32_t grain : {GrainNone, GrainHorizontal, GrainVertical}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " grain " + std::to_string(grain));
      SetPopup(s, GrainParam, grain);
      const host::Image out = Render();
      std::set<std::pair<int32_t, int32_t>> used;
      bool moved = false;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const auto [sx, sy] = PlaceOf(out.at(x, y));
          ASSERT_TRUE(sx < w && sy < h);
          used.insert({sx, sy});
          if (grain == GrainHorizontal) {
            EXPECT_EQ(sy, y);
          }
          if (grain == GrainVertical) {
            EXPECT_EQ(sx, x);
          }
          moved |= sx != x || sy != y;
        }
      // As many distinct sources as pixels means that none was dropped or used twice.
      EXPECT_EQ(used.size(), size_t(w) * size_t(h));
      // A 1-pixel axis is not scattered; a long one is.
      const bool canMove = (grain != GrainVertical && w > 1) || (grain != GrainHorizontal && h > 1);
      EXPECT_EQ(moved, canMove);
    }
  }
}

TEST_F(ScatterTest, NoAmountCopiesWithoutBlocks) {
  s.SetLayer(0, Ramp(9, 6));
  const int64_t before = s.instrumentation().callsByRoutine["newHandle"];
  ExpectSameImage(Render(), Ramp(9, 6));
  // A downsample that makes both amounts 0 does the same.
  SetFixed(s, Amount, 1);
  s.input().downsampleXDen = s.input().downsampleYDen = 2;
  ExpectSameImage(Render(), Ramp(9, 6));
  s.input().downsampleXDen = s.input().downsampleYDen = 1;
  // An amount of 1 gives no swaps even at full size, so the picture alone can't tell the shortcut
  // from a full render; the unchanged handle count does.
  EXPECT_EQ(s.instrumentation().callsByRoutine["newHandle"], before);
}

TEST_F(ScatterTest, TheSameOnEveryFrameUnlessRandomized) {
  s.SetLayer(0, Places(30, 20));
  SetFixed(s, Amount, 20 << 16);
  const host::Image still = Render(0);
  ExpectSameImage(Render(5), still);
  SetCheckbox(s, Randomness, 1);
  // At time 0 the randomized seed is 0 as well, the same as the fixed one, so the frames match;
  // one second later it is 3000.
  ExpectSameImage(Render(0), still);
  const host::Image later = Render(1);
  EXPECT_FALSE(std::equal(later.pixels.begin(), later.pixels.end(), still.pixels.begin(),
                          [](const ArgbPixel& a, const ArgbPixel& b) { return a == b; }));
}

TEST_F(ScatterTest, ProgressEvery2048SwapsThenTheLastPass) {
  // 6 pixels on 2049 columns: 2048 swaps per column table, 8 progress steps each; one row.
  s.SetLayer(0, Places(2049, 1));
  SetFixed(s, Amount, 6 << 16);
  std::vector<std::pair<int32_t, int32_t>> calls;
  s.onProgress = [&](int32_t done, int32_t total) { calls.emplace_back(done, total); };
  Render();
  std::vector<std::pair<int32_t, int32_t>> want;
  // Each table starts with exactly 2048 swaps left, so its one report comes with no steps done
  // yet: 0, 8, 16 and so on. The total is 32 x 8 = 256 steps plus the single row of the last pass;
  // the row tables have one entry and report nothing.
  for (int32_t k = 0; k < 32; ++k) want.emplace_back(8 * k, 257);
  want.emplace_back(256, 257);
  EXPECT_EQ(calls, want);
}

TEST_F(ScatterTest, AMissingBlockIsToolboxMemoryAndNothingLeaks) {
  s.SetLayer(0, Places(12, 8));
  SetFixed(s, Amount, 10 << 16);
  for (int64_t block = 1; block <= 4; ++block) {
    SCOPED_TRACE(block);
    s.instrumentation().failRoutine = "newHandle";
    // The call counter runs on over the whole session, so the failing call is set relative to the
    // calls already made.
    s.instrumentation().failAt = s.instrumentation().callsByRoutine["newHandle"] + block;
    const size_t handles = s.LiveHandles();
    const host::RenderResult r = s.Render({});
    EXPECT_EQ(r.error, ErrToolboxMemory);
    EXPECT_NE(s.reply().outFlags & OutShowMessage, 0u);
    EXPECT_EQ(r.message, "");  // no text of its own
    EXPECT_EQ(s.LiveHandles(), handles);
  }
  s.instrumentation().failRoutine.clear();
  s.instrumentation().failAt = 0;
}

TEST_F(ScatterTest, AnOutputLargerThanTheLayerIsRefused) {
  s.SetLayer(0, Places(6, 4));
  SetFixed(s, Amount, 10 << 16);
  host::PreparedFrame frame = s.PrepareFrame({});
  // The output is replaced after the frame is prepared, making it one column wider than the layer.
  frame.result.output = host::World(7, 4);
  const size_t handles = s.LiveHandles();
  EXPECT_EQ(s.RenderPrepared(frame), ErrBeyondLimits);
  EXPECT_EQ(s.LiveHandles(), handles);
}

TEST_F(ScatterTest, FailureSweep) {
  s.SetLayer(0, Places(40, 3));
  SetFixed(s, Amount, 127 << 16);
  for (int32_t grain : {GrainNone, GrainHorizontal, GrainVertical}) {
    SetPopup(s, GrainParam, grain);
    SweepCounts counts;
    EXPECT_TRUE(FailureSweep(s, {.rowPadBytes = 8}, &counts, ErrToolboxMemory));
    // At 127 pixels a 40-entry table gets about 2800 swaps and passes 2048 once, so 32 tables poll
    // 32 times and the 3 rows bring it to 35. A 3-entry row table gets about 144 swaps and never
    // polls, which leaves 3 for the vertical grain.
    EXPECT_GE(counts.polls, grain == GrainVertical ? 3 : 35);  // a call per column table, then the rows
  }
}

}  // namespace
}  // namespace orv::test::scatter_cases
