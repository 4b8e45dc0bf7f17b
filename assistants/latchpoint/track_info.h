// SPDX-License-Identifier: MIT
// The texts of the tracking window's info area: the settings summary shown during a run and the
// per-point lines shown otherwise. Both are written into the caller's buffer and cut at its end,
// whatever the names and numbers (a settings file may hold a confidence of 1e300).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tracker_model.h"

namespace orv::latchpoint {

/// Five lines: the Apply-To name (already cut by the caller), the frame rate, the sub-pixel step,
/// the blur and the obscured tolerance ("off" for an option switched off).
void FormatTrackValues(const TrackerSettings& settings, const char* applyTo, char* text, size_t size);

/// A line per point of its feature rectangle in whole pixels, then a confidence per point, then
/// a line end.
void FormatTrackPoints(const TrackRecord& record, int16_t pointCount, char* text, size_t size);

}  // namespace orv::latchpoint
