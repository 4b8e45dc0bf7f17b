// SPDX-License-Identifier: MIT
// Lightning's drawing: jagged segments by midpoint displacement, stamped with round additive glow
// brushes (built once per width class and cached in the instance record), and the branches.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Lightning_sim.h"

namespace orv::lightning {

constexpr float kGlowStep = 1.0f / 192.0f;
constexpr double kSixth = 0.16666666666666666;
constexpr int32_t kMaxDetailLevel = 8;
constexpr int32_t kMaxBranchSegments = 40;

/// Entry i for the distance i / 192 from the stroke's centre line: an outer term and a core term
/// of width coreWidth (none when it is 0).
inline void BuildGlowTable(const EffectInput* input, ArgbPixel outside, ArgbPixel inside, float coreWidth,
                           ArgbPixel* table) {
  for (int32_t i = 0; i < kGlowEntries; ++i) {
    const float d = float(i * double(kGlowStep));
    const double e1 = input->utils->exp(-(double(d) * d));
    const double r = double(d) / coreWidth;
    const double e2 = coreWidth == 0 ? 0.0 : input->utils->exp(-(r * r));
    auto limit = [](int32_t v) { return uint8_t(ClampInt(v, 0, 255)); };
    const int32_t alpha = TruncToInt32(TruncToInt32(e1 * kSixth * 255) + e2 * kSixth * 255);
    table[i] = ArgbPixel{limit(alpha), limit(TruncToInt32(outside.red + inside.red * e2 * kSixth)),
                         limit(TruncToInt32(outside.green + inside.green * e2 * kSixth)),
                         limit(TruncToInt32(outside.blue + inside.blue * e2 * kSixth))};
  }
}

inline void FreeBrushes(const EffectInput* input, LightningState& st) {
  for (Handle& slot : st.brushes)
    if (slot != nullptr) {
      input->utils->disposeHandle(slot);
      slot = nullptr;
    }
}

/// A square brush of N x N pixels whose glow reaches its last entry at distance w / 2.
inline int32_t BuildBrush(const EffectInput* input, int32_t size, float classWidth, const ArgbPixel* glow,
                          Handle* out) {
  const UtilityTable& u = *input->utils;
  Handle h = u.newHandle(uint32_t(size * size) * sizeof(ArgbPixel));
  if (h == nullptr) return ErrOutOfMemory;
  if (int32_t err = u.lockHandle(h)) {
    u.disposeHandle(h);
    return err;
  }
  auto* pixels = static_cast<ArgbPixel*>(*h);
  const int32_t c = size / 2;
  const float k = float(255 / (classWidth * 0.5));
  for (int32_t i = 0; i < size; ++i)
    for (int32_t j = 0; j < size; ++j) {
      const int32_t t = TruncToInt32(k * u.hypot(j - c, i - c));
      pixels[i * size + j] = t < kGlowEntries ? glow[t] : ArgbPixel{0, 0, 0, 0};
    }
  u.unlockHandle(h);
  *out = h;
  return ErrNone;
}

/// Adds the brush with its top-left pixel at (left, top), clipped to the world, each byte
/// saturating at 255.
inline void StampBrush(int64_t left, int64_t top, int32_t size, const ArgbPixel* brush, PixelWorld& world) {
  const int32_t x0 = int32_t(std::max<int64_t>({left, world.extent.left, 0}));
  const int32_t y0 = int32_t(std::max<int64_t>({top, world.extent.top, 0}));
  const int32_t x1 = int32_t(std::min<int64_t>({left + size, world.extent.right, world.width}));
  const int32_t y1 = int32_t(std::min<int64_t>({top + size, world.extent.bottom, world.height}));
  if (x0 >= x1 || y0 >= y1) return;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(brush + (y - top) * size + (x0 - left));
    uint8_t* d = reinterpret_cast<uint8_t*>(PixelAt(world, x0, y));
    for (int32_t i = 0, n = (x1 - x0) * 4; i < n; ++i) {
      const uint32_t v = uint32_t(d[i]) + b[i];
      d[i] = uint8_t(v > 255 ? 255 : v);
    }
  }
}

