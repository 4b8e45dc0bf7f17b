// SPDX-License-Identifier: MIT
// What every fuzz target shares: the libFuzzer entry, which runs the target's FuzzOne with a leak
// check of its own. LeakSanitizer cannot stop a program's threads under user-mode emulation, so
// the entry counts the blocks an input allocates and frees instead: an input that leaves blocks
// behind is run once more (first-use caches fill only once), and if it leaves blocks behind again
// the program stops as libFuzzer does on a crash, keeping the input.
// It also watches each input's time: libFuzzer's timer signal goes to the process, and under
// user-mode emulation another thread (its memory watcher) may take it and let it pass, so an
// input that hangs would hang the run. A watchdog thread sends that signal to the thread running
// the input once the input has run for libFuzzer's -timeout, so libFuzzer's own timeout report
// follows (the input kept as timeout-*).
#pragma once

#include <pthread.h>
#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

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
// The watchdog: when the running input began (steady clock, milliseconds; 0 while none runs),
// the thread that runs inputs, and the time an input may take (libFuzzer's -timeout, 1200 s unless given).
inline std::atomic<int64_t> gInputStart{0};
inline pthread_t gRunner;
inline int64_t gLimitMs = 1200 * 1000;
inline int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;  // never 0
}
inline void Watch() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int64_t start = gInputStart.load(std::memory_order_acquire);
    if (start != 0 && NowMs() - start >= gLimitMs) pthread_kill(gRunner, SIGALRM);
  }
}
// For proving that a hang fails the run: an input that begins with the text of ORVANE_FUZZ_HANG
// never returns. Never set in a real run.
inline void HangIfAsked(const uint8_t* data, size_t size) {
  static const char* const hang = std::getenv("ORVANE_FUZZ_HANG");
  if (!hang || size < std::strlen(hang) || std::memcmp(data, hang, std::strlen(hang)) != 0) return;
  for (volatile bool spin = true; spin;) {
  }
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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace orv::fuzz::detail;
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-timeout=", 9) == 0) gLimitMs = std::atoll((*argv)[i] + 9) * 1000;
  // Inputs run on this thread. With -timeout=0 libFuzzer takes no timer signal: nothing is watched.
  gRunner = pthread_self();
  if (gLimitMs > 0) std::thread(Watch).detach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::fuzz::detail;
  gInputStart.store(NowMs(), std::memory_order_release);
  HangIfAsked(data, size);
  const long left = CountedRun(data, size);
  if (!orv::fuzz::detail::X87StackEmpty()) orv::fuzz::Fault("the x87 register stack was left holding values");
  if (left > 0) {
    const long again = orv::fuzz::detail::CountedRun(data, size);
    if (again > 0) {
      std::fprintf(stderr, "fuzz target fault: %ld blocks left allocated by one input (a leak)\n", again);
      std::abort();
    }
  }
  gInputStart.store(0, std::memory_order_release);
  return 0;
}
