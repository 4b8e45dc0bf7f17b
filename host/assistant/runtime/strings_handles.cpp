// SPDX-License-Identifier: MIT
// String balls and memory handles.
#include <cstring>

#include "host_state.h"

using namespace orv::host::assist;

namespace {

// A table without its end marker is cut here rather than read past its end forever.
constexpr int32_t kMaxBallStrings = 4096;
const char* const kTableEnd = reinterpret_cast<const char*>(0xFFFFFFFFu);

}  // namespace

extern "C" {

int32_t STR_NewBall(const char* const* table, int32_t id, const char* name, int32_t one, StringBall** out) {
  if (int32_t e = Enter("STR_NewBall", "%d, \"%s\", %d", id, name ? name : "", one)) return e;
  if (!table || !out) return kHostErrParam;
  return WithinMemory([&] {
    auto ball = std::make_unique<Ball>();
    ball->id = id;
    for (int32_t i = 0; i < kMaxBallStrings && table[i] != kTableEnd; ++i)
      ball->strings.push_back(table[i] ? table[i] : "");
    Ball* const made = ball.get();
    H().balls[made] = std::move(ball);
    *out = reinterpret_cast<StringBall*>(made);
    return 0;
  });
}

// A lookup outside the table answers "" (the C string stays valid until the ball is disposed).
const char* STR_BallStringLookup(StringBall* handle, int32_t index) {
  Log("STR_BallStringLookup", "%p, %d", (void*)handle, index);
  const auto it = H().balls.find(handle);
  if (it == H().balls.end() || index < 0 || index >= int32_t(it->second->strings.size())) return "";
  return it->second->strings[size_t(index)].c_str();
}

int32_t STR_DisposeBall(StringBall* handle) {
  const int32_t e = Enter("STR_DisposeBall", "%p", (void*)handle);
  if (H().balls.erase(handle) == 0) return e ? e : kHostErrParam;
  return e;
}

void** U_AllocateHandleClear(uint32_t owner, const char* name, int32_t size) {
  if (Enter("U_AllocateHandleClear", "0x%08X, \"%s\", %d", owner, name ? name : "", size) || size < 0)
    return nullptr;
  // A block the process cannot give is a null handle, which the callers test.
  try {
    auto block = std::make_unique<HandleBlock>();
    block->bytes.assign(size_t(size), 0);
    block->master = block->bytes.data();
    void** handle = &block->master;
    H().handles[handle] = std::move(block);
    return handle;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t U_FreeHandle(void** handle) {
  const int32_t e = Enter("U_FreeHandle", "%p", (void*)handle);
  if (H().handles.erase(handle) == 0) return e ? e : kHostErrParam;
  return e;
}

// Overlapping blocks are moved as a whole.
void BlockMove(const void* from, void* to, int32_t count) {
  Log("BlockMove", "%p, %p, %d", from, to, count);
  if (count > 0 && from && to) std::memmove(to, from, size_t(count));
}

}  // extern "C"
