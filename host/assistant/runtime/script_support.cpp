// SPDX-License-Identifier: MIT
// Memory blocks and the module-made lists of the expression assistant: sorted lists with the
// module's item functions.
#include <cstdio>
#include <cstring>

#include "host_api_script.h"
#include "host_state.h"

using namespace orv::host::assist;

namespace {

// A block is kept as a module-owned handle record keyed by the block itself, so the handle
// ledger counts it.
constexpr int32_t kMaxBlock = 64 << 20;

// A list with another owner looks like an unknown handle here, so the calls that go through this
// lookup cannot change it and answer kHostErrParam.
List* ModuleList(LIST_H handle) {
  List* list = FindList(handle);
  return list && list->owner == Owner::Module ? list : nullptr;
}

}  // namespace

extern "C" {

void* U_AllocatePtrClear(uint32_t owner, const char* tag, int32_t size) {
  if (Enter("U_AllocatePtrClear", "%u, \"%s\", %d", owner, tag ? tag : "", size) || size < 0 || size > kMaxBlock)
    return nullptr;
  // A block the process cannot give is a null pointer, which the callers test.
  try {
    auto block = std::make_unique<HandleBlock>();
    block->bytes.assign(size_t(size) + 1, 0);  // never an empty vector: every block has its own address
    block->master = block->bytes.data();
    void* p = block->master;
    // Moving the unique_ptr leaves the bytes where they are, so p stays both the caller's address
    // and the key U_FreePtr looks up.
    H().handles[p] = std::move(block);
    return p;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void U_FreePtr(void* p) {
  Log("U_FreePtr", "%p", p);
  // Freeing null is allowed. A second free of the same block is reported like a foreign pointer,
  // since the first one removed its key.
  if (p && H().handles.erase(p) == 0) Problem("U_FreePtr of a block the host never gave");
}

int32_t LIST_New(int32_t, int32_t itemSize, int32_t, int32_t, LIST_H* out) {
  if (int32_t e = Enter("LIST_New", "%d", itemSize)) return e;
  if (!out || itemSize <= 0) return kHostErrParam;
  *out = NewList(uint32_t(itemSize), Owner::Module)->handle();
  return 0;
}

int32_t LIST_Remove(LIST_H handle, int32_t index) {
  if (int32_t e = Enter("LIST_Remove", "%p, %d", (void*)handle, index)) return e;
  List* list = ModuleList(handle);
  if (!list) return kHostErrParam;
  // An index of -1 means the last item. On an empty list it stays -1 and is refused by the range
  // check below.
  if (index == -1) index = list->count() - 1;
  if (index < 0 || index >= list->count()) return kHostErrParam;
  if (list->locks > 0) return kHostErrLocked;
  // Items lie end to end in one byte vector: with 12-byte items, index 2 covers bytes 24 to 35.
  const auto first = list->items.begin() + ptrdiff_t(size_t(index) * list->itemSize);
  list->items.erase(first, first + list->itemSize);
  list->Sync();
  return 0;
}

int32_t LIST_RemoveRange(LIST_H handle, int32_t first, int32_t last) {
  if (int32_t e = Enter("LIST_RemoveRange", "%p, %d, %d", (void*)handle, first, last)) return e;
  List* list = ModuleList(handle);
  if (!list) return kHostErrParam;
  if (last == -1) last = list->count() - 1;
  // Clearing an empty list with (0, -1) succeeds, as last becomes -1 and nothing is left to do.
  // Any other reversed range is an error, such as (5, -1) on five items, where last becomes 4.
  if (last < first) return first == 0 && list->count() == 0 ? 0 : kHostErrParam;
  if (first < 0 || last >= list->count()) return kHostErrParam;
  if (list->locks > 0) return kHostErrLocked;
  const auto begin = list->items.begin() + ptrdiff_t(size_t(first) * list->itemSize);
  // The last index is included, so (1, 3) erases three items.
  list->items.erase(begin, begin + ptrdiff_t(size_t(last - first + 1) * list->itemSize));
  list->Sync();
  return 0;
}

int32_t LIST_SetFuncs(LIST_H handle, int32_t count, const ListFuncs* funcs) {
  if (int32_t e = Enter("LIST_SetFuncs", "%p, %d", (void*)handle, count)) return e;
  List* list = ModuleList(handle);
  // The count must be 3, though only the dispose and compare functions are taken from the record.
  if (!list || !funcs || count != 3) return kHostErrParam;
  list->disposeItem = funcs->dispose;
  list->compareItems = funcs->compare;
  return 0;
}

// Binary search with the module's compare function, which gets the stored item first and the key
// second. The list must already be in that function's order. A key that is not found still returns
// 0, with the index at -1, so callers have to test the index. Among equal items the one hit first
// is reported, which need not be the first in the list.
int32_t LIST_GetSortedItem(LIST_H handle, const void* key, int32_t* index, void* out) {
  if (int32_t e = Enter("LIST_GetSortedItem", "%p", (void*)handle)) return e;
  List* list = ModuleList(handle);
  if (!list || !key || !index || !list->compareItems) return kHostErrParam;
  int32_t lo = 0, hi = list->count() - 1;
  *index = -1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    // A negative result means the item sorts before the key, so the search goes right: with five
    // items mid is 2, then lo becomes 3 and the next mid is 3.
    const int32_t c = list->compareItems(list->at(mid), key);
    if (c == 0) {
      *index = mid;
      if (out) std::memcpy(out, list->at(mid), list->itemSize);
      return 0;
    }
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return 0;
}

int32_t LIST_InsertSorted(const void* item, LIST_H handle) {
  if (int32_t e = Enter("LIST_InsertSorted", "%p", (void*)handle)) return e;
  List* list = ModuleList(handle);
  if (!list || !item || !list->compareItems) return kHostErrParam;
  // A list is locked while LIST_ForEach walks it, and an insertion could move the items the
  // callback is looking at.
  if (list->locks > 0) return kHostErrLocked;
  if (list->count() >= INT16_MAX) return kHostErrMemory;
  // The scan passes every leading item that is not greater, so a new item lands after its equals:
  // 20 put into 10, 20, 20, 30 goes to index 3.
  int32_t at = 0;
  while (at < list->count() && list->compareItems(list->at(at), item) <= 0) ++at;
  return InsertItem(*list, at, item);
}

int32_t LIST_ForEach(LIST_H handle, ListForEachFn fn, void* context) {
  if (int32_t e = Enter("LIST_ForEach", "%p", (void*)handle)) return e;
  // FindList is used instead of ModuleList, so lists the module does not own can be walked too.
  List* list = FindList(handle);
  if (!list || !fn) return kHostErrParam;
  // The lock is a count, so walks can nest. It makes a callback that removes from this list get
  // kHostErrLocked.
  ++list->locks;
  int32_t err = 0;
  // The first nonzero answer from the callback ends the walk and becomes the result.
  for (int32_t i = 0; i < list->count() && err == 0; ++i) err = fn(list->at(i), context);
  --list->locks;
  return err;
}

int32_t BEE_GetLayerInfo(BEE_LayerH handle, BEE_LayerInfo* info) {
  if (int32_t e = Enter("BEE_GetLayerInfo", "%p", (void*)handle)) return e;
  Layer* layer = FindLayer(handle);
  if (!layer || !info) return kHostErrParam;
  std::memset(info, 0, sizeof *info);
  // A name longer than its field is cut to fit and still ends with a zero byte.
  std::snprintf(info->name, sizeof info->name, "%s", layer->name.c_str());
  std::snprintf(info->sourceName, sizeof info->sourceName, "%s", layer->source.footage.c_str());
  return 0;
}

}  // extern "C"
