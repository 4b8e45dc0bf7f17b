// SPDX-License-Identifier: MIT
// Planeturn's 4 x 4 matrix library (row vectors, translation in the last row), the projective map
// from screen pixels back to the layer, the two row kernels and the wireframe preview.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "numeric.h"
#include "utility_table.h"

namespace orv::planeturn {

using Matrix = double[4][4];
using SqrtFn = Math1Fn;

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kTiny = 1e-12;

/// out = (in.x, in.y, in.z, 1) · M; out may be in.
inline void TransformPoint(double* out, const double* in, const Matrix M) {
  double r[3];
  for (int j = 0; j < 3; ++j) r[j] = in[0] * M[0][j] + in[1] * M[1][j] + in[2] * M[2][j] + M[3][j];
  std::memcpy(out, r, sizeof r);
}

inline void CopyMatrix(Matrix dst, const Matrix src) { std::memcpy(dst, src, sizeof(double) * 16); }

inline void IdentityMatrix(Matrix M) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) M[i][j] = i == j ? 1.0 : 0.0;
}

/// out = A · B, through a temporary so out may be A or B.
inline void MultiplyMatrix(Matrix out, const Matrix A, const Matrix B) {
  Matrix t;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) t[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j] + A[i][3] * B[3][j];
  CopyMatrix(out, t);
}

inline void CrossProduct(double* out, const double* a, const double* b) {
  const double r[3] = {a[1] * b[2] - b[1] * a[2], a[2] * b[0] - b[2] * a[0], a[0] * b[1] - a[1] * b[0]};
  std::memcpy(out, r, sizeof r);
}

inline double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Normalises v in place when it is longer than 1e-12.
inline void Normalise(double* v, SqrtFn sqrt) {
  const double length = sqrt(Dot(v, v));
  if (length > kTiny)
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

/// A unit vector perpendicular to v.
inline void PerpendicularUnit(double* out, const double* vIn, int isUnit, SqrtFn sqrt) {
  double v[3] = {vIn[0], vIn[1], vIn[2]};
  if (isUnit == 0) Normalise(v, sqrt);
  double c[3] = {0, 1, 0};
  double d = v[1];
  if (d > 0.7071 || d < -0.7071) {
    c[1] = 0, c[2] = 1;
    d = v[2];
  }
  for (int i = 0; i < 3; ++i) out[i] = c[i] - d * v[i];
  Normalise(out, sqrt);
}

/// The rotation by `angle` radians about the unit axis a through the origin: Fᵀ · R · F with F's
/// rows a, u, a × u, turning u towards a × u for a positive angle.
inline void AxisRotation(Matrix M, const double* a, double angle, SqrtFn sqrt, Math1Fn sin, Math1Fn cos) {
  double u[3], w[3];
  PerpendicularUnit(u, a, 1, sqrt);
  CrossProduct(w, a, u);
  Matrix F, Ft, R;
  IdentityMatrix(F);
  for (int j = 0; j < 3; ++j) F[0][j] = a[j], F[1][j] = u[j], F[2][j] = w[j];
  IdentityMatrix(Ft);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) Ft[i][j] = F[j][i];
  IdentityMatrix(R);
  const double c = cos(angle), s = sin(angle);
  R[1][1] = c, R[1][2] = s, R[2][1] = -s, R[2][2] = c;
  MultiplyMatrix(M, Ft, R);
  MultiplyMatrix(M, M, F);
}

// The render's working record, handed to iterate as the kernels' record.
struct PlaneRecord {
  double eye[3];
  double normal[3];
  double light[3];
  double edge1[3], edge2[3];
  double corners[4][4];  // top-left, top-right, bottom-right, bottom-left
  double W, H, halfW, halfH;
  uint8_t specular;
  int32_t width, height;
  double coef[9];
  int32_t minX, maxX, minY, maxY;
  SampleSpec spec;
  uint32_t effectRef;
  SqrtFn sqrt;
  SampleFn sampler;
  bool mappable;  // false: edge-on, at or behind the eye, or not finite (a transparent frame)
};

