// SPDX-License-Identifier: MIT
// The scanner's class and transition tables, keywords, names and numbers.
#include "scanner.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace orv::kinescript {
namespace {

// Turns program text into tokens with a state machine held in two tables: a character gives a
// class, and state and class give an action and the next state. Scan runs the machine to the end
// of one token, and NextToken picks the token from the final state and action. Characters gather
// at the top of the string table; a new name stays there and its offset becomes the token's value.
// Init must come before the first NextToken. Faults in the text are written to the message buffer
// and do not fail the call.
enum Class : int32_t {
  kLetter = 0, kExponent = 1, kDigit = 2, kStar = 3, kSlash, kPlus, kMinus, kBang, kEqual, kLess, kGreater, kBar,
  kAmp, kDot, kComma, kSemi, kLParen, kRParen, kLBracket, kRBracket, kLCurly, kRCurly, kQuote = 22,
  kNewline = 23, kEnd = 24, kBlank = 25, kOther = 26
};

struct Keyword {
  const char* text;
  int32_t kind;
};
constexpr Keyword kKeywords[] = {{"if", IF}, {"else", ELSE}, {"while", WHILE}};

}  // namespace

// Indexed by TokenKind, so the texts must keep the order of that enum. Keywords give "" as well.
const char* KindText(int32_t kind) {
  static const char* const kTexts[] = {"", "", "", "", "", "*", "/", "&&", "+", "-", "||", "!", "=", "==", "<",
                                       "<=", ">", ">=", "!=", ".", ",", ";", "(", ")", "[", "]", "{", "}", "", ""};
  return kind >= 0 && kind <= NO_TOKEN ? kTexts[kind] : "";
}

// The keywords go in last, since entering them needs the string and hash tables set above.
int32_t Scanner::Init(Buf* src, Buf* msg, StringTable* table, HashTable* symbols) {
  source = src;
  messages = msg;
  strings = table;
  hash = symbols;
  InitClasses();
  InitTransitions();
  return InitKeywords();
}

// Later assignments override earlier ones: 'e' is first a letter and then an exponent, and CR and
// LF are first blanks and then newlines.
void Scanner::InitClasses() {
  for (int b = 0; b < 128; ++b)
    classTable[b] = uint8_t(std::isspace(b) ? int(kBlank) : std::isalpha(b) ? int(kLetter) : std::isdigit(b) ? int(kDigit) : int(kOther));
  classTable['E'] = classTable['e'] = kExponent;
  classTable['_'] = kLetter;
  const char* punct = "*/+-!=<>|&.,;()[]{}";
  // The characters must stand in the order of the classes from kStar to kRCurly: '+' at index 2
  // gives 5, which is kPlus.
  for (int i = 0; punct[i]; ++i) classTable[uint8_t(punct[i])] = uint8_t(kStar + i);
  classTable['"'] = kQuote;
  classTable['\r'] = classTable['\n'] = kNewline;
  classTable[0] = kEnd;
}

// Bytes 128 to 255 are "other": illegal outside quotes, kept inside them.
int32_t Scanner::ClassOf(char c) const {
  const uint8_t b = uint8_t(c);
  return b < 128 ? int32_t(classTable[b]) : int32_t(kOther);
}

