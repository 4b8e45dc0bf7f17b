// SPDX-License-Identifier: MIT
// Curve fitting: a chain of cubic segments through sampled points by least squares with
// Newton reparameterisation, split at the worst point until every point is within tolerance.
// Repeated points are fitted once; two points give one straight segment; the work is iterative,
// so no input can exhaust the stack.
#include <cmath>
#include <cstring>
#include <vector>

#include "host_api_curves.h"
#include "host_state.h"

namespace orv::host::assist {
namespace {

using gp::BezPoint;

BezPoint operator+(BezPoint a, BezPoint b) { return {a.x + b.x, a.y + b.y}; }
BezPoint operator-(BezPoint a, BezPoint b) { return {a.x - b.x, a.y - b.y}; }
BezPoint operator*(BezPoint a, double s) { return {a.x * s, a.y * s}; }
double Dot(BezPoint a, BezPoint b) { return a.x * b.x + a.y * b.y; }
double Length(BezPoint a) { return std::sqrt(Dot(a, a)); }
bool Same(BezPoint a, BezPoint b) { return a.x == b.x && a.y == b.y; }

// The unit vector along v; along `fallback` when v has no length.
BezPoint Unit(BezPoint v, BezPoint fallback) {
  double l = Length(v);
  if (l == 0 || !std::isfinite(l)) v = fallback, l = Length(v);
  if (l == 0 || !std::isfinite(l)) return {1, 0};
  return v * (1 / l);
}

struct Segment {
  BezPoint p[4];
};

BezPoint Evaluate(const BezPoint* p, int degree, double t) {
  BezPoint q[4];
  for (int i = 0; i <= degree; ++i) q[i] = p[i];
  for (int r = 1; r <= degree; ++r)
    for (int i = 0; i <= degree - r; ++i) q[i] = q[i] * (1 - t) + q[i + 1] * t;
  return q[0];
}

BezPoint At(const Segment& s, double t) { return Evaluate(s.p, 3, t); }

double B0(double u) { return (1 - u) * (1 - u) * (1 - u); }
double B1(double u) { return 3 * u * (1 - u) * (1 - u); }
double B2(double u) { return 3 * u * u * (1 - u); }
double B3(double u) { return u * u * u; }

// Least-squares control points along the two end tangents.
Segment Generate(const std::vector<BezPoint>& d, size_t first, size_t last, const std::vector<double>& u,
                 BezPoint t1, BezPoint t2) {
  const BezPoint p0 = d[first], p3 = d[last];
  double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
  for (size_t i = 0; i < u.size(); ++i) {
    const BezPoint a0 = t1 * B1(u[i]), a1 = t2 * B2(u[i]);
    c00 += Dot(a0, a0), c01 += Dot(a0, a1), c11 += Dot(a1, a1);
    const BezPoint rest = d[first + i] - (p0 * (B0(u[i]) + B1(u[i])) + p3 * (B2(u[i]) + B3(u[i])));
    x0 += Dot(a0, rest), x1 += Dot(a1, rest);
  }
  const double det = c00 * c11 - c01 * c01;
  double alphaL = det != 0 ? (x0 * c11 - x1 * c01) / det : 0;
  double alphaR = det != 0 ? (c00 * x1 - c01 * x0) / det : 0;
  const double chord = Length(p3 - p0);
  // A degenerate or backwards solution falls back to controls at a third of the chord.
  if (!std::isfinite(alphaL) || !std::isfinite(alphaR) || alphaL < 1e-6 * chord || alphaR < 1e-6 * chord)
    alphaL = alphaR = chord / 3;
  return {{p0, p0 + t1 * alphaL, p3 + t2 * alphaR, p3}};
}

// The largest squared distance of an inner point from the segment, and where it is.
double MaxError(const std::vector<BezPoint>& d, size_t first, size_t last, const Segment& s,
                const std::vector<double>& u, size_t* split) {
  double worst = 0;
  *split = (first + last) / 2;
  for (size_t i = first + 1; i < last; ++i) {
    const BezPoint diff = At(s, u[i - first]) - d[i];
    const double e = Dot(diff, diff);
    if (!(e <= worst)) worst = e, *split = i;  // NaN counts as worst
  }
  return worst;
}

void Reparameterise(const std::vector<BezPoint>& d, size_t first, const Segment& s, std::vector<double>& u) {
  BezPoint q1[3], q2[2];
  for (int i = 0; i < 3; ++i) q1[i] = (s.p[i + 1] - s.p[i]) * 3;
  for (int i = 0; i < 2; ++i) q2[i] = (q1[i + 1] - q1[i]) * 2;
  for (size_t i = 0; i < u.size(); ++i) {
    const BezPoint q = At(s, u[i]) - d[first + i];
    const BezPoint d1 = Evaluate(q1, 2, u[i]), d2 = Evaluate(q2, 1, u[i]);
    const double denominator = Dot(d1, d1) + Dot(q, d2);
    if (denominator == 0 || !std::isfinite(denominator)) continue;
    const double next = u[i] - Dot(q, d1) / denominator;
    if (std::isfinite(next)) u[i] = std::fmin(1, std::fmax(0, next));
  }
}

std::vector<double> ChordLengths(const std::vector<BezPoint>& d, size_t first, size_t last) {
  std::vector<double> u(last - first + 1, 0);
  for (size_t i = first + 1; i <= last; ++i) u[i - first] = u[i - first - 1] + Length(d[i] - d[i - 1]);
  const double total = u.back();
  for (double& v : u) v = total > 0 ? v / total : 0;
  return u;
}

struct Span {
  size_t first, last;
  BezPoint t1, t2;
};

// Fits d (no two consecutive points alike, at least two) into segments, left to right.
std::vector<Segment> Fit(const std::vector<BezPoint>& d, double tolerance2, int32_t iterations,
                         std::vector<size_t>* knots) {
  std::vector<Segment> out;
  const size_t n = d.size();
  const BezPoint chord = d[n - 1] - d[0];
  std::vector<Span> todo{{0, n - 1, Unit(d[1] - d[0], chord), Unit(d[n - 2] - d[n - 1], chord * -1)}};
  knots->push_back(0);
  while (!todo.empty()) {
    const Span s = todo.back();
    todo.pop_back();
    std::vector<double> u = ChordLengths(d, s.first, s.last);
    Segment seg = Generate(d, s.first, s.last, u, s.t1, s.t2);
    size_t split = 0;
    double error = MaxError(d, s.first, s.last, seg, u, &split);
    // Newton steps on the parameters while they help; the best segment found is kept.
    for (int32_t i = 0; i < iterations && error > tolerance2; ++i) {
      Reparameterise(d, s.first, seg, u);
      const Segment next = Generate(d, s.first, s.last, u, s.t1, s.t2);
      size_t nextSplit = 0;
      const double nextError = MaxError(d, s.first, s.last, next, u, &nextSplit);
      if (!(nextError < error)) break;
      seg = next, error = nextError, split = nextSplit;
    }
    if (error <= tolerance2 || s.last - s.first < 2) {
      out.push_back(seg);
      knots->push_back(s.last);
      continue;
    }
    const BezPoint center = Unit(d[split - 1] - d[split + 1], d[split - 1] - d[split]);
    todo.push_back({split, s.last, center * -1, s.t2});  // the right part, done after the left
    todo.push_back({s.first, split, s.t1, center});
  }
  return out;
}

// A list of the module's holding the values.
template <class T>
LIST_H ListOf(const std::vector<T>& values) {
  List* list = NewList(sizeof(T), Owner::Module);
  const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
  list->items.assign(bytes, bytes + values.size() * sizeof(T));
  list->Sync();
  return list->handle();
}

bool ValidCurve(const gp::BEZ_Curve* c) {
  return c && c->kind == gp::kBezCurveKind && c->points[0] && c->points[1] && c->points[2] && c->points[3];
}

}  // namespace
}  // namespace orv::host::assist

