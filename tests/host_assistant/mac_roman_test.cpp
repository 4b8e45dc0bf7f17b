// SPDX-License-Identifier: MIT
// Text between UTF-8 and Macintosh Roman: every character of the set goes there and back, and
// what the set lacks or what is not UTF-8 is refused with the character or byte named.
#include <gtest/gtest.h>

#include <string>

#include "mac_roman.h"

namespace orv::host {
namespace {

TEST(MacRoman, EveryCharacterGoesToUtf8AndBack) {
  for (int c = 0; c < 256; ++c) {
    const std::string one(1, char(c));
    const std::string utf8 = MacRomanToUtf8(one);
    EXPECT_EQ(Utf8ToMacRoman(utf8), one) << c;
    EXPECT_EQ(utf8.size() == 1, c < 0x80) << c;
  }
  EXPECT_EQ(MacRomanToUtf8("h\x8Ello \xDB"), "h\u00e9llo \u20ac");
  EXPECT_EQ(Utf8ToMacRoman("\u2122\uF8FF\u02C7"), "\xAA\xF0\xFF");
  EXPECT_EQ(MacRomanToUnicode(0xDB), 0x20ACu);
}

TEST(MacRoman, RefusesWhatTheSetLacksOrIsNotUtf8) {
  const struct {
    std::string text, says;
  } cases[] = {
      {"ab\u0436", "\"\u0436\" is not in the modules' character set"},
      {"\U0001F600", "\"\U0001F600\" is not in"},
      {"a\xFF", "not valid UTF-8 (at byte 2, 0xFF)"},
      {"\xC3", "not valid UTF-8 (at byte 1, 0xC3)"},         // cut short
      {"\xC0\xAF", "not valid UTF-8 (at byte 1, 0xC0)"},     // overlong
      {"\xE0\x80\xAF", "not valid UTF-8 (at byte 1, 0xE0)"}, // overlong
      {"\xED\xA0\x80", "not valid UTF-8 (at byte 1, 0xED)"}, // a surrogate
      {"\xE9t\xE9", "not valid UTF-8 (at byte 1, 0xE9)"},    // Latin-1, not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      Utf8ToMacRoman(c.text);
      ADD_FAILURE() << "taken";
    } catch (const TextError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace orv::host
