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

}  // namespace orv::test
