// SPDX-License-Identifier: MIT
// Worlds: making and disposing them, copying (with scaling) and filling.
#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "effect_host.h"
#include "routines.h"
#include "toolbox.h"

namespace orv::host {

PixelWorld* EffectSession::NewWorld(int32_t width, int32_t height, PixelWorld* out, uint32_t flags) {
  PixelsMayHaveChanged();
  auto world = std::make_unique<World>(width, height, rowPad_);
  *out = world->record();
  worldFlags_[world->record().data] = flags;
  worlds_[world->record().data] = std::move(world);
  return out;
}

bool EffectSession::DisposeWorld(PixelWorld* world) {
  if (world == nullptr || worlds_.erase(world->data) == 0) return false;
  PixelsMayHaveChanged();
  worldFlags_.erase(world->data);
  if (auto port = worldPorts_.find(world->data); port != worldPorts_.end()) {
    toolbox::DisposePort(static_cast<GrafPort*>(port->second));
    worldPorts_.erase(port);
  }
  return true;
}

void* EffectSession::WorldPort(const PixelWorld* world) {
  const auto found = worlds_.find(world->data);
  if (found == worlds_.end()) return nullptr;
  void*& port = worldPorts_[world->data];
  if (port == nullptr) {
    const PixelWorld& w = found->second->record();
    port = toolbox::NewPortOverPixels(reinterpret_cast<uint8_t*>(w.data), w.rowBytes, w.width, w.height,
                                      worldFlags_[w.data] == 1 ? kAlphaIgnored : kAlphaOverBlack);
  }
  return port;
}

namespace {

bool Valid(const Rect16& r, const PixelWorld& w) {
  return r.left >= 0 && r.top >= 0 && r.right <= w.width && r.bottom <= w.height && r.right > r.left &&
         r.bottom > r.top;
}

Rect16 Whole(const PixelWorld& w) { return Rect16{0, 0, int16_t(w.height), int16_t(w.width)}; }

// The source pixels each destination pixel covers along one axis. With sizes S (source) and D
// (destination), destination pixel d spans [d S, (d + 1) S) in units of 1/D of a source pixel, and
// source pixel i spans [i D, (i + 1) D): every weight is whole, and a multiple of g = gcd(S, D), so
// it is counted in units of g and stays small. Worked out when the axis changes and kept, since a
// strip reduced row after row asks for the same axes every time.
class AxisSpans {
 public:
  struct Span {
    int32_t first;  // the first source pixel
    int32_t count;  // how many source pixels
    const int32_t* weights;
  };

  void Use(int32_t start, int32_t src, int32_t dst) {
    if (start == start_ && src == src_ && dst == dst_) return;
    start_ = start, src_ = src, dst_ = dst;
    const int32_t unit = std::gcd(src, dst);
    total_ = src / unit;
    firsts_.resize(size_t(dst));
    offsets_.resize(size_t(dst) + 1);
    weights_.clear();
    for (int32_t d = 0; d < dst; ++d) {
      const int32_t lo = d * src, hi = lo + src;
      firsts_[size_t(d)] = start + lo / dst;
      offsets_[size_t(d)] = int32_t(weights_.size());
      for (int32_t i = lo / dst; i * dst < hi; ++i)
        weights_.push_back((std::min(hi, (i + 1) * dst) - std::max(lo, i * dst)) / unit);
    }
    offsets_[size_t(dst)] = int32_t(weights_.size());
  }
  /// The weights of one destination pixel add up to this.
  int32_t Total() const { return total_; }
  Span operator[](int32_t d) const {
    const int32_t offset = offsets_[size_t(d)];
    return Span{firsts_[size_t(d)], offsets_[size_t(d) + 1] - offset, &weights_[size_t(offset)]};
  }