/// The projected corners (with the extra 1 on x the kernels match), the normalised adjoint of the
/// unit square's map onto them, and their pixel box widened by 5. Corners are still centred.
inline int32_t SetupPlaneMapping(PlaneRecord& r, double D) {
  double x[4], y[4];
  r.mappable = true;
  for (int i = 0; i < 4; ++i) {
    const double k = 1 + r.corners[i][2] / D;
    if (!(k > 0)) r.mappable = false;
    x[i] = r.corners[i][0] / k + r.halfW + 1;
    y[i] = r.corners[i][1] / k + r.halfH;
  }
  const double sx = x[0] - x[1] + x[2] - x[3], sy = y[0] - y[1] + y[2] - y[3];
  const double dx1 = x[1] - x[2], dx2 = x[3] - x[2], dy1 = y[1] - y[2], dy2 = y[3] - y[2];
  const double det = dx1 * dy2 - dx2 * dy1;
  // An edge-on plane projects onto a line: its det vanishes but for rounding.
  if (!(std::fabs(det) > 1e-9 * r.W * r.H)) {
    r.mappable = false;
    std::fill(std::begin(r.coef), std::end(r.coef), 0.0);
  } else {
    const double g = (sx * dy2 - dx2 * sy) / det, h = (dx1 * sy - sx * dy1) / det;
    const double a = x[1] - x[0] + g * x[1], b = x[3] - x[0] + h * x[3];
    const double d = y[1] - y[0] + g * y[1], e = y[3] - y[0] + h * y[3];
    const double c[9] = {e - y[0] * h, x[0] * h - b, b * y[0] - x[0] * e, y[0] * g - d, a - x[0] * g,
                         x[0] * d - a * y[0], d * h - e * g, b * g - a * h, a * e - b * d};
    double hi = 1.0, lo = -1.0;
    for (double v : c) hi = std::max(hi, v), lo = std::min(lo, v);
    const double s = std::fabs(lo) > hi ? lo : hi;
    for (int i = 0; i < 9; ++i) {
      r.coef[i] = c[i] / (s * 0.125);
      if (!std::isfinite(r.coef[i])) r.mappable = false;
    }
  }
  int64_t minX = TruncToInt32(x[0]), maxX = minX, minY = TruncToInt32(y[0]), maxY = minY;
  for (int i = 1; i < 4; ++i) {
    const int64_t tx = TruncToInt32(x[i]), ty = TruncToInt32(y[i]);
    minX = std::min(minX, tx), maxX = std::max(maxX, tx), minY = std::min(minY, ty), maxY = std::max(maxY, ty);
  }
  auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  r.minX = clamp32(minX - 5), r.maxX = clamp32(maxX + 5), r.minY = clamp32(minY - 5), r.maxY = clamp32(maxY + 5);
  return 0;
}

inline void ClearRow(ArgbPixel* out, int32_t width) { std::memset(out, 0, size_t(width) * sizeof(ArgbPixel)); }

/// Draft quality: the map evaluated per pixel in doubles and a point sample.
inline int32_t PlaneDraftKernel(void* refcon, int32_t, int32_t y, ArgbPixel*, ArgbPixel* out) {
  const PlaneRecord& r = *static_cast<const PlaneRecord*>(refcon);
  if (y < r.minY || y > r.maxY) {
    ClearRow(out, r.width);
    return 0;
  }
  const double* c = r.coef;
  const double du = c[0] * r.width * 65536, dv = c[3] * r.height * 65536, dw = c[6];
  double U = (c[1] * y + c[2]) * r.width * 65536, V = (c[4] * y + c[5]) * r.height * 65536, Wh = c[7] * y + c[8];
  for (int32_t col = 0; col < r.width; ++col) {
    U += du, V += dv, Wh += dw;
    if (col < r.minX || col > r.maxX || Wh == 0) {
      out[col] = ArgbPixel{0, 0, 0, 0};
      continue;
    }
    r.sampler(r.effectRef, TruncToInt32(U / Wh), TruncToInt32(V / Wh), &r.spec, &out[col]);
  }
  return 0;
}

