// SPDX-License-Identifier: MIT
// Quadfit's scanline mapper for quadrilaterals that are not strictly convex: the outline walked
// down two chains of edges from the top corner, each row's span filled by an affine step through
// the source, partial rows and span ends blended with what the output holds.
#pragma once

#include <cstring>

#include "numeric.h"
#include "utility_table.h"

namespace orv::quadfit {

// trunc(a * b / c), through doubles as (b / 65536) / (c / 65536) * (a / 65536) * 65536.
inline Fixed FixedMulDiv(int64_t a, int64_t b, int64_t c) {
  return TruncToInt32((b / 65536.0) / (c / 65536.0) * (a / 65536.0) * 65536.0);
}
// trunc(a / b * 65536); saturated, so the step over a sliver of a pixel cannot overflow.
inline Fixed FixedDiv(int64_t a, int64_t b) { return TruncToInt32(double(a) / double(b) * 65536.0); }

inline uint32_t Word(ArgbPixel p) {
  uint32_t w;
  std::memcpy(&w, &p, 4);
  return w;
}
inline ArgbPixel Pixel(uint32_t w) {
  ArgbPixel p;
  std::memcpy(&p, &w, 4);
  return p;
}

/// a toward b by bits 8 to 15 of the 16.16 weight t (so 0x10000 counts as 0), byte by byte.
inline ArgbPixel BlendPixel(ArgbPixel a, ArgbPixel b, int32_t t) {
  const int32_t t8 = (t >> 8) & 0xFF;
  if (t8 == 0) return a;
  if (t8 == 255) return b;
  auto mix = [t8](uint8_t x, uint8_t y) { return uint8_t(x + (((int32_t(y) - x) * t8) >> 8)); };
  return ArgbPixel{mix(a.alpha, b.alpha), mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)};
}

/// Per-byte average, rounded down.
inline ArgbPixel AveragePixels(ArgbPixel a, ArgbPixel b) {
  return Pixel(((Word(a) >> 1) & 0x7F7F7F7Fu) + ((Word(b) >> 1) & 0x7F7F7F7Fu));
}

// Positions before the first row or column read the first one; at or past the last, the last.
inline int32_t ClampIndex(int32_t i, int32_t size) { return i < 0 ? 0 : (i >= size ? size - 1 : i); }

/// The source along a row at u, filtered by the step du.
inline ArgbPixel FetchRowPixel(const PixelWorld& src, int32_t row, int32_t u, int32_t du) {
  const int32_t W = src.width, col = ClampIndex(u >> 16, W);
  const ArgbPixel* p = PixelAt(src, 0, row);
  if ((u & 0xFFFF) == 0) return p[col];
  if (du < 0x20000) return col == W - 1 ? p[col] : BlendPixel(p[col], p[col + 1], u);
  const int32_t k = du >> 17;
  return col + k >= W ? p[col] : AveragePixels(p[col], p[col + k]);
}

/// The source at (u, v), filtered by the steps du and dv.
inline ArgbPixel FetchSourcePixel(const PixelWorld& src, int32_t u, int32_t v, int32_t du, int32_t dv) {
  const int32_t H = src.height, row = ClampIndex(v >> 16, H);
  if ((v & 0xFFFF) == 0) return FetchRowPixel(src, row, u, du);
  if (dv < 0x20000) {
    if (row == H - 1) return FetchRowPixel(src, row, u, du);
    return BlendPixel(FetchRowPixel(src, row, u, du), FetchRowPixel(src, row + 1, u, du), v);
  }
  const int32_t k = dv >> 17;
  if (row + k >= H) return FetchRowPixel(src, row, u, du);
  return AveragePixels(FetchRowPixel(src, row, u, du), FetchRowPixel(src, row + k, u, du));
}

// The source pixel at (u >> 16, v >> 16), inside the source.
inline ArgbPixel SourceAt(const PixelWorld& src, int32_t u, int32_t v) {
  return *PixelAt(src, ClampIndex(u >> 16, src.width), ClampIndex(v >> 16, src.height));
}

// One chain of edges of the outline: the current edge runs from corner to next.
struct Chain {
  int32_t corner, next, direction;
  int64_t x;    // where the edge crosses the current row
  Fixed slope;  // per whole row

  const FixedPoint& Corner(const FixedPoint* q) const { return q[corner]; }
  const FixedPoint& Next(const FixedPoint* q) const { return q[next]; }
  void Step() {
    corner = next;
    next = (next + direction + 4) % 4;
  }
  bool Flat(const FixedPoint* q) const { return Next(q).y == Corner(q).y; }
  // The point of the source quadrilateral where this edge crosses row y.
  FixedPoint SourceAt(const FixedPoint* src, const FixedPoint* dst, int64_t y) const {
    const int64_t dy = Next(dst).y - int64_t(Corner(dst).y), t = y - Corner(dst).y;
    return {Fixed(src[corner].x + FixedMulDiv(int64_t(src[next].x) - src[corner].x, t, dy)),
            Fixed(src[corner].y + FixedMulDiv(int64_t(src[next].y) - src[corner].y, t, dy))};
  }
};

