// SPDX-License-Identifier: MIT
// Routines the distortion effects use: samplers, the falloff curve and pixel measures.
#include "routines.h"

namespace orv::host {

void InstallDistortRoutines(EffectSession&, UtilityTable&) {}

}  // namespace orv::host
