// SPDX-License-Identifier: MIT
// Undoable edits: undo groups with before-images, the BEE_DoCommand edits and the single edits on
// the host's own streams. Every edit is expected inside a group; one outside is noted as a problem.
#include <cstdio>
#include <cstring>

#include "host_state.h"

namespace orv::host::assist {
namespace {

// Only notes the problem; the edit still goes ahead.
void RequireGroup(const char* edit) {
  if (!H().groupOpen) Problem(std::string(edit) + " outside an undo group");
}

// Accepts a null layer, so the result of FindLayer can be passed in unchecked; a missing layer and
// a missing stream both come out as null.
Stream* LayerStream(Layer* layer, int16_t index) {
  if (!layer) return nullptr;
  const auto it = layer->streams.find(index);
  return it == layer->streams.end() ? nullptr : it->second;
}

// A null stream has no valid keys, so this one test covers both the stream and the index.
bool ValidKey(Stream* s, int16_t key) { return s && key >= 0 && key < int32_t(s->value.keys.size()); }

// The caller's values for the call log, as many as were taken.
std::string Values(const double* value, int count) {
  // 17 significant digits let a logged double be read back exactly. A count of 0 gives "{}" and
  // never touches the pointer.
  std::string text = "{";
  for (int d = 0; d < count; ++d) {
    char number[32];
    std::snprintf(number, sizeof number, "%s%.17g", d ? ", " : "", value[d]);
    text += number;
  }
  return text + "}";
}

// The composition's selection without keys that no longer exist.
void PruneSelection(Comp* comp) {
  std::vector<SelectionItem> items = ReadSelection(FindList(comp->record.keySelection));
  for (SelectionItem& item : items) {
    Stream* s = LayerStream(item.layer, item.stream);
    // When the stream itself is gone, ValidKey refuses every index and the item loses all its
    // keys.
    std::erase_if(item.keys, [&](int16_t k) { return !ValidKey(s, k); });
  }
  // A composition without a selection list is left without one.
  if (FindList(comp->record.keySelection)) SetCompSelection(comp, BuildSelection(items, Owner::Host));
}

int32_t DoSetSelection(const SetSelectionBlock& block) {
  Comp* comp = FindComp(block.composition);
  if (!comp) return kHostErrParam;
  if (block.selection == nullptr) {
    SetCompSelection(comp, nullptr);
    return 0;
  }
  List* list = FindList(block.selection);
  // The module must hand over a selection list that it still owns and has not left locked.
  if (!list || !list->isSelection || list->owner != Owner::Module || list->locks > 0) return kHostErrParam;
  // Every item and key is checked before the selection is set, so a refused list leaves the old
  // selection in place.
  for (const SelectionItem& item : ReadSelection(list)) {
    Stream* s = LayerStream(item.layer, item.stream);
    if (item.layer->comp != comp || !s) return kHostErrParam;
    for (int16_t k : item.keys)
      if (!ValidKey(s, k)) return kHostErrParam;
  }
  SetCompSelection(comp, list);
  return 0;
}

int32_t DoReplaceStream(const CommandRecordBlock& block) {
  // The size must match exactly, since the copy below reads that many bytes from the module's
  // record.
  if (!block.record || block.size != int32_t(sizeof(StreamReplaceRecord))) return kHostErrParam;
  StreamReplaceRecord r;
  std::memcpy(&r, block.record, sizeof r);
  Layer* layer = FindLayer(r.layer);
  Stream* old = LayerStream(layer, r.streamIndex);
  // The replacement must still be the module's own, so a stream already placed in a layer cannot
  // be placed a second time, and it must have as many dimensions as the old one.
  Stream* replacement = FindStream(r.newStream);
  if (!old || !replacement || replacement->owner != Owner::Module ||
      replacement->value.dimensions != old->value.dimensions)
    return kHostErrParam;
  // From here the host owns the stream; the module cannot offer it in another replacement.
  replacement->owner = Owner::Host;
  replacement->layer = layer;
  replacement->value.index = r.streamIndex;
  layer->streams[r.streamIndex] = replacement;
  // The layer record holds handles of its own to some streams. They must move to the new stream
  // before the old one is disposed, or they would refer to a stream that is gone.
  if (r.streamIndex == kPositionStream) layer->record.positionStream = replacement->handle();
  if (r.streamIndex == 9) layer->record.optionalStream = replacement->handle();
  DisposeStream(old);
  // The new stream may have fewer keys. With keys 0, 2 and 4 selected and a replacement of three
  // keys, 0 and 2 stay selected and 4 is dropped.
  PruneSelection(layer->comp);
  return 0;
}

int32_t DoChangeKeyInterpolation(const CommandRecordBlock& block) {
  if (!block.record || block.size != int32_t(sizeof(KeyInterpRecord))) return kHostErrParam;
  KeyInterpRecord r;
  std::memcpy(&r, block.record, sizeof r);
  Stream* s = LayerStream(FindLayer(r.layer), r.streamIndex);
  if (!ValidKey(s, r.keyIndex)) return kHostErrParam;
  KeyValue& key = s->value.keys[size_t(r.keyIndex)];
  // Only the codes on the two sides change; the key's time and value stay, so the header and the
  // selection need no update.
  key.inCode = r.inCode;
  key.outCode = r.outCode;
  return 0;
}

}  // namespace

// Names of the closed groups, oldest first; an open group is not among them until BEE_EndGroup.
std::vector<std::string> UndoNames() {
  std::vector<std::string> names;
  for (const UndoGroup& g : H().undo) names.push_back(g.name);
  return names;
}

// Read when a group starts: turning it on during a group gives that group no before-image.
void KeepUndoStates(bool on) { H().keepUndoStates = on; }

bool Undo() {
  HostState& h = H();
  // Refuses while a group is open, with nothing to undo, or when the last group was started
  // without keeping states. Such a group also blocks the older ones beneath it.
  if (h.undo.empty() || h.groupOpen || !h.undo.back().before) return false;
  // Restored before the pop, because the before-image lives in the entry that the pop destroys.
  RestoreStreamsAndSelection(*h.undo.back().before);
  h.undo.pop_back();
  return true;
}

}  // namespace orv::host::assist

