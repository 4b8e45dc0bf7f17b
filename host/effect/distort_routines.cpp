// SPDX-License-Identifier: MIT
// Routines the distortion effects use: the point and area samplers, the falloff curve, and the
// pixel measures (luminance, hue, lightness, saturation) with convertWorld.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "numeric.h"
#include "pixel_services.h"
#include "routines.h"

namespace orv::host {
namespace {

// Pixel (i, j) sits at (i << 16, j << 16). Outside the world everything is transparent black.
ArgbPixel PixelOrClear(const PixelWorld& w, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= w.width || y >= w.height || w.data == nullptr) return ArgbPixel{0, 0, 0, 0};
  return *PixelAt(w, x, y);
}

uint8_t ByteOf(double v) { return uint8_t(ClampInt(RoundToInt32(v), 0, 255)); }

// Alpha-weighted mix: alpha is the weighted mean, colour the alpha-weighted mean, so transparent
// neighbours do not darken the result.
ArgbPixel Mix(const ArgbPixel* p, const double* w, int n) {
  double a = 0, r = 0, g = 0, b = 0, total = 0;
  for (int i = 0; i < n; ++i) {
    const double aw = w[i] * p[i].alpha;
    total += w[i];
    a += aw, r += aw * p[i].red, g += aw * p[i].green, b += aw * p[i].blue;
  }
  if (total <= 0 || a <= 0) return ArgbPixel{0, 0, 0, 0};
  const ArgbPixel out{ByteOf(a / total), ByteOf(r / a), ByteOf(g / a), ByteOf(b / a)};
  return out.alpha == 0 ? ArgbPixel{0, 0, 0, 0} : out;
}

ArgbPixel Bilinear(const PixelWorld& w, Fixed x, Fixed y) {
  const int32_t ix = x >> 16, iy = y >> 16;
  const double fx = (x & 0xFFFF) / 65536.0, fy = (y & 0xFFFF) / 65536.0;
  if (fx == 0 && fy == 0) return PixelOrClear(w, ix, iy);
  const ArgbPixel p[4] = {PixelOrClear(w, ix, iy), PixelOrClear(w, ix + 1, iy), PixelOrClear(w, ix, iy + 1),
                          PixelOrClear(w, ix + 1, iy + 1)};
  const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  return Mix(p, weights, 4);
}

int32_t SampleSlot(uint32_t ref, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineSample)) return err;
  if (spec == nullptr || spec->world == nullptr) return ErrBeyondLimits;
  *out = Bilinear(*spec->world, x, y);
  return ErrNone;
}

// Summed-area tables of one world (alpha and alpha-weighted colour), so that a box of any size
// costs the same. Kept for the world last sampled and rebuilt when its pixels are not the same.
class AreaTables {
 public:
  ArgbPixel Box(const PixelWorld& w, double x0, double y0, double x1, double y1) {
    if (!Matches(w)) Build(w);
    double sums[4];
    for (int c = 0; c < 4; ++c)
      sums[c] = At(c, x1, y1) - At(c, x0, y1) - At(c, x1, y0) + At(c, x0, y0);
    const double area = (x1 - x0) * (y1 - y0);
    if (area <= 0 || sums[0] <= 0) return ArgbPixel{0, 0, 0, 0};
    const ArgbPixel out{ByteOf(sums[0] / area), ByteOf(sums[1] / sums[0]), ByteOf(sums[2] / sums[0]),
                        ByteOf(sums[3] / sums[0])};
    return out.alpha == 0 ? ArgbPixel{0, 0, 0, 0} : out;
  }

 private:
  static constexpr int kProbes = 31;

  // The integral over [0, u) x [0, v) in pixel-edge coordinates: bilinear between the table's
  // whole-pixel corners, since each pixel's density is constant.
  double At(int c, double u, double v) const {
    if (width_ == 0 || height_ == 0) return 0;
    u = std::clamp(u, 0.0, double(width_)), v = std::clamp(v, 0.0, double(height_));
    const int32_t iu = std::min(int32_t(u), width_ - 1), iv = std::min(int32_t(v), height_ - 1);
    const double fu = u - iu, fv = v - iv;
    auto s = [&](int32_t i, int32_t j) { return double(table_[(size_t(j) * (width_ + 1) + i) * 4 + c]); };
    const double top = s(iu, iv) + (s(iu + 1, iv) - s(iu, iv)) * fu;
    const double bottom = s(iu, iv + 1) + (s(iu + 1, iv + 1) - s(iu, iv + 1)) * fu;
    return top + (bottom - top) * fv;
  }

