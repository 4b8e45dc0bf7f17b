// SPDX-License-Identifier: MIT
// Lightning's flattened instance data, restored and rendered (fuzz/common/instance_fuzz.h).
#include "instance_fuzz.h"

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  static InstanceFuzz lightning("Lightning", [](host::EffectSession&) {});
  lightning.Run(data, size);
}
