// SPDX-License-Identifier: MIT
// Layers' sources (size, flags, frames drawn at the composition's resolution) and their 2-D
// transforms: comp = position + rotation(scale x (source - anchor)), degrees clockwise, y down.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>

#include "capture.h"
#include "classlib/window_host.h"
#include "host_api_files.h"
#include "host_api_timeline.h"
#include "host_api_tracker.h"
#include "host_state.h"

namespace orv::host::assist {
namespace {

constexpr int32_t kNoFrame = 517;

// A layer stream's value (internal units) at a layer time; `fallback` when the layer lacks it.
void StreamAt(const Layer& layer, int16_t index, const TDB_TimeRecord& layerTime, const double* fallback,
              double* out) {
  const auto it = layer.streams.find(index);
  if (it == layer.streams.end()) {
    std::memcpy(out, fallback, sizeof(double) * 4);
    return;
  }
  const StreamValue& v = it->second->value;
  std::memset(out, 0, sizeof(double) * 4);
  ValueAt(v, double(layerTime.timeValue) * v.keyTimeScale / layerTime.timeScale, out);
}

struct Placement {
  double anchor[4], position[4], scale[4], rotation[4];
};

Placement PlacementAt(const Layer& layer, const TDB_TimeRecord& t) {
  static const double zero[4] = {}, one[4] = {1, 1, 1, 1};
  Placement p;
  StreamAt(layer, kAnchorStream, t, zero, p.anchor);
  StreamAt(layer, kPositionStream, t, zero, p.position);
  StreamAt(layer, kScaleStream, t, one, p.scale);
  StreamAt(layer, kRotationStream, t, zero, p.rotation);
  return p;
}

// The frame of the source holding a layer time (times up to 1/65536 s early count as that
// frame), or -1 outside [0, duration). A still holds at every time.
int32_t FrameIndex(const SourceValue& s, const TDB_TimeRecord& t) {
  const int32_t count = s.FrameCount();
  if (count == 0) return -1;
  if (s.fps <= 0) return 0;
  const double seconds = double(t.timeValue) / t.timeScale;
  if (seconds < 0 || seconds >= count / s.fps) return -1;
  const int32_t i = int32_t(std::floor((seconds + 1.0 / 65536) * s.fps));
  return i < count ? i : count - 1;
}

// The source's extent in layer time: footage at a rate from 0 to its frame count over the rate;
// anything else lasts the composition.
TDB_TimeRecord SourceEnd(const Layer& layer) {
  const TDB_TimeRecord d = SourceDuration(layer);
  return d.timeValue > 0 ? d : layer.comp->duration;
}

}  // namespace

int32_t SourceValue::FrameCount() const {
  if (reader) return reader->count();
  return frames ? int32_t(frames->size()) : 0;
}

std::shared_ptr<const SourceFrame> SourceValue::Frame(int32_t index) const {
  if (!reader) return std::shared_ptr<const SourceFrame>(frames, &(*frames)[size_t(index)]);
  std::shared_ptr<const SourceFrame> f = reader->Get(index);
  // The drawing trusts a frame's size: one the reader got wrong goes no further.
  if (f->width != width || f->height != height || f->argb.size() != size_t(f->width) * size_t(f->height) * 4)
    throw std::runtime_error(footage + ": frame " + std::to_string(index) + " is " + std::to_string(f->width) +
                             " x " + std::to_string(f->height) + " pixels, not the footage's " +
                             std::to_string(width) + " x " + std::to_string(height));
  return f;
}

// The rate is taken as 16.16, as frame durations are.
TDB_TimeRecord SourceDuration(const Layer& layer) {
  const SourceValue& s = layer.source;
  const int64_t count = s.FrameCount();
  const int64_t rate = int64_t(std::llround(s.fps * 65536));
  if (count == 0 || s.fps <= 0 || rate <= 0 || rate > UINT32_MAX) return {0, 1};
  int64_t value = count * 65536, scale = rate;
  const int64_t g = std::gcd(value, scale);
  value /= g, scale /= g;
  while (value > INT32_MAX) value >>= 1, scale >>= 1;  // an extent too long for 32 bits: roughly
  return {int32_t(value), uint32_t(std::max<int64_t>(scale, 1))};
}

void SetLayerSource(Layer* layer, const SourceValue& source) {
  layer->sourceStamp = ++H().changeCounter;
  layer->source = source;
  layer->sourceRecord.sourceFlags = source.flags;
  layer->record.sourceItem = &layer->sourceMaster;
}

}  // namespace orv::host::assist

using namespace orv::host::assist;
using namespace orv;

