// SPDX-License-Identifier: MIT
// Lightning's random generators and the bolt model: a chain of vertices on springs under a steady
// pull, struck anew when it drifts from a calm shape, with short-lived branches at its vertices.
// Maths runs in double; what the record holds is stored as f32 after each operation.
#pragma once

#include <cmath>
#include <limits>

#include "Lightning_state.h"
#include "numeric.h"
#include "utility_table.h"

namespace orv::lightning {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kThirtyDegrees = 0.5235987755982988;
constexpr float kSubstep = 0.005f;
constexpr float kTenth = 0.1f;

inline uint32_t NextRandom() {
  g_random.state = g_random.state * 1664525u + 1013904223u;
  return g_random.state;
}

inline void SeedRandom(uint32_t v) {
  g_random.state = v;
  g_random.spareReady = 0;
}

inline double UniformUnit() { return NextRandom() * (1.0 / 4294967296.0); }
inline double UniformSigned() { return NextRandom() * (1.0 / 2147483648.0) - 1.0; }

// Standard normal by the polar method; the second value of each pair is kept for the next call.
inline double NextGaussian(const EffectInput* input) {
  if (g_random.spareReady != 0) {
    g_random.spareReady = 0;
    return g_random.spareGaussian;
  }
  float g1, g2, s;
  do {
    g1 = float(UniformSigned());
    g2 = float(UniformSigned());
    s = float(double(g1) * g1 + double(g2) * g2);
  } while (!(s > 0 && s < 1));
  const double f = input->utils->sqrt(-2.0 * input->utils->log(s) / s);
  g_random.spareGaussian = float(g1 * f);
  g_random.spareReady = 1;
  return g2 * f;
}

inline double NormalSample(const EffectInput* input, float mean, float sigma) {
  return NextGaussian(input) * sigma + mean;
}

inline uint32_t BranchRandom(uint32_t* genState) {
  *genState = *genState * 1664525u + 1013904223u;
  return *genState;
}
inline double BranchUniform(uint32_t* genState) { return BranchRandom(genState) * (1.0 / 4294967296.0); }

/// Regenerates the interior vertices and their velocities about the line from the first to the
/// last vertex. A bolt whose ends coincide has no normal: its interior lies on the first vertex,
/// at rest.
inline void StrikeBolt(const EffectInput* input, LightningState& st, float amplitude) {
  st.strikeAmplitude = amplitude;
  const int32_t n = VertexCount(st);
  Vec2f* P = st.vertexPos;
  Vec2f* V = st.vertexVel;
  const double dx = double(P[n - 1].x) - P[0].x, dy = double(P[n - 1].y) - P[0].y;
  const double length = input->utils->hypot(dx, dy);
  if (!(length > 0) || !std::isfinite(length)) {
    for (int32_t i = 1; i <= n - 2; ++i) {
      P[i] = P[0];
      V[i] = Vec2f{0, 0};
    }
    return;
  }
  const double px = dy / length, py = -dx / length;
  const double stepX = dx / (n - 1), stepY = dy / (n - 1);
  double baseX = P[0].x, baseY = P[0].y;
  for (int32_t i = 1; i <= n - 2; ++i) {
    baseX += stepX;
    baseY += stepY;
    const double r1 = (UniformUnit() - 0.5) * amplitude;
    P[i].x = float(baseX + r1 * px);
    P[i].y = float(baseY + r1 * py);
    const double r2 = (UniformUnit() - 0.5) * amplitude * 0.1;
    P[i].x = float(P[i].x + r2 * py);
    P[i].y = float(P[i].y + r2 * px);
    const double r3 = (UniformUnit() - 0.5) * amplitude * 0.1;
    V[i].x = float(r3 * px);
    V[i].y = float(r3 * py);
    const double r4 = (UniformUnit() - 0.5) * amplitude * 0.01;
    V[i].x = float(V[i].x + r4 * py);
    V[i].y = float(V[i].y + r4 * px);
  }
}

/// speed × 10 substeps of the undamped springs; the end vertices stay put. Direction 0 pulls up,
/// 90 to the right.
inline void StepSprings(const EffectInput* input, LightningState& st, float pullForce, float pullDirection,
                        int32_t speed) {
  const double theta = pullDirection * kDegToRad;
  const double pullX = pullForce * input->utils->sin(theta), pullY = -pullForce * input->utils->cos(theta);
  const int32_t n = VertexCount(st);
  const double k = st.springConstant;
  const int32_t substeps = speed > 20 ? 200 : speed * 10;
  Vec2f* P = st.vertexPos;
  Vec2f* V = st.vertexVel;
  for (int32_t step = 0; step < substeps; ++step) {
    double prevX = P[0].x, prevY = P[0].y;
    for (int32_t i = 1; i <= n - 2; ++i) {
      const double ax = k * (double(P[i + 1].x) - P[i].x) + k * (prevX - P[i].x) + pullX;
      const double ay = k * (double(P[i + 1].y) - P[i].y) + k * (prevY - P[i].y) + pullY;
      prevX = P[i].x;
      prevY = P[i].y;
      P[i].x = float(P[i].x + double(V[i].x) * kSubstep);
      P[i].y = float(P[i].y + double(V[i].y) * kSubstep);
      V[i].x = float(V[i].x + ax * kSubstep);
      V[i].y = float(V[i].y + ay * kSubstep);
    }
  }
}

/// How far the bolt has drifted from a straight, evenly spaced one, relative to the strike
/// amplitude. Infinite where it cannot be measured (ends together, no amplitude), so that the
/// stability test fails and the bolt is struck anew.
inline float MeasureInstability(const EffectInput* input, const LightningState& st, float pullForce) {
  const int32_t n = VertexCount(st);
  const Vec2f* P = st.vertexPos;
  const double a = st.strikeAmplitude;
  const double A = double(P[n - 1].y) - P[0].y, B = double(P[0].x) - P[n - 1].x;
  const double lineLength = input->utils->hypot(A, B);
  const double denominator = (1 + double(kTenth) * pullForce) * a * a;
  if (!(lineLength > 0) || !(denominator != 0)) return std::numeric_limits<float>::infinity();
  const double m = input->utils->hypot(double(P[n - 1].x) - P[0].x, double(P[n - 1].y) - P[0].y) / (n - 1);
  double s1 = 0;
  for (int32_t i = 1; i <= n - 1; ++i) {
    const double d = input->utils->hypot(double(P[i].x) - P[i - 1].x, double(P[i].y) - P[i - 1].y) - m;
    s1 += d * d / (n - 1);
  }
  const double C = A * P[0].x + B * P[0].y, g = 1 / lineLength;
  double s2 = 0;
  for (int32_t i = 1; i <= n - 2; ++i) {
    const double d = (A * P[i].x + B * P[i].y - C) * g;
    s2 += d * d / (n - 2);
  }
  return float(2 * (s1 + s2) / denominator);
}

/// Births, turns and deaths of the branches at the interior vertices.
inline void StepBranches(const EffectInput* input, LightningState& st, float branching, float segLengthRatio,
                         float branchWidth, float width, float widthVariation, int32_t speed) {
  const int32_t n = VertexCount(st);
  const Vec2f* P = st.vertexPos;
  const int32_t s = ClampInt(speed, 1, 20);  // Speed divides the branch life
  const float theta0 = float(input->utils->atan2(double(P[n - 1].y) - P[0].y, double(P[n - 1].x) - P[0].x));
  for (int32_t i = 1; i <= n - 2; ++i) {
    BranchRecord& R = st.branches[i];
    const double segment = input->utils->hypot(double(P[i + 1].x) - P[i].x, double(P[i + 1].y) - P[i].y);
    if (R.active == 0 && UniformUnit() < branching) {
      R.active = 1;
      R.direction = theta0;
      R.turnRate = float(NextGaussian(input) * s * kDegToRad);
      R.baseWidth = float(NormalSample(input, width, float(double(width) * widthVariation)) * branchWidth);
      R.widthSpread = float(double(widthVariation) * branchWidth);
      R.segLength = float(segLengthRatio * segment);
      R.lengthRatio = segLengthRatio;
      const float q = float(40 / s);
      R.lifeLeft = TruncToInt32(NormalSample(input, q, q) + 1);
      R.seed = NextRandom();
    }
    if (R.active != 0) {
      R.direction = float(double(R.direction) + R.turnRate);
      const int32_t before = R.lifeLeft;
      if (before != INT32_MIN) R.lifeLeft = before - 1;
      if (before == 0 || std::fabs(double(R.direction) - theta0) > kThirtyDegrees) R.active = 0;
    }
  }
}

}  // namespace orv::lightning
