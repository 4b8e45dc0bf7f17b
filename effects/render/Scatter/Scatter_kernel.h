// SPDX-License-Identifier: MIT
// Scatter's random generator, its shuffle of neighbouring table entries, its kernel record and
// its per-pixel kernel.
#pragma once

#include <cstdint>

#include "numeric.h"
#include "utility_table.h"

namespace orv::scatter {

constexpr uint32_t NextScatterState(uint32_t state) { return state * 1103515245u + 12345u; }

constexpr void SetScatterSeed(uint32_t* state, int32_t seed) { *state = uint32_t(seed); }

/// 0 to 32767 from the low half of the next state.
constexpr uint16_t ScatterRandom(uint32_t* state) {
  *state = NextScatterState(*state);
  return uint16_t((*state & 0xFFFF) >> 1);
}

/// The shuffle's index source: bits 16 to 30 of the next state.
constexpr uint32_t ShuffleBits(uint32_t* state) {
  *state = NextScatterState(*state);
  return (*state >> 16) & 0x7FFF;
}

/// `swaps` exchanges of random neighbouring entries of a table of n; the progress callback is
/// asked every 2048 swaps and a non-zero answer ends the shuffle and is returned.
template <class Progress>
int32_t ShuffleAdjacent(int32_t progressBase, int32_t progressTotal, Progress progress, uint32_t* state,
                        int16_t* table, int32_t n, int32_t swaps) {
  const int16_t m = int16_t(n - 1);
  // Tables of one entry have nothing to exchange (and nothing to divide by).
  if (swaps <= 0 || m <= 0) return 0;
  for (int32_t r = swaps; r >= 1; --r) {
    const int32_t i = int16_t(ShuffleBits(state) % uint32_t(m));
    const int16_t t = table[i];
    table[i] = table[i + 1];
    table[i + 1] = t;
    if (r % 2048 == 0)
      if (int32_t e = progress(progressBase + ((swaps - r) >> 8), progressTotal)) return e;
  }
  return 0;
}

/// Swaps for a table of n entries: the amount (Fixed pixels, divided by 6 as a signed value) to
/// the power 1.4, times n - 1, rounded; pow is the host's.
template <class Pow>
int32_t SwapCount(Pow pow, uint32_t amount, int32_t n) {
  return TruncToInt32(pow(double(int32_t(amount) / 6) / 65536.0, 1.4) * (n - 1) + 0.5);
}

struct ScatterRecord {
  uint32_t state;
  int16_t* columnTables;
  int16_t* rowTables;
  int16_t** rowChoice;     // H pointers into the column tables
  int16_t** columnChoice;  // W pointers into the row tables
  const uint8_t* pixels;   // the layer's
  int32_t rowBytes;
};

/// First within the column, by its row table; then within the row landed in, by that row's
/// column table.
inline int32_t ScatterKernel(void* refcon, int32_t x, int32_t y, ArgbPixel*, ArgbPixel* out) {
  const ScatterRecord& r = *static_cast<const ScatterRecord*>(refcon);
  const int32_t sy = r.columnChoice[x][y];
  const int32_t sx = r.rowChoice[sy][x];
  *out = *reinterpret_cast<const ArgbPixel*>(r.pixels + sy * r.rowBytes + sx * 4);
  return 0;
}

}  // namespace orv::scatter