extern "C" {

int32_t BEE_GetSourceDimensions(BEE_LayerH handle, int16_t* width, int16_t* height, Rect16* bounds) {
  if (int32_t e = Enter("BEE_GetSourceDimensions", "%p", (void*)handle)) return e;
  Layer* layer = FindLayer(handle);
  if (!layer || (!width && !height && !bounds)) return kHostErrParam;
  if (width) *width = layer->source.width;
  if (height) *height = layer->source.height;
  // A layer without a source of its own size spans its composition.
  if (bounds)
    *bounds = Rect16{0, 0, layer->source.height > 0 ? layer->source.height : layer->comp->height,
                     layer->source.width > 0 ? layer->source.width : layer->comp->width};
  return 0;
}

int32_t BEE_GetLayerTime(BEE_LayerH handle, int32_t which, TDB_TimeRecord* out, int32_t*) {
  if (int32_t e = Enter("BEE_GetLayerTime", "%p, %d", (void*)handle, which)) return e;
  Layer* layer = FindLayer(handle);
  if (!layer || !out || (which != 0 && which != 1)) return kHostErrParam;
  if (which == 0)
    *out = layer->inPoint.value_or(TDB_TimeRecord{0, 1});
  else
    *out = layer->outPoint ? *layer->outPoint : SourceEnd(*layer);
  return 0;
}

int32_t BEE_GetSourceDuration(const void* layerOrItem, TDB_TimeRecord* out) {
  if (int32_t e = Enter("BEE_GetSourceDuration", "%p", layerOrItem)) return e;
  const Layer* layer = FindLayer(layerOrItem);
  if (!layer) layer = FindSourceLayer(layerOrItem);
  if (!layer || !out) return kHostErrParam;
  *out = SourceDuration(*layer);
  return 0;
}

int32_t BEE_GetItemDuration(BEE_ItemH item, TDB_TimeRecord* out) {
  if (int32_t e = Enter("BEE_GetItemDuration", "%p", (void*)item)) return e;
  if (!out) return kHostErrParam;
  if (const Comp* comp = FindComp(item)) {
    *out = comp->duration;
    return 0;
  }
  const Layer* layer = FindSourceLayer(item);
  if (!layer) return kHostErrParam;
  *out = SourceDuration(*layer);
  return 0;
}

int32_t BEE_GetSourceDimensionsDSF(BEE_LayerH handle, int16_t* width, int16_t* height, Rect16* bounds) {
  if (int32_t e = Enter("BEE_GetSourceDimensionsDSF", "%p", (void*)handle)) return e;
  const Layer* layer = FindLayer(handle);
  if (!layer || (!width && !height && !bounds)) return kHostErrParam;
  const int32_t dh = std::max<int32_t>(layer->comp->record.resolutionDivisors[0], 1);
  const int32_t dv = std::max<int32_t>(layer->comp->record.resolutionDivisors[1], 1);
  // Sizes rounded up, as BEE_DrawMattedSourceFrame reduces them.
  const int16_t w = int16_t((layer->source.width + dh - 1) / dh), h = int16_t((layer->source.height + dv - 1) / dv);
  if (width) *width = w;
  if (height) *height = h;
  if (bounds) *bounds = Rect16{0, 0, h, w};
  return 0;
}

uint32_t BEE_Now() {
  Log("BEE_Now", "%s", "");
  return H().changeCounter;
}

uint8_t BEE_IsItemNewerThan(BEE_ItemH item, uint32_t stamp) {
  Log("BEE_IsItemNewerThan", "%p, %u", (void*)item, stamp);
  const Layer* layer = FindSourceLayer(item);
  return layer && layer->sourceStamp > stamp;
}

void BEE_GetRectHandles(const Rect16* r, Point16* out) {
  Log("BEE_GetRectHandles", "%d,%d,%d,%d", r ? r->top : 0, r ? r->left : 0, r ? r->bottom : 0, r ? r->right : 0);
  if (!r || !out) return;
  const int16_t v[3] = {r->top, int16_t((r->top + r->bottom) >> 1), r->bottom};
  const int16_t h[3] = {r->left, int16_t((r->left + r->right) >> 1), r->right};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) out[row * 3 + column] = Point16{v[row], h[column]};
}

