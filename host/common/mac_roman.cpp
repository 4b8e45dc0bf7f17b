// SPDX-License-Identifier: MIT
#include "mac_roman.h"

#include <cstdio>
#include <utility>

namespace orv::host {
namespace {

// Macintosh Roman 0x80..0xFF as Unicode.
constexpr uint16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Three bytes are enough, because the codes come from MacRomanToUnicode and the table holds 16-bit
// values. 0x2022 becomes E2 80 A2.
void AppendUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

// The code point starting at text[at] and its length in bytes; a length of 0 when the bytes there
// are not UTF-8 (overlong forms and surrogates included).
std::pair<uint32_t, size_t> DecodeUtf8(std::string_view text, size_t at) {
  const uint8_t lead = uint8_t(text[at]);
  // Continuation bytes (80 to BF), C0 and C1, which could only start overlong forms, and leads
  // from F5 up, which would pass 0x10FFFF, get length 0.
  const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xF0 && lead < 0xF5                ? 4
                                                                     : 0;
  uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (size_t i = 1; length != 0 && i < length; ++i) {
    // A character cut off by the end of the text reads a 0 here, which fails the continuation test
    // below, so nothing past the end is touched.
    const uint8_t next = at + i < text.size() ? uint8_t(text[at + i]) : 0;
    if ((next & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (next & 0x3F);
  }
  // The smallest code that needs this many bytes; E0 80 80 would give 0, below 0x800, and is
  // refused as overlong. Two-byte forms need no check, since their leads start at C2.
  const uint32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
  if (length == 0 || code < least || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return {0, 0};
  return {code, length};
}

// The code point starting at text[*at], *at moved past it; throws TextError for a byte sequence
// that is not UTF-8.
uint32_t NextCodePoint(std::string_view text, size_t* at) {
  const auto [code, length] = DecodeUtf8(text, *at);
  // *at has not moved yet, so it still points at the offending byte; the message counts bytes from
  // 1.
  if (length == 0) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", uint8_t(text[*at]));
    throw TextError("the text is not valid UTF-8 (at byte " + std::to_string(*at + 1) + ", " + byte + ")");
  }
  *at += length;
  return code;
}

}  // namespace

// `at` must be below text.size(): the lead byte is read without a check.
size_t Utf8Length(std::string_view text, size_t at) { return DecodeUtf8(text, at).second; }

uint32_t MacRomanToUnicode(uint8_t c) { return c < 0x80 ? c : kMacRoman[c - 0x80]; }

std::string MacRomanToUtf8(std::string_view text) {
  std::string out;
  // A first guess: characters from 0x80 up take two or three bytes each, and the string grows for
  // them.
  out.reserve(text.size());
  for (char c : text) AppendUtf8(MacRomanToUnicode(uint8_t(c)), out);
  return out;
}

std::string Utf8ToMacRoman(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    // NextCodePoint moves `at`, so the start is kept to quote the whole character if it is
    // refused.
    const size_t start = at;
    const uint32_t code = NextCodePoint(text, &at);
    if (code < 0x80) {
      out += char(code);
      continue;
    }
    // The table is searched backwards, from code point to index: 0x00E9 stands at index 14, so it
    // becomes byte 0x8E.
    size_t i = 0;
    while (i < 128 && kMacRoman[i] != code) ++i;
    // Code points must match exactly, with no composing: an "e" followed by the combining accent
    // 0x0301 is refused at the accent.
    if (i == 128)
      throw TextError("\"" + std::string(text.substr(start, at - start)) +
                      "\" is not in the modules' character set (Macintosh Roman)");
    out += char(0x80 + i);
  }
  return out;
}

}  // namespace orv::host
