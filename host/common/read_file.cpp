// SPDX-License-Identifier: MIT
#include "read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "atomic_file.h"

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

// What is not a regular file: a folder as the system says it (EISDIR), any other kind in words.
int NotRegular(mode_t mode, std::string& refusal) {
  if (S_ISDIR(mode)) {
    errno = EISDIR;
  } else {
    refusal = kNotARegularFile;
  }
  return -1;
}

}  // namespace

int OpenRegularFile(const std::string& path, std::string& refusal) {
  refusal.clear();
  // Looked at before it is opened: a FIFO would hold the open until a writer came, and opening a
  // device can act on it. Large-file calls: the build's 32-bit offsets would refuse a file past
  // 2 GiB before its size is seen.
  struct stat64 st {};
  if (stat64(path.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return NotRegular(st.st_mode, refusal);
  // The name may name a FIFO by the time it is opened: opened without blocking, and looked at again.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_LARGEFILE | O_NONBLOCK);
  if (fd < 0) return -1;
  const auto closed = [fd](int result) {
    const int error = errno;
    close(fd);
    errno = error;
    return result;
  };
  if (fstat64(fd, &st) != 0) return closed(-1);
  if (!S_ISREG(st.st_mode)) return closed(NotRegular(st.st_mode, refusal));
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return closed(-1);
  return fd;
}

std::string SizeText(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string ReadWholeFile(const std::string& path, size_t limit, std::string& bytes) {
  bytes.clear();
  std::string refusal;
  const int fd = OpenRegularFile(path, refusal);
  if (fd < 0) return refusal.empty() ? Unreadable(errno) : refusal;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  // The size tells early; a file that grows while it is read stops at the limit all the same.
  struct stat64 st {};
  if (fstat64(fd, &st) == 0 && uint64_t(st.st_size) > limit) return TooLarge(limit);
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