// Action 0 keeps the character and goes on, 1 skips it and goes on, 2 keeps it and ends the token,
// 3 pushes it back and ends the token. The next state matters for 0 and 1 alone. "1.5e3" passes
// through states 11, 12, 13, 14 and 16.
void Scanner::InitTransitions() {
  // A pair not set below ends the token and leaves its character for the next one.
  for (auto& row : transitions)
    for (auto& t : row) t = {3, 0};
  auto set = [this](int32_t state, int32_t cls, int32_t action, int32_t next) { transitions[state][cls] = {action, next}; };
  // 0: start
  set(0, kLetter, 0, 3); set(0, kExponent, 0, 3); set(0, kDigit, 0, 11); set(0, kBang, 0, 7); set(0, kEqual, 0, 8);
  set(0, kLess, 0, 6); set(0, kGreater, 0, 5); set(0, kBar, 0, 10); set(0, kAmp, 0, 9); set(0, kSlash, 1, 2);
  set(0, kQuote, 1, 4); set(0, kNewline, 1, 0); set(0, kBlank, 1, 0);
  // The zero byte is a token of its own here; NextToken turns it into END_OF_FILE.
  for (int32_t c : {kStar, kPlus, kMinus, kDot, kComma, kSemi, kLParen, kRParen, kLBracket, kRBracket, kLCurly,
                    kRCurly, kEnd})
    set(0, c, 2, 0);
  set(0, kOther, 3, 0);
  // 1: comment
  for (int32_t c = 0; c < 27; ++c) set(1, c, 1, 1);
  set(1, kNewline, 1, 0);
  set(1, kEnd, 3, 1);
  set(2, kSlash, 1, 1);
  set(3, kLetter, 0, 3); set(3, kExponent, 0, 3); set(3, kDigit, 0, 3);
  // Quoted text takes any character first; the line below must follow, to put back the quote,
  // newline and end cases.
  for (int32_t c = 0; c < 27; ++c) set(4, c, 0, 4);
  set(4, kQuote, 2, 4); set(4, kNewline, 3, 4); set(4, kEnd, 3, 4);
  set(5, kEqual, 2, 5); set(6, kEqual, 2, 6); set(7, kEqual, 2, 7); set(8, kEqual, 2, 8);
  set(9, kAmp, 2, 9); set(10, kBar, 2, 10);
  set(11, kDigit, 0, 11); set(11, kDot, 0, 12); set(11, kExponent, 0, 14);
  set(12, kDigit, 0, 13);
  set(13, kDigit, 0, 13); set(13, kExponent, 0, 14);
  set(14, kDigit, 0, 16); set(14, kPlus, 0, 15); set(14, kMinus, 0, 15);
  set(15, kDigit, 0, 16);
  set(16, kDigit, 0, 16);
}

// Keywords are entered under scope -1 and program names under 0, which lets Name look for keywords
// first.
int32_t Scanner::InitKeywords() {
  for (const Keyword& k : kKeywords) {
    Symbol* symbol = NewObject<Symbol>();
    if (!symbol) return kErrMemory;
    symbol->Init();
    strings->ResetString();
    const int32_t s = strings->mark;
    bool found = false;
    Symbol* out = nullptr;
    if (int32_t e = strings->AppendString(k.text); e || (e = hash->Insert(s, symbol, &found, -1, &out))) {
      symbol->Dispose();
      return e;
    }
    // The entry already in the table stays, and the remaining keywords are still entered.
    if (found) {
      symbol->Dispose();
      std::snprintf(Up_G_buffer, sizeof Up_G_buffer, "Scanner::init_keywords: Reserved word \"%s\" already in string table.", k.text);
      Up_ReportError(kReportCode, 4);
      continue;
    }
    symbol->tokenKind = k.kind;
    symbol->nameOffset = s;
    // The symbol belongs to the hash table by now, so a failure here must not dispose it.
    if (int32_t e = strings->EndString()) return e;
  }
  return 0;
}

// Ends with the state the token stopped in and action 2 or 3. A zero byte ends the scan in
// whatever state it is met, so the text needs its terminating zero.
int32_t Scanner::Scan(int32_t* state, int32_t* action) {
  *state = 0;
  for (;;) {
    char c;
    if (int32_t e = source->GetChar(&c)) return e;
    const Transition t = transitions[*state][ClassOf(c)];
    *action = t.action;
    switch (t.action) {
      case 0:
        *state = t.next;
        if (int32_t e = strings->AppendChar(c)) return e;
        break;
      case 1:
        *state = t.next;
        break;
      case 2:
        // The state stays as it was: ">=" ends in state 5 with action 2, and a lone ">" in state 5
        // with action 3.
        return strings->AppendChar(c);
      default:
        return source->PushBack(c);
    }
  }
}

