// SPDX-License-Identifier: MIT
#include "choke.h"

#include "ramp_table.h"

namespace orv {

void BuildChokeTable(EffectInput* input, Fixed choke, uint8_t table[256], double* radius) {
  // A choke of 0 gives levels 0 and 255 and radius 0: the identity, and no blur.
  int32_t low = 0, high = 255;
  ChokeThresholds(input, choke, &low, &high, radius);
  BuildRampTable(input, low, high, 0, 255, 1.0, 1, table);
}

}  // namespace orv
