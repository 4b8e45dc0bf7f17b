// SPDX-License-Identifier: MIT
// Parameter values over time, layers over time, and check-out of both.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect_host.h"
#include "numeric.h"
#include "routines.h"

namespace orv::host {
namespace {

int32_t Lerp(int32_t a, int32_t b, double t) { return RoundToInt32(a + (double(b) - a) * t); }

uint8_t LerpByte(uint8_t a, uint8_t b, double t) { return uint8_t(ClampInt(Lerp(a, b, t), 0, 255)); }

constexpr size_t kSpareWorlds = 4;

}  // namespace

std::string ParamState::Name() const {
  return std::string(definition.name, strnlen(definition.name, sizeof definition.name));
}

std::string ParamState::KnownAs() const {
  const ParamSlot& d = definition;
  if (d.kind == ParamCheckbox && d.name[0] == 0 && d.u.checkbox.label != nullptr) return d.u.checkbox.label;
  return Name();
}

ParamSlot ParamState::ValueAt(double seconds) const {
  if (keys.empty()) return value;
  if (seconds <= keys.front().seconds) return keys.front().value;
  if (seconds >= keys.back().seconds) return keys.back().value;
  const auto next = std::upper_bound(keys.begin(), keys.end(), seconds,
                                     [](double s, const Keyframe& k) { return s < k.seconds; });
  const Keyframe& a = *(next - 1);
  const Keyframe& b = *next;
  const double t = (seconds - a.seconds) / (b.seconds - a.seconds);
  ParamSlot v = a.value;
  switch (definition.kind) {
    case ParamIntSlider:
    case ParamFixedSlider:
    case ParamAngle: v.u.intSlider.value = Lerp(a.value.u.intSlider.value, b.value.u.intSlider.value, t); break;
    case ParamColor:
      v.u.color.value.red = LerpByte(a.value.u.color.value.red, b.value.u.color.value.red, t);
      v.u.color.value.green = LerpByte(a.value.u.color.value.green, b.value.u.color.value.green, t);
      v.u.color.value.blue = LerpByte(a.value.u.color.value.blue, b.value.u.color.value.blue, t);
      break;
    case ParamPoint:
      v.u.point.x = Lerp(a.value.u.point.x, b.value.u.point.x, t);
      v.u.point.y = Lerp(a.value.u.point.y, b.value.u.point.y, t);
      break;
    default: break;  // checkboxes, popups and layers hold
  }
  return v;
}

void ParamState::SetKey(double seconds, const ParamSlot& v) {
  auto it = std::lower_bound(keys.begin(), keys.end(), seconds,
                             [](const Keyframe& k, double s) { return k.seconds < s; });
  if (it != keys.end() && it->seconds == seconds)
    it->value = v;
  else
    keys.insert(it, Keyframe{seconds, v});
}

int32_t LayerSource::FrameNumberAt(double seconds) const {
  return TruncToInt32(std::floor((seconds + 1.0 / 65536.0) * fps));
}

std::shared_ptr<const Image> LayerSource::Frame(int32_t index) const {
  if (reader) return reader->Get(index);
  return std::shared_ptr<const Image>(std::shared_ptr<void>(), &frames[size_t(index)]);  // held: not owned
}

std::shared_ptr<const Image> LayerSource::FrameAt(double seconds) const {
  const int32_t count = Count();
  if (count == 1 || fps <= 0) return Frame(0);
  const int64_t n = int64_t(FrameNumberAt(seconds)) - first;
  return Frame(int32_t(std::clamp<int64_t>(n, 0, int64_t(count) - 1)));
}

void EffectSession::SetLayer(int32_t index, const Image& image) { SetLayer(index, LayerSource{{image}, 0}); }

void EffectSession::SetLayer(int32_t index, LayerSource source) {
  // A frame prepared before may show the layer's picture itself: it stays until the next.
  if (const auto old = layers_.find(index); old != layers_.end()) {
    if (layerWorlds_.count(index) != 0) retiredLayers_.push_back(std::move(old->second));
    layers_.erase(old);
  }
  if (source.Count() != 0) layers_[index] = std::move(source);
}

void EffectSession::ForgetLayerWorlds() {
  layerWorlds_.clear();
  retiredLayers_.clear();
}

// Points become layer pixels: percent of the layer's size, rounded to the nearest 1/65536 pixel.
void EffectSession::FillParam(int32_t index, double seconds, ParamSlot& out, World& keep, bool copyLayer) {
  const bool isLayer = index == 0 || params_[size_t(index) - 1].definition.kind == ParamLayer;
  if (index == 0) {
    std::memset(&out, 0, sizeof out);
    out.kind = ParamLayer;
  } else {
    const ParamState& p = params_[size_t(index) - 1];
    out = p.ValueAt(seconds);
    if (out.kind == ParamPoint && p.pointInPercent) {
      out.u.point.x = DoubleToFixed(FixedToDouble(out.u.point.x) / 100.0 * context_.input.layerWidth);
      out.u.point.y = DoubleToFixed(FixedToDouble(out.u.point.y) / 100.0 * context_.input.layerHeight);
    }
  }
  if (!isLayer) return;
  std::memset(&out.u.world, 0, sizeof out.u.world);
  const auto layer = layers_.find(index);
  if (layer == layers_.end()) return;
  // params[] show the frame itself; a check-out is a copy. Padded rows (for tests) need a copy too.
  std::shared_ptr<const Image> frame = layer->second.FrameAt(seconds);
  const bool shown = !copyLayer && rowPad_ == 0 && !frame->pixels.empty();
  keep = shown ? World::Over(std::move(frame)) : FrameWorld(*frame);
  out.u.world = keep.record();
}

// A render may check its layer out at a hundred times: the storage of a world checked in serves
// the next frame that fits it, so each check-out copies the frame once and allocates nothing.
World EffectSession::FrameWorld(const Image& frame) {
  const auto spare = std::find_if(spareWorlds_.begin(), spareWorlds_.end(),
                                  [&](const World& w) { return w.Fits(frame, rowPad_); });
  if (spare == spareWorlds_.end()) return World::FromImage(frame, rowPad_);
  World w = std::move(*spare);
  spareWorlds_.erase(spare);
  w.CopyFrom(frame);
  return w;
}

int32_t EffectSession::Checkout(int32_t index, double seconds, ParamSlot* out) {
  if (index < 0 || index >= paramCount_) return ErrBeyondLimits;
  if (checkouts_.count(out) != 0) {
    instr_.faults.push_back("checkoutParam into a slot that is still checked out");
    checkouts_.erase(out);
  }
  PixelsMayHaveChanged();
  CheckedOut& c = checkouts_[out];
  c.index = index;
  try {
    FillParam(index, seconds, *out, c.world, true);
  } catch (...) {
    // A frame read on demand failed: no exception may cross the module, so the call fails and
    // the failure is thrown once the module has returned.
    checkouts_.erase(out);
    std::memset(&out->u.world, 0, sizeof out->u.world);
    layerFailure_ = std::current_exception();
    return ErrOutOfMemory;
  }
  if (index > 0 && out->kind == ParamPoint) {
    // A checked-out point is a 16.16 fraction of the layer's size (params[] hold pixels).
    const ParamState& p = params_[size_t(index) - 1];
    const ParamSlot v = p.ValueAt(seconds);
    auto fraction = [&](Fixed value, int32_t size) {
      if (p.pointInPercent) return DoubleToFixed(FixedToDouble(value) / 100.0);
      return size > 0 ? DoubleToFixed(FixedToDouble(value) / size) : 0;
    };
    out->u.point.x = fraction(v.u.point.x, context_.input.layerWidth);
    out->u.point.y = fraction(v.u.point.y, context_.input.layerHeight);
  }
  return ErrNone;
}

int32_t EffectSession::Checkin(ParamSlot* slot) {
  // A slot whose check-out failed may be checked in all the same; there is nothing to release.
  const auto it = checkouts_.find(slot);
  if (it != checkouts_.end()) {
    World& world = it->second.world;
    if (world.width() > 0 && world.height() > 0) {
      // A few worlds are enough for the layers an effect holds at once.
      if (spareWorlds_.size() == kSpareWorlds) spareWorlds_.erase(spareWorlds_.begin());
      spareWorlds_.push_back(std::move(world));
    }
    checkouts_.erase(it);
  }
  PixelsMayHaveChanged();
  return ErrNone;
}

}  // namespace orv::host
