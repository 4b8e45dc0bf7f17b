// SPDX-License-Identifier: MIT
// The scanner: text to tokens with their values, and its messages.
#include "kinescript_fixture.h"

namespace orv::test {
namespace {

using ScannerTest = KinescriptTest;

// Tokens as text: kind texts, names as n:<name>, numbers as #<%g>; "?" for no token.
std::string Tokens(ScriptText& s, std::string* messages = nullptr, int32_t* lastLine = nullptr) {
  Scanner* scanner = NewObject<Scanner>();
  scanner->Init(s.source, s.messages, s.strings, s.hash);
  Token* t = NewObject<Token>();
  std::string out;
  // The bound ends the test even if the scanner never reaches the end of its text; the longest row
  // needs far fewer tokens.
  for (int i = 0; i < 200; ++i) {
    if (scanner->NextToken(s.source, t) != 0) {
      out += "<error>";
      break;
    }
    // The separator waits until a token has arrived, so a failing call after "a" gives
    // "n:a<error>" with no space between.
    if (!out.empty()) out += " ";
    if (t->kind == FLOATING_LITERAL) {
      char b[64];
      std::snprintf(b, sizeof b, "#%g", t->value.d);
      out += b;
    } else if (t->kind == IDENTIFIER) {
      // An identifier carries an offset into the string table, not its characters, so the name is
      // looked up through s.
      out += "n:" + s.Name(t->value.offset);
    } else if (t->kind == IF || t->kind == ELSE || t->kind == WHILE) {
      out += t->kind == IF ? "IF" : t->kind == ELSE ? "ELSE" : "WHILE";
    } else if (t->kind == END_OF_FILE) {
      out += "EOF";
      break;
    } else if (t->kind == NO_TOKEN) {
      // Scanning stops at the first NO_TOKEN: "a # b" gives "n:a ?" and b is never read. A lone
      // '&' differs, being reported and skipped within one call.
      out += "?";
      break;
    } else {
      out += KindText(t->kind);
    }
  }
  if (messages) *messages = s.Messages();
  // This is the buffer's own count, so after EOF it includes line ends that follow the last token.
  if (lastLine) *lastLine = s.source->line;
  t->Dispose();
  scanner->Dispose();
  return out;
}

struct ScanRow {
  const char* text;
  const char* tokens;
  const char* messages;
};

// A point joins a number only when a digit follows: "1. x" gives 1 and a separate point. An
// exponent without digits drops the number but not what follows, so "1e+ 2" reports 1e and still
// yields + and 2.
TEST_F(ScannerTest, TextToTokensAndMessages) {
  const std::string longNumber(300, '1');
  // Names and quoted strings are both folded to lower case and come back as identifiers. Keywords
  // match before folding: "If" is the name if, and a later "if" is still IF. A comment that meets
  // the end of the text is reported, yet EOF still follows.
  const ScanRow rows[] = {
      {"1.5e-3", "#0.0015 EOF", ""},
      {"1. x", "#1 . n:x EOF", ""},
      {".5", ". #5 EOF", ""},
      {"12abc", "#12 n:abc EOF", ""},
      {"1e ", "EOF", "*** Malformed numerical constant: 1e at line 1\r"},
      {"1e+ 2", "+ #2 EOF", "*** Malformed numerical constant: 1e at line 1\r"},
      {"a // note\rb / c", "n:a n:b / n:c EOF", ""},
      {"a==b", "n:a == n:b EOF", ""},
      {"a=!b", "n:a = ! n:b EOF", ""},
      {"a && b || c", "n:a && n:b || n:c EOF", ""},
      {"a & b", "n:a n:b EOF", "*** Illegal character '&' at line 1\r"},
      {"a | b", "n:a n:b EOF", "*** Illegal character '|' at line 1\r"},
      {"<= >= != < > ( ) [ ] { } ; , * - +", "<= >= != < > ( ) [ ] { } ; , * - + EOF", ""},
      {"\"Solid 1\" \"SOLID 1\"", "n:solid 1 n:solid 1 EOF", ""},
      {"\"ab\rc", "n:c EOF", "*** Unterminated string at line 1\r"},
      {"x = 1; // last line", "n:x = #1 ; EOF", "*** Unexpected EOF while scanning comment at line 1\r"},
      {"a # b", "n:a ?", "*** Illegal character '#' at line 1\r"},
      {"a \xE9 b", "n:a ?", "*** Illegal character '\xE9' at line 1\r"},
      {"\"caf\xE9\"", "n:caf\xE9 EOF", ""},
      {"if else while If if", "IF ELSE WHILE n:if IF EOF", ""},
      {"Comp_Width COMP_WIDTH", "n:comp_width n:comp_width EOF", ""},
  };
  for (const ScanRow& r : rows) {
    SCOPED_TRACE(r.text);
    // A fresh text for each row restarts the line count at 1 and keeps one row's messages out of
    // the next.
    ScriptText s(r.text);
    std::string messages;
    EXPECT_EQ(Tokens(s, &messages), r.tokens);
    EXPECT_EQ(messages, r.messages);
  }
}

// A line feed after a CR ends no line of its own; one after anything else does.
TEST_F(ScannerTest, EachLineEndCountsOneLine) {
  // The count goes 2 after a, 3 at the LF following b, 4 at the CR after it, then 5 and 6 for the
  // two CRs at the end.
  ScriptText s("a\rb\n\rc\r\r");
  int32_t line = 0;
  std::string messages;
  EXPECT_EQ(Tokens(s, &messages, &line), "n:a n:b n:c EOF");
  EXPECT_EQ(line, 6);
  ScriptText crlf("a\r\nb\r\n");
  EXPECT_EQ(Tokens(crlf, &messages, &line), "n:a n:b EOF");
  EXPECT_EQ(line, 3);
  ScriptText bad("a\r\r& b");
  EXPECT_EQ(Tokens(bad, &messages), "n:a n:b EOF");
  EXPECT_EQ(messages, "*** Illegal character '&' at line 3\r");
}

TEST_F(ScannerTest, ANumberOf300DigitsIsReportedAndConvertedFromItsFirst255) {
  ScriptText s(std::string(300, '9') + " x");
  std::string messages;
  // The first 255 nines are just under 1e255, which %g rounds up to 1e+255. The other 45 digits
  // are consumed too, or a second number would stand before x.
  EXPECT_EQ(Tokens(s, &messages), "#1e+255 n:x EOF");
  EXPECT_EQ(messages, "***Floating point constant too long at line: 1\r");
}

TEST_F(ScannerTest, TokenTextsInMessagesAreCutAt64Characters) {
  // With 100 digits the constant exceeds the 64 characters a message keeps, so the cut also
  // removes the e.
  const std::string digits = "1" + std::string(99, '0');
  ScriptText s(digits + "e+ ");
  std::string messages;
  Tokens(s, &messages);
  EXPECT_EQ(messages, "*** Malformed numerical constant: " + digits.substr(0, 64) + " at line 1\r");
}

TEST_F(ScannerTest, InquiriesOfTheWrongKindAreReported) {
  ScriptText s("x");
  Scanner* scanner = NewObject<Scanner>();
  scanner->Init(s.source, s.messages, s.strings, s.hash);
  Token* t = NewObject<Token>();
  ASSERT_EQ(scanner->NextToken(s.source, t), 0);
  double d = 0;
  // The mismatch goes to the host's reports rather than to s.messages, and leaves the token
  // intact: InqSVal below still reads its name.
  EXPECT_EQ(scanner->InqDVal(t, &d), 1);
  EXPECT_EQ(Reports().back(), "Scanner::inq_dVal: Token is not of type DOUBLE.");
  int32_t o = -1;
  EXPECT_EQ(scanner->InqSVal(t, &o), 0);
  EXPECT_EQ(s.Name(o), "x");
  t->Dispose();
  scanner->Dispose();
}

}  // namespace
}  // namespace orv::test
