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

/// How many letters must be typed, removed or changed to make one text the other, case aside.
inline size_t TypingDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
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
