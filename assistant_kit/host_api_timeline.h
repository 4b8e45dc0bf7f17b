// SPDX-License-Identifier: MIT
// Host operations (liborvane.so) of a tracking window's time ruler and image: source durations
// and drawn sizes, change stamps, a rectangle's handles, rounding to a step and the ruler's
// mapping between times and pixels. Errors as in host_api.h.
//
// Host rules the callers rely on:
// - GetLayerUnderlyingFPS answers 16.16 frames per second, never 0; FormatTime and FormatDuration
//   take the same 16.16 rate.
// - A layer's source lasts its frame count over its rate; a still, or a source without pixels,
//   lasts 0. BEE_GetSourceDuration takes the layer or its source item.
// - BEE_Now answers the host's change counter; a source set after a stamp is newer than it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect_records.h"
#include "host_api.h"

namespace orv::gp {

/// A time ruler: its strip, its kind (2: a layer's source from 0 to its duration) and the layer.
struct FEE_RulerSpec {
  Rect16 rect;
  int16_t kind;
  int16_t reserved;
  BEE_LayerH layer;
};
static_assert(sizeof(void*) != 4 || (sizeof(FEE_RulerSpec) == 16 && offsetof(FEE_RulerSpec, layer) == 12));

extern "C" {

/// The duration of a layer's source (the layer, or its source item, may be given).
ORV_HOST_EXPORT int32_t BEE_GetSourceDuration(const void* layerOrSourceItem, TDB_TimeRecord* out);
/// A composition's duration, or a source item's.
ORV_HOST_EXPORT int32_t BEE_GetItemDuration(BEE_ItemH item, TDB_TimeRecord* out);
/// The size of the frames drawn for the layer at its composition's resolution ({0, 0, h, w} in
/// bounds); each output may be null.
ORV_HOST_EXPORT int32_t BEE_GetSourceDimensionsDSF(BEE_LayerH layer, int16_t* width, int16_t* height, Rect16* bounds);
ORV_HOST_EXPORT uint32_t BEE_Now();
ORV_HOST_EXPORT uint8_t BEE_IsItemNewerThan(BEE_ItemH item, uint32_t stamp);
/// Nine points of a rectangle: top-left, top, top-right, left, centre, right, bottom-left, bottom,
/// bottom-right (middles rounded down).
ORV_HOST_EXPORT void BEE_GetRectHandles(const Rect16* rect, Point16* out);

/// t rounded to the nearest multiple of step (halves up), in step's scale; out may alias t.
ORV_HOST_EXPORT int32_t TDB_RoundToNearestTime(const TDB_TimeRecord* t, const TDB_TimeRecord* step,
                                               TDB_TimeRecord* out);

/// Ruler pixel of a time: left + (right - left) x time / duration, nearest pixel (halves up),
/// kept within the strip; the left end for a duration of 0.
ORV_HOST_EXPORT int32_t RulerTimeToScreen(const FEE_RulerSpec* spec, const TDB_TimeRecord* time, int16_t* x);
/// The time of a ruler position (not clamped), nearest unit of the duration's scale (halves up).
ORV_HOST_EXPORT int32_t RulerFloatScreenToTime(const FEE_RulerSpec* spec, double x, TDB_TimeRecord* out);

}  // extern "C"

}  // namespace orv::gp
