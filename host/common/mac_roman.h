// SPDX-License-Identifier: MIT
// Text between the user's UTF-8 and the Macintosh Roman character set the modules and the host's
// drawing use. Bytes 0x00..0x7F are the same in both.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orv::host {

/// The length in bytes of the UTF-8 character at text[at]; 0 when the bytes there are not one.
size_t Utf8Length(std::string_view text, size_t at);

/// The Unicode code point of a Macintosh Roman character.
uint32_t MacRomanToUnicode(uint8_t c);

/// Macintosh Roman text as UTF-8; every byte has a character, so nothing is refused.
std::string MacRomanToUtf8(std::string_view text);

/// Why UTF-8 text cannot become Macintosh Roman: its message names the character or byte.
struct TextError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

/// UTF-8 text in Macintosh Roman. Throws TextError for text that is not UTF-8, or for the first
/// character the set lacks, named in the message.
std::string Utf8ToMacRoman(std::string_view text);

}  // namespace orv::host
