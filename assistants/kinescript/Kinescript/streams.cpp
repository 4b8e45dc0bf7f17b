// SPDX-License-Identifier: MIT
// Layer properties bound to keyframe streams: binding, reads, keyframe writes into duplicates,
// sample times and the hand-over of the written streams.
#include <cmath>
#include <cstring>
#include <utility>

#include "compiler.h"
#include "host_api_capture.h"
#include "host_api_curves.h"
#include "host_api_keys.h"
#include "host_api_script.h"
#include "host_api_tracker.h"

namespace orv::kinescript {

// Connects script properties to the keyframe streams of layers. BindStream finds the layer through
// GetLayer, vets the property code and stores the layer's stream with a working duplicate in the
// sorted list streamBindings. Reads sample the layer's own stream at currentTime while
// WriteKeyframe puts its keys into the duplicate, so reads keep seeing the animation as it was.
// NextSampleTime moves currentTime from sample to sample, and CommitStreams finally hands the
// written duplicates to the host. Layer numbers count from 1, and one out of range gives a null
// layer with a success result.
int32_t Compiler::GetLayer(int16_t n, BEE_LayerH* layer) {
  *layer = nullptr;
  if (n < 1 || n > LayerCount()) return 0;
  return LIST_GetItem((*composition)->layerList, n - 1, layer);
}

// An unusable property is not an error: the result is 0 with *valid false, and a nonzero result
// means that a host call failed.
int32_t Compiler::IsValidProperty(BEE_LayerH layer, int16_t code, bool* valid) {
  *valid = false;
  if (code >= 0 && code <= 9) {
    int16_t w = 0, h = 0;
    if (int32_t e = BEE_GetItemDimensions((*layer)->sourceItem, &w, &h)) return e;
    const StreamRef ref{layer, code};
    TDB_StreamH stream = nullptr;
    if (int32_t e = BEE_StreamLookup(&ref, &stream)) return e;
    if ((*stream)->streamKind == 1) return 0;
    const TDB_StreamH optional = (*layer)->optionalStream;
    // Code 9 needs a stream that may be absent altogether, so the null test has to come before the
    // flags are read.
    if (code == 9 && (!optional || ((*optional)->streamFlags & StreamConstant))) return 0;
    if (code == 7 && !BEEp_ItemHasAudio((*layer)->sourceItem)) return 0;
    if (code != 7 && w == 0 && h == 0) return 0;
    *valid = true;
    return 0;
  }
  // Codes past 9 pack an effect and a parameter: 66 gives effect (66 >> 6) - 1 = 0 and parameter
  // (66 & 63) + 1 = 3. Codes 10 to 63 give effect -1 and are refused below, as are negative codes.
  const int32_t e = (code >> 6) - 1, p = (code & 63) + 1;
  const LIST_H parade = (*layer)->effectParade;
  const int32_t effects = parade ? (*parade)->count : 0;
  if (e < 0 || e >= effects) return 0;
  FLT_SeqH seq = nullptr;
  if (int32_t err = FLT_GetParadeSeq(parade, e, &seq)) return err;
  *valid = p > 0 && p < (*seq)->paramCount;
  return 0;
}

// Binds on first use and answers later requests from the list, so that one layer and code share
// one duplicate. A caller must look at streamIndex as well as the result: -1 with result 0 means
// there is no such layer or property.
int32_t Compiler::BindStream(int16_t n, int16_t code, PropertyRef* binding) {
  BEE_LayerH layer = nullptr;
  if (int32_t e = GetLayer(n, &layer)) return e;
  *binding = PropertyRef{nullptr, nullptr, layer, code, 0, -1};
  if (!layer) {
    binding->streamIndex = -1;
    return 0;
  }
  StreamBinding key{};
  key.layer = layer;
  key.streamIndex = code;
  int32_t index = -1;
  StreamBinding found{};
  if (int32_t e = LIST_GetSortedItem(streamBindings, &key, &index, &found)) return e;
  // Reusing the stored duplicate keeps earlier writes; a fresh copy would lose them.
  if (index >= 0) {
    *binding = PropertyRef{found.layerStream, found.duplicate, layer, code, 0, -1};
    return 0;
  }
  bool valid = false;
  const int32_t e = IsValidProperty(layer, code, &valid);
  if (e || !valid) {
    binding->streamIndex = -1;
    return e;
  }
  const StreamRef ref{layer, code};
  TDB_StreamH stream = nullptr, copy = nullptr;
  if (int32_t err = BEE_StreamLookup(&ref, &stream)) return err;
  if (int32_t err = TDB_DuplicateStream(stream, &copy)) return err;
  StreamBinding item{0, 0, code, layer, stream, copy};
  // The list owns the copy once it is inserted; until then a failure has to free it here.
  if (int32_t err = LIST_InsertSorted(&item, streamBindings)) {
    TDB_DisposeStream(copy);
    return err;
  }
  *binding = PropertyRef{stream, copy, layer, code, 0, -1};
  return 0;
}

// For an lvalue this just points the node at its storage. Otherwise a property node is sampled and
// turned into a vector node in place, so resolving it again does not sample a second time.
int32_t Compiler::Resolve(Node* node, Value* storage, bool lvalue) {
  if (lvalue) {
    if (Code(node) == kInt || Code(node) == kVector) node->target = storage;
    return 0;
  }
  if (Code(node) != kProperty) return 0;
  double out[4] = {};
  int32_t count = 1;
  if (int32_t e = ReadStream(node, &count, out)) return e;
  for (int i = 0; i < 4; ++i) node->value.d[i] = out[i];
  node->value.count = count;
  FillRest(node->value);
  node->type = T(kVector);
  return 0;
}

// Mode 0 reads the value, mode 1 the rate of change, and the remaining modes a tangent. All four
// elements of out are filled, whatever the stream's dimensions.
int32_t Compiler::ReadStream(Node* node, int32_t* count, double* out) {
  const PropertyRef ref = node->value.prop;
  TDB_TimeRecord t{};
  if (int32_t e = BEE_CompToLayerTime(ref.layer, &currentTime, &t)) return e;
  if (ref.mode == 0) {
    if (int32_t e = TDB_GetValueF(ref.layerStream, &t, 0, 0, out, nullptr)) return e;
  } else if (ref.mode == 1) {
    if (int32_t e = TDB_GetDeriv(ref.layerStream, &t, 0, 0, 0, out, 0)) return e;
  } else {
    // Between keys the tangent is the path's own there.
    int16_t index = kNoKey;
    if (int32_t e = TDB_TimeToIndex(ref.layerStream, &t, 0, &index)) return e;
    const int32_t e = index == kNoKey ? TDB_GetDeriv(ref.layerStream, &t, 0, 1, 0, out, 0)
                                      : TDB_GetKeySpaceTangentsF(ref.layerStream, index, -1, ref.mode == 2 ? out : nullptr,
                                                                 ref.mode == 3 ? out : nullptr);
    if (e) return e;
  }
  // The last flag gives the direction: 1 turns stream units into those the script sees, and
  // WriteKeyframe passes 0 to go back.
  if (int32_t e = BEE_ConvertStreamFPV(ref.layer, ref.streamIndex, 1, out)) return e;
  const int32_t dims = (*ref.layerStream)->dimensionCount;
  *count = dims < 1 ? 1 : dims > 4 ? 4 : dims;
  if (ref.mode == 1 && ((*ref.layerStream)->streamFlags & StreamSpatial) && ref.channel < 0) {
    double speed = 0;  // along the path, whatever the dimensions
    // A velocity of (3, 4) becomes the single number 5, which the fill below then repeats in all
    // four elements.
    for (int i = 0; i < *count; ++i) speed += out[i] * out[i];
    out[0] = std::sqrt(speed);
    *count = 1;
  }
  if (ref.channel >= 0 && ref.channel < 4) {
    const double v = out[ref.channel];
    for (int i = 0; i < 4; ++i) out[i] = v;
  } else {
    // The last real component is repeated, so (10, 20) becomes (10, 20, 20, 20).
    for (int i = *count; i < 4; ++i) out[i] = out[*count - 1];
  }
  return 0;
}

namespace {

struct Removal {
  TDB_StreamH duplicate;
  uint32_t scale;
};

// Removes from the duplicate the key at the same time as the layer stream's key (by time: the
// indices shift as keys go).
int32_t RemoveByTime(void* refcon, TDB_StreamH, int16_t, int32_t keyTime) {
  const Removal* r = static_cast<const Removal*>(refcon);
  const TDB_TimeRecord t{keyTime, r->scale};
  int16_t index = kNoKey;
  if (int32_t e = TDB_TimeToIndex(r->duplicate, &t, 0, &index)) return e;
  // No key at that time is fine, since the duplicate may already lack it.
  return index == kNoKey ? 0 : TDB_RemoveKey(r->duplicate, index, 0);
}

}  // namespace

// The first write to a stream clears the sampled range in its duplicate; after that, each write
// inserts one key at currentTime. The values arrive in script units and are converted just before
// insertion.
int32_t Compiler::WriteKeyframe(Node* node, const double* values) {
  const PropertyRef ref = node->value.prop;
  StreamBinding key{};
  key.layer = ref.layer;
  key.streamIndex = ref.streamIndex;
  int32_t index = -1;
  StreamBinding item{};
  // The entry is fetched again because the node's PropertyRef does not carry the written flag. The
  // item is a local copy, so a change to it must be stored back.
  if (int32_t e = LIST_GetSortedItem(streamBindings, &key, &index, &item)) return e;
  if (index < 0) return kHostErrParam;  // a property written was always bound first
  TDB_TimeRecord t{};
  if (int32_t e = BEE_CompToLayerTime(ref.layer, &currentTime, &t)) return e;
  const LIST_H layerKeys = (*item.layerStream)->keyList;
  if (parameters.keyframesOnly) {
    // With keyframesOnly a write counts just where the layer stream already has a key; elsewhere
    // it is dropped and reported as success.
    if (((*item.layerStream)->streamFlags & StreamConstant) || !layerKeys || (*layerKeys)->count == 0) return 0;
    int16_t at = kNoKey;
    if (int32_t e = TDB_TimeToIndex(item.layerStream, &t, 0, &at)) return e;
    if (at == kNoKey) return 0;
  }
  if (!item.written) {
    TDB_TimeRecord from{}, to{};
    int32_t e = BEE_CompToLayerTime(ref.layer, &start, &from);
    if (e == 0) e = BEE_CompToLayerTime(ref.layer, &end, &to);
    if (e == 0) {
      int32_t sign = 0;
      e = TDB_CompareTime(&from, &to, &sign);
      // On a layer played backwards the composition's start maps to the later layer time, and the
      // range walk needs its bounds in order.
      if (e == 0 && sign > 0) std::swap(from, to);
    }
    Removal removal{item.duplicate, (*item.layerStream)->keyTimeScale};
    // The walk runs over the layer stream, which stays unchanged, while the keys go from the
    // duplicate.
    if (e == 0) e = TDB_ForRange(item.layerStream, &from, &to, &removal, RemoveByTime, 0);
    if (e == 0) e = TDB_UpdateStream(item.duplicate);
    item.written = 1;
    // Without storing the flag, the next write would clear the range again and remove the keys
    // written so far.
    if (int32_t e2 = LIST_SetItem(&item, index, streamBindings, 0); e == 0) e = e2;
    if (e) return e;
  }
  int32_t interp = 0;
  const LIST_H dupKeys = (*item.duplicate)->keyList;
  // A duplicate without keys is first made variable and seeded with the layer's value, so that a
  // write to one channel finds the others filled in.
  if (((*item.duplicate)->streamFlags & StreamConstant) || !dupKeys || (*dupKeys)->count == 0) {
    if (int32_t e = TDB_SetConstant(item.duplicate, 0, 0)) return e;
    interp = 1;
    double v[4] = {};
    if (int32_t e = TDB_GetValueF(item.layerStream, &t, 0, 0, v, nullptr)) return e;
    if (int32_t e = TDB_InsertKeyF(item.duplicate, &t, 0, 1, v, 1, 1)) return e;
  }
  double v[4] = {values[0], values[1], values[2], values[3]};
  double w[4] = {values[0], values[1], values[2], values[3]};
  if (ref.mode == 1) {
    // A velocity write keeps the key's value and sets both of its velocities.
    if (int32_t e = TDB_GetValueF(item.layerStream, &t, 0, 0, v, nullptr)) return e;
    if (int32_t e = BEE_ConvertStreamFPV(ref.layer, ref.streamIndex, 1, v)) return e;
    if (ref.channel >= 0 && ref.channel < 4) {
      // With one channel written, the other velocities are taken from the duplicate and kept.
      if (int32_t e = TDB_GetDeriv(item.duplicate, &t, 0, 0, 0, w, 0)) return e;
      if (int32_t e = BEE_ConvertStreamFPV(ref.layer, ref.streamIndex, 1, w)) return e;
      w[ref.channel] = values[ref.channel];
    }
    interp = 2;
  } else if (ref.channel >= 0 && ref.channel < 4) {
    if (int32_t e = TDB_GetValueF(item.duplicate, &t, 0, 0, v, nullptr)) return e;
    if (int32_t e = BEE_ConvertStreamFPV(ref.layer, ref.streamIndex, 1, v)) return e;
    // Writing channel 1 as 50 over (10, 20) gives (10, 50).
    v[ref.channel] = values[ref.channel];
  }
  // By now v is in script units on each path, so a single conversion back serves them all.
  if (int32_t e = BEE_ConvertStreamFPV(ref.layer, ref.streamIndex, 0, v)) return e;
  if (int32_t e = TDB_InsertKeyF(item.duplicate, &t, 0, 1, v, interp, interp)) return e;
  if (int32_t e = TDB_UpdateStream(item.duplicate)) return e;
  if (ref.mode != 1) return 0;
  // The velocity goes back in the stream's own units, as its value did.
  if (int32_t e = BEE_ConvertStreamFPV(ref.layer, ref.streamIndex, 0, w)) return e;
  int16_t at = kNoKey;
  // The key's index is looked up after the insertion, because an insertion can shift indices.
  if (int32_t e = TDB_TimeToIndex(item.duplicate, &t, 0, &at)) return e;
  return TDB_SetKeyVelocityF(item.duplicate, at, -1, w, w);
}

namespace {

bool Later(const TDB_TimeRecord& a, const TDB_TimeRecord& b, int32_t* error) {
  int32_t sign = 0;
  *error = TDB_CompareTime(&a, &b, &sign);
  return sign > 0;
}

// The earliest key time of the bound streams that lies after `now` in the composition.
struct NextKey {
  TDB_TimeRecord now;
  TDB_TimeRecord next;
};

// Sets *taken when the key lies strictly after now, and lowers next when it is also earlier than
// the best so far. A key exactly at now is not taken, or sampling would never advance.
int32_t Consider(NextKey* k, BEE_LayerH layer, const TDB_TimeRecord& layerTime, bool* taken) {
  TDB_TimeRecord comp{};
  if (int32_t e = BEE_LayerToCompTime(layer, &layerTime, &comp)) return e;
  int32_t e = 0;
  *taken = Later(comp, k->now, &e);
  if (e == 0 && *taken && Later(k->next, comp, &e)) k->next = comp;
  return e;
}

int32_t NextKeyOf(void* item, void* context) {
  StreamBinding b;
  std::memcpy(&b, item, sizeof b);
  NextKey* k = static_cast<NextKey*>(context);
  const LIST_H keys = (*b.layerStream)->keyList;
  if (((*b.layerStream)->streamFlags & StreamConstant) || !keys || (*keys)->count == 0) return 0;
  TDB_TimeRecord t{}, keyTime{};
  if (int32_t e = BEE_CompToLayerTime(b.layer, &k->now, &t)) return e;
  uint8_t found = 0;
  if (int32_t e = TDB_FindKeyTime(b.layerStream, &t, 0, 0, &found, 0, &keyTime)) return e;
  bool taken = false;
  if (found)
    if (int32_t e = Consider(k, b.layer, keyTime, &taken)) return e;
  if (taken) return 0;
  // A layer played backwards meets its earlier keys later: never step back in time.
  for (int16_t i = int16_t((*keys)->count - 1); i >= 0; --i) {
    // Going down from the last index, the first key after now is the nearest one on a reversed
    // layer. With keys 0, 1, 2 at composition times 9, 8, 7 and now at 7.5, key 2 is passed over
    // and key 1 is taken.
    if (int32_t e = TDB_IndexToTime(b.layerStream, i, &keyTime)) return e;
    if (int32_t e = Consider(k, b.layer, keyTime, &taken)) return e;
    if (taken) return 0;
  }
  return 0;
}

}  // namespace

// Advances currentTime, which reads and writes use, and reports whether it still lies in the
// half-open range from start to end. With start 0, step 1 and end 3, the call made at 2 yields 3
// and *more is false.
int32_t Compiler::NextSampleTime(TDB_TimeRecord* time, bool* more) {
  *more = false;
  TDB_TimeRecord next{};
  if (parameters.keyframesOnly) {
    // Starting next at end makes the loop finish when no stream has a later key.
    NextKey k{currentTime, end};
    if (int32_t e = LIST_ForEach(streamBindings, NextKeyOf, &k)) return e;
    next = k.next;
  } else if (int32_t e = TDB_AddTime(&currentTime, &step, 0, &next)) {
    return e;
  }
  currentTime = next;
  int32_t fromStart = 0, toEnd = 0;
  if (int32_t e = TDB_CompareTime(&start, &currentTime, &fromStart)) return e;
  if (int32_t e = TDB_CompareTime(&currentTime, &end, &toEnd)) return e;
  *more = fromStart <= 0 && toEnd < 0;
  *time = currentTime;
  return 0;
}

namespace {

int32_t CommitOne(void* item, void*) {
  StreamBinding b;
  std::memcpy(&b, item, sizeof b);
  // A stream that was bound but merely read is left as it is.
  if (!b.written) return 0;
  StreamReplaceRecord record{b.layer, b.streamIndex, b.duplicate};
  CommandRecordBlock block{&record, 10};
  if (int32_t e = BEE_DoCommand(ReplaceStream, &block)) return e;
  b.duplicate = nullptr;  // the host's now
  // b is a copy, so the cleared pointer must go back into the list; otherwise the entry would
  // still claim a stream the host now owns.
  std::memcpy(item, &b, sizeof b);
  return 0;
}

}  // namespace

// Call this after the last write: a committed entry has no duplicate left to take keys.
int32_t Compiler::CommitStreams() { return LIST_ForEach(streamBindings, CommitOne, nullptr); }

}  // namespace orv::kinescript
