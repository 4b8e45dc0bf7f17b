// SPDX-License-Identifier: MIT
// The composition windows a capture draws into, as tests and the front end set them up and read
// them, and the sound ledger.
#pragma once

#include <cstdint>

#include "toolbox.h"

namespace orv::host::assist {

/// How compositions are shown: the view maps composition point p to window point
/// p x zoom + (offsetH, offsetV). The window is white, with the offset as a margin on every side.
struct CompWindowSetup {
  int32_t zoom = 1;
  int16_t offsetH = 0, offsetV = 0;
  bool object = true, view = true, sequencer = true;  // what GetCComp finds
};
void SetCompWindowSetup(const CompWindowSetup& setup);
/// The window port of composition `comp` (made by its first GetCComp), or 0.
GrafPort* CompWindowPort(int32_t comp);
/// Time needles drawn and not yet taken off again.
int32_t NeedlesShown();
/// Sound worlds and play specs made and not yet released.
int32_t LiveSoundObjects();

}  // namespace orv::host::assist
