// SPDX-License-Identifier: MIT
// Key operations on stream copies beyond values: empty clones, keys inserted on the curve,
// velocities, spatial tangents, codes, flags, derivatives; and the host's random numbers.
#include <algorithm>
#include <cstring>

#include "host_api_curves.h"
#include "host_api_keys.h"
#include "host_api_script.h"
#include "host_state.h"
#include "classlib/window_host.h"

namespace orv::host::assist {
namespace {

// Edits and evaluates the keys of streams that callers name by handle. The TDB_ calls pass through
// Enter first and stop on its non-zero result, then resolve the handle with FindStream or KeyOf
// and answer kHostErrParam when that fails. Setters call CheckCopy, which reports an edit to a
// host-owned stream but lets it go ahead. Derivative serves the slope queries and also
// InsertKeyOnCurve, which needs the slope before its key exists. Random stands apart: its only
// state is orv::gp::qd.randSeed.
constexpr size_t kMaxKeys = 32767;  // key indices are int16

// The pointer reaches into the stream's key vector, so it is good only until keys are inserted or
// removed. `stream` is written on success alone.
KeyValue* KeyOf(TDB_StreamH handle, int16_t key, Stream** stream = nullptr) {
  Stream* s = FindStream(handle);
  if (!s || key < 0 || key >= int32_t(s->value.keys.size())) return nullptr;
  if (stream) *stream = s;
  return &s->value.keys[size_t(key)];
}

// A key edit that the undo stack cannot see.
void CheckCopy(const Stream* s, const char* what) {
  if (s->owner == Owner::Host) Problem(std::string(what) + " on a live stream (not undoable)");
}

// Derivative of dimension d at grid position x: per second (kind 0) or as a third of the segment
// in value units (kind 1). At a key the segment starting there counts, at the last key the one
// ending there; outside the keys the stream holds still.
double Derivative(const StreamValue& v, double x, int d, int32_t kind) {
  const auto& keys = v.keys;
  if (keys.size() < 2 || x < keys.front().time || x > keys.back().time) return 0;
  // Finds the end of the segment, capped at the last key. With keys at 0, 10 and 20, x = 10 gives
  // the segment 10 to 20 with u = 0, and x = 20 gives the same segment with u = 1.
  size_t b = 1;
  while (b + 1 < keys.size() && keys[b].time <= x) ++b;
  const KeyValue& a = keys[b - 1];
  const KeyValue& c = keys[b];
  // Key times must strictly increase, or this length would be 0 and the divisions below would
  // fail.
  const double seconds = (double(c.time) - a.time) / v.keyTimeScale;
  const double u = (x - a.time) / (double(c.time) - a.time);
  const double chord = (c.value[d] - a.value[d]) / seconds;
  double perSecond = chord;
  // Code 1 on both sides means a straight line, so the chord is the answer. With code 1 on one
  // side only, that side uses the chord as its velocity in the cubic.
  if (a.outCode != 1 || c.inCode != 1) {
    const double m0 = a.outCode == 1 ? chord : a.shape().outVelocity[d];
    const double m1 = c.inCode == 1 ? chord : c.shape().inVelocity[d];
    // Derivative of the cubic Hermite curve over u. Velocities are per second, so they are scaled
    // by the segment's length here and the sum is divided by it afterwards. Values 0 and 10 over 2
    // seconds with zero velocities give 15 at u = 0.5, so 7.5 per second where the chord has 5.
    const double dpdu = (6 * u * u - 6 * u) * a.value[d] + (3 * u * u - 4 * u + 1) * seconds * m0 +
                        (-6 * u * u + 6 * u) * c.value[d] + (3 * u * u - 2 * u) * seconds * m1;
    perSecond = dpdu / seconds;
  }
  return kind == 1 ? perSecond * seconds / 3 : perSecond;
}

}  // namespace
}  // namespace orv::host::assist

using namespace orv::host::assist;

extern "C" {

int32_t TDB_CloneStream(TDB_StreamH handle, TDB_StreamH* clone) {
  if (int32_t e = Enter("TDB_CloneStream", "%p", (void*)handle)) return e;
  Stream* s = FindStream(handle);
  if (!s || !clone) return kHostErrParam;
  // Copying the whole value keeps dimensions and time scale; only the keys, the constant value and
  // the constant flag are then dropped. The clone belongs to the module.
  StreamValue v = s->value;
  v.flags &= ~StreamConstant;
  v.keys.clear();
  std::fill(std::begin(v.constant), std::end(v.constant), 0.0);
  *clone = NewStream(v, s->layer, Owner::Module)->handle();
  return 0;
}

}  // extern "C"

