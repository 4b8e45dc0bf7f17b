// SPDX-License-Identifier: MIT
// Tilefade: the block order's tap masks, the cells each completion removes, solid blocks on one
// grid, feathered edges, the far blocks, block sizes, progress, quality and the sweep.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "Tilefade/Tilefade_kernel.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"

namespace orv::test::tilefade_cases {
namespace {

using namespace orv::tilefade;

enum { Completion = 1, BlockWidth, BlockHeight, Feather };

// The register's step as a linear map over n bits, kept as the images of the unit vectors.
using Map = std::array<uint32_t, 32>;

uint32_t Apply(const Map& m, uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; v != 0; ++i, v >>= 1)
    if (v & 1) r ^= m[size_t(i)];
  return r;
}

Map Power(const Map& step, int n, uint64_t e) {
  Map result{}, base = step;
  for (int i = 0; i < n; ++i) result[size_t(i)] = uint32_t(1) << i;
  for (; e != 0; e >>= 1) {
    if (e & 1)
      for (int i = 0; i < n; ++i) result[size_t(i)] = Apply(base, result[size_t(i)]);
    Map sq{};
    for (int i = 0; i < n; ++i) sq[size_t(i)] = Apply(base, base[size_t(i)]);
    base = sq;
  }
  return result;
}

// Whether state 1 comes back to 1 after exactly 2^n - 1 steps and no fewer: x^(2^n - 1) fixes it
// and no x^((2^n - 1) / q) does, for each prime q dividing 2^n - 1.
bool FullPeriod(int n, uint32_t taps) {
  Map step{};
  step[0] = taps;
  for (int i = 1; i < n; ++i) step[size_t(i)] = uint32_t(1) << (i - 1);
  const uint64_t period = (uint64_t(1) << n) - 1;
  if (Apply(Power(step, n, period), 1) != 1) return false;
  uint64_t rest = period;
  for (uint64_t q = 2; q <= rest; ++q) {
    if (q * q > rest) q = rest;
    if (rest % q != 0) continue;
    while (rest % q == 0) rest /= q;
    if (Apply(Power(step, n, period / q), 1) == 1) return false;
  }
  return true;
}

uint64_t WalkedPeriod(uint32_t taps) {
  uint64_t k = 0;
  uint32_t s = 1;
  do s = NextState(s, taps), ++k;
  while (s != 1 && k < (uint64_t(1) << 33));
  return k;
}

TEST(TilefadeOrder, EveryTapMaskHasFullPeriod) {
  for (int n = 2; n <= 32; ++n) EXPECT_TRUE(FullPeriod(n, kBlockOrder[size_t(n)])) << n;
  // The check agrees with walking the register, and finds a short period where there is one.
  for (int n = 2; n <= 16; ++n) EXPECT_EQ(WalkedPeriod(kBlockOrder[size_t(n)]), (uint64_t(1) << n) - 1) << n;
  EXPECT_FALSE(FullPeriod(4, 0xf));
  EXPECT_FALSE(FullPeriod(23, 0x400000));
  // The 23-bit mask, chosen here, walked in full.
  EXPECT_EQ(WalkedPeriod(kBlockOrder[23]), (uint64_t(1) << 23) - 1);
}

TEST(TilefadeOrder, BitLength) {
  const std::pair<uint32_t, int32_t> rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4},
                                               {32767, 15}, {0x80000000u, 32}};
  for (const auto& [v, n] : rows) EXPECT_EQ(BitLength(v), n) << v;
}

std::vector<std::pair<int32_t, int32_t>> Cleared(int32_t cols, int32_t rows, int64_t count) {
  std::vector<std::pair<int32_t, int32_t>> cells;
  EXPECT_TRUE(ClearBlocks(cols, rows, count, [&](int32_t r, int32_t c) { cells.emplace_back(r, c); }));
  return cells;
}

