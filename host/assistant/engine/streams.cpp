// SPDX-License-Identifier: MIT
// Streams and their keys: lookup, key times on the stream's grid, values, copies, units.
#include <algorithm>
#include <cstring>
#include <utility>

#include "host_state.h"

namespace orv::host::assist {
namespace {

// The index of the key at grid time `time`, or -1.
int32_t KeyAt(const Stream& s, int32_t time) {
  // The binary search relies on keys being in ascending time order, which TDB_InsertKeyF keeps by
  // inserting at the lower bound.
  const auto& keys = s.value.keys;
  const auto it = std::lower_bound(keys.begin(), keys.end(), time,
                                   [](const KeyValue& k, int32_t t) { return k.time < t; });
  // The search yields the first key at or after `time`, so the end test must come before the
  // dereference, and a later key counts as a miss.
  return it != keys.end() && it->time == time ? int32_t(it - keys.begin()) : -1;
}

// Value of dimension d between keys a and b at grid position x: linear where both sides say 1,
// else a cubic Hermite curve through the stored velocities (a linear side uses the chord).
double Interpolate(const KeyValue& a, const KeyValue& b, double x, uint32_t scale, int d) {
  // StreamValueAt picks the pair so that a.time < x <= b.time; the span is therefore positive and
  // the divisions below never see zero.
  const double span = double(b.time) - double(a.time);
  const double u = (x - a.time) / span;
  // With keys at 0 and 300 on a scale of 600, the span is 0.5 seconds and x = 150 gives u = 0.5.
  const double seconds = span / scale;
  const double chord = (b.value[d] - a.value[d]) / seconds;
  // Hold depends on the left key alone, whatever b's in code says; at u = 1 the position is b's
  // own time, so b's value applies.
  if (a.outCode == kHoldCode) return u >= 1 ? b.value[d] : a.value[d];
  if (a.outCode == 1 && b.inCode == 1) return a.value[d] + (b.value[d] - a.value[d]) * u;
  const double m0 = a.outCode == 1 ? chord : a.shape().outVelocity[d];
  const double m1 = b.inCode == 1 ? chord : b.shape().inVelocity[d];
  const double u2 = u * u, u3 = u2 * u;
  // The velocities are per second, so multiplying by `seconds` turns them into slopes per unit of
  // u. For values 0 and 10 half a second apart, m0 = 20 and m1 = 0, the middle is 5 + 0.125 * 0.5
  // * 20 = 6.25.
  return (2 * u3 - 3 * u2 + 1) * a.value[d] + (u3 - 2 * u2 + u) * seconds * m0 + (-2 * u3 + 3 * u2) * b.value[d] +
         (u3 - u2) * seconds * m1;
}

}  // namespace

// Outside the keyed range the nearest end key's value holds; there is no extrapolation. The
// constant is read only when there are no keys.
double StreamValueAt(const StreamValue& v, double x, int d) {
  const auto& keys = v.keys;
  if (keys.empty()) return v.constant[d];
  if (x <= keys.front().time) return keys.front().value[d];
  if (x >= keys.back().time) return keys.back().value[d];
  // The two returns above leave x strictly between the first and last key, so at least two keys
  // exist and the scan stops before running off the end.
  size_t b = 1;
  while (keys[b].time < x) ++b;
  return Interpolate(keys[b - 1], keys[b], x, v.keyTimeScale, d);
}

// The header is a copy that modules read through the handle, so this has to run after any change
// to `value` that the header shows, or they see stale flags and counts.
void Stream::SyncHeader() {
  header.dimensionCount = value.dimensions;
  header.streamFlags = value.flags;
  header.keyTimeScale = value.keyTimeScale;
  header.streamKind = value.kind;
  header.valueSize = value.recordSize;
  keyList.count = int16_t(value.keys.size());
  // The pointer leads to a member of this same Stream, so the object must stay at one address
  // while its handle is in use.
  header.keyList = value.keys.empty() ? nullptr : &keyListMaster;
  header.constantValue = ConstantWord(value);
}

// The new stream is registered in the host's table only; entering it into a layer's `streams` is
// left to the caller.
Stream* NewStream(StreamValue value, Layer* layer, Owner owner) {
  auto stream = std::make_unique<Stream>();
  stream->value = std::move(value);
  stream->layer = layer;
  stream->owner = owner;
  stream->SyncHeader();
  // Taken before the move, because `stream` is empty once the table owns the object.
  Stream* raw = stream.get();
  H().streams[raw->handle()] = std::move(stream);
  return raw;
}

// Erasing the table entry destroys the object, so the pointer and its handle are both dead
// afterwards. A layer's `streams` map is not touched here.
void DisposeStream(Stream* stream) { H().streams.erase(stream->handle()); }

// The handle is only compared as a map key, never dereferenced, so a stale or foreign one simply
// yields null.
Stream* FindStream(const void* handle) {
  const auto it = H().streams.find(handle);
  return it == H().streams.end() ? nullptr : it->second.get();
}

Layer* FindLayer(const void* handle) {
  const auto it = H().layers.find(handle);
  return it == H().layers.end() ? nullptr : it->second.get();
}

Comp* FindComp(const void* handle) {
  const auto it = H().comps.find(handle);
  return it == H().comps.end() ? nullptr : it->second.get();
}

Layer* FindSourceLayer(const void* item) {
  // The table is keyed by layer handle, not by source item, hence the linear scan over the layers.
  for (const auto& [handle, layer] : H().layers)
    if (item == &layer->sourceMaster) return layer.get();
  return nullptr;
}

// Writes one double per dimension, so the buffer must hold `v.dimensions` of them.
void ValueAt(const StreamValue& v, double x, double* value) {
  for (int d = 0; d < v.dimensions; ++d) value[d] = StreamValueAt(v, x, d);
}

int32_t KeyIndexAt(const Stream& s, int32_t gridTime) { return KeyAt(s, gridTime); }

// Scale is shown in percent; every other stream's user units are its internal units.
double UserUnitFactor(int16_t streamIndex) { return streamIndex == kScaleStream ? 100.0 : 1.0; }

}  // namespace orv::host::assist

