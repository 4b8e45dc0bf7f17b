// SPDX-License-Identifier: MIT
// The sound worlds the host hands out, shared by the capture's playback and the rendered sound.
// Internal to the host library.
#pragma once

#include <vector>

#include "host_api_capture.h"

namespace orv::host::assist {

/// A sound world over stereo frames, in the sound ledger until SND_DisposeWorld.
gp::SND_WorldH NewSoundWorld(const gp::SND_SampleInfo& info, std::vector<int16_t> frames);
bool IsSoundWorld(const void* world);

}  // namespace orv::host::assist
