// SPDX-License-Identifier: MIT
// Host operations the expression assistant adds to host_api.h: plain memory blocks, lists made by
// the module (with its own item functions) and the sorted list operations.
#pragma once

#include <cstdint>

#include "host_api.h"

namespace orv::gp {

// The module's item functions of a list: slot 0 unused, then disposal and comparison.
using ListDisposeFn = void (*)(void* item);
using ListCompareFn = int32_t (*)(const void* a, const void* b);  // <0, 0, >0
struct ListFuncs {
  void* unused;
  ListDisposeFn dispose;
  ListCompareFn compare;
};
static_assert(sizeof(ListFuncs) == 12);

using ListForEachFn = int32_t (*)(void* item, void* context);

// A layer's names: its own (empty when the user gave none), then its source's.
struct BEE_LayerInfo {
  char name[64];
  char sourceName[64];
};
static_assert(sizeof(BEE_LayerInfo) == 128);

extern "C" {

/// A zero-filled block of size bytes, the module's until U_FreePtr; null when none can be had.
ORV_HOST_EXPORT void* U_AllocatePtrClear(uint32_t owner, const char* tag, int32_t size);
/// Frees a block of U_AllocatePtrClear; null is ignored.
ORV_HOST_EXPORT void U_FreePtr(void* block);

/// A new empty list of itemSize-byte items, owned by the module (LIST_Dispose frees it).
ORV_HOST_EXPORT int32_t LIST_New(int32_t zero, int32_t itemSize, int32_t growBy, int32_t one, LIST_H* out);
/// Removes the item at index (-1: the last); its disposal function, when set, is not called.
ORV_HOST_EXPORT int32_t LIST_Remove(LIST_H list, int32_t index);
/// Removes the items first to last (-1: the last item) of a module's list; an empty list's (0, -1) is no error.
ORV_HOST_EXPORT int32_t LIST_RemoveRange(LIST_H list, int32_t first, int32_t last);
/// Installs count (3) item functions; LIST_Dispose then disposes every item first.
ORV_HOST_EXPORT int32_t LIST_SetFuncs(LIST_H list, int32_t count, const ListFuncs* funcs);
/// Binary search by the list's comparison: *index is the item equal to key, or -1; a found item
/// is copied to out (which may be null).
ORV_HOST_EXPORT int32_t LIST_GetSortedItem(LIST_H list, const void* key, int32_t* index, void* out);
/// Inserts the item after every item that does not compare greater.
ORV_HOST_EXPORT int32_t LIST_InsertSorted(const void* item, LIST_H list);
/// Calls fn on every item in order, the items locked meanwhile; the first non-zero answer ends it.
ORV_HOST_EXPORT int32_t LIST_ForEach(LIST_H list, ListForEachFn fn, void* context);

/// The layer's names.
ORV_HOST_EXPORT int32_t BEE_GetLayerInfo(BEE_LayerH layer, BEE_LayerInfo* info);
/// Marks a copy's keys as final after edits (key lists are kept current already).
ORV_HOST_EXPORT int32_t TDB_UpdateStream(TDB_StreamH stream);

/// The first key strictly after time: *found 1 and its time in the stream's key scale, else 0.
ORV_HOST_EXPORT int32_t TDB_FindKeyTime(TDB_StreamH stream, const TDB_TimeRecord* time, int32_t zero1, int32_t zero2,
                                        uint8_t* found, int32_t zero3, TDB_TimeRecord* keyTime);
/// The motion path's tangent at a time (as many components as the stream has dimensions).
ORV_HOST_EXPORT int32_t TDB_GetSpaceTangent(TDB_StreamH stream, const TDB_TimeRecord* time, int32_t zero1,
                                            int32_t zero2, double* out, int32_t zero3);

}  // extern "C"

}  // namespace orv::gp
