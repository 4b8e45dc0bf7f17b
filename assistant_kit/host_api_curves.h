// SPDX-License-Identifier: MIT
// Further host operations (liborvane.so) that the smoothing assistant calls: curve fitting,
// frame steps and counts, key tangents on a stream copy, stream texts, list item writes, handle
// locks and the cursor. Errors as in host_api.h.
#pragma once

#include <cstdint>

#include "host_api.h"

namespace orv::gp {

// A point of a fitted chain (a list item of 16 bytes), or of a sample buffer.
struct BezPoint {
  double x, y;
};
static_assert(sizeof(BezPoint) == 16);

// One cubic segment as the curve routines take it: the value 2 and its four points.
struct BEZ_Curve {
  int32_t kind;  // always 2
  const BezPoint* points[4];
};
static_assert(sizeof(BEZ_Curve) == 20);
constexpr int32_t kBezCurveKind = 2;

// BEE_GetStreamText's block: name, units and the dimension names, each a C string of 32 bytes.
struct StreamTextBlock {
  char name[32];
  char units[32];
  char dimensionNames[4][32];
};
static_assert(sizeof(StreamTextBlock) == 192);

struct Cursor {
  uint16_t data[16];
  uint16_t mask[16];
  int16_t hotSpot[2];
};
static_assert(sizeof(Cursor) == 68);
using CursHandle = Cursor**;
constexpr int16_t kWatchCursor = 4;

struct QDGlobals {
  uint8_t black[8];
  Cursor arrow;
  int32_t randSeed;
  uint8_t white[8];
  uint8_t gray[8];  // the 50% checkerboard
};
// The host's cursors in G_cursors: 1 and 2 the zoom tool's (in, out), 9 the hand, 10 busy.
constexpr int16_t kHostCursorCount = 16;

extern "C" {

/// Fits a chain of cubic segments through n points (n >= 2) so that no point lies farther than
/// the square root of `tolerance2` from it: chain points knot, control, control, knot, ... in a
/// new list of BezPoint items that the caller disposes. `iterations` bounds the reparameterising
/// steps per segment. With `knots` non-null, a second list receives per knot the int32 index of
/// the point it lies on. The first and last points are the chain's end knots exactly.
ORV_HOST_EXPORT int32_t BEZ_FitMultipleCurvesIterate(const BezPoint* points, int32_t n, double tolerance2,
                                                     int32_t iterations, LIST_H* chain, LIST_H* knots);
/// The parameter t in [0, 1] at which the segment's x(t) equals x (clamped to the ends).
ORV_HOST_EXPORT int32_t BEZ_TFromX(const BEZ_Curve* curve, double x, double* t);
/// Splits the segment at t into two: five points out, in the order (left first control, right
/// first control, split point, left second control, right second control).
ORV_HOST_EXPORT int32_t BEZ_SubdivideCurve(const BEZ_Curve* curve, double t, BezPoint* five);

ORV_HOST_EXPORT int32_t LIST_SetItem(const void* item, int32_t index, LIST_H list, int32_t zero);
ORV_HOST_EXPORT int32_t LIST_Lock(int32_t one, LIST_H list);
ORV_HOST_EXPORT void HLock(void** handle);
ORV_HOST_EXPORT void HUnlock(void** handle);

ORV_HOST_EXPORT int32_t BEE_CompToLayerDuration(BEE_LayerH layer, const TDB_TimeRecord* in, TDB_TimeRecord* out);
/// Selector 0: the first frame-grid time strictly after `in`; 1: the last one strictly before.
ORV_HOST_EXPORT int32_t BEE_GetItemStepTime(BEE_ItemH composition, int32_t selector, const TDB_TimeRecord* in,
                                            TDB_TimeRecord* out);
/// The frame-grid points in a closed span of `duration` (>= 0): floor(duration / frame) + 1.
ORV_HOST_EXPORT int32_t TDB_CountFrames(const TDB_TimeRecord* duration, const TDB_TimeRecord* frameDuration,
                                        int32_t zero, int32_t* out);
ORV_HOST_EXPORT int32_t TDB_SetKeyTangentsF(TDB_StreamH stream, int16_t key, int32_t minusOne, const double* inX,
                                            const double* inY, const double* outX, const double* outY);
ORV_HOST_EXPORT int32_t TDB_SetKeySpaceTangentsF(TDB_StreamH stream, int16_t key, int32_t minusOne,
                                                 const double* in, const double* out);
ORV_HOST_EXPORT int32_t BEE_GetStreamText(BEE_LayerH layer, int16_t stream, int32_t selector,
                                          StreamTextBlock* block);

ORV_HOST_EXPORT CursHandle _GetCursor(int16_t id);
ORV_HOST_EXPORT void _SetCursor(const Cursor* cursor);
ORV_HOST_EXPORT extern QDGlobals qd;
ORV_HOST_EXPORT extern CursHandle G_cursors[kHostCursorCount];

}  // extern "C"

}  // namespace orv::gp
