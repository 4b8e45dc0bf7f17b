// SPDX-License-Identifier: MIT
// Host lists: a record with the item count at +8, items packed back to back.
#include <cstring>

#include "host_state.h"

namespace orv::host::assist {

// The handle is only a map key and is not dereferenced, so one that is not in the map gives null.
List* FindList(const void* handle) {
  const auto it = H().lists.find(handle);
  return it == H().lists.end() ? nullptr : it->second.get();
}

// The map owns the list. The returned pointer stays good when the unique_ptr moves, and until the
// entry is erased.
List* NewList(uint32_t itemSize, Owner owner) {
  auto list = std::make_unique<List>();
  list->itemSize = itemSize;
  list->owner = owner;
  List* raw = list.get();
  H().lists[raw->handle()] = std::move(list);
  return raw;
}

// The index counts items, not bytes: index 2 with 12-byte items inserts at byte 24. The caller
// checks the range and the lock.
int32_t InsertItem(List& list, int32_t index, const void* item) {
  return WithinMemory([&] {
    const auto* bytes = static_cast<const uint8_t*>(item);
    list.items.insert(list.items.begin() + ptrdiff_t(size_t(index) * list.itemSize), bytes, bytes + list.itemSize);
    list.Sync();
    return 0;
  });
}

// A selection goes from the inside out: the key lists, then the stream list that names them, then
// the selection itself. The last erase destroys the list, so the pointer is dead on return.
void DisposeList(List* list) {
  if (list->isSelection) {
    for (int32_t i = 0; i < list->count(); ++i) {
      SelectionEntry entry;
      std::memcpy(&entry, list->at(i), sizeof entry);
      if (List* streams = FindList(entry.streamLists)) {
        for (int32_t j = 0; j < streams->count(); ++j) {
          LIST_H keys;
          std::memcpy(&keys, streams->at(j), sizeof keys);
          if (List* k = FindList(keys)) H().lists.erase(k->handle());
        }
        H().lists.erase(streams->handle());
      }
    }
  }
  // Runs while the items still exist; the erase below frees their bytes.
  if (list->disposeItem)
    for (int32_t i = 0; i < list->count(); ++i) list->disposeItem(list->at(i));
  H().lists.erase(list->handle());
}

}  // namespace orv::host::assist

using namespace orv::host::assist;

extern "C" {

int32_t LIST_GetAddress(LIST_H handle, int32_t first, int32_t lock, void** items) {
  if (int32_t e = Enter("LIST_GetAddress", "%p, %d, %d", (void*)handle, first, lock)) return e;
  List* list = FindList(handle);
  // An index equal to the count is allowed and gives the end of the items, so an empty list
  // accepts 0.
  if (!list || !items || first < 0 || first > list->count()) return kHostErrParam;
  if (lock) ++list->locks;
  *items = list->items.data() + size_t(first) * list->itemSize;
  return 0;
}

// The lock is released even when Enter injects an error, so a module that gives up on that error
// leaves no lock behind.
int32_t LIST_Unlock(LIST_H handle) {
  const int32_t e = Enter("LIST_Unlock", "%p", (void*)handle);
  List* list = FindList(handle);
  if (!list || list->locks == 0) return e ? e : kHostErrParam;
  --list->locks;
  return e;
}

int32_t LIST_GetItem(LIST_H handle, int32_t index, void* out) {
  if (int32_t e = Enter("LIST_GetItem", "%p, %d", (void*)handle, index)) return e;
  List* list = FindList(handle);
  if (!list || !out) return kHostErrParam;
  // In an empty list, -1 becomes 0 - 1 = -1 again and is refused below.
  if (index == -1) index = list->count() - 1;
  if (index < 0 || index >= list->count()) return kHostErrParam;
  std::memcpy(out, list->at(index), list->itemSize);
  return 0;
}

// Inserts before index; -1 appends.
int32_t LIST_Insert(const void* item, int32_t index, LIST_H handle) {
  if (int32_t e = Enter("LIST_Insert", "%p, %d", (void*)handle, index)) return e;
  List* list = FindList(handle);
  if (!list || !item) return kHostErrParam;
  if (index == -1) index = list->count();
  if (index < 0 || index > list->count() || list->count() >= INT16_MAX) return kHostErrParam;
  // Inserting can move the items in memory, which would leave the address given out by
  // LIST_GetAddress pointing at freed bytes.
  if (list->locks > 0) return kHostErrLocked;
  return InsertItem(*list, index, item);
}

// The modules dispose only lists they own.
int32_t LIST_Dispose(LIST_H handle) {
  // As with LIST_Unlock, an injected error is returned but the list is still disposed of.
  const int32_t e = Enter("LIST_Dispose", "%p", (void*)handle);
  List* list = FindList(handle);
  if (!list || list->owner != Owner::Module) return e ? e : kHostErrParam;
  DisposeList(list);
  return e;
}

}  // extern "C"