static void DropLast(StringTable* strings) { strings->DropLast(); }

// Reported faults either loop on to the next token or, for an illegal character, return with the
// kind still NO_TOKEN.
int32_t Scanner::NextToken(Buf* src, Token* out) {
  source = src;
  for (;;) {
    strings->ResetString();
    // Where this token's text begins in the string table.
    const int32_t s = strings->top;
    int32_t state = 0, action = 0;
    if (int32_t e = Scan(&state, &action)) return e;
    out->kind = NO_TOKEN;
    out->valueKind = 3;
    switch (state) {
      case 0:
        if (action == 2) {
          // Must be read before the reset drops it.
          const char c = strings->At(strings->top - 1);
          strings->ResetString();
          switch (c) {
            case 0: out->kind = END_OF_FILE; break;
            case '(': out->kind = LPAREN; break;
            case ')': out->kind = RPAREN; break;
            case '*': out->kind = STAR; break;
            case '+': out->kind = PLUS; break;
            case ',': out->kind = COMMA; break;
            case '-': out->kind = MINUS; break;
            case '.': out->kind = DOT; break;
            case ';': out->kind = SEMICOLON; break;
            case '[': out->kind = LBRACKET; break;
            case ']': out->kind = RBRACKET; break;
            case '{': out->kind = LCURLY; break;
            case '}': out->kind = RCURLY; break;
            default: break;
          }
          return 0;
        } else {
          char c;
          // Scan pushed the illegal character back; reading it again consumes it, or the next call
          // would meet it once more.
          if (int32_t e = source->GetChar(&c)) return e;
          return messages->Printf("*** Illegal character '%c' at line %d\r", c, source->line);
        }
      case 1:
        if (int32_t e = messages->Printf("*** Unexpected EOF while scanning comment at line %d\r", source->line)) return e;
        continue;
      case 2:
        // The slash itself was skipped, not kept, so there is no text to drop.
        out->kind = SLASH;
        return 0;
      case 3:
        return Name(s, out);
      case 4:
        if (action == 2) {
          // Removes the closing quote; the opening one was never kept. What remains is handled
          // like a bare name.
          DropLast(strings);
          return Name(s, out);
        }
        if (int32_t e = messages->Printf("*** Unterminated string at line %d\r", source->line)) return e;
        continue;
      case 5: case 6: case 7: case 8: {
        static const int32_t kSingle[] = {GREATER, LESSTHAN, NOT, ASSIGN};
        static const int32_t kDouble[] = {GREATEREQUAL, LESSEQUAL, NOTEQUAL, EQUALS};
        // State 6 is "<": action 2 gives LESSEQUAL, otherwise LESSTHAN.
        out->kind = action == 2 ? kDouble[state - 5] : kSingle[state - 5];
        return 0;
      }
      case 9:
      case 10:
        if (action == 2) {
          out->kind = state == 9 ? AND : OR;
          return 0;
        }
        if (int32_t e = messages->Printf("*** Illegal character '%c' at line %d\r", state == 9 ? '&' : '|', source->line))
          return e;
        continue;
      case 11: case 13: case 16:
        return ConvertNumber(s, out);
      case 12:
        // A dot without a digit after it is not part of the number: "2.x" gives 2, then DOT, then
        // x. The x is already pushed back, so the dot goes back after it and is read first.
        DropLast(strings);
        if (int32_t e = source->PushBack('.')) return e;
        return ConvertNumber(s, out);
      case 14:
        if (int32_t e = Malformed(s)) return e;
        continue;
      case 15: {
        // For "1e+x" the sign returns to the source, "1e" is reported, and scanning goes on with
        // PLUS.
        const char sign = strings->At(strings->top - 1);
        DropLast(strings);
        if (int32_t e = source->PushBack(sign)) return e;
        if (int32_t e = Malformed(s)) return e;
        continue;
      }
      default:
        return 0;
    }
  }
}