  // Pixels spread over the world, read again on every call to see that it is the same picture.
  uint32_t Probe(const PixelWorld& w, int k) const {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(w.data) + probeOffsets_[size_t(k)], 4);
    return v;
  }

  bool Matches(const PixelWorld& w) const {
    if (w.data != data_ || w.width != width_ || w.height != height_ || w.rowBytes != rowBytes_) return false;
    for (int k = 0; k < kProbes; ++k)
      if (Probe(w, k) != probes_[size_t(k)]) return false;
    return true;
  }

  void Build(const PixelWorld& w) {
    data_ = w.data, width_ = w.width, height_ = w.height, rowBytes_ = w.rowBytes;
    const int64_t n = int64_t(width_) * height_;
    for (int k = 0; k < kProbes; ++k) {
      const int64_t i = n * k / kProbes;
      probeOffsets_[size_t(k)] = int64_t(i / width_) * rowBytes_ + (i % width_) * 4;
      probes_[size_t(k)] = Probe(w, k);
    }
    const size_t stride = size_t(width_) + 1;
    table_.assign(stride * (size_t(height_) + 1) * 4, 0);
    for (int32_t y = 0; y < height_; ++y) {
      int64_t run[4] = {0, 0, 0, 0};
      const ArgbPixel* row = PixelAt(w, 0, y);
      for (int32_t x = 0; x < width_; ++x) {
        const ArgbPixel p = row[x];
        run[0] += p.alpha, run[1] += p.alpha * p.red, run[2] += p.alpha * p.green, run[3] += p.alpha * p.blue;
        for (int c = 0; c < 4; ++c)
          table_[((y + 1) * stride + x + 1) * 4 + c] = table_[(y * stride + x + 1) * 4 + c] + run[c];
      }
    }
  }

  const ArgbPixel* data_ = nullptr;
  int32_t width_ = 0, height_ = 0, rowBytes_ = 0;
  std::array<int64_t, kProbes> probeOffsets_{};
  std::array<uint32_t, kProbes> probes_{};
  std::vector<int64_t> table_;
};

AreaTables& Tables() {
  static AreaTables tables;  // the host runs one call at a time
  return tables;
}

// The box centred on (x, y) with the request's half-widths (at most 16 pixels), each pixel
// covering [i - 0.5, i + 0.5) and counted by the part of it inside the box.
int32_t SampleAreaSlot(uint32_t ref, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineSampleArea)) return err;
  if (spec == nullptr || spec->world == nullptr) return ErrBeyondLimits;
  const PixelWorld& w = *spec->world;
  const double hx = std::min(std::abs(spec->footprintWidth / 65536.0), 16.0);
  const double hy = std::min(std::abs(spec->footprintHeight / 65536.0), 16.0);
  if (hx == 0 || hy == 0 || w.data == nullptr || w.width <= 0 || w.height <= 0) {
    *out = Bilinear(w, x, y);
    return ErrNone;
  }
  const double cx = x / 65536.0 + 0.5, cy = y / 65536.0 + 0.5;
  *out = Tables().Box(w, cx - hx, cy - hy, cx + hx, cy + hy);
  return ErrNone;
}

// 1 at 0, 0 from 1 on, smooth in between (zero slope at both ends).
double Falloff(double t) {
  if (!(t > 0)) return 1.0;
  if (t >= 1) return 0.0;
  return 1.0 - t * t * (3.0 - 2.0 * t);
}

int32_t ConvertWorldSlot(uint32_t ref, int32_t mode, PixelWorld*) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineConvertWorld, [&] { return "mode " + std::to_string(mode); })) return err;
  return mode == 1 ? ErrNone : ErrBeyondLimits;
}

// Hue, lightness and saturation on the 0..255 byte scale; hue runs round a circle of 255 steps.
struct Hls {
  int32_t hue, lightness, saturation;
};

Hls HlsOf(const ArgbPixel& p) {
  const int32_t mx = std::max({p.red, p.green, p.blue}), mn = std::min({p.red, p.green, p.blue});
  const int32_t sum = mx + mn, delta = mx - mn;
  Hls out{0, (sum + 1) / 2, 0};
  if (delta == 0) return out;
  out.saturation = RoundToInt32(255.0 * delta / (sum <= 255 ? sum : 510 - sum));
  double h;
  if (mx == p.red)
    h = double(p.green - p.blue) / delta;
  else if (mx == p.green)
    h = 2.0 + double(p.blue - p.red) / delta;
  else
    h = 4.0 + double(p.red - p.green) / delta;
  if (h < 0) h += 6.0;
  out.hue = RoundToInt32(h / 6.0 * 255.0) % 255;
  return out;
}

template <int32_t Hls::*Field>
int32_t MeasureSlot(uint32_t, const ArgbPixel* in, int32_t* out) {
  *out = HlsOf(*in).*Field;
  return ErrNone;
}

// Luminance times 100: 0.299 R + 0.587 G + 0.114 B, rounded.
int32_t LuminanceSlot(uint32_t, const ArgbPixel* in, int32_t* out) {
  *out = (299 * in->red + 587 * in->green + 114 * in->blue + 5) / 10;
  return ErrNone;
}

}  // namespace

void InstallDistortRoutines(EffectSession& s, UtilityTable& u) {
  u.sample = SampleSlot;
  u.sampleArea = SampleAreaSlot;
  u.convertWorld = ConvertWorldSlot;
  u.luminance = LuminanceSlot;
  u.hue = MeasureSlot<&Hls::hue>;
  u.lightness = MeasureSlot<&Hls::lightness>;
  u.saturation = MeasureSlot<&Hls::saturation>;
  s.RegisterRoutine(SelectFalloff, reinterpret_cast<HostRoutine>(&Falloff));
  s.RegisterRoutine(SelectSuperSample, reinterpret_cast<HostRoutine>(&SampleSlot));
}

// The point sampler for hosts that lend it (the assistant host's PF_SubpixelSample_Premul).
ArgbPixel SampleAt(const PixelWorld& world, Fixed x, Fixed y) { return Bilinear(world, x, y); }

}  // namespace orv::host
