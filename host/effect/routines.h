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

/// A sampler's work once the call is let through: the request checked, the result written.
using SamplerWork = int32_t (*)(const SampleSpec* spec, Fixed x, Fixed y, ArgbPixel* out);

template <RoutineId Id, SamplerWork Work>
[[gnu::noinline]] int32_t SamplerInstrumented(EffectSession& s, const SampleSpec* spec, Fixed x, Fixed y,
                                              ArgbPixel* out) {
  if (int32_t err = s.Enter(Id)) return err;
  return Work(spec, x, y, out);
}

/// The slot of a sampler, called for every pixel and often several times a pixel: counting,
/// logging and armed failures take the call aside through Enter, so a plain call pays for one test.
template <RoutineId Id, SamplerWork Work>
int32_t SamplerSlot(uint32_t ref, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (s.Instrumented()) [[unlikely]]
    return SamplerInstrumented<Id, Work>(s, spec, x, y, out);
  return Work(spec, x, y, out);
}

}  // namespace orv::host