/// Stamps the brush at every step of the line from (x0, y0) towards (x1, y1), the end point
/// excluded, walking in f32. Lines far longer than any world (ends far outside it) stamp only
/// where the brush can touch the world.
inline void StampLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t size, const ArgbPixel* brush,
                      PixelWorld& world) {
  const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  const int64_t count = std::max(std::llabs(dx), std::llabs(dy));
  if (count == 0) return;
  const int32_t half = size / 2;
  // Nothing of a line whose box lies wholly outside the world can show.
  const int64_t margin = half + 1;
  if (std::max<int64_t>(x0, x1) + margin < 0 || std::min<int64_t>(x0, x1) - margin > world.width ||
      std::max<int64_t>(y0, y1) + margin < 0 || std::min<int64_t>(y0, y1) - margin > world.height)
    return;
  float stepX, stepY;
  if (std::llabs(dy) < std::llabs(dx)) {
    stepX = dx > 0 ? 1.0f : -1.0f;
    stepY = float(dy) / float(dx) * stepX;
  } else {
    stepY = dy > 0 ? 1.0f : -1.0f;
    stepX = float(dx) / float(dy) * stepY;
  }
  constexpr int64_t kWalkLimit = int64_t(1) << 20;
  if (count <= kWalkLimit) {
    float fx = float(x0), fy = float(y0);
    for (int64_t k = 0; k < count; ++k) {
      StampBrush(int64_t(TruncToInt32(fx)) - half, int64_t(TruncToInt32(fy)) - half, size, brush, world);
      fx += stepX;
      fy += stepY;
    }
    return;
  }
  // A line from far outside: only the steps whose major coordinate lies near the world.
  const bool alongX = std::llabs(dy) < std::llabs(dx);
  const int64_t start = alongX ? x0 : y0, extent = alongX ? world.width : world.height;
  const int64_t sign = (alongX ? dx : dy) > 0 ? 1 : -1;
  int64_t kFirst = sign > 0 ? -margin - start : start - extent - margin;
  int64_t kLast = sign > 0 ? extent + margin - start : start + margin;
  kFirst = std::max<int64_t>(kFirst, 0);
  kLast = std::min<int64_t>(kLast, count - 1);
  for (int64_t k = kFirst; k <= kLast; ++k)
    StampBrush(TruncToInt64(x0 + double(k) * stepX) - half, TruncToInt64(y0 + double(k) * stepY) - half, size, brush,
               world);
}

/// One line with the brush of the width's class (built on first use); then the user's answer.
inline int32_t StampSegment(EffectInput* input, LightningState& st, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            float width, PixelWorld& output) {
  const UtilityTable& u = *input->utils;
  const int32_t brushClass = !(width >= 2.0f) ? 2 : std::min(101, TruncToInt32(double(width) + 1.0));
  const int32_t size = (brushClass + 1) | 1;
  Handle& slot = st.brushes[brushClass - 1];
  if (slot == nullptr)
    if (int32_t err = BuildBrush(input, size, float(brushClass), st.glow, &slot)) return err;
  if (int32_t err = u.lockHandle(slot)) return err;
  StampLine(x0, y0, x1, y1, size, static_cast<const ArgbPixel*>(*slot), output);
  u.unlockHandle(slot);
  return input->abortCheck(input->effectRef);
}

/// A jagged line: `level` rounds of midpoint displacement of amplitude halving each round, then
/// 2^level stamped lines. Every segment takes 255 draws whatever its level. A segment without a
/// direction (length 0, an end not finite) draws nothing but is asked about interruption as often.
inline int32_t DrawSegment(EffectInput* input, LightningState& st, float x0, float y0, float x1, float y1,
                           int32_t level, float amplitude, float width, PixelWorld& output) {
  const int32_t L = ClampInt(level, 0, kMaxDetailLevel);
  const int32_t lines = 1 << L, s = 256 >> L;
  const double dx = double(x1) - x0, dy = double(y1) - y0;
  const double length = input->utils->hypot(dx, dy);
  if (!(length > 0) || !std::isfinite(length) || !std::isfinite(x0) || !std::isfinite(y0)) {
    for (int32_t i = 0; i < 255; ++i) NextRandom();
    for (int32_t j = 0; j < lines; ++j)
      if (int32_t err = input->abortCheck(input->effectRef)) return err;
    return ErrNone;
  }
  const double g = 1 / length, qx = -dy * g, qy = dx * g;
  float off[257] = {};
  double a = amplitude;
  for (int32_t l = 1; l <= L; ++l) {
    a *= 0.5;
    const int32_t h = 256 >> l;
    for (int32_t p = h; p < 257; p += 2 * h) off[p] = float((double(off[p - h]) + off[p + h]) * 0.5 + UniformSigned() * a);
  }
  for (int32_t i = 0; i < 256 - lines; ++i) NextRandom();
  const double ex = dx / 256, ey = dy / 256;
  auto X = [&](int32_t p) { return TruncToInt32(x0 + p * ex + off[p] * qx); };
  auto Y = [&](int32_t p) { return TruncToInt32(y0 + p * ey + off[p] * qy); };
  for (int32_t j = s; j <= 256; j += s)
    if (int32_t err = StampSegment(input, st, X(j - s), Y(j - s), X(j), Y(j), width, output)) return err;
  return ErrNone;
}

