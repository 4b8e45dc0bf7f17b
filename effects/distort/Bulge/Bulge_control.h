// SPDX-License-Identifier: MIT
// Bulge's on-screen control: the ellipse and its four handles drawn in XOR in the layer and
// composition windows, a drag on a handle setting both radii, a drag inside moving the centre.
#pragma once

#include <cstdint>

#include "effect_records.h"

namespace orv::bulge {

// Parameter indices the control reads and writes.
enum ControlParam { CtlHRadius = 1, CtlVRadius = 2, CtlCenter = 3 };
constexpr Fixed kRadiusMax = 8000 << 16;

// Row-vector 3 x 3 matrix: (x, y, 1) x M.
struct Matrix3 {
  double m[9];
};
void MatrixIdentity(Matrix3& m);
void MatrixScaleAbout(Matrix3& m, double sx, double sy, double cx, double cy, const EffectInput* input);
void MatrixRotateAbout(Matrix3& m, double degrees, double cx, double cy, const EffectInput* input);
void TransformFixedPoints(const Matrix3& m, int32_t n, FixedPoint* points);

/// The 64 points of the unit circle in 16.16, rebuilt at each new context.
const FixedPoint* UnitCircle();

int32_t HandleBulgeEvent(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output,
                         UiEventRecord* event);

}  // namespace orv::bulge
