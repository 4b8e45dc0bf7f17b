// SPDX-License-Identifier: MIT
// Names as people type them: matched without regard to case, and listed in one short line.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace orv::host {

/// True when the two texts differ at most in the case of ASCII letters.
inline bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

/// The names quoted and separated by commas, cut after about `limit` characters with ", ..." so
/// that a message stays one readable line.
inline std::string NameList(const std::vector<std::string>& names, size_t limit = 160) {
  std::string list;
  for (const std::string& name : names) {
    const std::string next = (list.empty() ? "\"" : ", \"") + name + "\"";
    if (!list.empty() && list.size() + next.size() > limit) return list + ", ...";
    list += next;
  }
  return list;
}

}  // namespace orv::host
