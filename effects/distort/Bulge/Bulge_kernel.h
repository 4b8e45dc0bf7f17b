// SPDX-License-Identifier: MIT
// Bulge's render record, the mapping of one pixel and the walk of one row.
#pragma once

#include <algorithm>

#include "distort_kit.h"
#include "numeric.h"
#include "utility_table.h"

namespace orv::bulge {

constexpr int kSineEntries = 700;

struct BulgeRecord {
  double rx, ry, taper, cx, cy, h, k;
  double sine[kSineEntries];  // sin(0.0025 i)
  int32_t width, height, qw, qh;
  bool pinning, high;
  FalloffFn falloff;
  Math1Fn sqrt;
  PixelWorld* layer;
  SampleSpec spec;
  SampleFn sampler;
  uint32_t effectRef;
};

// The layer pixel at the output position; the layer may be smaller than the output.
inline ArgbPixel LayerPixel(const PixelWorld& layer, int32_t c, int32_t r) {
  if (c >= layer.width || r >= layer.height || layer.data == nullptr) return ArgbPixel{0, 0, 0, 0};
  return *PixelAt(layer, c, r);
}

// Pinning: 1 in the middle half, ramping to 0 at each edge of the layer.
inline double PinWeight(int32_t pos, int32_t quarter, int32_t size) {
  if (pos < quarter) return double(pos) / quarter;
  if (pos > size - quarter) return double(size - pos) / quarter;
  return 1.0;
}

/// One pixel inside the band at distance d (after the correction k): the layer pixel left as it is
/// (false), or the sampler's request.
inline bool MapBulgePixel(const BulgeRecord& b, int32_t c, int32_t r, double dx, double dy, double d,
                          distort::SampleJob& job) {
  if (d == 0 || d >= b.rx) return false;
  const double t = d / b.rx;
  const int32_t i = TruncToInt32(t * 628.3185307179587);
  if (i <= 0) return false;
  const double s = t / b.sine[i];
  double scale = s * b.h + (1 - b.h);
  if (b.taper > 0 && d > b.rx - b.taper) {
    const double f = b.falloff(1 - (d - (b.rx - b.taper)) / b.taper);
    scale = f + (1 - f) * scale;
  }
  if (b.pinning) {
    const double m = std::min(PinWeight(c, b.qw, b.width), PinWeight(r, b.qh, b.height));
    if (m == 0) {
      scale = 1;
    } else if (m != 1) {
      const double f = b.falloff(1 - m);
      scale = (1 - f) + f * scale;
    }
  }
  job.column = c;
  job.x = TruncToInt32((scale * dx + b.cx) * 65536.0);
  job.y = TruncToInt32((scale * dy + b.cy) * 65536.0);
  if (b.high) job.footprintWidth = job.footprintHeight = DoubleToFixed(std::max(t * t * s * b.h, 0.25));
  return true;
}

/// Output row r: rows and pixels outside the ellipse's band are the layer's.
inline void BulgeRow(BulgeRecord& b, PixelWorld& output, int32_t r) {
  ArgbPixel* out = PixelAt(output, 0, r);
  const double dy = r - b.cy;
  if (dy > b.ry || dy < -b.ry || r < output.extent.top || r > output.extent.bottom) {
    for (int32_t c = 0; c < b.width; ++c) out[c] = LayerPixel(*b.layer, c, r);
    return;
  }
  const auto inBand = [&](int32_t c) {
    const double dx = c - b.cx;
    return !(dx > b.rx || dx < -b.rx || c < output.extent.left || c > output.extent.right);
  };
  for (int32_t run = 0; run < b.width; run += distort::kSampleRun) {
    const int32_t end = std::min(run + distort::kSampleRun, b.width);
    // The host's square roots of the run back to back, then the divisions that wait on them.
    double d[distort::kSampleRun];
    for (int32_t c = run; c < end; ++c) {
      const double dx = c - b.cx;
      if (inBand(c)) d[c - run] = b.sqrt(dx * dx + (dy * b.k) * (dy * b.k));
    }
    distort::SampleJob jobs[distort::kSampleRun];
    int32_t count = 0;
    for (int32_t c = run; c < end; ++c) {
      if (inBand(c) && MapBulgePixel(b, c, r, c - b.cx, dy, d[c - run], jobs[count]))
        ++count;
      else
        out[c] = LayerPixel(*b.layer, c, r);
    }
    distort::SampleRun(jobs, count, b.high, b.sampler, b.effectRef, b.spec, out);
  }
}

}  // namespace orv::bulge
