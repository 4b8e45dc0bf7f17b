// SPDX-License-Identifier: MIT
// Keyframe selections: a list of SelectionEntry, each with a list of key lists by stream index.
#include <algorithm>
#include <cstring>

#include "host_state.h"

namespace orv::host::assist {
namespace {

// Stores which keys are selected as lists within lists: an entry pairs a layer with a list that
// has one slot per stream index, and each used slot holds a sorted list of key indices.
// ReadSelection flattens this into items and BuildSelection makes fresh lists from items;
// duplicating and shifting both go through that pair. List items are raw bytes, so ItemAt copies a
// value out instead of casting a pointer. Code that changes the length of a list's items calls
// Sync afterwards.
template <class T>
T ItemAt(List* list, int32_t i) {
  T v;
  std::memcpy(&v, list->at(i), sizeof v);
  return v;
}

// Adds one key to a selection list, creating its entry and lists as needed; false when full.
bool AddKey(List* selection, Layer* layer, int16_t stream, int16_t key) {
  List* streams = nullptr;
  for (int32_t i = 0; i < selection->count() && !streams; ++i) {
    const auto entry = ItemAt<SelectionEntry>(selection, i);
    if (entry.layer == layer->handle()) streams = FindList(entry.streamLists);
  }
  if (!streams) {
    if (selection->count() >= INT16_MAX) return false;
    streams = NewList(sizeof(LIST_H), Owner::Host);
    const SelectionEntry entry{layer->handle(), streams->handle()};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&entry);
    selection->items.insert(selection->items.end(), bytes, bytes + sizeof entry);
    selection->Sync();
  }
  if (streams->count() <= stream) {
    // Slots are addressed by stream index, so the gap is filled with zero handles: the first key
    // on stream 3 makes four slots, of which 0 to 2 stay unused.
    streams->items.resize((size_t(stream) + 1) * sizeof(LIST_H), 0);
    streams->Sync();
  }
  List* keys = FindList(ItemAt<LIST_H>(streams, stream));
  if (!keys) {
    keys = NewList(sizeof(int16_t), Owner::Host);
    const LIST_H h = keys->handle();
    // Overwrites an existing slot; the length does not change, so no Sync is needed.
    std::memcpy(streams->at(stream), &h, sizeof h);
  }
  // Keeps the keys sorted and unique. Adding 4 to {2, 5} stops at position 1, which is byte 2, and
  // gives {2, 4, 5}; adding 5 again succeeds without a change.
  int32_t at = 0;
  while (at < keys->count() && ItemAt<int16_t>(keys, at) < key) ++at;
  if (at < keys->count() && ItemAt<int16_t>(keys, at) == key) return true;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&key);
  keys->items.insert(keys->items.begin() + ptrdiff_t(at) * 2, bytes, bytes + 2);
  keys->Sync();
  return true;
}

// Refuses ordinary lists, whose bytes would be misread as entries; BuildSelection sets the mark.
List* FindSelection(const void* handle) {
  List* list = FindList(handle);
  return list && list->isSelection ? list : nullptr;
}

}  // namespace

std::vector<SelectionItem> ReadSelection(List* selection) {
  std::vector<SelectionItem> out;
  if (!selection) return out;
  for (int32_t i = 0; i < selection->count(); ++i) {
    const auto entry = ItemAt<SelectionEntry>(selection, i);
    Layer* layer = FindLayer(entry.layer);
    List* streams = FindList(entry.streamLists);
    // An entry whose layer can no longer be found is skipped, so stale handles drop out on
    // reading.
    if (!layer || !streams) continue;
    for (int32_t j = 0; j < streams->count(); ++j) {
      List* keys = FindList(ItemAt<LIST_H>(streams, j));
      if (!keys || keys->count() == 0) continue;
      SelectionItem item{layer, int16_t(j), {}};
      for (int32_t k = 0; k < keys->count(); ++k) item.keys.push_back(ItemAt<int16_t>(keys, k));
      out.push_back(std::move(item));
    }
  }
  return out;
}

