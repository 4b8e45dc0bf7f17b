// SPDX-License-Identifier: MIT
// Folders of a test's own for the files it writes, and what they hold afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

/// An empty folder under the test folder, named for this process and `name`, ending in '/'.
inline std::string FreshDir(const std::string& name) {
  const std::string dir = ::testing::TempDir() + "orvane_" + std::to_string(getpid()) + "_" + name + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

/// The names in a folder, sorted.
inline std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// A folder 1000 levels deep under `top` ("d1234/" a level: a path past 5000 bytes, more than a
/// path may hold), made and entered for the object's life; then left and removed level by level,
/// as the whole path is past what the file system takes at once.
class DeepFolder {
 public:
  explicit DeepFolder(const std::filesystem::path& top) : top_(top) {
    std::filesystem::remove_all(top_);
    std::filesystem::create_directories(top_);
    std::filesystem::current_path(top_);
    for (int i = 0; i < kLevels; ++i) {
      std::filesystem::create_directory("d1234");
      std::filesystem::current_path("d1234");
    }
  }
  ~DeepFolder() {
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
    for (int i = 0; i < kLevels; ++i) {
      std::filesystem::current_path("..");
      std::filesystem::remove_all("d1234");
    }
    std::filesystem::current_path(start_);
    std::filesystem::remove_all(top_);
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

 private:
  static constexpr int kLevels = 1000;
  const std::filesystem::path start_ = std::filesystem::current_path(), top_;
};

}  // namespace orv::test
