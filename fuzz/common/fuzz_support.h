// SPDX-License-Identifier: MIT
// What every fuzz target shares: the libFuzzer entry, which runs the target's FuzzOne with a leak
// check of its own. LeakSanitizer cannot stop a program's threads under user-mode emulation, so
// the entry counts the blocks an input allocates and frees instead: an input that leaves blocks
// behind is run once more (first-use caches fill only once), and if it leaves blocks behind again
// the program stops as libFuzzer does on a crash, keeping the input.
// It also watches each input's time. libFuzzer's -timeout rests on a timer signal, and under
// user-mode emulation the thread running the inputs takes that signal once and then no more (it
// goes to libFuzzer's memory watcher, which lets it pass), so a hang would hang the run. A
// watchdog thread therefore ends an input that has run for twice -timeout itself: it writes the
// input to the artifacts folder as timeout-* and stops the program with libFuzzer's timeout status.
// Where the signal works, libFuzzer's own report comes first. Under emulation that signal, taken
// while a second thread runs, also leaves the sanitizer reading the other thread's stack bounds
// (it then reports sound code), so there the script turns it off (-timeout=0) and gives the
// watchdog its time in ORVANE_FUZZ_TIMEOUT.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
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
// The watchdog: the input that runs (none while `input` is null), when it began, and how long an
// input may take (ORVANE_FUZZ_TIMEOUT, else libFuzzer's -timeout, 1200 s unless given); where a
// hang's input goes.
struct Watched {
  std::mutex lock;
  const uint8_t* input = nullptr;
  size_t size = 0;
  std::chrono::steady_clock::time_point start;
  std::chrono::seconds limit{1200};
  std::string artifacts;  // libFuzzer's -artifact_prefix
};
inline Watched gWatched;

[[noreturn]] inline void EndHang(const Watched& w) {
  uint32_t hash = 2166136261u;  // FNV-1a: one name per input
  for (size_t i = 0; i < w.size; ++i) hash = (hash ^ w.input[i]) * 16777619u;
  char name[32];
  std::snprintf(name, sizeof name, "timeout-%08x", unsigned(hash));
  const std::string path = w.artifacts + name;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  const bool kept = out && std::fwrite(w.input, 1, w.size, out) == w.size && std::fclose(out) == 0;
  std::fprintf(stderr, "fuzz target fault: an input ran for over %lld seconds (a hang); %s%s\n",
               static_cast<long long>(2 * w.limit.count()), kept ? "Test unit written to " : "cannot write it to ",
               path.c_str());
  std::_Exit(70);  // libFuzzer's status for a timeout
}

inline void Watch() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::lock_guard<std::mutex> hold(gWatched.lock);
    if (gWatched.input && std::chrono::steady_clock::now() - gWatched.start >= 2 * gWatched.limit) EndHang(gWatched);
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
  for (int i = 1; i < *argc; ++i) {
    const char* arg = (*argv)[i];
    if (std::strncmp(arg, "-timeout=", 9) == 0) gWatched.limit = std::chrono::seconds(std::atoll(arg + 9));
    if (std::strncmp(arg, "-artifact_prefix=", 17) == 0) gWatched.artifacts = arg + 17;
  }
  if (const char* seconds = std::getenv("ORVANE_FUZZ_TIMEOUT")) gWatched.limit = std::chrono::seconds(std::atoll(seconds));
  // With -timeout=0 no input is timed.
  if (gWatched.limit.count() > 0) std::thread(Watch).detach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::fuzz::detail;
  {
    const std::lock_guard<std::mutex> hold(gWatched.lock);
    gWatched.input = data;
    gWatched.size = size;
    gWatched.start = std::chrono::steady_clock::now();
  }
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
  const std::lock_guard<std::mutex> hold(gWatched.lock);
  gWatched.input = nullptr;
  return 0;
}
