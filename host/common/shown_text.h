// SPDX-License-Identifier: MIT
// User text (a name, a path, a key from a file or a command line) as a message quotes it: one
// readable line however long the text or whatever bytes it holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::host {

/// At most this many bytes of user text stand in a message.
constexpr size_t kShownTextLimit = 60;
/// A path is shown whole up to the longest one the system takes: cut, it would not name its file.
constexpr size_t kShownPathLimit = 4095;

/// The text as a message shows it: a control character (a NUL among them) as \u0000, a byte that
/// is not UTF-8 as \xFF, and text past `limit` bytes cut (never inside a character) and marked
/// with "...".
std::string ShownText(std::string_view text, size_t limit = kShownTextLimit);

/// The text shown in double quotes; when it was cut, its full length follows:
/// "abc..." (1048576 bytes).
std::string QuotedText(std::string_view text, size_t limit = kShownTextLimit);

/// Whether the text is UTF-8 throughout.
bool IsUtf8Text(std::string_view text);

}  // namespace orv::host
