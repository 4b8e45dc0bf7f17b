// SPDX-License-Identifier: MIT
// The groups of host routines of the UtilityTable, each in its own file, installed over the
// traps; a group that offers getRoutine selectors registers them with the session.
#pragma once

#include "effect_host.h"

namespace orv::host {

void InstallWorldRoutines(UtilityTable& u);                        // world_routines.cpp
void InstallChannelRoutines(EffectSession& s, UtilityTable& u);    // channel_routines.cpp
void InstallDistortRoutines(EffectSession& s, UtilityTable& u);    // distort_routines.cpp
void InstallRenderRoutines(UtilityTable& u);                       // render_routines.cpp
void InstallAreaSampler(UtilityTable& u);                          // area_sampler.cpp

/// Called by whatever writes, makes or frees pixels (a routine, a module's call, iterate's kernels),
/// so that sampleArea checks its world's pixels again before it trusts its tables.
void PixelsMayHaveChanged();                                       // area_sampler.cpp

}  // namespace orv::host