 private:
  int32_t start_ = -1, src_ = 0, dst_ = 0, total_ = 0;
  std::vector<int32_t> firsts_, offsets_, weights_;
};

// The axes and the buffer of a copy within one world, kept between calls (the host runs one call
// at a time), so a scaled copy allocates only when it meets a larger size.
struct ScaleScratch {
  AxisSpans xs, ys;
  std::vector<ArgbPixel> copy;
};

ScaleScratch& Scratch() {
  static ScaleScratch scratch;
  return scratch;
}

// The sums of one destination pixel's source box: alpha, and colour weighted by alpha so that
// transparent pixels do not darken the edges. Exact in Sum, which holds 2 * area * 255 * 255 + area.
template <class Sum>
struct BoxSums {
  Sum a = 0, r = 0, g = 0, b = 0;
};

template <class Sum>
BoxSums<Sum> SumBox(const PixelWorld& src, const AxisSpans::Span& xs, const AxisSpans::Span& ys) {
  BoxSums<Sum> s;
  for (int32_t j = 0; j < ys.count; ++j) {
    const ArgbPixel* row = PixelAt(src, xs.first, ys.first + j);
    const Sum wy = ys.weights[j];
    for (int32_t i = 0; i < xs.count; ++i) {
      const ArgbPixel p = row[i];
      const Sum wa = wy * xs.weights[i] * p.alpha;
      s.a += wa, s.r += wa * p.red, s.g += wa * p.green, s.b += wa * p.blue;
    }
  }
  return s;
}

// Each mean rounded to nearest, halves up: floor((2 sum + n) / (2 n)).
inline ArgbPixel Means(const BoxSums<int64_t>& s, int64_t area) {
  auto mean = [](int64_t sum, int64_t n) { return uint8_t((2 * sum + n) / (2 * n)); };
  return ArgbPixel{mean(s.a, area), mean(s.r, s.a), mean(s.g, s.a), mean(s.b, s.a)};
}

// Below 2^31 the quotient, at most 256, lies at least 2^-31 from the next whole number unless it is
// one; a product with the rounded reciprocal of 2 n errs by under 2^-44, so with 2^-42 added its
// whole part is the exact floor, and one division serves the three colours.
struct SmallBoxArea {
  int32_t area;
  double halfPerArea;  // 1 / (2 area)
};

inline ArgbPixel Means(const BoxSums<int32_t>& s, const SmallBoxArea& box) {
  auto mean = [](int32_t sum, int32_t n, double halfPerN) {
    return uint8_t(int32_t((2.0 * sum + n) * halfPerN + 0x1p-42));
  };
  const double halfPerAlpha = 0.5 / s.a;
  return ArgbPixel{mean(s.a, box.area, box.halfPerArea), mean(s.r, s.a, halfPerAlpha), mean(s.g, s.a, halfPerAlpha),
                   mean(s.b, s.a, halfPerAlpha)};
}

// One row of destination pixels, each the means of the source box it covers.
template <class Sum, class Area>
void ScaleRow(const PixelWorld& src, const AxisSpans& xs, const AxisSpans::Span& ys, const Area& area, ArgbPixel* out,
              int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    const BoxSums<Sum> s = SumBox<Sum>(src, xs[x], ys);
    out[x] = s.a == 0 ? ArgbPixel{0, 0, 0, 0} : Means(s, area);
  }
}

// Scales the rectangle sr of src into dr of dst (of other sizes). Written through a copy of the
// result only where the two worlds share memory.
void CopyScaled(const PixelWorld& src, const Rect16& sr, PixelWorld& dst, const Rect16& dr) {
  const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  ScaleScratch& scratch = Scratch();
  scratch.xs.Use(sr.left, sr.right - sr.left, dw);
  scratch.ys.Use(sr.top, sr.bottom - sr.top, dh);
  const int64_t area = int64_t(scratch.xs.Total()) * scratch.ys.Total();
  const bool small = area < 16384;  // 2 x 16384 x 255 x 255 < 2^31
  const uint8_t* srcBytes = reinterpret_cast<const uint8_t*>(src.data);
  const uint8_t* dstBytes = reinterpret_cast<const uint8_t*>(dst.data);
  const bool shared = srcBytes < dstBytes + int64_t(dst.rowBytes) * dst.height &&
                      dstBytes < srcBytes + int64_t(src.rowBytes) * src.height;
  if (shared) scratch.copy.resize(size_t(dw) * size_t(dh));
  for (int32_t y = 0; y < dh; ++y) {
    ArgbPixel* out = shared ? &scratch.copy[size_t(y) * size_t(dw)] : PixelAt(dst, dr.left, dr.top + y);
    if (small)
      ScaleRow<int32_t>(src, scratch.xs, scratch.ys[y], SmallBoxArea{int32_t(area), 0.5 / double(area)}, out, dw);
    else
      ScaleRow<int64_t>(src, scratch.xs, scratch.ys[y], area, out, dw);
  }
  if (shared)
    for (int32_t y = 0; y < dh; ++y)
      std::memcpy(PixelAt(dst, dr.left, dr.top + y), &scratch.copy[size_t(y) * size_t(dw)], size_t(dw) * 4);
}

int32_t CopyWorldSlot(uint32_t ref, PixelWorld* src, PixelWorld* dst, const Rect16* srcRect, const Rect16* dstRect) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineCopyWorld,
                            [&] { return (srcRect ? "srcRect " : "all ") + std::string(dstRect ? "dstRect" : "all"); }))
    return err;
  const Rect16 sr = srcRect ? *srcRect : Whole(*src);
  const Rect16 dr = dstRect ? *dstRect : Whole(*dst);
  if (!Valid(sr, *src) || !Valid(dr, *dst)) return ErrBeyondLimits;
  PixelsMayHaveChanged();
  const int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  if (sw == dw && sh == dh) {
    for (int32_t y = 0; y < dh; ++y)
      std::memmove(PixelAt(*dst, dr.left, dr.top + y), PixelAt(*src, sr.left, sr.top + y), size_t(dw) * 4);
    return ErrNone;
  }
  // Scaling: each destination pixel averages the source area it covers (when enlarging, that
  // area lies within one or two source pixels).
  CopyScaled(*src, sr, *dst, dr);
  return ErrNone;
}