namespace orv::host::assist {

int32_t StreamFull() {
  NoteHostAnswer(kHostErrMemory, "a stream holds at most " + std::to_string(kMaxKeys) + " keys");
  return kHostErrMemory;
}

// Adds a key that takes its value and slope from the curve as it stands. A time that already has a
// key succeeds and changes nothing.
int32_t InsertKeyOnCurve(TDB_StreamH handle, const TDB_TimeRecord* time) {
  Stream* s = FindStream(handle);
  int32_t grid = 0;
  if (!s || !time || !ToKeyGrid(*time, s->value.keyTimeScale, &grid)) return kHostErrParam;
  CheckCopy(s, "TDB_InsertKey");
  auto& keys = s->value.keys;
  // Relies on keys sorted by time. The position found serves both the duplicate test and the
  // insertion.
  const auto at = std::lower_bound(keys.begin(), keys.end(), grid,
                                   [](const KeyValue& k, int32_t t) { return k.time < t; });
  if (at != keys.end() && at->time == grid) return 0;
  // Tested after the duplicate check, so a full stream still accepts a time it already has.
  if (keys.size() >= kMaxKeys) return StreamFull();
  KeyValue k;
  k.time = grid;
  // Any code but 1 makes Derivative use the velocities stored below instead of the chord.
  k.inCode = k.outCode = 0;
  KeyShape& shape = k.EditShape();
  // Must run before the insertion: both calls read the curve without the new key, and `at` stays
  // valid only while the vector is untouched.
  for (int d = 0; d < s->value.dimensions; ++d) {
    k.value[d] = StreamValueAt(s->value, grid, d);
    shape.inVelocity[d] = shape.outVelocity[d] = Derivative(s->value, grid, d, 0);
  }
  keys.insert(at, k);
  s->value.flags &= ~StreamConstant;
  s->SyncHeader();
  return 0;
}

}  // namespace orv::host::assist