// The frame holding the layer time, reduced by the composition's divisors (the mean of each
// block, sizes rounded up), into the world's top-left corner; the rest of the world is cleared.
// 517: the layer has no frame at that time.
int32_t BEE_DrawMattedSourceFrame(BEE_LayerH handle, const TDB_TimeRecord* time, BM_WorldH worldH) {
  if (int32_t e = Enter("BEE_DrawMattedSourceFrame", "%p, %s, %p", (void*)handle, T(time).c_str(), (void*)worldH))
    return e;
  Layer* layer = FindLayer(handle);
  if (!layer || !time || time->timeScale == 0 || !worldH || !*worldH) return kHostErrParam;
  BM_WorldRecord& world = **worldH;
  uint8_t* base = world.baseAddr ? world.baseAddr : BMp_GetPixBaseAddr(worldH);
  const int32_t index = FrameIndex(layer->source, *time);
  if (index < 0) return kNoFrame;
  std::shared_ptr<const SourceFrame> frame;
  try {
    frame = layer->source.Frame(index);
  } catch (const std::exception& e) {
    // The reason (the frame's file and what is wrong with it) goes with the failure, among the
    // file notes and as the host's refusal: the front end stops the command there and says it.
    H().fileNotes.push_back(e.what());
    NoteHostFailure(kHostErrIO, "frame " + std::to_string(index) + " of the footage (from 0): " + e.what());
    return kHostErrIO;
  }
  const SourceFrame& f = *frame;
  const int32_t dh = layer->comp->record.resolutionDivisors[0], dv = layer->comp->record.resolutionDivisors[1];
  const int32_t w = (f.width + dh - 1) / dh, h = (f.height + dv - 1) / dv;
  for (int32_t y = 0; y < world.height; ++y) {
    uint8_t* row = base + size_t(y) * size_t(world.rowBytes);
    for (int32_t x = 0; x < world.width; ++x) {
      uint8_t* out = row + size_t(x) * 4;
      if (x >= w || y >= h) {
        std::memset(out, 0, 4);
        continue;
      }
      uint32_t sum[4] = {}, n = 0;
      for (int32_t sy = y * dv; sy < std::min((y + 1) * dv, f.height); ++sy)
        for (int32_t sx = x * dh; sx < std::min((x + 1) * dh, f.width); ++sx, ++n)
          for (int c = 0; c < 4; ++c) sum[c] += f.argb[(size_t(sy) * size_t(f.width) + size_t(sx)) * 4 + size_t(c)];
      for (int c = 0; c < 4; ++c) out[c] = uint8_t((sum[c] + n / 2) / n);
    }
  }
  // The user, watching, clicks once the frame is there.
  HostState& host = H();
  if (host.clickAtFrame >= 0 && index >= host.clickAtFrame) {
    host.clickAtFrame = -1;
    orv::toolbox::PostMouseDown();
  }
  return 0;
}

// A layer stream's value at a composition time, in user units.
int32_t BEE_GetStreamFPV(BEE_LayerH handle, int16_t index, const TDB_TimeRecord* compTime, int32_t, double* out) {
  if (int32_t e = Enter("BEE_GetStreamFPV", "%p, %d, %s", (void*)handle, index, T(compTime).c_str())) return e;
  Layer* layer = FindLayer(handle);
  TDB_TimeRecord local{};
  if (!layer || !compTime || !out || !layer->streams.count(index) || CompToLayer(layer, *compTime, &local) != 0)
    return kHostErrParam;
  const StreamValue& v = layer->streams[index]->value;
  double value[4] = {};
  ValueAt(v, double(local.timeValue) * v.keyTimeScale / local.timeScale, value);
  for (int d = 0; d < v.dimensions; ++d) out[d] = value[d] * UserUnitFactor(index);
  return 0;
}

int32_t BEE_TransformFloatPointSourceToComp(BEE_LayerH handle, const TDB_TimeRecord* layerTime, double* xy) {
  if (int32_t e = Enter("BEE_TransformFloatPointSourceToComp", "%p, %s", (void*)handle, T(layerTime).c_str()))
    return e;
  Layer* layer = FindLayer(handle);
  if (!layer || !layerTime || !xy || layerTime->timeScale == 0) return kHostErrParam;
  const Placement p = PlacementAt(*layer, *layerTime);
  const double a = p.rotation[0] * M_PI / 180, c = std::cos(a), s = std::sin(a);
  const double x = (xy[0] - p.anchor[0]) * p.scale[0], y = (xy[1] - p.anchor[1]) * p.scale[1];
  xy[0] = p.position[0] + x * c - y * s;
  xy[1] = p.position[1] + x * s + y * c;
  return 0;
}

// The inverse; a zero scale has no inverse.
int32_t BEE_TransformFloatPointCompToSource(BEE_LayerH handle, const TDB_TimeRecord* layerTime, double* xy,
                                            int32_t) {
  if (int32_t e = Enter("BEE_TransformFloatPointCompToSource", "%p, %s", (void*)handle, T(layerTime).c_str()))
    return e;
  Layer* layer = FindLayer(handle);
  if (!layer || !layerTime || !xy || layerTime->timeScale == 0) return kHostErrParam;
  const Placement p = PlacementAt(*layer, *layerTime);
  if (p.scale[0] == 0 || p.scale[1] == 0) {
    NoteHostAnswer(kHostErrParam, "the layer's scale is 0 there, so no point of the composition is on it");
    return kHostErrParam;
  }
  const double a = p.rotation[0] * M_PI / 180, c = std::cos(a), s = std::sin(a);
  const double dx = xy[0] - p.position[0], dy = xy[1] - p.position[1];
  xy[0] = (dx * c + dy * s) / p.scale[0] + p.anchor[0];
  xy[1] = (-dx * s + dy * c) / p.scale[1] + p.anchor[1];
  return 0;
}

}  // extern "C"