// What the branches of one render share.
struct BranchStyle {
  float rebranching, branchAngle;
  int32_t detailLevel;
  float detailAmplitude, dsX, dsY;
};

/// One branch segment from (x, y), then the rest of the branch and, by the branch's own
/// generator, a fork from the same point.
inline int32_t DrawBranch(EffectInput* input, LightningState& st, float x, float y, BranchRecord& R, float scale,
                          const BranchStyle& b, int32_t segmentsLeft, PixelWorld& output) {
  const double len = NormalSample(input, R.segLength, float(double(R.segLength) * 0.5));
  const double angle = NormalSample(input, R.direction, float(b.branchAngle * kDegToRad));
  const float x1 = float(x + len * input->utils->cos(angle)), y1 = float(y + len * input->utils->sin(angle));
  if (segmentsLeft <= 0) return ErrNone;
  const float bw = float(NormalSample(input, R.baseWidth, float(double(R.baseWidth) * R.widthSpread)) * b.dsX * scale);
  if (int32_t err = DrawSegment(input, st, float(double(x) * b.dsX), float(double(y) * b.dsY), float(double(x1) * b.dsX),
                                float(double(y1) * b.dsY), b.detailLevel, float(double(R.lengthRatio) * b.detailAmplitude),
                                bw, output))
    return err;
  if (int32_t err = DrawBranch(input, st, x1, y1, R, float(scale * NormalSample(input, 0.9f, 0.1f)), b,
                               segmentsLeft - 1, output))
    return err;
  if (BranchUniform(&R.genState) < b.rebranching)
    return DrawBranch(input, st, x1, y1, R, float(scale * NormalSample(input, 0.9f, 0.1f)), b, segmentsLeft - 1, output);
  return ErrNone;
}

inline int32_t StartBranch(EffectInput* input, LightningState& st, int32_t vertex, const BranchStyle& b,
                           int32_t branchSegments, PixelWorld& output) {
  BranchRecord& R = st.branches[vertex];
  R.genState = R.seed;
  const int32_t m = TruncToInt32(BranchUniform(&R.genState) * ClampInt(branchSegments, 0, kMaxBranchSegments));
  return DrawBranch(input, st, st.vertexPos[vertex].x, st.vertexPos[vertex].y, R, 1.0f, b, m, output);
}

/// The bolt from its first vertex to its last, thinning by an eighth of each branch's width at
/// the vertex the branch leaves from; a branch is drawn before the segment that ends at it.
inline int32_t DrawBolt(EffectInput* input, LightningState& st, float width, float widthVariation,
                        const BranchStyle& b, int32_t branchSegments, PixelWorld& output) {
  const int32_t n = VertexCount(st);
  float w = width;
  for (int32_t i = 1; i <= n - 1; ++i) {
    if (st.branches[i].active != 0) {
      const int32_t err = StartBranch(input, st, i, b, branchSegments, output);
      w = float(w - double(st.branches[i].baseWidth) * 0.125);
      if (w < 1.0f) w = 1.0f;
      if (err != ErrNone) return err;
    }
    const float sw = float(NormalSample(input, w, float(double(w) * widthVariation)));
    const Vec2f& p = st.vertexPos[i - 1];
    const Vec2f& q = st.vertexPos[i];
    if (int32_t err = DrawSegment(input, st, float(double(p.x) * b.dsX), float(double(p.y) * b.dsY),
                                  float(double(q.x) * b.dsX), float(double(q.y) * b.dsY), b.detailLevel,
                                  b.detailAmplitude, float(double(sw) * b.dsX), output))
      return err;
  }
  return ErrNone;
}

}  // namespace orv::lightning
