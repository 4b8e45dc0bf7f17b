// SPDX-License-Identifier: MIT
// Helpers for targets whose reader takes several pieces or a file: an input cut into its pieces,
// and files in a folder of the target's own that the readers are given by name.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace orv::fuzz {

using Bytes = std::vector<uint8_t>;

// The input's pieces, separated by "----": always `parts` of them, the missing ones empty.
inline std::vector<Bytes> Split(const uint8_t* data, size_t size, size_t parts) {
  std::vector<Bytes> out;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (out.size() + 1 < parts) {
    const size_t at = rest.find("----");
    if (at == std::string_view::npos) break;
    out.emplace_back(rest.begin(), rest.begin() + at);
    rest.remove_prefix(at + 4);
  }
  out.emplace_back(rest.begin(), rest.end());
  out.resize(parts);
  return out;
}

// A folder of this process's own under the temporary folder, removed when the program ends (its
// name is never freed: the removal runs after static objects are destroyed).
inline const std::string& WorkDir() {
  static const std::string& dir = *[] {
    const char* tmp = std::getenv("TMPDIR");
    auto* pattern = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-fuzz-XXXXXX");
    if (!mkdtemp(pattern->data())) Fault("cannot make a temporary folder");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(WorkDir(), ignored);
    });
    return pattern;
  }();
  return dir;
}

// Writes the bytes as the file `name` of the work folder and returns its path.
inline std::string WriteWorkFile(const std::string& name, std::string_view bytes) {
  const std::string path = WorkDir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out.flush()) Fault("cannot write a work file");
  return path;
}

inline std::string_view Text(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

}  // namespace orv::fuzz