// Items need a valid layer, and those without keys leave no trace. The owner applies to the outer
// list; the inner ones belong to the host.
List* BuildSelection(const std::vector<SelectionItem>& items, Owner owner) {
  List* selection = NewList(sizeof(SelectionEntry), owner);
  selection->isSelection = true;
  for (const SelectionItem& item : items)
    for (int16_t key : item.keys) AddKey(selection, item.layer, item.stream, key);
  return selection;
}

// Takes over the given list, after which a module can no longer dispose of it. It must not be the
// composition's current list, because that is disposed of first.
void SetCompSelection(Comp* comp, List* selection) {
  if (List* old = FindList(comp->record.keySelection)) DisposeList(old);
  comp->record.keySelection = selection ? selection->handle() : nullptr;
  if (selection) selection->owner = Owner::Host;
}

// Keeps the selection on the same keys when one is inserted or removed at `at`. Inserting at 2
// with delta 1 turns {1, 3} into {1, 4}; removing 2 with delta -1 turns {1, 2, 4} into {1, 3}.
void ShiftSelectedKeys(Layer* layer, int16_t stream, int16_t at, int32_t delta) {
  Comp* comp = layer->comp;
  List* current = FindList(comp->record.keySelection);
  if (!current) return;
  // A copy, since the current lists are disposed of when the new selection is set.
  std::vector<SelectionItem> items = ReadSelection(current);
  for (SelectionItem& item : items) {
    if (item.layer != layer || item.stream != stream) continue;
    std::vector<int16_t> keys;
    for (int16_t k : item.keys) {
      if (delta < 0 && k == at) continue;
      keys.push_back(k >= at ? int16_t(k + delta) : k);
    }
    item.keys = std::move(keys);
  }
  SetCompSelection(comp, BuildSelection(items, Owner::Host));
}

}  // namespace orv::host::assist

using namespace orv::host::assist;

extern "C" {

int32_t BEE_NewSelection(LIST_H* out) {
  if (int32_t e = Enter("BEE_NewSelection")) return e;
  if (!out) return kHostErrParam;
  *out = BuildSelection({}, Owner::Module)->handle();
  return 0;
}

int32_t BEE_DuplicateSelection(LIST_H selection, LIST_H* copy) {
  if (int32_t e = Enter("BEE_DuplicateSelection", "%p", (void*)selection)) return e;
  List* list = FindSelection(selection);
  // The copy is rebuilt from items, so it shares no inner lists with the original.
  if (!list || !copy) return kHostErrParam;
  *copy = BuildSelection(ReadSelection(list), Owner::Module)->handle();
  return 0;
}

int32_t BEE_SelectKeyframe(const KeyRef* key, int32_t one, LIST_H* selection) {
  if (int32_t e = Enter("BEE_SelectKeyframe", "{%p, %d, %d}, %d", key ? (void*)key->stream.layer : nullptr,
                        key ? key->stream.streamIndex : 0, key ? key->keyIndex : 0, one))
    return e;
  if (!key || !selection) return kHostErrParam;
  List* list = FindSelection(*selection);
  Layer* layer = FindLayer(key->stream.layer);
  if (!list || !layer) return kHostErrParam;
  // The key must exist now, so a selection never starts out with an index past the stream's end.
  const auto it = layer->streams.find(key->stream.streamIndex);
  if (it == layer->streams.end() || key->keyIndex < 0 || key->keyIndex >= int32_t(it->second->value.keys.size()))
    return kHostErrParam;
  // Adding an entry can move the list's bytes, which whoever holds the lock may be using.
  if (list->locks > 0) return kHostErrLocked;
  return AddKey(list, layer, key->stream.streamIndex, key->keyIndex) ? 0 : kHostErrMemory;
}

// Unlike the other calls, it disposes even when Enter reports an error and then returns that
// error, so a caller's clean-up still frees the list. Host-owned selections are refused.
int32_t BEE_DisposeSelection(LIST_H selection) {
  const int32_t e = Enter("BEE_DisposeSelection", "%p", (void*)selection);
  List* list = FindSelection(selection);
  if (!list || list->owner != Owner::Module) return e ? e : kHostErrParam;
  DisposeList(list);
  return e;
}

}  // extern "C"