/// What the highlight adds at a layer position (16.16): the mirrored light seen from the eye,
/// to the eighth power.
inline int16_t SpecularTerm(const PlaneRecord& r, int16_t strength, Fixed x, Fixed y) {
  const double lx = x / 65536.0, ly = y / 65536.0;
  if (lx < -8 || ly < -8 || lx > r.width + 8 || ly > r.height + 8) return 0;
  double P[3], L[3], V[3], R[3];
  for (int i = 0; i < 3; ++i) P[i] = r.corners[0][i] + lx * r.edge1[i] + ly * r.edge2[i];
  for (int i = 0; i < 3; ++i) L[i] = P[i] - r.light[i], V[i] = P[i] - r.eye[i];
  Normalise(L, r.sqrt);
  Normalise(V, r.sqrt);
  const double ln = Dot(L, r.normal);
  for (int i = 0; i < 3; ++i) R[i] = 2 * ln * r.normal[i] - L[i];
  const double s = std::max(0.0, Dot(V, R));
  const double s8 = (s * s) * (s * s) * ((s * s) * (s * s));
  return int16_t(TruncToInt32(s8 * 255 * strength * 0.00392156862745098));
}

// A pixel's footprint and sampling point from the layer positions (16.16, before truncation) of
// its own point [0] and of its neighbours right [1], right and below [2] and below [3], worked in
// Int: 32 bits when every position fits, else 64 as TruncToInt64 gives them.
template <typename Int>
void MapFootprint(const double* qx, const double* qy, SampleSpec& spec, Fixed& px, Fixed& py) {
  auto trunc = [](double q) { return Int(sizeof(Int) == 4 ? TruncToInt32(q) : TruncToInt64(q)); };
  // Half the largest gap from the point to a neighbour, held to 1 .. 16 layer pixels first. Gaps
  // are taken unsigned, so points at opposite ends of Int's range cannot overflow.
  auto halfSpread = [&trunc](const double* q) {
    using Gap = std::make_unsigned_t<Int>;
    const Int a = trunc(q[0]);
    auto gap = [a, &trunc](double v) {
      const Int b = trunc(v);
      return b >= a ? Gap(b) - Gap(a) : Gap(a) - Gap(b);
    };
    return int32_t(std::clamp<Gap>(std::max({gap(q[1]), gap(q[2]), gap(q[3])}), 0x10000, 0x100000)) >> 1;
  };
  const int32_t fx = halfSpread(qx), fy = halfSpread(qy);
  spec.footprintWidth = fx;
  spec.footprintHeight = fy;
  spec.footprintArea = Fixed(uint64_t(fx) * uint32_t(fy) / 65536 * 4);
  px = Fixed(std::clamp<int64_t>(trunc(qx[0]), INT32_MIN, INT32_MAX));
  py = Fixed(std::clamp<int64_t>(trunc(qy[0]), INT32_MIN, INT32_MAX));
}

