// SPDX-License-Identifier: MIT
// The syntax tree and the recursive-descent parser that builds it on a stack of nodes.
#pragma once

#include "scanner.h"

namespace orv::kinescript {

enum NodeKind : int32_t {
  Program = 0, StmtList = 7, Assign = 8, Array = 9, Vec = 10, FuncOrProcCall = 11, If = 12, While = 13,
  ExprList = 14, Not = 15, Negate = 16, PlusOp = 17, MinusOp = 18, MultOp = 19, DivideOp = 20, AndOp = 23,
  OrOp = 24, EqualsOp = 25, NotEqualsOp = 26, LessThanOp = 27, GreaterThanOp = 28, LessThanEqualsOp = 29,
  GreaterThanEqualsOp = 30, Id = 31, FloatLit = 33
};

/// Number of children a node of that kind has (0 for the leaves).
int32_t ChildCount(int32_t kind);

struct Node : ScriptObject {
  StringTable* stringTable = nullptr;
  int32_t kind = 0;
  int32_t line = 0;
  int32_t pos = 0;
  ValueType* type = nullptr;
  Value value{};
  void* target = nullptr;
  union {
    Node* children[3];
    int32_t nameOffset;  // Id
    double number;       // FloatLit
  };
  Node() : children{} {}
  /// Disposes the node and its subtree; list chains are walked, not recursed.
  void Dispose() override;
};

/// Tree depth (nested expressions, blocks and operator chains) beyond which a program is refused.
constexpr int32_t kMaxNesting = 200;

struct Parser : ScriptObject {
  LIST_H stack = nullptr;
  Scanner* scanner = nullptr;
  Token* token = nullptr;
  Buf* source = nullptr;
  Buf* messages = nullptr;
  StringTable* strings = nullptr;
  char work[512] = {};
  uint8_t syntaxError = 0;
  int32_t pos = 0;
  int32_t line = 1;
  int32_t depth = 0;

  int32_t Init();
  int32_t ParseProgram(Buf* src, Buf* msg, StringTable* table, HashTable* hash, Node** tree);
  void Dispose() override;

 private:
  int32_t Push(Node* n);
  int32_t Pop(Node** out);
  int32_t Top(Node** out);
  int32_t Count();
  int32_t NewNode(int32_t kind, Node** out);
  int32_t Match(int32_t kind, bool* matched);
  int32_t SyntaxError();
  int32_t Error(const char* message);
  int32_t Expect(int32_t kind, const char* message, bool* ok);
  int32_t Build(int32_t kind, int32_t pops);
  int32_t LinkList(int32_t n);
  bool StartsStatement() const;
  bool StartsExpression() const;
  bool StartsTerm() const;
  int32_t ProgramRule();
  int32_t StatementList();
  int32_t Statement();
  int32_t Block();
  int32_t Designator();
  int32_t IndexSuffix();
  int32_t ExpressionList();
  int32_t Expression();
  int32_t SimpleExpression();
  int32_t Term();
  int32_t Factor();
  int32_t OperatorStep(int32_t kind, int32_t (Parser::*operand)());
  int32_t Deeper(bool* tooDeep);
};

}  // namespace orv::kinescript
