// SPDX-License-Identifier: MIT
// Files a user names as input, read whole: a folder, a file that cannot be read and one past a
// limit are refused in words a user can act on, before anything is allocated for them.
#pragma once

#include <cstddef>
#include <string>

namespace orv::host {

/// Reads the whole of `path` into `bytes`: a regular file, or a FIFO or device read to its end.
/// Returns "" when done, else why not ("no such file", "it is a folder, not a file", "the file is
/// larger than 16 MiB", ...). Reads at most `limit` + 1 bytes, whatever size the file claims.
std::string ReadWholeFile(const std::string& path, size_t limit, std::string& bytes);

/// A size limit as messages give it: "16 MiB", "64 KiB", "100 bytes".
std::string SizeText(size_t bytes);

}  // namespace orv::host