using namespace orv::host::assist;

extern "C" {

int32_t BEZ_FitMultipleCurvesIterate(const BezPoint* points, int32_t n, double tolerance2, int32_t iterations,
                                     LIST_H* chain, LIST_H* knots) {
  if (int32_t e = Enter("BEZ_FitMultipleCurvesIterate", "%d, %.17g, %d", n, tolerance2, iterations)) return e;
  if (!points || !chain || n < 2 || !(tolerance2 >= 0) || iterations < 0) return kHostErrParam;
  // Many points need as many again for the fit: without that memory the call fails, leaving no list.
  return WithinMemory([&]() -> int32_t {
    // Repeated points are fitted once; each kept point remembers the first sample it stands for.
    std::vector<BezPoint> kept;
    std::vector<int32_t> sampleOf;
    kept.reserve(size_t(n));  // not grown by doubling: a long run of samples would need twice the room
    sampleOf.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
      if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return kHostErrParam;
      if (!kept.empty() && Same(kept.back(), points[i])) continue;
      kept.push_back(points[i]);
      sampleOf.push_back(i);
    }
    std::vector<Segment> segments;
    std::vector<size_t> knotAt;
    if (kept.size() == 1) {
      segments.push_back({{kept[0], kept[0], kept[0], kept[0]}});
      knotAt = {0, 0};
    } else {
      segments = Fit(kept, tolerance2, iterations, &knotAt);
    }
    if (segments.size() * 3 + 1 > size_t(INT16_MAX)) return kHostErrMemory;

    std::vector<BezPoint> controls{segments.front().p[0]};
    for (const Segment& s : segments) controls.insert(controls.end(), s.p + 1, s.p + 4);
    std::vector<int32_t> knotSamples;
    // The last knot stands for the last sample, even when samples before it repeat it.
    for (size_t i = 0; i < knotAt.size(); ++i)
      knotSamples.push_back(i + 1 == knotAt.size() ? n - 1 : sampleOf[knotAt[i]]);
    *chain = ListOf(controls);
    if (knots) *knots = ListOf(knotSamples);
    return 0;
  });
}