TEST(TilefadeOrder, CompletionsClearNestedSetsOfCells) {
  using Cells = std::vector<std::pair<int32_t, int32_t>>;
  // The first position is row 0, column 1; it goes even when the count is 0.
  EXPECT_EQ(Cleared(7, 6, 0), (Cells{{0, 1}}));
  EXPECT_EQ(Cleared(7, 6, 1), (Cells{{0, 1}, {0, 0}}));
  const int32_t cols = 9, rows = 5, cells = cols * rows;
  std::set<std::pair<int32_t, int32_t>> before;
  for (int64_t count = 0; count <= cells + 3; ++count) {
    SCOPED_TRACE(count);
    const Cells c = Cleared(cols, rows, count);
    const std::set<std::pair<int32_t, int32_t>> now(c.begin(), c.end());
    EXPECT_EQ(now.size(), c.size());  // no cell twice, but (0, 0) when the walk reached it
    EXPECT_EQ(int64_t(now.size()), std::max<int64_t>(1, std::min<int64_t>(count, cells - 1)) + (count > 0));
    for (const auto& cell : before) EXPECT_TRUE(now.count(cell)) << cell.first << "," << cell.second;
    for (const auto& [r, col] : now) EXPECT_TRUE(r < rows && col < cols);
    before = now;
  }
  EXPECT_EQ(before.size(), size_t(cells));
  EXPECT_FALSE(ClearBlocks(1 << 16, 1 << 16, 1, [](int32_t, int32_t) {}));  // 34 bits: refused
}

class TilefadeTest : public ::testing::Test {
 protected:
  TilefadeTest() : s(LoadEffect("Tilefade")) { s.Open(); }
  host::Image Render(int32_t quality = 1) {
    const host::RenderResult r = s.Render({.quality = quality, .rowPadBytes = 8});
    EXPECT_EQ(r.error, 0);
    return r.output.ToImage();
  }
  void Completion(double percent) { SetFixed(s, tilefade_cases::Completion, Fixed(percent * 65536)); }
  host::EffectSession s;
};

TEST_F(TilefadeTest, NothingCopiesAllClears) {
  s.SetLayer(0, Ramp(7, 5));
  SetFixed(s, Feather, 3 << 16);
  ExpectSameImage(Render(), Ramp(7, 5));
  Completion(100);
  ExpectSameImage(Render(), host::Image(7, 5));
}

std::set<std::pair<int32_t, int32_t>> GoneCells(int32_t cols, int32_t rows, int64_t count) {
  // The register walked here, state (row << bits of cols) | column, from 1.
  int32_t bc = 0, br = 0;
  while ((1 << bc) <= cols) ++bc;
  while ((1 << br) <= rows) ++br;
  const uint32_t taps = kBlockOrder[size_t(bc + br)];
  std::set<std::pair<int32_t, int32_t>> gone;
  uint32_t state = 1;
  do {
    const int32_t r = int32_t(state >> bc), c = int32_t(state & ((1u << bc) - 1));
    if (r < rows && c < cols) gone.insert({r, c});
    if (int64_t(gone.size()) >= count) break;
    state = (state & 1) ? (state >> 1) ^ taps : state >> 1;
  } while (state != 1);
  if (count > 0) gone.insert({0, 0});
  return gone;
}

TEST_F(TilefadeTest, OnePixelBlocksAreTheirCellsWhole) {
  host::Image layer = Filled(5, 4, {200, 10, 20, 30});
  layer.at(2, 1) = {255, 1, 2, 3};
  s.SetLayer(0, layer);
  // 7 x 6 cells, pixel (x, y) in cell (y, x); 30 % of 42 is 12.6, so 12 cells, then (0, 0).
  for (const auto& [percent, count] : {std::pair{30.0, 12}, {2.0, 0}, {3.0, 1}, {75.0, 31}}) {
    SCOPED_TRACE(percent);
    Completion(percent);
    const auto gone = GoneCells(7, 6, count);
    host::Image expected = layer;
    for (int32_t y = 0; y < layer.height; ++y)
      for (int32_t x = 0; x < layer.width; ++x)
        if (gone.count({y, x})) expected.at(x, y).alpha = 0;
    for (int32_t quality : {0, 1}) ExpectSameImage(Render(quality), expected);
  }
  // Count 0 takes only the cell at row 0, column 1; count 1 also the cell at row 0, column 0.
  Completion(2);
  host::Image out = Render();
  EXPECT_EQ(out.at(0, 0).alpha, 200);
  EXPECT_EQ(out.at(1, 0).alpha, 0);
  EXPECT_EQ(out.at(2, 0).alpha, 200);
  Completion(3);
  out = Render();
  EXPECT_EQ(out.at(0, 0).alpha, 0);
  EXPECT_EQ(out.at(1, 0).alpha, 0);
}

