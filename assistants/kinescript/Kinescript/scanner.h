// SPDX-License-Identifier: MIT
// The table-driven scanner: program text to tokens, names entered in the run's tables as met.
#pragma once

#include "script_text.h"

namespace orv::kinescript {

enum TokenKind : int32_t {
  FLOATING_LITERAL = 0, IDENTIFIER, IF, ELSE, WHILE, STAR, SLASH, AND, PLUS, MINUS, OR, NOT, ASSIGN, EQUALS,
  LESSTHAN, LESSEQUAL, GREATER, GREATEREQUAL, NOTEQUAL, DOT, COMMA, SEMICOLON, LPAREN, RPAREN, LBRACKET,
  RBRACKET, LCURLY, RCURLY, END_OF_FILE, NO_TOKEN
};

/// Text of a token kind without a value ("" for names, numbers, the end and no token).
const char* KindText(int32_t kind);

struct Token : ScriptObject {
  int32_t kind = NO_TOKEN;
  int32_t valueKind = 3;  // 1 double, 2 string offset, 3 none
  union {
    double d;
    int32_t offset;
  } value{};
};

/// Token texts in messages are cut here.
constexpr int32_t kMaxTokenText = 64;

struct Scanner : ScriptObject {
  struct Transition {
    int32_t action;
    int32_t next;
  };
  Buf* source = nullptr;
  Buf* messages = nullptr;
  uint8_t classTable[128] = {};
  Transition transitions[17][27] = {};
  StringTable* strings = nullptr;
  HashTable* hash = nullptr;

  int32_t Init(Buf* src, Buf* msg, StringTable* table, HashTable* symbols);
  int32_t NextToken(Buf* src, Token* out);
  int32_t InqSVal(const Token* t, int32_t* out);
  int32_t InqDVal(const Token* t, double* out);
  /// Writes the token's value (a number "%g", a name's text, cut at kMaxTokenText) into b.
  int32_t TokenText(const Token* t, Buf* b);
  int32_t ClassOf(char c) const;

 private:
  void InitClasses();
  void InitTransitions();
  int32_t InitKeywords();
  int32_t Scan(int32_t* state, int32_t* action);
  int32_t Name(int32_t s, Token* out);
  int32_t ConvertNumber(int32_t s, Token* out);
  int32_t Malformed(int32_t s);
};

}  // namespace orv::kinescript
