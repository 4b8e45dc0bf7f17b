// SPDX-License-Identifier: MIT
// Extract's arithmetic and record: the keep table from the black and white points and their
// softnesses, the channel value of a pixel, the histogram record its control draws, the bar heights
// and the marker geometry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keying.h"
#include "numeric.h"
#include "toolbox.h"

namespace orv::extract {

enum Channel : int32_t { ChannelLuminance = 1, ChannelRed, ChannelGreen, ChannelBlue, ChannelAlpha };

constexpr uint32_t kMagic = 0x45584853;  // 'EXHS'
constexpr Rect16 kHistogramRect{0, 0, 64, 256};
constexpr Rect16 kMarkerRect{0, 0, 20, 256};
constexpr int16_t kStripTop = 74;  // the marker strip below the histogram, in the control's area

// The control's record, kept by the host in instanceData. Dropped when the host flattens the
// instance: the next render counts again.
struct ExtractHistogram {
  uint32_t magic;  // written last, once both worlds exist
  GWorldPtr histogramWorld;
  Rect16 histogramRect;
  GWorldPtr markerWorld;
  Rect16 markerRect;
  uint8_t valid;  // 1 after a completed render
  uint8_t reserved1d[3];
  uint32_t counts[256];
};
static_assert(offsetof(ExtractHistogram, histogramWorld) == 4);
static_assert(offsetof(ExtractHistogram, histogramRect) == 8);
static_assert(offsetof(ExtractHistogram, markerWorld) == 16);
static_assert(offsetof(ExtractHistogram, markerRect) == 20);
static_assert(offsetof(ExtractHistogram, valid) == 28);
static_assert(offsetof(ExtractHistogram, counts) == 32);
static_assert(sizeof(ExtractHistogram) == 1056);

inline ExtractHistogram* RecordOf(Handle h) {
  return h != nullptr && *h != nullptr ? static_cast<ExtractHistogram*>(*h) : nullptr;
}

/// The keep table: 255 between the black and white points, linear ramps of the softness widths
/// outside them, 0 beyond; the steps run in order and a later one overwrites an earlier. Every
/// entry is written, and only the table's own entries whatever the values.
inline void BuildExtractTable(int32_t b, int32_t w, int32_t bs, int32_t ws, bool invert, uint8_t table[256]) {
  auto lo = [](int32_t v) { return v < 0 ? 0 : v; };
  auto hi = [](int32_t v) { return v > 255 ? 255 : v; };
  for (int32_t j = 0; j <= hi(b - bs - 1); ++j) table[j] = 0;
  if (bs != 0)
    for (int32_t j = lo(b - bs); j <= hi(b); ++j) table[j] = uint8_t(TruncToInt32(double(j - b + bs) / bs * 255.0));
  if (w >= b)
    for (int32_t j = lo(b); j <= hi(w); ++j) table[j] = 255;
  if (ws != 0)
    for (int32_t i = lo(w); i <= hi(w + ws); ++i) table[i] = uint8_t(TruncToInt32(double(w + ws - i) / ws * 255.0));
  for (int32_t j = lo(w + ws + 1); j <= 255; ++j) table[j] = 0;
  if (invert)
    for (int32_t j = 0; j < 256; ++j) table[j] = uint8_t(255 - table[j]);
}

template <int32_t C>
inline uint8_t ChannelValue(const ArgbPixel& p) {
  if constexpr (C == ChannelRed) return p.red;
  else if constexpr (C == ChannelGreen) return p.green;
  else if constexpr (C == ChannelBlue) return p.blue;
  else if constexpr (C == ChannelAlpha) return p.alpha;
  else return keying::LumaOf(p);
}

/// Bar i of the histogram: count i scaled so that the largest count is 64 tall (it can come out
/// 63: the scale is a double); no bars when nothing was counted.
inline void HistogramHeights(const uint32_t counts[256], int32_t heights[256]) {
  uint32_t largest = 0;
  for (int32_t i = 0; i < 256; ++i)
    if (counts[i] > largest) largest = counts[i];
  const double scale = largest != 0 ? 64.0 / largest : 0.0;
  for (int32_t i = 0; i < 256; ++i) heights[i] = largest != 0 ? TruncToInt32(double(counts[i]) * scale) : 0;
}

/// Handle i (black point, white point, black softness, white softness) in the marker strip, for
/// values from 0 to 255.
inline Point16 HandleCentre(int32_t i, int32_t b, int32_t w, int32_t bs, int32_t ws) {
  switch (i) {
    case 0: return Point16{1, int16_t(b)};
    case 1: return Point16{1, int16_t(w - 1)};
    case 2: return Point16{18, int16_t(b - bs)};
    default: return Point16{18, int16_t(w + ws - 1)};
  }
}

inline Rect16 HandleSquare(Point16 c) {
  return Rect16{int16_t(c.v - 2), int16_t(c.h - 2), int16_t(c.v + 2), int16_t(c.h + 2)};
}

}  // namespace orv::extract