/// Best quality: forward differences rounded to 16.16 integers, an area sample over the footprint
/// of the pixel's neighbours, and the highlight.
inline int32_t PlaneBestKernel(void* refcon, int32_t, int32_t y, ArgbPixel*, ArgbPixel* out) {
  const PlaneRecord& r = *static_cast<const PlaneRecord*>(refcon);
  if (y < r.minY || y > r.maxY) {
    ClearRow(out, r.width);
    return 0;
  }
  const double* c = r.coef;
  const double sw = double(r.width) * 65536, sh = double(r.height) * 65536;
  // The steps and row starts are whole numbers, rounded once per row, and kept in doubles: with
  // coefficients of at most 8 and rows and columns below 2^16 every sum below stays under 2^52, so
  // the doubles add as exactly as 64-bit integers would (and divide without conversions).
  auto rh = [](double v) { return double(RoundToInt64(v)); };
  const double du = rh(c[0] * sw), dv = rh(c[3] * sh), dw = rh(c[6] * 65536);
  const double duY = rh(c[1] * sw), dvY = rh(c[4] * sh), dwY = rh(c[7] * 65536);
  double U = rh((c[1] * y + c[2]) * sw), V = rh((c[4] * y + c[5]) * sh), Wh = rh((c[7] * y + c[8]) * 65536);
  SampleSpec spec = r.spec;  // the footprint changes per pixel; the record's stays as it is
  // A pixel's right and lower-right neighbours are the next pixel's own point and lower neighbour,
  // so each pixel maps two new points and takes the other two from the pixel before.
  bool carried = false;
  double qx[4] = {}, qy[4] = {};
  for (int32_t col = 0; col < r.width; ++col) {
    U += du, V += dv, Wh += dw;
    const bool fromBefore = carried;
    carried = false;
    if (col < r.minX || col > r.maxX || Wh == 0 || Wh + dw == 0 || Wh + dwY == 0 || Wh + dw + dwY == 0) {
      out[col] = ArgbPixel{0, 0, 0, 0};
      continue;
    }
    // The layer position at screen accumulators (u, v, w): u / w and v / w in 16.16.
    auto map = [&qx, &qy](int k, double u, double v, double w) {
      qx[k] = u / w * 65536, qy[k] = v / w * 65536;
    };
    if (!fromBefore) {
      map(0, U, V, Wh);
      map(3, U + duY, V + dvY, Wh + dwY);
    }
    map(1, U + du, V + dv, Wh + dw);
    map(2, U + du + duY, V + dv + dvY, Wh + dw + dwY);
    // Far from the layer (towards the horizon) the positions pass 32 bits. A NaN, which a divisor
    // other than 0 cannot give, would become 0 in either width.
    double far = 0;
    for (int k = 0; k < 4; ++k) far = std::max({far, std::fabs(qx[k]), std::fabs(qy[k])});
    Fixed px, py;
    if (far < 2147483648.0) MapFootprint<int32_t>(qx, qy, spec, px, py);
    else MapFootprint<int64_t>(qx, qy, spec, px, py);
    r.sampler(r.effectRef, px, py, &spec, &out[col]);
    if (r.specular != 0 && out[col].alpha != 0) {
      const int32_t s = SpecularTerm(r, 255, px, py);
      out[col].red = uint8_t(std::min(255, out[col].red + s));
      out[col].green = uint8_t(std::min(255, out[col].green + s));
      out[col].blue = uint8_t(std::min(255, out[col].blue + s));
    }
    qx[0] = qx[1], qy[0] = qy[1], qx[3] = qx[2], qy[3] = qy[2];
    carried = true;
  }
  return 0;
}

// --- wireframe ---------------------------------------------------------------------------------------

constexpr uint32_t kShadow = 0x000000FF;  // opaque black
constexpr uint32_t kLine = 0xFFFFFFFF;    // opaque white
constexpr uint32_t kMarkOn = 0xFF00FF00;  // the highlight on the plane
constexpr uint32_t kMarkOff = 0xFFFF0000;

inline void PlotPixel(int16_t x, int16_t y, uint32_t color, PixelWorld& world) {
  if (x < 0 || y < 0 || x >= world.width || y >= world.height) return;
  std::memcpy(PixelAt(world, x, y), &color, 4);
}

inline void PlotDot2(int16_t x, int16_t y, uint32_t color, PixelWorld& world) {
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      const int32_t px = x + dx, py = y + dy;
      if (px >= 0 && py >= 0 && px < world.width && py < world.height) std::memcpy(PixelAt(world, px, py), &color, 4);
    }
}

inline void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color, uint8_t thick, PixelWorld& world) {
  auto plot = [&](int32_t x, int32_t y) {
    if (thick != 0) PlotDot2(int16_t(x), int16_t(y), color, world);
    else PlotPixel(int16_t(x), int16_t(y), color, world);
  };
  const int32_t ax = 2 * std::abs(x1 - x0), sx = x1 >= x0 ? 1 : -1;
  const int32_t ay = 2 * std::abs(y1 - y0), sy = y1 >= y0 ? 1 : -1;
  int32_t x = x0, y = y0;
  if (ax > ay) {
    int32_t err = ay - (ax >> 1);
    for (;;) {
      plot(x, y);
      if (x == x1) break;
      if (err >= 0) y += sy, err -= ax;
      x += sx, err += ay;
    }
  } else {
    int32_t err = ax - (ay >> 1);
    for (;;) {
      plot(x, y);
      if (y == y1) break;
      if (err >= 0) x += sx, err -= ay;
      y += sy, err += ax;
    }
  }
}

// A projected wireframe point; not drawable when at or behind the eye or beyond 16-bit pixels.
struct ScreenPoint {
  int32_t x, y;
  bool ok;
};

inline ScreenPoint Project(const double* p, const PlaneRecord& r, double D, bool inner) {
  const double k = 1 + p[2] / D;
  const double X = p[0] / k, Y = p[1] / k;
  const double sX = inner ? (X >= 0 ? 1 : -1) : 0, sY = inner ? (Y >= 0 ? 1 : -1) : 0;
  const double px = X + r.halfW - sX, py = Y + r.halfH - sY;
  const bool ok = k > 0 && std::fabs(px) < 32767 && std::fabs(py) < 32767;
  return {ok ? int32_t(px) : 0, ok ? int32_t(py) : 0, ok};
}