using namespace orv::host::assist;

extern "C" {

int32_t BEE_StartGroup(const char* name, int32_t zero) {
  if (int32_t e = Enter("BEE_StartGroup", "\"%s\", %d", name ? name : "", zero)) return e;
  HostState& h = H();
  // A nested start leaves the open group and its before-image untouched, so the edits that follow
  // still belong to the outer one.
  if (h.groupOpen) {
    Problem("BEE_StartGroup inside an open group");
    return kHostErrGroup;
  }
  h.groupOpen = true;
  // The snapshot is taken here, before any edit of the group, which is what lets Undo take back
  // all its edits in one step.
  h.group = {name ? name : "", h.keepUndoStates ? std::optional<ProjectValue>(Snapshot()) : std::nullopt};
  return 0;
}

int32_t BEE_EndGroup() {
  // Unlike the other calls, this one does not return at once on a failure from Enter: the group is
  // closed and recorded first, so it cannot stay open, and the failure is returned afterwards.
  const int32_t e = Enter("BEE_EndGroup");
  HostState& h = H();
  if (!h.groupOpen) return e ? e : kHostErrGroup;
  h.groupOpen = false;
  h.undo.push_back(std::move(h.group));
  return e;
}

int32_t BEE_DoCommand(int32_t code, void* block) {
  if (int32_t e = Enter("BEE_DoCommand", "%d", code)) return e;
  if (!block) return kHostErrParam;
  RequireGroup("BEE_DoCommand");
  switch (code) {
    case SetSelection: {
      SetSelectionBlock b;
      std::memcpy(&b, block, sizeof b);
      return DoSetSelection(b);
    }
    case ReplaceStream:
    case ChangeKeyInterpolation: {
      // Both commands use the same block, a pointer to a record and its size; the record itself is
      // checked by the function called.
      CommandRecordBlock b;
      std::memcpy(&b, block, sizeof b);
      return code == ReplaceStream ? DoReplaceStream(b) : DoChangeKeyInterpolation(b);
    }
    default: return kHostErrParam;
  }
}

int32_t BEE_CmdDeleteKeyframe(const KeyRef* key) {
  if (int32_t e = Enter("BEE_CmdDeleteKeyframe", "{%p, %d, %d}", key ? (void*)key->stream.layer : nullptr,
                        key ? key->stream.streamIndex : 0, key ? key->keyIndex : 0))
    return e;
  if (!key) return kHostErrParam;
  Layer* layer = FindLayer(key->stream.layer);
  Stream* s = LayerStream(layer, key->stream.streamIndex);
  if (!ValidKey(s, key->keyIndex)) return kHostErrParam;
  RequireGroup("BEE_CmdDeleteKeyframe");
  auto& keys = s->value.keys;
  // Deleting the last key turns the stream constant at that key's value, so it still has a value
  // to give. The copy must come before the erase.
  if (keys.size() == 1) {
    std::memcpy(s->value.constant, keys.front().value, sizeof s->value.constant);
    s->value.flags |= StreamConstant;
  }
  keys.erase(keys.begin() + key->keyIndex);
  s->SyncHeader();
  // Keys after the deleted one move down by one, and the selection has to follow: after deleting
  // key 2, what was key 4 is key 3.
  ShiftSelectedKeys(layer, key->stream.streamIndex, key->keyIndex, -1);
  return 0;
}

// Time in composition time, x and y (XYCount) in the stream's user units; the stream's further
// dimensions keep their values. A constant stream takes them into its constant; an animated one gets
// a key there (linear on both sides, the rest at the stream's value there) or new x and y.
int32_t BEE_CmdSetStreamFPV(BEE_LayerH layerH, int16_t index, const TDB_TimeRecord* time, int32_t zero,
                            const double* value) {
  Layer* layer = FindLayer(layerH);
  Stream* s = LayerStream(layer, index);
  // Worked out before Enter, since the log line prints the values; without a stream or values it
  // is 0, and nothing is read.
  const int taken = s && value ? XYCount(s->value) : 0;
  if (int32_t e = Enter("BEE_CmdSetStreamFPV", "%p, %d, %d/%u, %d, %s", (void*)layerH, index,
                        time ? time->timeValue : 0, time ? time->timeScale : 0, zero, Values(value, taken).c_str()))
    return e;
  TDB_TimeRecord local{};
  int32_t grid = 0;
  if (!s || !time || !value || CompToLayer(layer, *time, &local) != 0 ||
      !ToKeyGrid(local, s->value.keyTimeScale, &grid))
    return kHostErrParam;
  RequireGroup("BEE_CmdSetStreamFPV");
  double* target = s->value.constant;
  if (!(s->value.flags & StreamConstant)) {
    auto& keys = s->value.keys;
    // Stops at the first key not before the wanted time, which keeps the keys in time order. With
    // keys at 0, 10 and 20, time 15 inserts at index 2, while time 10 finds key 1 and reuses it.
    size_t at = 0;
    while (at < keys.size() && keys[at].time < grid) ++at;
    if (at == keys.size() || keys[at].time != grid) {
      // Key indices are 16-bit, so a stream holds at most 32767 keys. Tested before the insertion,
      // so a full stream is left as it was.
      if (keys.size() >= size_t(INT16_MAX)) return StreamFull();
      KeyValue key;
      key.time = grid;
      // Fills the new key from the curve as it was before the insertion; dimensions beyond x and y
      // keep this value.
      ValueAt(s->value, grid, key.value);
      keys.insert(keys.begin() + ptrdiff_t(at), key);
      s->SyncHeader();
      ShiftSelectedKeys(layer, index, int16_t(at), 1);
    }
    // Taken only after the insertion, which may move the keys in memory.
    target = keys[at].value;
  }
  // Stored values are user units divided by the stream's factor: with a factor of 100, a value of
  // 50 is stored as 0.5.
  for (int d = 0; d < taken; ++d) target[d] = value[d] / UserUnitFactor(index);
  return 0;
}

int32_t BEE_CmdSetStreamVary(BEE_LayerH layerH, int16_t index, const TDB_TimeRecord* time, int32_t one) {
  if (int32_t e = Enter("BEE_CmdSetStreamVary", "%p, %d, %d/%u, %d", (void*)layerH, index,
                        time ? time->timeValue : 0, time ? time->timeScale : 0, one))
    return e;
  Layer* layer = FindLayer(layerH);
  Stream* s = LayerStream(layer, index);
  TDB_TimeRecord local{};
  int32_t grid = 0;
  if (!s || !time || CompToLayer(layer, *time, &local) != 0 || !ToKeyGrid(local, s->value.keyTimeScale, &grid))
    return kHostErrParam;
  RequireGroup("BEE_CmdSetStreamVary");
  // A stream that is already animated is left alone, and the call still succeeds.
  if (!(s->value.flags & StreamConstant)) return 0;
  KeyValue key;
  key.time = grid;
  // The single key takes over the constant in all dimensions, so the stream's value does not
  // change by becoming animated.
  std::memcpy(key.value, s->value.constant, sizeof key.value);
  s->value.keys.assign(1, key);
  s->value.flags &= ~StreamConstant;
  s->SyncHeader();
  return 0;
}

}  // extern "C"
