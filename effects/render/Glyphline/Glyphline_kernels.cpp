// SPDX-License-Identifier: MIT
#include "Glyphline_record.h"

namespace orv::glyphline {
namespace {

// Clear bits (ink) of the high and low nibble of each byte.
struct NibbleInk {
  // Indexed by the byte's value: 0xF0 has its upper four bits set and its lower four clear, so
  // high is 0 and low is 4.
  uint8_t high[256], low[256];
  constexpr NibbleInk() : high(), low() {
    for (int b = 0; b < 256; ++b) {
      int h = 0, l = 0;
      for (int bit = 0; bit < 4; ++bit) {
        h += (b >> (4 + bit) & 1) ? 0 : 1;
        l += (b >> bit & 1) ? 0 : 1;
      }
      high[b] = uint8_t(h);
      low[b] = uint8_t(l);
    }
  }
};
constexpr NibbleInk kInk;

}  // namespace

// Works on whole blocks, so up to 3 columns or rows left over at the edge are dropped. Each of the
// four table lookups adds at most 4, which keeps ink within 0 to 16 and inside kCoverageLevels: 8
// clear bits give 128.
int32_t Reduce4x4(const uint8_t* base, int32_t width4, int32_t height4, int32_t rowBytes, ArgbPixel* dst,
                  int32_t dstRowBytes, EffectInput* input) {
  const int32_t width = width4 / 4, height = height4 / 4;
  for (int32_t j = 0; j < height; ++j) {
    const uint8_t* r0 = base + ptrdiff_t(4 * j) * rowBytes;
    const uint8_t* r1 = r0 + rowBytes;
    const uint8_t* r2 = r1 + rowBytes;
    const uint8_t* r3 = r2 + rowBytes;
    auto* out = reinterpret_cast<ArgbPixel*>(reinterpret_cast<uint8_t*>(dst) + ptrdiff_t(j) * dstRowBytes);
    for (int32_t i = 0; i < width; ++i) {
      const int32_t k = i >> 1;
      const int ink = (i & 1) == 0 ? kInk.high[r0[k]] + kInk.high[r1[k]] + kInk.high[r2[k]] + kInk.high[r3[k]]
                                   : kInk.low[r0[k]] + kInk.low[r1[k]] + kInk.low[r2[k]] + kInk.low[r3[k]];
      out[i].alpha = kCoverageLevels[ink];
    }
    if (int32_t err = input->abortCheck(input->effectRef)) return err;
  }
  return ErrNone;
}

// The blend uses straight, not premultiplied, colour. Coverage 128 over an opaque black layer
// pixel makes wb 8258175, wt 8323200 and w 16581375, which gives alpha 255 and turns a text
// channel of 255 into 128. Over transparent black wb is 0, so the text colour stays whole and
// alpha equals the coverage.
int32_t TextCompositeKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const auto* rec = static_cast<const TextCompositeRecord*>(refcon);
  const uint32_t a = out->blue;
  const ArgbPixel base = rec->composite ? *in : ArgbPixel{0, 0, 0, 0};
  const ArgbPixel& c = rec->color;
  if (a == 255) {
    *out = ArgbPixel{255, c.red, c.green, c.blue};
  } else if (a == 0) {
    *out = base;
  } else {
    // 32 bits suffice: w is at most 255^3, so a channel's weighted sum, at most 255 w, stays below 2^32.
    const uint32_t wb = uint32_t(base.alpha) * (255 - a) * 255, wt = a * 65025, w = wb + wt;
    auto mix = [&](uint8_t b, uint8_t t) { return uint8_t((b * wb + t * wt) / w); };
    *out = ArgbPixel{uint8_t(w / 65025), mix(base.red, c.red), mix(base.green, c.green), mix(base.blue, c.blue)};
  }
  return ErrNone;
}

}  // namespace orv::glyphline
