// SPDX-License-Identifier: MIT
// Level tables: the input-levels/gamma/output-levels ramp, and the brightness and contrast ramp.
#pragma once

#include <cstdint>

#include "effect_records.h"
#include "utility_table.h"

namespace orv {

/// A 256-entry table: outLow at and below the input black level, outHigh at and above the white
/// level, a gamma-shaped ramp between (exponent 1/gamma, or gamma itself when gammaAsIs is set);
/// outLow > outHigh inverts it. A white level below the black level makes a hard step at their
/// mean. `input` only serves to reach the host's pow, called only when the exponent is not 1.0.
void BuildRampTable(EffectInput* input, int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh, double gamma,
                    uint8_t gammaAsIs, uint8_t table[256]);

// Input and output levels of an alpha levels table, each 0 to 255 (other values are clamped in
// the table, not here).
struct Levels {
  int32_t inBlack, inWhite;
  int32_t outBlack, outWhite;
};

/// The levels table in 16.16: the input levels to a 0..1.0 ramp (a white level below the black
/// level: a step at their mean), raised to `exponent` through the host's `pow` unless it is exactly
/// 1.0, then spread over the output levels and rounded half up. t * span needs 64 bits.
void LevelsTable(const Levels& l, double exponent, Math2Fn pow, uint8_t table[256]);

/// The brightness and contrast table (both Fixed, -100 to 100): a clamped linear ramp whose
/// slope grows with the contrast and which brightness shifts by 2.55 levels per unit. Values
/// beyond +-100 count as +-100; the products are kept in 64 bits so the ramp stays exact up to
/// a contrast just below 100.
void BrightContrastTable(Fixed brightness, Fixed contrast, uint8_t table[256]);

}  // namespace orv