// 8 x 8 blocks on 104 x 72: 15 x 11 cells with the margin. A pixel's block is the cell half a
// block on, so block edges lie at 4 + 8k across and down, wherever two blocks differ.
TEST_F(TilefadeTest, SolidBlocksOnOneGridFollowTheCompletion) {
  host::Image layer = Ramp(104, 72);
  for (ArgbPixel& p : layer.pixels) p.alpha = 255;
  s.SetLayer(0, layer);
  SetFixed(s, BlockWidth, 8 << 16);
  SetFixed(s, BlockHeight, 8 << 16);
  std::vector<bool> before(layer.pixels.size(), false);
  for (double percent : {10.0, 30.0, 55.0, 80.0}) {
    SCOPED_TRACE(percent);
    Completion(percent);
    const host::Image best = Render(1);
    ExpectSameImage(Render(0), best);
    size_t removed = 0;
    for (int32_t y = 0; y < best.height; ++y)
      for (int32_t x = 0; x < best.width; ++x) {
        const ArgbPixel p = best.at(x, y), in = layer.at(x, y);
        ASSERT_TRUE(p.alpha == 0 || p.alpha == 255) << x << "," << y << ": " << int(p.alpha);
        EXPECT_TRUE(p.red == in.red && p.green == in.green && p.blue == in.blue);
        if (x > 0 && best.at(x - 1, y).alpha != p.alpha) {
          EXPECT_EQ(x % 8, 4) << x << "," << y;
        }
        if (y > 0 && best.at(x, y - 1).alpha != p.alpha) {
          EXPECT_EQ(y % 8, 4) << x << "," << y;
        }
        const size_t i = size_t(y) * size_t(best.width) + size_t(x);
        if (before[i]) {
          EXPECT_EQ(p.alpha, 0) << x << "," << y << " came back";
        }
        before[i] = p.alpha == 0;
        removed += p.alpha == 0;
      }
    EXPECT_NEAR(double(removed) / double(best.pixels.size()), percent / 100, 0.05);
  }
}

TEST_F(TilefadeTest, FeatherSoftensTheBlockEdgesOnly) {
  s.SetLayer(0, Filled(104, 72, {255, 1, 2, 3}));
  SetFixed(s, BlockWidth, 8 << 16);
  SetFixed(s, BlockHeight, 8 << 16);
  Completion(30);
  const host::Image hard = Render();
  SetFixed(s, Feather, 3 << 16);
  const host::Image soft = Render();
  // Softened pixels lie within a few pixels of a hard edge; a pixel far from every edge keeps
  // its block's value.
  auto nearEdge = [&](int32_t x, int32_t y, int32_t d) {
    for (int32_t v = std::max(0, y - d); v <= std::min(hard.height - 1, y + d); ++v)
      for (int32_t h = std::max(0, x - d); h <= std::min(hard.width - 1, x + d); ++h)
        if (hard.at(h, v).alpha != hard.at(x, y).alpha) return true;
    return false;
  };
  int32_t softened = 0;
  for (int32_t y = 0; y < soft.height; ++y)
    for (int32_t x = 0; x < soft.width; ++x) {
      const uint8_t a = soft.at(x, y).alpha;
      if (a != 0 && a != 255) ++softened;
      if (!nearEdge(x, y, 5)) {
        EXPECT_EQ(a, hard.at(x, y).alpha) << x << "," << y;
      }
    }
  EXPECT_GT(softened, 0);
}

TEST_F(TilefadeTest, TheMaskIsTheGridAndItsFarBlocksGoToo) {
  // Blocks of 13 on 100 pixels: 9 x 9 cells, the last column and row of pixels in cell 8.
  s.SetLayer(0, Filled(100, 100, {255, 50, 60, 70}));
  SetFixed(s, BlockWidth, 13 << 16);
  SetFixed(s, BlockHeight, 13 << 16);
  SetFixed(s, tilefade_cases::Completion, 1);  // no cell but the first, row 0 column 1
  s.instrumentation().logCalls = true;
  host::Image out = Render();
  bool made = false;
  for (const host::HostCall& c : s.instrumentation().log)
    if (c.routine == "newWorld") made = c.args == "9x9 flags 0";
  EXPECT_TRUE(made);
  // Cell 1 holds the pixels 7 to 19 (half a block on: 6.5 to 19.5 blocks of 13), cell 0 rows 0 to 6.
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 100; ++x) EXPECT_EQ(out.at(x, y).alpha, x >= 7 && x <= 19 && y <= 6 ? 0 : 255) << x << "," << y;
  Completion(99.5);  // 80 of 81 cells, then (0, 0): all
  out = Render();
  for (const ArgbPixel& p : out.pixels) ASSERT_EQ(p.alpha, 0);
}

