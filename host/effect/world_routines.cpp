// SPDX-License-Identifier: MIT
// Worlds: making and disposing them, copying (with scaling) and filling.
#include <algorithm>
#include <cstring>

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

// The source pixels each destination pixel covers along one axis, with their coverage counted in
// 1/dstSize of a source pixel: destination pixel d spans [d * srcSize, (d + 1) * srcSize) of these
// units and source pixel i spans [i * dstSize, (i + 1) * dstSize), so every weight is whole and
// the averages below are exact.
struct Span {
  int32_t first;
  std::vector<int64_t> weights;
};

std::vector<Span> Coverage(int32_t srcStart, int32_t srcSize, int32_t dstSize) {
  std::vector<Span> spans(static_cast<size_t>(dstSize));
  for (int32_t d = 0; d < dstSize; ++d) {
    const int64_t lo = int64_t(d) * srcSize, hi = lo + srcSize;
    int64_t i = lo / dstSize;
    spans[size_t(d)].first = srcStart + int32_t(i);
    for (; i * dstSize < hi; ++i)
      spans[size_t(d)].weights.push_back(std::min(hi, (i + 1) * dstSize) - std::max(lo, i * dstSize));
  }
  return spans;
}

// One destination pixel from the source box it covers: each channel averaged over the box, colour
// weighted by alpha so that transparent pixels do not darken the edges; rounded to nearest.
ArgbPixel BoxAverage(const PixelWorld& src, const Span& xs, const Span& ys, int64_t area) {
  int64_t a = 0, r = 0, g = 0, b = 0;
  for (size_t j = 0; j < ys.weights.size(); ++j) {
    const ArgbPixel* row = PixelAt(src, xs.first, ys.first + int32_t(j));
    for (size_t i = 0; i < xs.weights.size(); ++i) {
      const int64_t wa = ys.weights[j] * xs.weights[i] * row[i].alpha;
      a += wa;
      r += wa * row[i].red;
      g += wa * row[i].green;
      b += wa * row[i].blue;
    }
  }
  if (a == 0) return ArgbPixel{0, 0, 0, 0};
  auto mean = [](int64_t sum, int64_t n) { return uint8_t((2 * sum + n) / (2 * n)); };
  return ArgbPixel{mean(a, area), mean(r, a), mean(g, a), mean(b, a)};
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
  const std::vector<Span> xs = Coverage(sr.left, sw, dw), ys = Coverage(sr.top, sh, dh);
  const int64_t area = int64_t(sw) * sh;
  std::vector<ArgbPixel> out(size_t(dw) * size_t(dh));
  for (int32_t y = 0; y < dh; ++y)
    for (int32_t x = 0; x < dw; ++x)
      out[size_t(y) * size_t(dw) + size_t(x)] = BoxAverage(*src, xs[size_t(x)], ys[size_t(y)], area);
  for (int32_t y = 0; y < dh; ++y)
    std::memcpy(PixelAt(*dst, dr.left, dr.top + y), &out[size_t(y) * size_t(dw)], size_t(dw) * 4);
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
  s.NewWorld(width, height, out, flags);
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