using namespace orv::host::assist;

extern "C" {

int32_t BEE_StreamLookup(const StreamRef* ref, TDB_StreamH* out) {
  if (int32_t e = Enter("BEE_StreamLookup", "{%p, %d}", ref ? (void*)ref->layer : nullptr,
                        ref ? ref->streamIndex : 0))
    return e;
  if (!ref || !out) return kHostErrParam;
  Layer* layer = FindLayer(ref->layer);
  if (!layer) return kHostErrParam;
  // For streams 0 to 9 the lookup itself can create the default stream, so asking for one may add
  // to the layer's map.
  const auto it = layer->streams.find(ref->streamIndex);
  if (it == layer->streams.end()) return kHostErrParam;
  *out = it->second->handle();
  return 0;
}

int32_t TDB_IndexToTime(TDB_StreamH handle, int16_t key, TDB_TimeRecord* out) {
  if (int32_t e = Enter("TDB_IndexToTime", "%p, %d", (void*)handle, key)) return e;
  Stream* s = FindStream(handle);
  if (!s || !out || key < 0 || key >= int32_t(s->value.keys.size())) return kHostErrParam;
  *out = {s->value.keys[size_t(key)].time, s->value.keyTimeScale};
  return 0;
}

// No key at that time answers kNoKey and no error.
int32_t TDB_TimeToIndex(TDB_StreamH handle, const TDB_TimeRecord* time, int32_t, int16_t* out) {
  if (int32_t e = Enter("TDB_TimeToIndex", "%p, %s", (void*)handle, T(time).c_str())) return e;
  Stream* s = FindStream(handle);
  int32_t grid = 0;
  // The time is rounded to the stream's grid before the lookup: 1/7 s at scale 600 is 85.71 units
  // and looks for a key at 86.
  if (!s || !time || !out || !ToKeyGrid(*time, s->value.keyTimeScale, &grid)) return kHostErrParam;
  const int32_t index = KeyAt(*s, grid);
  *out = index < 0 ? kNoKey : int16_t(index);
  return 0;
}

// The key's x and y only (XYCount): a further dimension would land past the caller's two values.
int32_t TDB_GetKeyF(TDB_StreamH handle, int16_t key, double* value, int32_t, int32_t) {
  if (int32_t e = Enter("TDB_GetKeyF", "%p, %d", (void*)handle, key)) return e;
  Stream* s = FindStream(handle);
  if (!s || !value || key < 0 || key >= int32_t(s->value.keys.size())) return kHostErrParam;
  std::memcpy(value, s->value.keys[size_t(key)].value, sizeof(double) * size_t(XYCount(s->value)));
  return 0;
}

int32_t TDB_GetValueF(TDB_StreamH handle, const TDB_TimeRecord* time, int32_t, int32_t, double* value,
                      uint8_t* keyExists) {
  if (int32_t e = Enter("TDB_GetValueF", "%p, %s", (void*)handle, T(time).c_str())) return e;
  Stream* s = FindStream(handle);
  int32_t grid = 0;
  if (!s || !time || !value || time->timeScale == 0 || !ToKeyGrid(*time, s->value.keyTimeScale, &grid))
    return kHostErrParam;
  // Key presence is judged at the rounded grid time, while the value below is taken at the
  // unrounded position: 1/7 s at scale 600 tests for a key at 86 but evaluates at about 85.71.
  if (keyExists) *keyExists = KeyAt(*s, grid) >= 0;
  const double x = double(time->timeValue) * s->value.keyTimeScale / time->timeScale;
  ValueAt(s->value, x, value);
  return 0;
}

// A new key takes the codes given; at an existing key time only the value changes.
int32_t TDB_InsertKeyF(TDB_StreamH handle, const TDB_TimeRecord* time, int32_t, int32_t one, const double* value,
                       int32_t inCode, int32_t outCode) {
  if (int32_t e = Enter("TDB_InsertKeyF", "%p, %s, %d, %d", (void*)handle, T(time).c_str(), inCode, outCode))
    return e;
  Stream* s = FindStream(handle);
  int32_t grid = 0;
  if (!s || !time || !value || !ToKeyGrid(*time, s->value.keyTimeScale, &grid)) return kHostErrParam;
  // The call is recorded as a problem but still carried out.
  if (s->owner == Owner::Host) Problem("TDB_InsertKeyF on a live stream (not undoable)");
  auto& keys = s->value.keys;
  const int32_t found = KeyAt(*s, grid);
  // Key indices and the header's count are int16, so a new key is refused at 32767; replacing the
  // value of an existing key still works on a full stream.
  if (found < 0 && keys.size() >= size_t(INT16_MAX)) return StreamFull();
  KeyValue* key = nullptr;
  if (found >= 0) {
    key = &keys[size_t(found)];
  } else {
    // Inserting before the first later key preserves the order that KeyAt and StreamValueAt depend
    // on.
    const auto at = std::lower_bound(keys.begin(), keys.end(), grid,
                                     [](const KeyValue& k, int32_t t) { return k.time < t; });
    key = &*keys.insert(at, KeyValue{});
    key->time = grid;
    key->inCode = uint8_t(inCode);
    key->outCode = uint8_t(outCode);
  }
  // The caller must supply a double for every dimension of the stream, not just x and y as in
  // TDB_GetKeyF.
  std::memcpy(key->value, value, sizeof(double) * size_t(s->value.dimensions));
  // Cleared before SyncHeader, which copies the flags into the header.
  s->value.flags &= ~StreamConstant;
  s->SyncHeader();
  return 0;
}

// The copy has its own keys and remembers the source's layer, but is not one of that layer's
// streams. Owner::Module is what lets TDB_DisposeStream accept it.
int32_t TDB_DuplicateStream(TDB_StreamH handle, TDB_StreamH* copy) {
  if (int32_t e = Enter("TDB_DuplicateStream", "%p", (void*)handle)) return e;
  Stream* s = FindStream(handle);
  if (!s || !copy) return kHostErrParam;
  *copy = NewStream(s->value, s->layer, Owner::Module)->handle();
  return 0;
}

// Only copies the module owns can be disposed; the host's streams are never the module's to free.
int32_t TDB_DisposeStream(TDB_StreamH handle) {
  // An injected error does not stop the disposal: the stream is freed and the code is returned
  // afterwards, so the handle is dead even when this call reports failure.
  const int32_t e = Enter("TDB_DisposeStream", "%p", (void*)handle);
  Stream* s = FindStream(handle);
  if (!s || s->owner != Owner::Module) return e ? e : kHostErrParam;
  DisposeStream(s);
  return e;
}

// Direction 1: internal to user units; 0: back.
int32_t BEE_ConvertStreamFPV(BEE_LayerH layerH, int16_t stream, int32_t direction, double* value) {
  if (int32_t e = Enter("BEE_ConvertStreamFPV", "%p, %d, %d", (void*)layerH, stream, direction)) return e;
  Layer* layer = FindLayer(layerH);
  // `count` rather than `find`, since it answers for streams 0 to 9 without creating them.
  if (!layer || !value || !layer->streams.count(stream) || (direction != 0 && direction != 1)) return kHostErrParam;
  const double factor = UserUnitFactor(stream);
  // Converts four doubles in place whatever the stream's dimensions, so the buffer must hold four.
  // For scale, 0.5 becomes 50 in direction 1, and 50 becomes 0.5 in direction 0.
  for (int d = 0; d < 4; ++d) value[d] = direction == 1 ? value[d] * factor : value[d] / factor;
  return 0;
}

int32_t BEE_GetItemDimensions(BEE_ItemH item, int16_t* width, int16_t* height) {
  if (int32_t e = Enter("BEE_GetItemDimensions", "%p", (void*)item)) return e;
  if (!width || !height) return kHostErrParam;
  // An item may be a composition or a layer's source; compositions are tried first through their
  // table, then the layers are scanned.
  if (Comp* comp = FindComp(item)) {
    *width = comp->width;
    *height = comp->height;
    return 0;
  }
  if (const Layer* layer = FindSourceLayer(item)) {
    *width = layer->source.width;
    *height = layer->source.height;
    return 0;
  }
  return kHostErrParam;
}

}  // extern "C"
