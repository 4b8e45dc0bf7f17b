// SPDX-License-Identifier: MIT
#include "read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

namespace orv::host {
namespace {

std::string Unreadable(int error) {
  switch (error) {
    case ENOENT: return "no such file";
    case EISDIR: return "it is a folder, not a file";
    case EACCES:
    case EPERM: return "this user may not read the file";
    default: return std::string("cannot read the file (") + std::strerror(error) + ")";
  }
}

std::string TooLarge(size_t limit) { return "the file is larger than " + SizeText(limit); }

}  // namespace

std::string SizeText(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string ReadWholeFile(const std::string& path, size_t limit, std::string& bytes) {
  bytes.clear();
  // Large-file calls: the build's 32-bit offsets would refuse a file past 2 GiB before its size is seen.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_LARGEFILE);
  if (fd < 0) return Unreadable(errno);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  // A regular file's size tells early; a FIFO or a device says nothing of it, so the reading
  // below stops at the limit all the same.
  struct stat64 st {};
  if (fstat64(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Unreadable(EISDIR);
    if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) return TooLarge(limit);
  }
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Unreadable(errno);
    if (n == 0) return "";
    if (size_t(n) > limit - bytes.size()) {
      std::string().swap(bytes);
      return TooLarge(limit);
    }
    try {
      bytes.append(chunk, size_t(n));
    } catch (const std::bad_alloc&) {
      std::string().swap(bytes);
      return "the file is too large to hold in memory";
    }
  }
}

}  // namespace orv::host
