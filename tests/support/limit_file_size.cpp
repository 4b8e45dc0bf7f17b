// SPDX-License-Identifier: MIT
// Preloaded into orvane by the tests that run it under a file size limit: puts on the limit that
// ORVANE_TEST_FILE_SIZE_LIMIT gives once the program is past its start. Under emulation the
// emulator writes the memory map that the sanitizer reads at start into a file of its own, which
// a limit from the first instruction would cut short.
#include <sys/resource.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void LimitFileSize() {
  if (const char* bytes = std::getenv("ORVANE_TEST_FILE_SIZE_LIMIT")) {
    const rlim_t limit = std::strtoull(bytes, nullptr, 10);
    const rlimit both{limit, limit};
    setrlimit(RLIMIT_FSIZE, &both);
  }
}

}  // namespace
