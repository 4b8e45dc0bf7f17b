// SPDX-License-Identifier: MIT
// Lightning's per-instance record, kept and stored by the host byte for byte (little-endian,
// 2936 bytes), and the module-wide random state every instance shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect_records.h"

namespace orv::lightning {

constexpr int32_t kMaxVertices = 25;
constexpr int32_t kMinVertices = 3;
constexpr int32_t kBrushSlots = 101;
constexpr int32_t kGlowEntries = 256;

// Parameter indices (0 is the input layer).
enum Param : int32_t {
  ParamInput,
  ParamStart,
  ParamEnd,
  ParamSegments,
  ParamAmplitude,
  ParamDetailLevel,
  ParamDetailAmplitude,
  ParamBranching,
  ParamRebranching,
  ParamBranchAngle,
  ParamBranchSegLength,
  ParamBranchSegments,
  ParamBranchWidth,
  ParamSpeed,
  ParamStability,
  ParamFixedEndpoint,
  ParamWidth,
  ParamWidthVariation,
  ParamCoreWidth,
  ParamOutsideColor,
  ParamInsideColor,
  ParamPullForce,
  ParamPullDirection,
  ParamRandomSeed,
  ParamBlendingMode,
  ParamSimulation,
  ParamCount
};

struct Vec2f {
  float x, y;
};

// A side branch born at one interior vertex.
struct BranchRecord {
  int32_t active;
  float direction;   // radians
  float turnRate;    // radians per step
  float baseWidth;
  float widthSpread;
  float segLength;
  float lengthRatio;
  int32_t lifeLeft;
  uint32_t seed;
  uint32_t genState;
};
static_assert(sizeof(BranchRecord) == 40);
static_assert(offsetof(BranchRecord, active) == 0);
static_assert(offsetof(BranchRecord, direction) == 4);
static_assert(offsetof(BranchRecord, turnRate) == 8);
static_assert(offsetof(BranchRecord, baseWidth) == 12);
static_assert(offsetof(BranchRecord, widthSpread) == 16);
static_assert(offsetof(BranchRecord, segLength) == 20);
static_assert(offsetof(BranchRecord, lengthRatio) == 24);
static_assert(offsetof(BranchRecord, lifeLeft) == 28);
static_assert(offsetof(BranchRecord, seed) == 32);
static_assert(offsetof(BranchRecord, genState) == 36);

static_assert(sizeof(void*) == 4, "the brush cache holds 4-byte handles");

// The f64 lastTime sits at offset 2924, 4-aligned: packed to 4 so the layout holds whatever the
// compiler's alignment of double.
#pragma pack(push, 4)
struct LightningState {
  Vec2f vertexPos[kMaxVertices];  // full-resolution pixels
  Vec2f vertexVel[kMaxVertices];
  int32_t vertexCount;
  float springConstant;
  float strikeAmplitude;
  BranchRecord branches[kMaxVertices];
  ArgbPixel glow[kGlowEntries];
  Handle brushes[kBrushSlots];  // slot k: the brush of class k + 1; 0 = not built
  float cachedCoreWidth;
  uint8_t cachedStart[20];  // the Start point slot's 20 bytes from x
  uint8_t cachedEnd[20];
  ArgbPixel cachedOutside;
  ArgbPixel cachedInside;
  int32_t cachedSegments;
  int32_t cachedSeed;
  float cachedBranching;
  float cachedBranchWidth;
  float cachedWidth;
  float cachedWidthVariation;
  float cachedPullForce;
  float cachedPullDirection;  // degrees
  double lastTime;            // seconds
  int32_t restartPending;
};
#pragma pack(pop)
static_assert(sizeof(LightningState) == 2936);
static_assert(offsetof(LightningState, vertexPos) == 0);
static_assert(offsetof(LightningState, vertexVel) == 200);
static_assert(offsetof(LightningState, vertexCount) == 400);
static_assert(offsetof(LightningState, springConstant) == 404);
static_assert(offsetof(LightningState, strikeAmplitude) == 408);
static_assert(offsetof(LightningState, branches) == 412);
static_assert(offsetof(LightningState, glow) == 1412);
static_assert(offsetof(LightningState, brushes) == 2436);
static_assert(offsetof(LightningState, cachedCoreWidth) == 2840);
static_assert(offsetof(LightningState, cachedStart) == 2844);
static_assert(offsetof(LightningState, cachedEnd) == 2864);
static_assert(offsetof(LightningState, cachedOutside) == 2884);
static_assert(offsetof(LightningState, cachedInside) == 2888);
static_assert(offsetof(LightningState, cachedSegments) == 2892);
static_assert(offsetof(LightningState, cachedSeed) == 2896);
static_assert(offsetof(LightningState, cachedBranching) == 2900);
static_assert(offsetof(LightningState, cachedBranchWidth) == 2904);
static_assert(offsetof(LightningState, cachedWidth) == 2908);
static_assert(offsetof(LightningState, cachedWidthVariation) == 2912);
static_assert(offsetof(LightningState, cachedPullForce) == 2916);
static_assert(offsetof(LightningState, cachedPullDirection) == 2920);
static_assert(offsetof(LightningState, lastTime) == 2924);
static_assert(offsetof(LightningState, restartPending) == 2932);

// The number of vertices in use, kept inside the arrays whatever the record holds.
inline int32_t VertexCount(const LightningState& s) {
  return s.vertexCount < kMinVertices ? kMinVertices : (s.vertexCount > kMaxVertices ? kMaxVertices : s.vertexCount);
}

// The module's generator: one copy per loaded module, shared by every instance.
struct RandomState {
  uint32_t state = 100;
  int32_t spareReady = 0;
  float spareGaussian = 0;
};
inline RandomState g_random;

}  // namespace orv::lightning