// Bisection on x(t), which the fitted time curves keep monotonic between their knots.
int32_t BEZ_TFromX(const orv::gp::BEZ_Curve* curve, double x, double* t) {
  if (int32_t e = Enter("BEZ_TFromX", "%.17g", x)) return e;
  if (!ValidCurve(curve) || !t || !std::isfinite(x)) return kHostErrParam;
  BezPoint p[4];
  for (int i = 0; i < 4; ++i) p[i] = *curve->points[i];
  const bool rising = p[3].x >= p[0].x;
  double lo = 0, hi = 1;
  for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
    const double mid = (lo + hi) / 2;
    const double xm = Evaluate(p, 3, mid).x;
    if ((xm < x) == rising) lo = mid;
    else hi = mid;
  }
  *t = (lo + hi) / 2;
  return 0;
}

int32_t BEZ_SubdivideCurve(const orv::gp::BEZ_Curve* curve, double t, BezPoint* five) {
  if (int32_t e = Enter("BEZ_SubdivideCurve", "%.17g", t)) return e;
  if (!ValidCurve(curve) || !five || !(t >= 0 && t <= 1)) return kHostErrParam;
  BezPoint p[4];
  for (int i = 0; i < 4; ++i) p[i] = *curve->points[i];
  const BezPoint p01 = p[0] * (1 - t) + p[1] * t, p12 = p[1] * (1 - t) + p[2] * t, p23 = p[2] * (1 - t) + p[3] * t;
  const BezPoint p012 = p01 * (1 - t) + p12 * t, p123 = p12 * (1 - t) + p23 * t;
  const BezPoint mid = p012 * (1 - t) + p123 * t;
  five[0] = p01, five[1] = p123, five[2] = mid, five[3] = p012, five[4] = p23;
  return 0;
}

}  // extern "C"
