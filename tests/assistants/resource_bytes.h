// SPDX-License-Identifier: MIT
// Dialog resources as bytes for the assistant tests: items written out from their fields, and a
// module's resources read from its file.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "module_file.h"

namespace orv::test {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& b, std::initializer_list<int> bytes) {
  for (int v : bytes) b.push_back(uint8_t(v));
}
inline void AppendText(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }
inline void Le16(Bytes& b, int v) { Append(b, {v & 0xFF, (v >> 8) & 0xFF}); }
/// One DITL item: 4 zero bytes, the rectangle, type, length, text (and its zero byte), pad to even.
inline void Item(Bytes& b, std::array<int, 4> rect, int type, std::string_view text, bool zeroByte = false) {
  Append(b, {0, 0, 0, 0});
  for (int v : rect) Le16(b, v);
  const size_t n = text.size() + (zeroByte ? 1 : 0);
  Append(b, {type, int(n)});
  AppendText(b, text);
  if (zeroByte) b.push_back(0);
  if (n % 2) b.push_back(0);
}

inline Bytes ModuleResource(const std::string& module, const char* type, int32_t id) {
  for (const host::Resource& r : host::ReadModuleResources(std::string(ORVANE_PLUGIN_DIR) + "/" + module + ".so"))
    if (r.type == type && r.id == id) return r.bytes;
  throw std::logic_error("no such resource");
}

}  // namespace orv::test