TEST_F(TilefadeTest, HigherCompletionsNeverBringABlockBack) {
  s.SetLayer(0, Filled(23, 17, {255, 9, 9, 9}));
  SetFixed(s, BlockWidth, 3 << 16);
  SetFixed(s, BlockHeight, 0x28000);
  host::Image before = Render();
  for (double percent : {4.0, 17.0, 33.3, 50.0, 81.0, 99.5}) {
    Completion(percent);
    const host::Image now = Render();
    for (size_t i = 0; i < now.pixels.size(); ++i) ASSERT_LE(now.pixels[i].alpha, before.pixels[i].alpha) << percent;
    before = now;
  }
}

TEST_F(TilefadeTest, BlockSidesFollowDownsampleAndAspect) {
  s.SetLayer(0, Filled(31, 21, {255, 1, 2, 3}));
  Completion(40);
  // Half resolution: a 2-pixel block is one pixel, and a 1-pixel block stays one pixel.
  const host::Image onePixel = Render();
  s.input().downsampleXDen = s.input().downsampleYDen = 2;
  for (Fixed side : {2 << 16, 1 << 16}) {
    SetFixed(s, BlockWidth, side);
    SetFixed(s, BlockHeight, side);
    ExpectSameImage(Render(), onePixel);
  }
  s.input().downsampleXDen = s.input().downsampleYDen = 1;
  // Pixel aspect 2 halves the width of a block only.
  SetFixed(s, BlockWidth, 2 << 16);
  SetFixed(s, BlockHeight, 2 << 16);
  const host::Image square = Render();
  s.input().aspectNum = 2;
  SetFixed(s, BlockWidth, 4 << 16);
  ExpectSameImage(Render(), square);
  s.input().aspectNum = 1;
}

TEST_F(TilefadeTest, ProgressOverThreePassesAndBestQualityForTheBlur) {
  s.SetLayer(0, Filled(6, 4, {255, 1, 2, 3}));
  Completion(50);
  UseSpyBlur(s);
  for (const int32_t feather : {0, 4}) {
    SCOPED_TRACE(feather);
    SetFixed(s, Feather, feather << 16);
    BlurCalls().clear();
    s.instrumentation().logCalls = true;
    s.instrumentation().log.clear();
    Render(0);
    // 2 H + width + height = 18: the mask pass from 0, the blur at H, the last pass from H + 10.
    std::vector<std::string> iterations;
    bool lookedUp = false;
    for (const host::HostCall& c : s.instrumentation().log) {
      if (c.routine == "iterate") iterations.push_back(c.args);
      if (c.routine == "getRoutine") lookedUp = c.args == "1, 0, selector -2";
    }
    EXPECT_EQ(iterations, (std::vector<std::string>{"progress 0/18", "progress 14/18"}));
    EXPECT_EQ(lookedUp, feather != 0);
    if (feather == 0) {
      EXPECT_TRUE(BlurCalls().empty());
      continue;
    }
    ASSERT_EQ(BlurCalls().size(), 1u);
    EXPECT_EQ(BlurCalls()[0].radius, 4.0);
    EXPECT_EQ(BlurCalls()[0].mode, BlurAlphaOnly);
    EXPECT_EQ(BlurCalls()[0].progressDone, 4);
    EXPECT_EQ(BlurCalls()[0].quality, 1);
    EXPECT_EQ(s.input().quality, 0);
  }
  // A failing blur: its code, and the quality as the host set it.
  s.instrumentation().failRoutine = "blur";
  s.instrumentation().failAt = s.instrumentation().callsByRoutine["blur"] + 1;
  const host::RenderResult r = s.Render({.quality = 0});
  EXPECT_EQ(r.error, s.instrumentation().failCode);
  EXPECT_EQ(s.input().quality, 0);
}

TEST_F(TilefadeTest, FailureSweep) {
  s.SetLayer(0, Ramp(9, 7));
  SetFixed(s, BlockWidth, 2 << 16);
  Completion(45);
  for (const int32_t feather : {0, 4}) {
    SetFixed(s, Feather, feather << 16);
    for (int32_t quality : {0, 1}) EXPECT_TRUE(FailureSweep(s, {.quality = quality, .rowPadBytes = 8}));
  }
}

}  // namespace
}  // namespace orv::test::tilefade_cases
