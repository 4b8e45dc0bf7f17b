// SPDX-License-Identifier: MIT
// Borderslope's light terms, kernel record and its two kernels: the bounds of the visible pixels,
// and the lit band inside each side of those bounds.
#pragma once

#include <algorithm>
#include <cstdint>

#include "numeric.h"
#include "utility_table.h"

namespace orv::borderslope {

enum Edge { EdgeTop, EdgeLeft, EdgeBottom, EdgeRight };

struct SlopeRecord {
  Rect16 box;  // the visible pixels' bounds, right and bottom exclusive
  int16_t boxWidth, boxHeight;
  Fixed band;             // width of the lit band in pixels
  int32_t edgeLight[4];   // by Edge; 256 is one level of 0..255
  ArgbPixel lightColor;
  uint8_t lit[4][3][256];  // by Edge, channel (red, green, blue) and level: the lit level
};

/// trunc((c * 256 + l) * light / 65536), clamped to 0..255: exact in 64-bit integers, as in doubles.
constexpr uint8_t LitLevel(int32_t c, int32_t l, int32_t light) {
  return uint8_t(std::clamp<int64_t>((int64_t(c) * 256 + l) * light / 65536, 0, 255));
}

/// The lit level of every level of every channel at every edge, from the light terms and colour.
inline void FillLitLevels(SlopeRecord& r) {
  const uint8_t light[3] = {r.lightColor.red, r.lightColor.green, r.lightColor.blue};
  for (int edge = 0; edge < 4; ++edge)
    for (int k = 0; k < 3; ++k)
      for (int32_t c = 0; c < 256; ++c) r.lit[edge][k][c] = LitLevel(c, r.edgeLight[edge], light[k]);
}

/// 270 degrees minus the light angle, brought into (-180, 180] degrees (Fixed). Wide arithmetic,
/// so no angle a slider holds can wrap it.
constexpr int64_t SlopeAngle(Fixed lightAngle) {
  constexpr int64_t half = int64_t(180) << 16, full = int64_t(360) << 16;
  int64_t a = (int64_t(270) << 16) - lightAngle;
  if (a > half) a -= (a + half - 1) / full * full;
  if (a <= -half) a += (half - a) / full * full;
  return a;
}

/// The four light terms from the sine and cosine (Fixed) and the intensity: 64-bit products, as
/// a full intensity at a right angle gives 65536 x 65536.
inline void EdgeLights(int64_t s, int64_t c, int64_t intensity, int32_t out[4]) {
  out[EdgeTop] = int32_t(-s * intensity / 65536);
  out[EdgeLeft] = int32_t(c * intensity / 65536);
  out[EdgeBottom] = int32_t(s * intensity / 65536);
  out[EdgeRight] = int32_t(-c * intensity / 65536);
}

/// Widens the box (refcon) by every pixel whose alpha is not 0; writes no pixel.
inline int32_t AlphaBoundsKernel(void* refcon, int32_t x, int32_t y, ArgbPixel*, ArgbPixel* out) {
  if (out->alpha == 0) return 0;
  Rect16& box = *static_cast<Rect16*>(refcon);
  if (x < box.left) box.left = int16_t(x);
  if (x + 1 > box.right) box.right = int16_t(x + 1);
  if (y < box.top) box.top = int16_t(y);
  if (y + 1 > box.bottom) box.bottom = int16_t(y + 1);
  return 0;
}

inline int32_t SlopeKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out) {
  const SlopeRecord& r = *static_cast<const SlopeRecord*>(refcon);
  const int16_t dl = int16_t(x - r.box.left), dr = int16_t(r.box.right - x - 1);
  int16_t f = dr;
  int edge = EdgeRight;
  if (dl < dr) f = dl, edge = EdgeLeft;
  const int16_t dt = int16_t(y - r.box.top), db = int16_t(r.box.bottom - y - 1);
  if (dt < db) {
    if (dt < f) f = dt, edge = EdgeTop;
  } else if (db < f) {
    f = db, edge = EdgeBottom;
  }
  if ((int64_t(r.band) + 0xFFFF) >> 16 < f) {
    *out = *in;
    return 0;
  }
  const int32_t v[3] = {r.lit[edge][0][in->red], r.lit[edge][1][in->green], r.lit[edge][2][in->blue]};
  out->alpha = in->alpha;
  if (r.band >> 16 >= f) {
    out->red = uint8_t(v[0]), out->green = uint8_t(v[1]), out->blue = uint8_t(v[2]);
    return 0;
  }
  // The band's last, partial pixel: lit by the part of it the band covers.
  const uint32_t w = uint32_t(f) * 65536 - uint32_t(r.band);
  out->red = uint8_t((w * in->red + (65536 - w) * uint32_t(v[0])) >> 16);
  out->green = uint8_t((w * in->green + (65536 - w) * uint32_t(v[1])) >> 16);
  out->blue = uint8_t((w * in->blue + (65536 - w) * uint32_t(v[2])) >> 16);
  return 0;
}

}  // namespace orv::borderslope
