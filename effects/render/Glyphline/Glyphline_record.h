// SPDX-License-Identifier: MIT
// Glyphline's per-instance text record (kept big-endian by the host, native inside a call), the
// 4 x 4 coverage reduction and the final compositing kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "effect_records.h"
#include "utility_table.h"

namespace orv::glyphline {

#pragma pack(push, 2)
struct TextRecord {
  uint32_t textMagic;      // 0x00FF2BED
  int16_t recordVersion;   // 0x0100
  char text[256];          // C string, lines separated by CR
  uint8_t fontName[256];   // Pascal string; empty in a new record
  int16_t styleBits;       // 1 bold, 2 italic, 4 underline, 8 outline, 0x10 shadow
  int16_t alignment;       // 0 left, 1 centre, 2 right
};
#pragma pack(pop)
static_assert(offsetof(TextRecord, textMagic) == 0);
static_assert(offsetof(TextRecord, recordVersion) == 4);
static_assert(offsetof(TextRecord, text) == 6);
static_assert(offsetof(TextRecord, fontName) == 262);
static_assert(offsetof(TextRecord, styleBits) == 518);
static_assert(offsetof(TextRecord, alignment) == 520);
static_assert(sizeof(TextRecord) == 522);

constexpr uint32_t kTextMagic = 0x00FF2BED;
constexpr int16_t kRecordVersion = 0x0100;
constexpr int32_t kRecordSize = 522;
// The text is read as at most this many characters, whether or not a NUL ends it within its field.
constexpr size_t kMaxTextLength = 255;

inline void SwapBytes(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n / 2; ++i) {
    const uint8_t t = p[i];
    p[i] = p[n - 1 - i];
    p[n - 1 - i] = t;
  }
}

/// Reverses the four numeric fields between stored (big-endian) and native order; the strings stay.
inline void SwapTextRecord(void* record) {
  auto* b = static_cast<uint8_t*>(record);
  SwapBytes(b + offsetof(TextRecord, textMagic), 4);
  SwapBytes(b + offsetof(TextRecord, recordVersion), 2);
  SwapBytes(b + offsetof(TextRecord, styleBits), 2);
  SwapBytes(b + offsetof(TextRecord, alignment), 2);
}

/// The alignment the render and the dialog use: anything outside 0 to 2 counts as left.
inline int16_t AlignmentOf(const TextRecord& r) { return r.alignment >= 0 && r.alignment <= 2 ? r.alignment : 0; }

/// The 17 coverage levels of 0 to 16 clear bits in a 4 x 4 block.
constexpr uint8_t kCoverageLevels[17] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 143, 159, 175, 191, 207, 223, 239, 255};

/// Reduces a 1-bit picture (ink = clear bits) of width4 x height4 pixels to one coverage byte per
/// 4 x 4 block, written to the alpha byte of each destination pixel. A source byte serves two
/// destination pixels, high nibble first. abortCheck is asked after every destination row; its
/// non-zero answer stops the reduction and is returned.
int32_t Reduce4x4(const uint8_t* base, int32_t width4, int32_t height4, int32_t rowBytes, ArgbPixel* dst,
                  int32_t dstRowBytes, EffectInput* input);

struct TextCompositeRecord {
  ArgbPixel color;
  uint16_t composite;
};

/// The final pass: the coverage in the output's blue blends the text colour over the layer pixel
/// (composite on) or over transparent black.
int32_t TextCompositeKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);

}  // namespace orv::glyphline