int32_t Scanner::Malformed(int32_t s) {
  char text[kMaxTokenText + 1];
  strings->CopyOut(s, text, sizeof text);
  return messages->Printf("*** Malformed numerical constant: %s at line %d\r", text, source->line);
}

// Keywords are found by their exact text first, so a name written "If" never hides a later "if".
int32_t Scanner::Name(int32_t s, Token* out) {
  Symbol* found = hash->LookupScope(s, -1);
  if (!found) found = hash->Lookup(s, -1);
  if (found) {
    out->kind = found->tokenKind;
    out->valueKind = 2;
    // The token refers to the stored text, so the copy just collected can be dropped.
    out->value.offset = found->nameOffset;
    strings->ResetString();
    return 0;
  }
  Symbol* symbol = NewObject<Symbol>();
  if (!symbol) return kErrMemory;
  symbol->Init();
  // Lowered before the insertion, so "Foo" and "foo" share one entry.
  strings->LowerCase(s);
  bool exists = false;
  Symbol* stored = nullptr;
  if (int32_t e = hash->Insert(s, symbol, &exists, 0, &stored)) {
    symbol->Dispose();
    return e;
  }
  if (exists) {
    symbol->Dispose();
    strings->ResetString();
    out->kind = IDENTIFIER;
    out->valueKind = 2;
    out->value.offset = stored->nameOffset;
    return 0;
  }
  // Keeps the new name's text in the table; the symbol is the hash table's from here on.
  if (int32_t e = strings->EndString()) return e;
  symbol->tokenKind = IDENTIFIER;
  symbol->nameOffset = s;
  symbol->scope = 0;
  out->kind = IDENTIFIER;
  out->valueKind = 2;
  out->value.offset = s;
  return 0;
}

// At most 255 characters reach the conversion; a longer text is reported and converted cut.
int32_t Scanner::ConvertNumber(int32_t s, Token* out) {
  if (strings->Length(s) + 1 > 255)
    if (int32_t e = messages->Printf("***Floating point constant too long at line: %d\r", source->line)) return e;
  char text[256];
  strings->CopyOut(s, text, sizeof text);
  out->kind = FLOATING_LITERAL;
  out->valueKind = 1;
  // The text starts with a digit and holds no leading sign: "-3" arrives as MINUS and 3.
  out->value.d = std::strtod(text, nullptr);
  return 0;
}

// For a token of another value kind it reports, returns 1 and leaves `*out` untouched; InqDVal
// does the same.
int32_t Scanner::InqSVal(const Token* t, int32_t* out) {
  if (t->valueKind != 2) {
    Up_ReportErrString(kReportCode, 4, "Scanner::inq_sVal: Token is not of type STRING.");
    return 1;
  }
  *out = t->value.offset;
  return 0;
}

int32_t Scanner::InqDVal(const Token* t, double* out) {
  if (t->valueKind != 1) {
    Up_ReportErrString(kReportCode, 4, "Scanner::inq_dVal: Token is not of type DOUBLE.");
    return 1;
  }
  *out = t->value.d;
  return 0;
}

// Keywords carry a string offset like names, so their text comes from the string table and not
// from KindText. A number is shortened by "%g": 1000000 is written 1e+06.
int32_t Scanner::TokenText(const Token* t, Buf* b) {
  char text[kMaxTokenText + 1];
  if (t->valueKind == 1) {
    std::snprintf(text, sizeof text, "%g", t->value.d);
  } else if (t->valueKind == 2) {
    strings->CopyOut(t->value.offset, text, sizeof text);
  } else {
    std::snprintf(text, sizeof text, "%s", KindText(t->kind));
  }
  return b->PrintStr(text);
}

}  // namespace orv::kinescript
