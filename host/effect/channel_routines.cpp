// SPDX-License-Identifier: MIT
// Routines the channel and matte effects use: blending, blur and colour conversions.
#include "routines.h"

namespace orv::host {

void InstallChannelRoutines(EffectSession&, UtilityTable&) {}

}  // namespace orv::host
