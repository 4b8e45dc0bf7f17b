// SPDX-License-Identifier: MIT
#include "file_identity.h"

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace orv::host {
namespace {

std::string Resolved(const std::string& path) {
  std::error_code ec;
  // When the system cannot resolve the path, the fallback is its absolute form with "." and ".."
  // folded by text alone.
  const fs::path absolute = fs::absolute(path, ec);
  const fs::path resolved = fs::weakly_canonical(absolute, ec);
  return (ec ? absolute.lexically_normal() : resolved).string();
}

}  // namespace

std::string FileIdentity::Of(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  const fs::path name = fs::path(path).filename();
  // A path ending in "/" has no last part, and "." or ".." names no entry of its own, so the path
  // is resolved whole.
  if (name.empty() || name == "." || name == "..") return "path " + Resolved(path);
  return "path " + Folder(fs::path(path).parent_path().string()) + "/" + name.string();
}

std::string FileIdentity::Folder(const std::string& dir) {
  const auto [it, added] = folders_.try_emplace(dir);
  // A bare name such as "a.png" has an empty parent, which means the current folder.
  if (added) it->second = Resolved(dir.empty() ? "." : dir);
  return it->second;
}

}  // namespace orv::host
