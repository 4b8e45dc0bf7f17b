// SPDX-License-Identifier: MIT
// Streams the modules make for themselves: records of a fixed size (kind 1) and points (kind 2),
// keys held by code 3, constants, walks over keys, and time conversions.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "host_api_script.h"
#include "host_api_tracker.h"
#include "host_state.h"
#include "numeric.h"

namespace orv::host::assist {
namespace {

constexpr int16_t kRecordKind = 1, kPointKind = 2;

bool IsRecord(const Stream& s) { return s.value.kind == kRecordKind; }

// A module value into the key: a record's bytes, or a FixedPoint as two doubles.
void StoreValue(const Stream& s, const void* value, KeyValue& key) {
  if (IsRecord(s)) {
    const auto* bytes = static_cast<const uint8_t*>(value);
    key.record.assign(bytes, bytes + s.value.recordSize);
    return;
  }
  Fixed xy[2];
  std::memcpy(xy, value, sizeof xy);
  key.value[0] = FixedToDouble(xy[0]);
  key.value[1] = FixedToDouble(xy[1]);
}

void LoadPoint(const double* v, void* out) {
  const Fixed xy[2] = {DoubleToFixed(v[0]), DoubleToFixed(v[1])};
  std::memcpy(out, xy, sizeof xy);
}

// Exactly: key grid time k of scale s against t.
int CompareGrid(int32_t k, uint32_t s, const TDB_TimeRecord& t) {
  const int64_t a = int64_t{k} * int64_t{t.timeScale}, b = int64_t{t.timeValue} * int64_t{s};
  return a < b ? -1 : (a > b ? 1 : 0);
}

Stream* ModuleStream(TDB_StreamH handle) {
  Stream* s = FindStream(handle);
  return s && (s->value.kind == kRecordKind || s->value.kind == kPointKind) ? s : nullptr;
}

}  // namespace

int32_t ConstantWord(const StreamValue& v) {
  if (!v.holdsConstant) return int32_t(0x80000000u);
  if (v.kind == kRecordKind) {
    int32_t word = int32_t(0x80000000u);
    if (v.constantRecord.size() >= 4) std::memcpy(&word, v.constantRecord.data(), 4);
    return word;
  }
  return DoubleToFixed(v.constant[0]);
}

}  // namespace orv::host::assist

using namespace orv::host::assist;
using namespace orv;

