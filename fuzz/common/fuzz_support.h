// SPDX-License-Identifier: MIT
// What every fuzz target shares: the libFuzzer entry, which runs the target's FuzzOne with a leak
// check of its own. LeakSanitizer cannot stop a program's threads under user-mode emulation, so
// the entry counts the blocks an input allocates and frees instead: an input that leaves blocks
// behind is run once more (first-use caches fill only once), and if it leaves blocks behind again
// the program stops as libFuzzer does on a crash, keeping the input.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace orv::fuzz {

void FuzzOne(const uint8_t* data, size_t size);  // each target defines it

// A reader's failure that the target expected: any other escaping exception is a fault.
[[noreturn]] inline void Fault(const char* what) {
  std::fprintf(stderr, "fuzz target fault: %s\n", what);
  std::abort();
}

namespace detail {
inline volatile long gNet = 0;
inline volatile bool gCounting = false;
inline void OnMalloc(const volatile void*, size_t) {
  if (gCounting) __atomic_add_fetch(&gNet, 1, __ATOMIC_RELAXED);
}
inline void OnFree(const volatile void* p) {
  if (gCounting && p) __atomic_sub_fetch(&gNet, 1, __ATOMIC_RELAXED);
}
// The x87 register stack is empty between calls (the i386 calling convention): a value left there,
// as by a routine called with the wrong return type, fills it and later turns results into NaN.
inline bool X87StackEmpty() {
#if defined(__i386__)
  struct {
    uint16_t control, pad0, status, pad1, tags, pad2;
    uint32_t rest[4];
  } env;
  __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(env));  // fnstenv masks exceptions: put them back
  return env.tags == 0xFFFF;
#else
  return true;
#endif
}
inline long CountedRun(const uint8_t* data, size_t size) {
  // libFuzzer hands over a block of exactly `size` bytes, so any read past the input is caught.
  gNet = 0;
  gCounting = true;
  FuzzOne(data, size);
  gCounting = false;
  return gNet;
}
}  // namespace detail

}  // namespace orv::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(orv::fuzz::detail::OnMalloc, orv::fuzz::detail::OnFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const long left = orv::fuzz::detail::CountedRun(data, size);
  if (!orv::fuzz::detail::X87StackEmpty()) orv::fuzz::Fault("the x87 register stack was left holding values");
  if (left > 0) {
    const long again = orv::fuzz::detail::CountedRun(data, size);
    if (again > 0) {
      std::fprintf(stderr, "fuzz target fault: %ld blocks left allocated by one input (a leak)\n", again);
      std::abort();
    }
  }
  return 0;
}
