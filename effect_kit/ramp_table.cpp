// SPDX-License-Identifier: MIT
#include "ramp_table.h"

#include <algorithm>
#include <limits>

#include "numeric.h"
#include "utility_table.h"

namespace orv {

void BuildRampTable(EffectInput* input, int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh, double gamma,
                    uint8_t gammaAsIs, uint8_t table[256]) {
  double lo = inLow, hi = inHigh;
  if (inHigh < inLow) lo = hi = (double(inLow) + inHigh) / 2;
  // A gamma of 0 asks for an infinite exponent; say so rather than divide by zero.
  double exponent = gamma;
  if (gammaAsIs == 0) exponent = gamma == 0 ? std::numeric_limits<double>::infinity() : 1 / gamma;
  for (int i = 0; i < 256; ++i) {
    double t = i <= lo ? 0 : (i >= hi ? 1 : (i - lo) / (hi - lo));
    if (exponent != 1.0) t = input->utils->pow(t, exponent);
    // An infinite or NaN step saturates instead of reaching the integer conversion unchecked.
    const double v = outLow + t * (double(outHigh) - outLow) + 0.5;
    table[i] = static_cast<uint8_t>(ClampInt(TruncToInt32(v), 0, 255));
  }
}

void LevelsTable(const Levels& l, double exponent, Math2Fn pow, uint8_t table[256]) {
  int64_t inB = int64_t(l.inBlack) * 0x10000, inW = int64_t(l.inWhite) * 0x10000;
  if (inW < inB) inB = inW = (inB + inW) / 2;
  const int64_t span = (int64_t(l.outWhite) - l.outBlack) * 0x10000;
  for (int32_t i = 0; i < 256; ++i) {
    const int64_t x = int64_t(i) * 0x10000;
    int64_t t = x <= inB ? 0 : (x >= inW ? 0x10000 : TruncToInt32(double(x - inB) / double(inW - inB) * 65536));
    if (exponent != 1.0) t = RoundToInt32(pow(double(t) / 65536, exponent) * 65536);
    // Output black is added as a 16.16 level: the ramp must start at it for the identity to hold.
    const int64_t v = t * span / 65536 + int64_t(l.outBlack) * 0x10000;
    const int64_t level = v + 0x8000 >= 0 ? (v + 0x8000) / 65536 : -((-(v + 0x8000) + 65535) / 65536);
    table[i] = static_cast<uint8_t>(std::clamp<int64_t>(level, 0, 255));
  }
}

namespace {

// Floor of a / b for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

constexpr int64_t kOne = 0x10000;
constexpr int64_t k255 = 255 * kOne;
constexpr Fixed kHundred = 100 * 0x10000;

}  // namespace

void BrightContrastTable(Fixed brightness, Fixed contrast, uint8_t table[256]) {
  const int64_t c = ClampInt(contrast, -kHundred, kHundred), b = ClampInt(brightness, -kHundred, kHundred);
  const int64_t d = c * 255 / 200, e = b * 255 / 100;
  int64_t inLo = 0, inHi = k255, outLo = e - d, outHi = e + k255 + d;
  if (d > 0) inLo = d, inHi = k255 - d, outLo = e, outHi = e + k255;
  const int64_t slope =
      inLo == inHi ? k255 : TruncToInt64(double(outHi - outLo) / double(inHi - inLo) * 65536.0);
  const int64_t base = outLo - inLo * slope / kOne;
  for (int64_t i = 0; i < 256; ++i)
    table[i] = static_cast<uint8_t>(std::clamp<int64_t>(FloorDiv(i * slope + base, kOne), 0, 255));
}

}  // namespace orv