extern "C" {

// Kind 1: records of the descriptor's size (int16 at +2); kind 2: FixedPoints. The stream starts
// keyed, with no key and no constant.
int32_t TDB_NewStream(int32_t kind, uint32_t keyTimeScale, int32_t spatial, int32_t, int32_t, int32_t,
                      const void* descriptor, TDB_StreamH* out) {
  if (int32_t e = Enter("TDB_NewStream", "%d, %u, %d", kind, keyTimeScale, spatial)) return e;
  if (!out || !descriptor || keyTimeScale == 0 || (kind != kRecordKind && kind != kPointKind))
    return kHostErrParam;
  int16_t size = 0;
  std::memcpy(&size, static_cast<const uint8_t*>(descriptor) + 2, sizeof size);
  if (kind == kRecordKind && (size < 4 || size > 4096)) return kHostErrParam;
  StreamValue v;
  v.kind = int16_t(kind);
  v.dimensions = kind == kRecordKind ? 1 : 2;
  v.keyTimeScale = keyTimeScale;
  v.recordSize = kind == kRecordKind ? size : 0;
  v.holdsConstant = false;
  *out = NewStream(v, nullptr, Owner::Module)->handle();
  return 0;
}

int32_t TDB_InsertKey(TDB_StreamH handle, const TDB_TimeRecord* time, int32_t, int32_t, const void* value,
                      int32_t inCode, int32_t outCode) {
  if (int32_t e = Enter("TDB_InsertKey", "%p, %s, %d, %d", (void*)handle, T(time).c_str(), inCode, outCode))
    return e;
  if (!value) return InsertKeyOnCurve(handle, time);  // no value given: a key on the curve as it is
  Stream* s = ModuleStream(handle);
  int32_t grid = 0;
  if (!s || !time || !value || !ToKeyGrid(*time, s->value.keyTimeScale, &grid)) return kHostErrParam;
  KeyValue incoming;
  StoreValue(*s, value, incoming);
  if (s->value.flags & StreamConstant) {
    s->value.constantRecord = incoming.record;
    std::memcpy(s->value.constant, incoming.value, sizeof incoming.value);
    s->value.holdsConstant = true;
    s->SyncHeader();
    return 0;
  }
  auto& keys = s->value.keys;
  const int32_t found = KeyIndexAt(*s, grid);
  if (found >= 0) {
    keys[size_t(found)].record = incoming.record;
    std::memcpy(keys[size_t(found)].value, incoming.value, sizeof incoming.value);
  } else {
    if (keys.size() >= size_t(INT16_MAX)) return kHostErrMemory;
    const auto at = std::lower_bound(keys.begin(), keys.end(), grid,
                                     [](const KeyValue& k, int32_t t) { return k.time < t; });
    incoming.time = grid;
    incoming.inCode = uint8_t(inCode);
    incoming.outCode = uint8_t(outCode);
    keys.insert(at, std::move(incoming));
  }
  s->SyncHeader();
  return 0;
}

// Records hold from key to key; points follow the keys' codes. Before the first key the first
// key's value holds; a constant stream answers its constant.
int32_t TDB_GetValue(TDB_StreamH handle, const TDB_TimeRecord* time, int32_t, int32_t, void* value, uint8_t* isKey) {
  if (int32_t e = Enter("TDB_GetValue", "%p, %s", (void*)handle, T(time).c_str())) return e;
  Stream* s = ModuleStream(handle);
  int32_t grid = 0;
  if (!s || !time || !value || !ToKeyGrid(*time, s->value.keyTimeScale, &grid)) return kHostErrParam;
  const auto& keys = s->value.keys;
  if (keys.empty() && !s->value.holdsConstant) return kHostErrParam;
  if (isKey) *isKey = KeyIndexAt(*s, grid) >= 0;
  if (!IsRecord(*s)) {
    double v[4] = {};
    ValueAt(s->value, double(time->timeValue) * s->value.keyTimeScale / time->timeScale, v);
    LoadPoint(v, value);
    return 0;
  }
  const std::vector<uint8_t>* record = &s->value.constantRecord;
  if (!keys.empty()) {
    size_t i = 0;
    while (i + 1 < keys.size() && CompareGrid(keys[i + 1].time, s->value.keyTimeScale, *time) <= 0) ++i;
    record = &keys[i].record;
  }
  std::memset(value, 0, size_t(s->value.recordSize));
  std::memcpy(value, record->data(), std::min(record->size(), size_t(s->value.recordSize)));
  return 0;
}

int32_t TDB_GetKey(TDB_StreamH handle, int16_t index, void* value, int32_t, int32_t) {
  if (int32_t e = Enter("TDB_GetKey", "%p, %d", (void*)handle, index)) return e;
  Stream* s = ModuleStream(handle);
  if (!s || !value || index < 0 || index >= int32_t(s->value.keys.size())) return kHostErrParam;
  const KeyValue& key = s->value.keys[size_t(index)];
  if (IsRecord(*s)) std::memcpy(value, key.record.data(), key.record.size());
  else LoadPoint(key.value, value);
  return 0;
}

// Any stream's key (a live stream's is not undoable); removing the last key leaves a keyed
// stream with no key.
int32_t TDB_RemoveKey(TDB_StreamH handle, int16_t index, int32_t) {
  if (int32_t e = Enter("TDB_RemoveKey", "%p, %d", (void*)handle, index)) return e;
  Stream* s = FindStream(handle);
  if (!s || index < 0 || index >= int32_t(s->value.keys.size())) return kHostErrParam;
  if (s->owner == Owner::Host) Problem("TDB_RemoveKey on a live stream (not undoable)");
  s->value.keys.erase(s->value.keys.begin() + index);
  s->SyncHeader();
  return 0;
}

// 1: constant, keeping the first key's value as the constant; 0: keyed, with no key.
int32_t TDB_SetConstant(TDB_StreamH handle, int32_t constant, int32_t) {
  if (int32_t e = Enter("TDB_SetConstant", "%p, %d", (void*)handle, constant)) return e;
  Stream* s = FindStream(handle);
  if (!s) return kHostErrParam;
  if (s->owner == Owner::Host) Problem("TDB_SetConstant on a live stream (not undoable)");
  StreamValue& v = s->value;
  if (constant) {
    if (!v.keys.empty()) {
      v.constantRecord = v.keys.front().record;
      std::memcpy(v.constant, v.keys.front().value, sizeof v.constant);
      v.holdsConstant = true;
    }
    v.keys.clear();
    v.flags |= StreamConstant;
  } else {
    v.keys.clear();
    v.flags &= ~StreamConstant;
  }
  s->SyncHeader();
  return 0;
}

// Every key from `from` to `to`, both included, in order; a non-zero answer ends the walk.
int32_t TDB_ForRange(TDB_StreamH handle, const TDB_TimeRecord* from, const TDB_TimeRecord* to, void* refcon,
                     TDB_ForRangeFn callback, int32_t) {
  if (int32_t e = Enter("TDB_ForRange", "%p, %s, %s", (void*)handle, T(from).c_str(), T(to).c_str())) return e;
  Stream* s = FindStream(handle);
  if (!s || !from || !to || !callback || from->timeScale == 0 || to->timeScale == 0) return kHostErrParam;
  std::vector<std::pair<int16_t, int32_t>> walk;
  for (size_t i = 0; i < s->value.keys.size(); ++i) {
    const int32_t t = s->value.keys[i].time;
    if (CompareGrid(t, s->value.keyTimeScale, *from) >= 0 && CompareGrid(t, s->value.keyTimeScale, *to) <= 0)
      walk.emplace_back(int16_t(i), t);
  }
  for (const auto& [index, t] : walk)
    if (int32_t err = callback(refcon, handle, index, t)) return err;
  return 0;
}

// The first key strictly after `time`: *found, and its time in the stream's key scale.
int32_t TDB_FindKeyTime(TDB_StreamH handle, const TDB_TimeRecord* time, int32_t, int32_t, uint8_t* found, int32_t,
                        TDB_TimeRecord* keyTime) {
  if (int32_t e = Enter("TDB_FindKeyTime", "%p, %s", (void*)handle, T(time).c_str())) return e;
  Stream* s = FindStream(handle);
  if (!s || !time || !found || !keyTime || time->timeScale == 0) return kHostErrParam;
  *found = 0;
  for (const KeyValue& k : s->value.keys)
    if (CompareGrid(k.time, s->value.keyTimeScale, *time) > 0) {
      *found = 1;
      *keyTime = {k.time, s->value.keyTimeScale};
      break;
    }
  return 0;
}

// Keys first to last (-1: the last key), in order; a non-zero answer ends the walk.
int32_t TDB_ForIndexRange(TDB_StreamH handle, int16_t first, int16_t last, void* refcon, TDB_ForRangeFn callback,
                          int32_t) {
  if (int32_t e = Enter("TDB_ForIndexRange", "%p, %d, %d", (void*)handle, first, last)) return e;
  Stream* s = FindStream(handle);
  if (!s || !callback || first < 0) return kHostErrParam;
  const int32_t count = int32_t(s->value.keys.size());
  const int32_t end = last < 0 ? count - 1 : std::min<int32_t>(last, count - 1);
  std::vector<int32_t> times;
  for (int32_t i = first; i <= end; ++i) times.push_back(s->value.keys[size_t(i)].time);
  for (int32_t i = first; i <= end; ++i)
    if (int32_t err = callback(refcon, handle, int16_t(i), times[size_t(i - first)])) return err;
  return 0;
}

// The time in another scale, rounded to the nearest unit (halves up).
int32_t TDB_ConvTime(const TDB_TimeRecord* in, uint32_t scale, TDB_TimeRecord* out, int32_t) {
  if (int32_t e = Enter("TDB_ConvTime", "%s, %u", T(in).c_str(), scale)) return e;
  int32_t v = 0;
  if (!in || !out || scale == 0 || in->timeScale == 0) return kHostErrParam;
  if (!ToKeyGrid(*in, scale, &v)) return kHostErrTime;
  *out = {v, scale};
  return 0;
}

// One frame at a 16.16 rate: 65536 / fps seconds, reduced.
int32_t TDB_FrameRate2Duration(int32_t fps, TDB_TimeRecord* out) {
  if (int32_t e = Enter("TDB_FrameRate2Duration", "0x%08X", uint32_t(fps))) return e;
  if (!out || fps <= 0) return kHostErrParam;
  const int64_t g = std::gcd(int64_t{65536}, int64_t{fps});
  *out = {int32_t(65536 / g), uint32_t(fps / g)};
  return 0;
}

}  // extern "C"