inline void Line(ScreenPoint a, ScreenPoint b, int32_t shift, uint32_t color, uint8_t thick, PixelWorld& world) {
  if (a.ok && b.ok) DrawLine(a.x + shift, a.y + shift, b.x + shift, b.y + shift, color, thick, world);
}

inline void Quad(const ScreenPoint* q, int32_t shift, uint32_t color, PixelWorld& world) {
  for (int i = 0; i < 4; ++i) Line(q[i], q[(i + 1) % 4], shift, color, 1, world);
}

/// The draft preview: the plane's outline and centre lines in white over a black shadow, and the
/// highlight's mark when the highlight is on. The corners are still centred.
inline int32_t DrawWireframe(EffectInput* input, const PlaneRecord& r, const Matrix M, double zOffset, double D,
                             PixelWorld& output) {
  if (int32_t err = input->utils->fillWorld(input->effectRef, nullptr, &output.extent, &output)) return err;
  double axes[4][3] = {{-r.halfW, 0, 0}, {r.W - r.halfW, 0, 0}, {0, -r.halfH, 0}, {0, r.H - r.halfH, 0}};
  for (auto& p : axes) {
    TransformPoint(p, p, M);
    p[2] += zOffset;
  }
  ScreenPoint outer[4], inner[4], axis[4];
  for (int i = 0; i < 4; ++i) {
    outer[i] = Project(r.corners[i], r, D, false);
    inner[i] = Project(r.corners[i], r, D, true);
    axis[i] = Project(axes[i], r, D, false);
  }
  Quad(outer, 1, kShadow, output);
  Quad(inner, 1, kShadow, output);
  Line(axis[0], axis[1], 1, kShadow, 0, output);
  Line(axis[2], axis[3], 1, kShadow, 0, output);
  Quad(outer, 0, kLine, output);
  Line(axis[0], axis[1], 0, kLine, 0, output);
  Line(axis[2], axis[3], 0, kLine, 0, output);
  if (r.specular == 0) return 0;

  double c[4][3];
  for (int i = 0; i < 4; ++i) c[i][0] = r.corners[i][0] + r.halfW, c[i][1] = r.corners[i][1] + r.halfH, c[i][2] = r.corners[i][2];
  const double* n = r.normal;
  const double planeD = -Dot(n, c[0]);
  const double t = -2 * (Dot(n, r.eye) + planeD);
  double E[3], toLight[3];
  for (int i = 0; i < 3; ++i) E[i] = r.eye[i] + t * n[i], toLight[i] = E[i] - r.light[i];
  const double denominator = Dot(n, toLight);
  if (denominator == 0) return 0;
  const double s = -(Dot(n, E) + planeD) / denominator;
  double X[3];
  for (int i = 0; i < 3; ++i) X[i] = E[i] + s * toLight[i];
  const double k = 1 + X[2] / D;
  const double px = (X[0] - r.halfW) / k + r.halfW, py = (X[1] - r.halfH) / k + r.halfH;
  if (!(k > 0) || !(std::fabs(px) < 32767) || !(std::fabs(py) < 32767)) return 0;
  double e1[3], e2[3], rel[3];
  for (int i = 0; i < 3; ++i) e1[i] = c[1][i] - c[0][i], e2[i] = c[3][i] - c[0][i], rel[i] = X[i] - c[0][i];
  Normalise(e1, r.sqrt);
  Normalise(e2, r.sqrt);
  const double u = Dot(e1, rel), v = Dot(e2, rel);
  const uint32_t color = u >= 0 && u <= r.W && v >= 0 && v <= r.H ? kMarkOn : kMarkOff;
  const int32_t mx = int32_t(px), my = int32_t(py);
  const int32_t dots[5][2] = {{0, 0}, {-2, 0}, {2, 0}, {0, -2}, {0, 2}};
  for (const auto& d : dots) PlotDot2(int16_t(mx + d[0]), int16_t(my + d[1]), color, output);
  return 0;
}

}  // namespace orv::planeturn
