// SPDX-License-Identifier: MIT
// Handles and pointers: blocks that never move, kept in ledgers so leaks and stray disposals show.
#include "host_state.h"
#include "toolbox_state.h"

using namespace orv;
using namespace orv::toolbox::detail;

namespace {

// Larger requests are refused as memory the toolbox does not have.
constexpr int32_t kMaxBlock = int32_t{64} << 20;

Handle MakeHandle(int32_t size, bool clear) {
  const char* name = clear ? "NewHandleClear" : "NewHandle";
  if (TraceFailable(name, "%d", size)) return nullptr;
  if (size < 0 || size > kMaxBlock) {
    if (size < 0) RecordFault(name, "negative size %d", size);
    return nullptr;
  }
  State& s = S();
  auto box = std::make_unique<HandleBox>();
  box->block = std::make_unique<uint8_t[]>(static_cast<size_t>(size > 0 ? size : 1));
  // Unwritten bytes of a NewHandle block are garbage, so a module that reads them before writing shows.
  std::memset(box->block.get(), clear ? 0 : kGarbage, static_cast<size_t>(size));
  box->master = box->block.get();
  box->id = s.nextHandle++;
  box->size = size;
  Handle h = &box->master;
  s.handles.emplace(h, std::move(box));
  return h;
}

}  // namespace

extern "C" {

Handle NewHandle(int32_t size) { return MakeHandle(size, false); }
Handle NewHandleClear(int32_t size) { return MakeHandle(size, true); }

void DisposeHandle(Handle h) {
  TRACE("DisposeHandle", "%s", HandleName(h).c_str());
  if (!h) return;
  if (S().handles.erase(h) == 0) RecordFault("DisposeHandle", "not a toolbox handle");
}

// Blocks never move, so locking only shows in the logs. The assistant host's handles come here
// too (it shares these exports), so any handle is accepted.
void HLock(Handle h) {
  TRACE("HLock", "%s", HandleName(h).c_str());
  orv::host::assist::Log("HLock", "%p", static_cast<void*>(h));
}

void HUnlock(Handle h) {
  TRACE("HUnlock", "%s", HandleName(h).c_str());
  orv::host::assist::Log("HUnlock", "%p", static_cast<void*>(h));
}

void* NewPtrClear(int32_t size) {
  if (TraceFailable("NewPtrClear", "%d", size)) return nullptr;
  if (size < 0 || size > kMaxBlock) {
    if (size < 0) RecordFault("NewPtrClear", "negative size %d", size);
    return nullptr;
  }
  State& s = S();
  PtrBox box{std::make_unique<uint8_t[]>(static_cast<size_t>(size > 0 ? size : 1)), s.nextPointer++};
  std::memset(box.block.get(), 0, static_cast<size_t>(size));
  void* p = box.block.get();
  s.pointers.emplace(p, std::move(box));
  return p;
}

void DisposePtr(void* p) {
  TRACE("DisposePtr", "%s", PtrName(p).c_str());
  if (!p) return;
  if (S().pointers.erase(p) == 0) RecordFault("DisposePtr", "not a toolbox pointer");
}

}  // extern "C"
