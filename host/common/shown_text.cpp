// SPDX-License-Identifier: MIT
#include "shown_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "mac_roman.h"

namespace orv::host {

std::string ShownText(std::string_view text, size_t limit) {
  std::string shown;
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8Length(text, at);
    // The limit counts bytes of the source, not of the escapes, and is tested before a character
    // is added: with a limit of 4, "abcé" gives "abc...".
    if (at + std::max<size_t>(length, 1) > limit) return shown + "...";
    const uint8_t byte = uint8_t(text[at]);
    char escape[8];
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else if (byte < 0x20 || byte == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      shown += escape;
    } else {
      shown.append(text.substr(at, length));
    }
    // A byte that is not UTF-8 has length 0 but still counts as one, or the loop would stand
    // still.
    at += std::max<size_t>(length, 1);
  }
  return shown;
}

std::string QuotedText(std::string_view text, size_t limit) {
  std::string quoted = "\"";
  (quoted += ShownText(text, limit)) += '"';
  // The same condition under which ShownText cuts, since its last step ends exactly at
  // text.size().
  if (text.size() > limit) ((quoted += " (") += std::to_string(text.size())) += " bytes)";
  return quoted;
}

// Empty text counts as UTF-8.
bool IsUtf8Text(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8Length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace orv::host