int32_t FillWorldSlot(uint32_t ref, const ArgbPixel* colour, const Rect16* area, PixelWorld* world) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineFillWorld, [&] { return area ? "area" : "all"; })) return err;
  PixelsMayHaveChanged();
  const ArgbPixel c = colour ? *colour : ArgbPixel{0, 0, 0, 0};
  Rect16 r = area ? *area : Whole(*world);
  r.left = std::max<int16_t>(r.left, 0), r.top = std::max<int16_t>(r.top, 0);
  r.right = std::min<int16_t>(r.right, int16_t(world->width)), r.bottom = std::min<int16_t>(r.bottom, int16_t(world->height));
  for (int32_t y = r.top; y < r.bottom; ++y) std::fill(PixelAt(*world, r.left, y), PixelAt(*world, r.right, y), c);
  return ErrNone;
}

int32_t NewWorldSlot(uint32_t ref, int32_t width, int32_t height, uint32_t flags, PixelWorld* out) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineNewWorld, [&] {
        return std::to_string(width) + "x" + std::to_string(height) + " flags " + std::to_string(flags);
      }))
    return err;
  if (width < 0 || height < 0 || width > 32767 || height > 32767) return ErrBeyondLimits;
  try {
    s.NewWorld(width, height, out, flags);
  } catch (const std::bad_alloc&) {
    return ErrOutOfMemory;  // the effect's own failure path, not an exception through its code
  }
  return ErrNone;
}

int32_t DisposeWorldSlot(uint32_t ref, PixelWorld* world) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (s.instrumentation().logCalls) s.instrumentation().log.push_back({"disposeWorld", ""});
  if (!s.DisposeWorld(world)) s.instrumentation().faults.push_back("disposeWorld of a world the host did not make");
  return ErrNone;
}

// A port over the world's own pixels, so that toolbox drawing lands in the world.
int32_t WorldPortSlot(uint32_t ref, PixelWorld* world, void** port, void** device) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineWorldPort)) return err;
  void* p = world != nullptr ? s.WorldPort(world) : nullptr;
  if (p == nullptr) return ErrBeyondLimits;
  *port = p;
  *device = nullptr;
  return ErrNone;
}

}  // namespace

void InstallWorldRoutines(UtilityTable& u) {
  u.worldPort = WorldPortSlot;
  u.copyWorld = CopyWorldSlot;
  u.fillWorld = FillWorldSlot;
  u.newWorld = NewWorldSlot;
  u.disposeWorld = DisposeWorldSlot;
}

}  // namespace orv::host