/// Draws the source quadrilateral src (the layer's rectangle) onto the destination
/// quadrilateral dst of the output, corners in the same cyclic order.
inline void MapRectToQuad(const PixelWorld& source, PixelWorld& output, const FixedPoint src[4],
                          const FixedPoint dst[4]) {
  if (source.width <= 0 || source.height <= 0 || source.data == nullptr) return;
  int64_t yMin = dst[0].y, yMax = dst[0].y;
  int32_t top = 0;
  for (int32_t i = 1; i < 4; ++i) {
    if (dst[i].y < yMin) yMin = dst[i].y, top = i;
    if (dst[i].y > yMax) yMax = dst[i].y;
  }
  if (yMax <= yMin) return;

  Chain left{top, (top + 3) % 4, -1, 0, 0}, right{top, (top + 1) % 4, +1, 0, 0};
  int32_t steps = 0;  // edges taken beyond the first two; at 2 the chains have met
  while (steps < 2 && left.Next(dst).y <= yMin) left.Step(), ++steps;
  while (steps < 2 && right.Next(dst).y <= yMin) right.Step(), ++steps;
  for (Chain* c : {&left, &right}) {
    c->x = c->Corner(dst).x;
    const int64_t dy = c->Next(dst).y - int64_t(c->Corner(dst).y);
    c->slope = dy == 0 ? 0 : FixedDiv(c->Next(dst).x - int64_t(c->Corner(dst).x), dy);
  }

  const int64_t width16 = int64_t(output.width) << 16, height16 = int64_t(output.height) << 16;
  int32_t rowCover = (yMin & 0xFFFF) != 0 ? 0x10000 - int32_t(yMin & 0xFFFF) : 0;
  bool lastRow = false;
  for (int64_t y = yMin; y < yMax;) {
    for (Chain* c : {&left, &right}) {
      while (steps < 2 && c->Next(dst).y <= y) {
        c->Step(), ++steps;
        c->x = c->Corner(dst).x;
        const int64_t dy = c->Next(dst).y - int64_t(c->Corner(dst).y);
        c->slope = dy == 0 ? 0 : FixedDiv(c->Next(dst).x - int64_t(c->Corner(dst).x), dy);
        c->x += FixedMulDiv(c->slope, y - c->Corner(dst).y, 65536);
      }
    }
    if (y >= 0 && y < height16 && right.x != left.x && !left.Flat(dst) && !right.Flat(dst)) {
      const FixedPoint sl = left.SourceAt(src, dst, y), sr = right.SourceAt(src, dst, y);
      const int64_t span = right.x - left.x;
      const bool leftFirst = left.x < right.x;
      int64_t start = leftFirst ? left.x : right.x;
      const int64_t finish = leftFirst ? right.x : left.x;
      int64_t u = leftFirst ? sl.x : sr.x, v = leftFirst ? sl.y : sr.y;
      const int64_t end = finish >= width16 ? width16 : finish - 0x10000;
      const Fixed du = FixedDiv(int64_t(sr.x) - sl.x, span), dv = FixedDiv(int64_t(sr.y) - sl.y, span);
      const int32_t row = int32_t(y >> 16);
      ArgbPixel* out = PixelAt(output, 0, row);
      if (const int32_t f = int32_t(start & 0xFFFF); f != 0) {
        if (start >= 0 && start < end) {
          const int32_t w = rowCover == 0 ? f : 0x10000 - int32_t((int64_t(0x10000 - f) * rowCover) >> 16);
          ArgbPixel& o = out[start >> 16];
          o = BlendPixel(SourceAt(source, int32_t(u), int32_t(v)), o, w);
        }
        const int32_t s = 0x10000 - f;
        u += FixedMulDiv(du, s, 65536), v += FixedMulDiv(dv, s, 65536), start += s;
      }
      int64_t x = start;
      for (; x < end; x += 0x10000, u += du, v += dv) {
        if (x < 0) continue;
        const ArgbPixel p = FetchSourcePixel(source, int32_t(u), int32_t(v), du, dv);
        ArgbPixel& o = out[x >> 16];
        o = rowCover == 0 ? p : BlendPixel(o, p, rowCover);
      }
      // The last pixel stays inside the row even when the span reaches past the right edge.
      if (x >= 0 && x < end + 0x10000 && x < width16) {
        int32_t f = int32_t(finish & 0xFFFF);
        if (rowCover != 0) f = int32_t((int64_t(f) * rowCover) >> 16);
        ArgbPixel& o = out[x >> 16];
        o = BlendPixel(SourceAt(source, int32_t(u), int32_t(v)), o, 0x10000 - f);
      }
    }
    if (rowCover != 0) {
      left.x += FixedMulDiv(left.slope, rowCover, 65536);
      right.x += FixedMulDiv(right.slope, rowCover, 65536);
      y += lastRow ? 0x10000 : rowCover;
      rowCover = 0;
    } else {
      left.x += left.slope, right.x += right.slope;
      y += 0x10000;
    }
    if (y > yMax - 0x10000 && !lastRow) {
      lastRow = true;
      rowCover = int32_t(yMax - y);
    }
  }
}

}  // namespace orv::quadfit
