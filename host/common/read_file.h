// SPDX-License-Identifier: MIT
// Files a user names as input, read whole: a folder, a FIFO or a device, a file that cannot be
// read and one past a limit are refused in words a user can act on, before anything is allocated
// for them.
#pragma once

#include <cstddef>
#include <string>

namespace orv::host {

/// Opens `path` to read when it is a regular file, without ever blocking on one that is not (a
/// FIFO with no writer would hold the open for ever) or opening a device. Returns the descriptor;
/// else -1 with errno (EISDIR for a folder) and `refusal` empty, or, for a FIFO, a device or a
/// socket, with `refusal` set to KindRefusal's words.
int OpenRegularFile(const std::string& path, std::string& refusal);

/// Reads the whole of `path`, a regular file, into `bytes`. Returns "" when done, else why not
/// ("no such file", "it is a folder, not a file", "not a regular file (a FIFO, a device or a
/// socket)", "the file is larger than 16 MiB", ...). Reads at most `limit` + 1 bytes, whatever
/// size the file claims.
std::string ReadWholeFile(const std::string& path, size_t limit, std::string& bytes);

/// A size limit as messages give it: "16 MiB", "64 KiB", "100 bytes".
std::string SizeText(size_t bytes);

}  // namespace orv::host
