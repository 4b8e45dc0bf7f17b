// SPDX-License-Identifier: MIT
// Tilefade's block order (a maximal-length shift register over the block grid), its kernel
// record and its two per-pixel kernels.
#pragma once

#include <array>
#include <cstdint>

#include "utility_table.h"

namespace orv::tilefade {

// Tap masks by the number of bits of a state: under each, the step below runs through every
// non-zero state of that many bits before it comes back to 1.
inline constexpr std::array<uint32_t, 33> kBlockOrder = {
    0x0,        0x0,        0x3,        0x6,        0xc,        0x14,       0x30,      0x60,
    0xb8,       0x110,      0x240,      0x500,      0xca0,      0x1b00,     0x3500,    0x6000,
    0xb400,     0x12000,    0x20400,    0x72000,    0x90000,    0x140000,   0x300000,  0x420000,
    0xd80000,   0x1200000,  0x3880000,  0x7200000,  0x9000000,  0x14000000, 0x32800000, 0x48000000,
    0xa3000000,
};

/// One step of the register: shift right, and XOR the taps when the bit shifted out was 1.
constexpr uint32_t NextState(uint32_t state, uint32_t taps) { return (state & 1) ? (state >> 1) ^ taps : state >> 1; }

/// 0 for 0, else the position of the highest set bit plus 1.
constexpr int32_t BitLength(uint32_t v) {
  int32_t n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

/// Clears the alpha of `count` cells of a cols x rows grid in the register's order (the first
/// cell, row 0 column 1, even when count is 0), then the cell at row 0, column 0 when count > 0.
/// clearCell(row, col) does the clearing. Returns false when the grid needs more than 32 bits.
template <class ClearCell>
bool ClearBlocks(int32_t cols, int32_t rows, int64_t count, ClearCell clearCell) {
  const int32_t bc = BitLength(uint32_t(cols)), br = BitLength(uint32_t(rows));
  if (bc + br > 32) return false;
  const uint32_t taps = kBlockOrder[size_t(bc + br)], colMask = (uint32_t(1) << bc) - 1;
  uint32_t state = 1;
  int64_t cleared = 0;
  for (;;) {
    const uint32_t row = state >> bc, col = state & colMask;
    if (row < uint32_t(rows) && col < uint32_t(cols)) {
      clearCell(int32_t(row), int32_t(col));
      ++cleared;
    }
    if (cleared >= count) break;
    state = NextState(state, taps);
    if (state == 1) break;  // every position visited
  }
  if (count > 0) clearCell(0, 0);
  return true;
}

struct BlockMaskRecord {
  Fixed stepX, stepY;      // mask cells per output pixel
  const PixelWorld* mask;  // one pixel per block
};

/// The alpha of the output pixel's block, whole (no interpolation between blocks), and the
/// layer's colour. The block is the mask cell holding the position half a cell on from the
/// pixel's, cell i spanning [i, i + 1): the two-block margin keeps it inside the mask.
inline int32_t BlockMaskKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out) {
  const BlockMaskRecord& r = *static_cast<const BlockMaskRecord*>(refcon);
  // Output positions and steps are non-negative and at most 32767 and 1.0: the sums fit.
  const uint32_t col = (uint32_t(x) * uint32_t(r.stepX) + 0x8000) >> 16;
  const uint32_t row = (uint32_t(y) * uint32_t(r.stepY) + 0x8000) >> 16;
  out->alpha = PixelAt(*r.mask, int32_t(col), int32_t(row))->alpha;
  out->red = in->red;
  out->green = in->green;
  out->blue = in->blue;
  return 0;
}

/// The output's alpha scaled by the layer's.
inline int32_t AlphaScaleKernel(void*, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  out->alpha = uint8_t(out->alpha * in->alpha / 255);
  return 0;
}

}  // namespace orv::tilefade
