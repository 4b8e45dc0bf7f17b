// SPDX-License-Identifier: MIT
// User text as messages show it: one line whatever bytes it holds, cut short between characters,
// its length given when cut.
#include <gtest/gtest.h>

#include <string>

#include "shown_text.h"

namespace orv::host {
namespace {

TEST(ShownText, ShowsEveryByteOnOneLineAndCutsBetweenCharacters) {
  using namespace std::string_literals;
  const std::string x59(59, 'x'), x60(60, 'x');
  const struct {
    std::string text, shown, quoted;
  } rows[] = {
      {"plate", "plate", "\"plate\""},
      {"a\0b\n\x7F"s, "a\\u0000b\\u000A\\u007F", "\"a\\u0000b\\u000A\\u007F\""},
      {"a\xFF" "b \xC3( \xED\xA0\x80", "a\\xFFb \\xC3( \\xED\\xA0\\x80", "\"a\\xFFb \\xC3( \\xED\\xA0\\x80\""},
      {"caf\u00e9 \u20ac", "caf\u00e9 \u20ac", "\"caf\u00e9 \u20ac\""},
      {x60, x60, "\"" + x60 + "\""},
      {x60 + "x", x60 + "...", "\"" + x60 + "...\" (61 bytes)"},
      // A character across the limit is left out whole, never split.
      {x59 + "\u00e9", x59 + "...", "\"" + x59 + "...\" (61 bytes)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.shown);
    EXPECT_EQ(ShownText(r.text), r.shown);
    EXPECT_EQ(QuotedText(r.text), r.quoted);
  }
  EXPECT_TRUE(IsUtf8Text("caf\u00e9 \U0001F600"));
  EXPECT_FALSE(IsUtf8Text("caf\xE9"));
  EXPECT_FALSE(IsUtf8Text("\xC0\xAF"));  // an overlong "/"
}

}  // namespace
}  // namespace orv::host
