// SPDX-License-Identifier: MIT
// Arithmetic's per-pixel kernel: a layer pixel combined with a constant colour by one operator.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "effect_records.h"

namespace orv::arithmetic {

enum Operator : uint8_t {
  And = 1, Or, Xor, Add, Subtract, Difference, Min, Max, BlockAbove, BlockBelow, Slice, Multiply, Screen
};

struct ArithmeticRecord {
  uint8_t op;  // the popup value
  uint8_t zero;
  uint8_t red, green, blue;
  uint8_t unset;
  ArgbPixel constant;  // {0, red, green, blue} for the bitwise operators
  uint8_t clipping;
};

// A pixel is worked on as one little-endian word, alpha in its low byte, so the three colour
// bytes go through each step together: the bitwise operators on the word, the others with the
// byte-wise saturating, minimum, maximum and 16-bit multiply instructions of SSE2 (integers only).
// The kernel runs once per pixel, so it keeps to few registers and reads no constant from memory.
static_assert(std::endian::native == std::endian::little);

namespace word {

constexpr uint32_t kAlpha = 0x000000FFu;

inline __m128i Lanes(uint32_t w) { return _mm_cvtsi32_si128(int32_t(w)); }
inline uint32_t Word(__m128i v) { return uint32_t(_mm_cvtsi128_si32(v)); }
constexpr uint32_t WithAlphaOf(uint32_t v, uint32_t a) { return (v & ~kAlpha) | (a & kAlpha); }

// 0xFF in each byte where a <= c.
inline __m128i NotAbove(__m128i a, __m128i c) { return _mm_cmpeq_epi8(_mm_subs_epu8(a, c), _mm_setzero_si128()); }

// Products of two bytes in the four 16-bit lanes of a register.
inline __m128i Products(uint32_t a, uint32_t c) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_mullo_epi16(_mm_unpacklo_epi8(Lanes(a), zero), _mm_unpacklo_epi8(Lanes(c), zero));
}
inline uint32_t Bytes(__m128i lanes) { return Word(_mm_packus_epi16(lanes, _mm_setzero_si128())); }

// i * k / 255 rounded down: (x + (x >> 8) + 1) >> 8 for x up to 255 * 255, the average adding
// the 1.
inline uint32_t MultiplyWords(uint32_t a, uint32_t c) {
  const __m128i x = Products(a, c);
  return WithAlphaOf(Bytes(_mm_srli_epi16(_mm_avg_epu16(x, _mm_srli_epi16(x, 8)), 7)), a);
}

// 255 - ((255 - i) * (255 - k) + 127) / 255: the division rounds to nearest (255 is odd, so no
// quotient lies half-way), (t + (t >> 8)) >> 8 with t = x + 128 for x up to 255 * 255. The 128s
// come from the data (a byte averaged with its complement): a constant read from memory would
// first need the address of the module's data, a call in a shared library.
inline uint32_t ScreenWords(uint32_t a, uint32_t c) {
  const __m128i t = _mm_add_epi16(Products(~a, ~c),
                                  _mm_unpacklo_epi8(_mm_avg_epu8(Lanes(a), Lanes(~a)), _mm_setzero_si128()));
  return WithAlphaOf(~Bytes(_mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8)), a);
}

}  // namespace word

/// The output word for input word a under the record's operator. The operator is the same for a
/// whole frame, so these branches always go one way; operators outside 1..13 copy the pixel.
inline uint32_t Combine(const ArithmeticRecord& r, uint32_t a) {
  using namespace word;
  uint32_t c;  // the constant's alpha byte is 0
  std::memcpy(&c, &r.constant, 4);
  const uint8_t op = r.op;
  if (op < Add) {
    if (op == Xor) return a ^ c;
    if (op == Or) return a | c;
    if (op == And) return a & (c | kAlpha);
    return a;
  }
  const __m128i av = Lanes(a), cv = Lanes(c);
  if (op < Min) {
    if (op == Difference) return Word(_mm_or_si128(_mm_subs_epu8(av, cv), _mm_subs_epu8(cv, av)));
    const bool clip = r.clipping != 0;  // read here only, so the other operators never load it
    if (op == Add) return Word(clip ? _mm_adds_epu8(av, cv) : _mm_add_epi8(av, cv));
    return Word(clip ? _mm_subs_epu8(av, cv) : _mm_sub_epi8(av, cv));
  }
  // Min keeps the larger (the constant is the least value a channel keeps), Max the smaller.
  if (op == Min) return Word(_mm_max_epu8(av, cv));
  if (op == Max) return WithAlphaOf(Word(_mm_min_epu8(av, cv)), a);
  if (op < Multiply) {
    const __m128i notAbove = NotAbove(av, cv);
    if (op == BlockAbove) return WithAlphaOf(Word(_mm_and_si128(av, notAbove)), a);
    if (op == BlockBelow) return WithAlphaOf(Word(_mm_andnot_si128(notAbove, av)), a);
    return WithAlphaOf(~Word(notAbove), a);  // Slice
  }
  if (op == Multiply) return MultiplyWords(a, c);
  if (op == Screen) return ScreenWords(a, c);
  return a;
}

inline int32_t ArithmeticKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  uint32_t a;
  std::memcpy(&a, in, 4);
  const uint32_t v = Combine(*static_cast<const ArithmeticRecord*>(refcon), a);
  std::memcpy(out, &v, 4);
  return 0;
}

}  // namespace orv::arithmetic