extern "C" {

// Either array may be null to skip that side; one that is given needs room for a double per
// dimension. The selector is only logged.
int32_t TDB_GetKeyVelocityF(TDB_StreamH handle, int16_t key, int32_t selector, double* in, double* out) {
  if (int32_t e = Enter("TDB_GetKeyVelocityF", "%p, %d, %d", (void*)handle, key, selector)) return e;
  Stream* s = nullptr;
  const KeyValue* k = KeyOf(handle, key, &s);
  if (!k) return kHostErrParam;
  for (int d = 0; d < s->value.dimensions; ++d) {
    if (in) in[d] = k->shape().inVelocity[d];
    if (out) out[d] = k->shape().outVelocity[d];
  }
  return 0;
}

// Leaves the codes alone, so a side with code 1 keeps following the chord in Derivative until
// TDB_SetKey gives it another code.
int32_t TDB_SetKeyVelocityF(TDB_StreamH handle, int16_t key, int32_t selector, const double* in, const double* out) {
  if (int32_t e = Enter("TDB_SetKeyVelocityF", "%p, %d, %d", (void*)handle, key, selector)) return e;
  Stream* s = nullptr;
  KeyValue* k = KeyOf(handle, key, &s);
  if (!k) return kHostErrParam;
  CheckCopy(s, "TDB_SetKeyVelocityF");
  KeyShape& shape = k->EditShape();
  for (int d = 0; d < s->value.dimensions; ++d) {
    if (in) shape.inVelocity[d] = in[d];
    if (out) shape.outVelocity[d] = out[d];
  }
  return 0;
}

int32_t TDB_GetKeySpaceTangentsF(TDB_StreamH handle, int16_t key, int32_t, double* in, double* out) {
  if (int32_t e = Enter("TDB_GetKeySpaceTangentsF", "%p, %d", (void*)handle, key)) return e;
  Stream* s = nullptr;
  const KeyValue* k = KeyOf(handle, key, &s);
  if (!k) return kHostErrParam;
  for (int d = 0; d < s->value.dimensions; ++d) {
    if (in) in[d] = k->shape().inTangent[d];
    if (out) out[d] = k->shape().outTangent[d];
  }
  return 0;
}

// Stored velocities are kept, so moving a side from code 1 to 0 brings them back into use.
int32_t TDB_SetKey(TDB_StreamH handle, int16_t key, int32_t, int32_t inCode, int32_t outCode) {
  if (int32_t e = Enter("TDB_SetKey", "%p, %d, %d, %d", (void*)handle, key, inCode, outCode)) return e;
  Stream* s = nullptr;
  KeyValue* k = KeyOf(handle, key, &s);
  if (!k) return kHostErrParam;
  CheckCopy(s, "TDB_SetKey");
  k->inCode = uint8_t(inCode);
  k->outCode = uint8_t(outCode);
  return 0;
}

int32_t TDB_SetKeyFlags(TDB_StreamH handle, int16_t key, uint32_t mask, uint32_t value) {
  if (int32_t e = Enter("TDB_SetKeyFlags", "%p, %d, 0x%x, 0x%x", (void*)handle, key, mask, value)) return e;
  Stream* s = nullptr;
  KeyValue* k = KeyOf(handle, key, &s);
  if (!k) return kHostErrParam;
  CheckCopy(s, "TDB_SetKeyFlags");
  // Only bits in the mask change: flags 0101 with mask 0011 and value 0010 become 0110.
  k->flags = (k->flags & ~mask) | (value & mask);
  return 0;
}

int32_t TDB_GetDeriv(TDB_StreamH handle, const TDB_TimeRecord* time, int32_t, int32_t kind, int32_t, double* out,
                     int32_t) {
  if (int32_t e = Enter("TDB_GetDeriv", "%p, %s, %d", (void*)handle, T(time).c_str(), kind)) return e;
  Stream* s = FindStream(handle);
  if (!s || !time || !out || time->timeScale == 0 || (kind != 0 && kind != 1)) return kHostErrParam;
  // Kept as a double because the time may fall between grid steps: 1001/30000 s on a grid of 600
  // is 20.02.
  const double x = double(time->timeValue) * s->value.keyTimeScale / time->timeScale;
  for (int d = 0; d < s->value.dimensions; ++d) out[d] = Derivative(s->value, x, d, kind);
  return 0;
}

// The motion path's tangent: its direction of travel as a third of the segment, in value units.
int32_t TDB_GetSpaceTangent(TDB_StreamH handle, const TDB_TimeRecord* time, int32_t, int32_t, double* out, int32_t) {
  if (int32_t e = Enter("TDB_GetSpaceTangent", "%p, %s", (void*)handle, T(time).c_str())) return e;
  Stream* s = FindStream(handle);
  if (!s || !time || !out || time->timeScale == 0) return kHostErrParam;
  const double x = double(time->timeValue) * s->value.keyTimeScale / time->timeScale;
  // The same result as TDB_GetDeriv with kind 1, taken from the value curve; the keys' stored
  // tangents are not read.
  for (int d = 0; d < s->value.dimensions; ++d) out[d] = Derivative(s->value, x, d, 1);
  return 0;
}

// The edits above write straight into the engine's stream, so there is nothing left to carry over
// and only the handle is checked.
int32_t TDB_UpdateStream(TDB_StreamH handle) {
  if (int32_t e = Enter("TDB_UpdateStream", "%p", (void*)handle)) return e;
  return FindStream(handle) ? 0 : kHostErrParam;
}

int16_t Random() {
  constexpr uint64_t kModulus = 2147483647;  // 2^31 - 1
  // Read as unsigned, so negative seeds work too: -1 becomes 4294967295, which reduces to 1. A
  // seed of 0 would stay 0 for ever, hence the replacement below.
  uint64_t seed = uint64_t(uint32_t(orv::gp::qd.randSeed)) % kModulus;
  if (seed == 0) seed = 1;
  seed = seed * 16807 % kModulus;
  orv::gp::qd.randSeed = int32_t(seed);
  // The remainder runs from 0 to 65534, so answers run from -32767 to 32767 and -32768 never
  // occurs. Seed 1 becomes 16807 and answers -15960.
  const int16_t answer = int16_t(int32_t(seed % 65535) - 32767);
  Log("Random", "-> %d", answer);
  return answer;
}

}  // extern "C"
