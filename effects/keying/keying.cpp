// SPDX-License-Identifier: MIT
// The distances and kernels of keying.h.
#include "keying.h"

#include <cstring>

#include "utility_table.h"

namespace orv::keying {
namespace {

// matte * alpha / 255 with the short paths of the kernels.
uint8_t ScaleByMatte(uint8_t matte, uint8_t alpha) {
  // The short paths give the same results as the division, which truncates: matte 128 with alpha
  // 100 is 12800 / 255, or 50.
  if (matte == 0 || alpha == 0) return 0;
  if (matte == 255) return alpha;
  if (alpha == 255) return matte;
  return uint8_t(matte * alpha / 255);
}

}  // namespace

int32_t RgbDistance(EffectInput*, uint32_t key, const ArgbPixel* pixel) {
  ArgbPixel k;
  // Mirrors the memcpy in KeyWord, so the channels come back whatever the byte order.
  std::memcpy(&k, &key, sizeof k);
  const int32_t dr = int32_t(k.red) - pixel->red, dg = int32_t(k.green) - pixel->green,
                db = int32_t(k.blue) - pixel->blue;
  return dr * dr + dg * dg + db * db;
}

int32_t HueDistance(EffectInput* input, uint32_t key, const ArgbPixel* pixel) {
  int32_t h = 0;
  input->utils->hue(input->effectRef, pixel, &h);
  int32_t d = (h & 0xFF) - int32_t(key & 0xFF);
  if (d < 0) d = -d;
  // Takes the shorter way round the circle: hues 250 and 5 differ by 245, but by 10 across the
  // wrap, giving 100.
  const int32_t m = d < 255 - d ? d : 255 - d;
  return m * m;
}

uint32_t KeyWord(EffectInput* input, int32_t mode, ArgbPixel key) {
  const UtilityTable& u = *input->utils;
  if (mode == MatchHue) {
    int32_t h = 0;
    u.hue(input->effectRef, &key, &h);
    return uint32_t(h) & 0xFF;
  }
  if (mode == MatchChroma) {
    int32_t yiq[3] = {0, 0, 0};
    u.rgbToYiq(input->effectRef, &key, yiq);
    // Overwrites green and blue only after rgbToYiq has read them. Alpha and red stay in the word,
    // but ChromaTableDistance ignores them.
    key.green = ChromaI8(yiq[1]);
    key.blue = ChromaQ8(yiq[2]);
  }
  uint32_t word;
  std::memcpy(&word, &key, sizeof word);
  return word;
}

int32_t ShowKeyMatteKernel(void*, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  // out->alpha holds the first pass's matte, so it must be read before the pixel is overwritten.
  const uint8_t v = ScaleByMatte(out->alpha, in->alpha);
  *out = ArgbPixel{255, v, v, v};
  return 0;
}

int32_t ApplyKeyMatteKernel(void*, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  // Copying the source first would replace the matte with the source's alpha.
  const uint8_t a = ScaleByMatte(out->alpha, in->alpha);
  *out = *in;
  out->alpha = a;
  return 0;
}

}  // namespace orv::keying
