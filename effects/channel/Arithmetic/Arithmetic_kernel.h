// SPDX-License-Identifier: MIT
// Arithmetic's per-pixel kernel: a layer pixel combined with a constant colour by one operator.
#pragma once

#include <algorithm>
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

constexpr uint8_t Channel(uint8_t op, int i, int c, bool clip) {
  switch (op) {
    case Add: return uint8_t(clip ? std::min(i + c, 255) : (i + c) & 0xff);
    case Subtract: return uint8_t(clip ? std::max(i - c, 0) : (i - c) & 0xff);
    case Difference: return uint8_t(i > c ? i - c : c - i);
    case Min: return uint8_t(std::max(i, c));  // the constant is the least value a channel keeps
    case Max: return uint8_t(std::min(i, c));  // the constant is the greatest value a channel keeps
    case BlockAbove: return uint8_t(i > c ? 0 : i);
    case BlockBelow: return uint8_t(i > c ? i : 0);
    case Slice: return uint8_t(i > c ? 255 : 0);
    case Multiply: return uint8_t(i * c / 255);
    case Screen: return uint8_t(255 - ((255 - i) * (255 - c) + 127) / 255);
    default: return uint8_t(i);
  }
}

inline int32_t ArithmeticKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const auto& r = *static_cast<const ArithmeticRecord*>(refcon);
  if (r.op == And || r.op == Or || r.op == Xor) {
    // The whole word meets the constant word, then the input's alpha goes back.
    uint32_t a, c;
    std::memcpy(&a, in, 4);
    std::memcpy(&c, &r.constant, 4);
    const uint32_t v = r.op == And ? (a & c) : r.op == Or ? (a | c) : (a ^ c);
    const uint8_t alpha = in->alpha;
    std::memcpy(out, &v, 4);
    out->alpha = alpha;
    return 0;
  }
  const bool clip = r.clipping != 0;
  out->alpha = in->alpha;
  out->red = Channel(r.op, in->red, r.red, clip);
  out->green = Channel(r.op, in->green, r.green, clip);
  out->blue = Channel(r.op, in->blue, r.blue, clip);
  return 0;
}

}  // namespace orv::arithmetic
