// SPDX-License-Identifier: MIT
// Colour distances, the luminance split tables and the second-pass matte kernels shared by the keyers.
#pragma once

#include <array>
#include <cstdint>

#include "effect_records.h"
#include "numeric.h"

namespace orv::keying {

// A colour-distance routine kept with its key word in a keyer's matching record; never negative.
using DistanceRoutine = int32_t (*)(EffectInput* input, uint32_t key, const ArgbPixel* pixel);

/// Squared RGB distance between the key colour (the ArgbPixel in the key word, bytes in memory
/// order) and the pixel; alpha plays no part. 0 .. 195075.
int32_t RgbDistance(EffectInput* input, uint32_t key, const ArgbPixel* pixel);
/// Squared distance of the pixel's hue (the host's `hue`) and the key hue in the low byte, on a
/// circle of 255 steps. 0 .. 16129.
int32_t HueDistance(EffectInput* input, uint32_t key, const ArgbPixel* pixel);

// The matching spaces of the distance keyers' "Match colors".
enum MatchMode : int32_t { MatchRgb = 1, MatchHue = 2, MatchChroma = 3 };

/// The tolerance (in distance units, before squaring) for a raw "Matching Tolerance" in 0..100 %.
constexpr int32_t RenderTolerance(int32_t mode, Fixed raw) {
  if (mode == MatchHue) return (raw / 100) >> 9;
  if (mode == MatchChroma) return TruncToInt32(raw * 5.4931654036048356e-05);
  return TruncToInt32(raw * 6.765747429371179e-05);
}

/// The ramp width (squared-distance units) for a raw "Matching Softness" in 0..100 %.
constexpr int32_t RenderSoftness(int32_t mode, Fixed raw) {
  const int32_t s = raw / 100;
  if (mode == MatchHue) return TruncToInt32(s * 0.28901734104046245);
  if (mode == MatchChroma) return TruncToInt32(s * 0.81);
  return 2 * s;
}

// The chroma bytes of a pixel's I and Q (from the host's rgbToYiq scale); both numerators are
// never negative for colours in range.
inline uint8_t ChromaI8(int32_t i) { return uint8_t((i + 39053) / 307); }
inline uint8_t ChromaQ8(int32_t q) { return uint8_t((q + 34256) / 269); }

/// The key word of a mode for a key colour: the pixel; its hue in the low byte; or the pixel with
/// its chroma bytes in bytes 2 and 3.
uint32_t KeyWord(EffectInput* input, int32_t mode, ArgbPixel key);

// Three tables whose entries for a pixel's red, green and blue add up to its luminance byte.
struct LumaSplit {
  std::array<uint8_t, 256> red, green, blue;
};

namespace detail {
// Entry i splits i into about 0.30 i, 0.59 i and 0.11 i; the units still missing go to the parts
// with the largest remainders (red before green before blue on ties). Six entries differ.
constexpr LumaSplit BuildLumaSplit() {
  LumaSplit t{};
  for (int i = 0; i < 256; ++i) {
    int part[3] = {30 * i / 100, 59 * i / 100, 11 * i / 100};
    int rem[3] = {30 * i % 100, 59 * i % 100, 11 * i % 100};
    for (int missing = i - part[0] - part[1] - part[2]; missing > 0; --missing) {
      int best = 0;
      for (int c = 1; c < 3; ++c)
        if (rem[c] > rem[best]) best = c;
      ++part[best];
      rem[best] = -1;
    }
    t.red[i] = uint8_t(part[0]), t.green[i] = uint8_t(part[1]), t.blue[i] = uint8_t(part[2]);
  }
  constexpr uint8_t kExceptions[][4] = {{32, 9, 19, 4},     {69, 20, 41, 8},     {132, 39, 78, 15},
                                        {169, 50, 100, 19}, {216, 65, 128, 24}, {232, 69, 137, 26}};
  for (const auto& e : kExceptions) t.red[e[0]] = e[1], t.green[e[0]] = e[2], t.blue[e[0]] = e[3];
  return t;
}
}  // namespace detail

inline constexpr LumaSplit LumaSplitTables = detail::BuildLumaSplit();

inline uint8_t LumaOf(const ArgbPixel& p) {
  return uint8_t(LumaSplitTables.red[p.red] + LumaSplitTables.green[p.green] + LumaSplitTables.blue[p.blue]);
}

/// Second pass, "Matte Only": the matte the first pass left in out's alpha, times the source alpha,
/// as an opaque grey.
int32_t ShowKeyMatteKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);
/// Second pass, "Final Output": the source pixel with its alpha scaled by the matte.
int32_t ApplyKeyMatteKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);

}  // namespace orv::keying
