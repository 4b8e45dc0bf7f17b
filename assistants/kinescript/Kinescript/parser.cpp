// SPDX-License-Identifier: MIT
// Recursive descent over the scanner's tokens; nodes wait on a host list until their parent takes them.
#include "parser.h"

#include <cstdio>

namespace orv::kinescript {

// Turns the scanner's tokens into a syntax tree with one function per grammar rule, looking one
// token ahead. A rule that succeeds leaves its node on a shared stack, and the enclosing rule pops
// it as a child, so operands must be pushed in source order. Failures travel two ways: a nonzero
// return for host or memory errors, and a return of 0 with syntaxError set for a bad program, so
// callers have to test both. Init must succeed before ParseProgram runs; Dispose releases the
// stack, whatever is still on it, and the token.
int32_t ChildCount(int32_t kind) {
  switch (kind) {
    case Program: case Vec: case Not: case Negate: return 1;
    case If: return 3;
    case Id: case FloatLit: return 0;
    default: return 2;
  }
}

// Walks a list along child 1 in the loop, so a program of thousands of statements does not recurse
// once per statement. Leaves have a child count of 0, which keeps an Id's offset or a literal's
// number, stored in the same union, from being taken for pointers.
void Node::Dispose() {
  Node* n = this;
  while (n) {
    Node* next = nullptr;
    const int32_t k = ChildCount(n->kind);
    if (n->kind == StmtList || n->kind == ExprList) {
      DisposeObject(n->children[0]);
      next = n->children[1];
    } else {
      for (int32_t i = 0; i < k; ++i) DisposeObject(n->children[i]);
    }
    // The qualified call skips virtual dispatch; a plain Dispose() would re-enter this function
    // for the same node. The next link was saved before this point.
    n->ScriptObject::Dispose();
    n = next;
  }
}

int32_t Parser::Init() {
  pos = 0;
  line = 1;
  if (LIST_New(0, 4, 16, 1, &stack) != 0) {
    stack = nullptr;
    return kErrMemory;
  }
  token = NewObject<Token>();
  return token ? 0 : kErrMemory;
}

void Parser::Dispose() {
  if (stack) {
    Node* n = nullptr;
    while (Count() > 0 && Pop(&n) == 0) DisposeObject(n);
    LIST_Dispose(stack);
  }
  DisposeObject(token);
  ScriptObject::Dispose();
}

int32_t Parser::Count() { return (*stack)->count; }

// Takes ownership even on failure: a node that cannot be stored is disposed here, so the caller
// must not touch it afterwards.
int32_t Parser::Push(Node* n) {
  const int32_t e = LIST_Insert(&n, -1, stack);
  if (e) DisposeObject(n);
  return e;
}

// Ownership passes to the caller once the removal has worked. On an error out stays null and the
// stack still owns the node.
int32_t Parser::Pop(Node** out) {
  *out = nullptr;
  Node* n = nullptr;
  if (int32_t e = LIST_GetItem(stack, -1, &n)) return e;
  if (int32_t e = LIST_Remove(stack, -1)) return e;
  *out = n;
  return 0;
}

// Peeks without taking ownership; an empty stack gives null and no error. Rules compare the result
// before and after a sub-rule to learn whether it pushed anything.
int32_t Parser::Top(Node** out) {
  *out = nullptr;
  return Count() == 0 ? 0 : LIST_GetItem(stack, -1, out);
}

// The position is the one the last Match recorded, before the lookahead token was scanned, so the
// moment of creation decides which place in the source a node points to.
int32_t Parser::NewNode(int32_t kind, Node** out) {
  Node* n = NewObject<Node>();
  *out = n;
  if (!n) return kErrMemory;
  n->stringTable = strings;
  n->kind = kind;
  n->line = line;
  n->pos = pos;
  return 0;
}

// Writes the head of the message, quoting the offending token, and leaves the line open for the
// caller's explanation. A return of 0 means the text was written, not that parsing may go on.
int32_t Parser::SyntaxError() {
  std::snprintf(work, sizeof work, "Syntax Error at line %d near '", line);
  syntaxError = 1;
  if (int32_t e = messages->PrintStr(work)) return e;
  if (int32_t e = scanner->TokenText(token, messages)) return e;
  return messages->PrintStr("':\r  ");
}

int32_t Parser::Error(const char* message) {
  if (int32_t e = SyntaxError()) return e;
  return messages->PrintStr(message);
}

// A mismatch is reported and consumes nothing. On a match the current token is overwritten by the
// next one, so its value must be read beforehand.
int32_t Parser::Match(int32_t kind, bool* matched) {
  if (token->kind != kind) {
    *matched = false;
    return SyntaxError();
  }
  pos = source->pos;
  line = source->line;
  const int32_t e = scanner->NextToken(source, token);
  // A NO_TOKEN result sets syntaxError while matched still becomes true; that is why callers test
  // the flag even after a successful Expect.
  if (token->kind == NO_TOKEN) {
    pos = source->pos;
    line = source->line;
    syntaxError = 1;
  }
  *matched = true;
  return e;
}

int32_t Parser::Expect(int32_t kind, const char* message, bool* ok) {
  if (int32_t e = Match(kind, ok)) return e;
  return *ok ? 0 : messages->PrintStr(message);
}

// Pops `pops` nodes into n's children (the last pushed into the highest child), then pushes n, or
// disposes it when a syntax error has been found.
static int32_t Finish(Parser* p, Node* n, int32_t pops, int32_t (Parser::*pop)(Node**), int32_t (Parser::*push)(Node*),
                      bool flag) {
  // Counting down restores source order: for "a = 1" the literal on top goes to child 1, then the
  // Id to child 0.
  for (int32_t i = pops - 1; i >= 0; --i)
    if (int32_t e = (p->*pop)(&n->children[i])) {
      // Also disposes the children already popped into n.
      n->Dispose();
      return e;
    }
  if (flag) {
    n->Dispose();
    return 0;
  }
  return (p->*push)(n);
}

// If the last Match raised syntaxError, the node and its children are dropped and 0 is returned
// with nothing pushed.
int32_t Parser::Build(int32_t kind, int32_t pops) {
  Node* n = nullptr;
  if (int32_t e = NewNode(kind, &n)) return e;
  return Finish(this, n, pops, &Parser::Pop, &Parser::Push, syntaxError != 0);
}

// Links the last n list nodes on the stack into one chain (each taking the next as child 1).
int32_t Parser::LinkList(int32_t n) {
  Node* rest = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    Node* node = nullptr;
    if (int32_t e = Pop(&node)) {
      DisposeObject(rest);
      return e;
    }
    // With s1, s2, s3 on the stack, s3 is popped first and ends the chain, s2 then points to s3
    // and s1 to s2; s1 is pushed as the head.
    node->children[1] = rest;
    rest = node;
  }
  return rest ? Push(rest) : 0;
}

bool Parser::StartsStatement() const { return token->kind == IDENTIFIER || token->kind == IF || token->kind == WHILE; }

bool Parser::StartsTerm() const {
  const int32_t k = token->kind;
  return k == FLOATING_LITERAL || k == IDENTIFIER || k == NOT || k == LPAREN || k == LCURLY;
}

// A sign is accepted just at the start of an expression, so "a * -b" is refused and has to be
// written "a * (-b)".
bool Parser::StartsExpression() const { return StartsTerm() || token->kind == PLUS || token->kind == MINUS; }

// Level 200 is still accepted and 201 is an error. Failing paths leave depth raised, which does no
// harm because the parse ends there and ParseProgram starts again from 0.
int32_t Parser::Deeper(bool* tooDeep) {
  *tooDeep = ++depth > kMaxNesting;
  return *tooDeep ? Error("Program nested too deeply.\r") : 0;
}

// The caller owns the returned tree. A syntax error gives 0 with tree null, so the return code
// alone does not tell whether there is a program to run.
int32_t Parser::ParseProgram(Buf* src, Buf* msg, StringTable* table, HashTable* hash, Node** tree) {
  *tree = nullptr;
  source = src;
  messages = msg;
  strings = table;
  depth = 0;
  scanner = NewObject<Scanner>();
  if (!scanner) return kErrMemory;
  int32_t e = scanner->Init(src, msg, table, hash);
  // Loads the first lookahead token, which every rule expects to find in place.
  if (e == 0) e = scanner->NextToken(source, token);
  if (e == 0) {
    syntaxError = 0;
    e = ProgramRule();
  }
  scanner->Dispose();
  scanner = nullptr;
  if (e == 0 && !syntaxError) return Pop(tree);
  Node* n = nullptr;
  while (Count() > 0 && Pop(&n) == 0) DisposeObject(n);
  return e;
}

int32_t Parser::ProgramRule() {
  if (!StartsStatement()) return Error("Missing or illegal statement at start of program.\r");
  if (int32_t e = StatementList()) return e;
  if (syntaxError) return 0;
  return Build(Program, 1);
}

// Built iteratively: a long program costs no stack.
int32_t Parser::StatementList() {
  int32_t n = 0;
  do {
    if (int32_t e = Statement()) return e;
    if (syntaxError) return 0;
    Node* list = nullptr;
    if (int32_t e = NewNode(StmtList, &list)) return e;
    if (int32_t e = Finish(this, list, 1, &Parser::Pop, &Parser::Push, false)) return e;
    ++n;
  } while (StartsStatement());
  return LinkList(n);
}

// On success exactly one node has been pushed, which StatementList relies on when it wraps each
// statement.
int32_t Parser::Statement() {
  bool ok = false;
  switch (token->kind) {
    case IDENTIFIER: {
      if (int32_t e = Designator()) return e;
      // The left side may be a name, a call or an indexed form of either. A call standing alone is
      // refused here, since the '=' is required.
      if (int32_t e = Expect(ASSIGN, "Missing '=' in assignment.\r", &ok); e || !ok) return e;
      if (syntaxError) return 0;
      if (int32_t e = Expression(); e || syntaxError) return e;
      if (int32_t e = Expect(SEMICOLON, "Missing ';' after statement.\r", &ok); e || !ok) return e;
      return Build(Assign, 2);
    }
    case IF: {
      bool deep = false;
      if (int32_t e = Deeper(&deep); e || deep) return e;
      if (int32_t e = Match(IF, &ok)) return e;
      if (int32_t e = Expect(LPAREN, "Missing '(' in if statement.\r", &ok); e || !ok) return e;
      if (int32_t e = Expression(); e || syntaxError) return e;
      if (int32_t e = Expect(RPAREN, "Missing ')' in if statement.\r", &ok); e || !ok) return e;
      Node* n = nullptr;
      if (int32_t e = NewNode(If, &n)) return e;
      // The condition is on top of the stack now. If it is still on top after Block, the block was
      // empty. An empty true branch is an error, while an empty else leaves child 2 null.
      Node *top = nullptr, *now = nullptr;
      int32_t e = Top(&top);
      if (e == 0) e = Block();
      if (e == 0 && !syntaxError) e = Top(&now);
      if (e == 0 && !syntaxError && now == top) e = Error("Empty expression for true case of IF statement.\r");
      if (e == 0 && !syntaxError) e = Pop(&n->children[1]);
      if (e == 0 && !syntaxError) e = Top(&top);
      if (e == 0 && !syntaxError && token->kind == ELSE) {
        e = Match(ELSE, &ok);
        if (e == 0) e = Block();
        if (e == 0 && !syntaxError) e = Top(&now);
        if (e == 0 && !syntaxError && now != top) e = Pop(&n->children[2]);
      }
      if (e || syntaxError) {
        // The unfinished If node is not on the stack, so it must be freed here together with any
        // branch it holds; the condition is left for ParseProgram to clear.
        n->Dispose();
        return e;
      }
      --depth;
      return Finish(this, n, 1, &Parser::Pop, &Parser::Push, false);
    }
    case WHILE: {
      bool deep = false;
      if (int32_t e = Deeper(&deep); e || deep) return e;
      if (int32_t e = Match(WHILE, &ok)) return e;
      if (int32_t e = Expect(LPAREN, "Missing '(' in while statement.\r", &ok); e || !ok) return e;
      if (int32_t e = Expression(); e || syntaxError) return e;
      if (int32_t e = Expect(RPAREN, "Missing ')' in while statement.\r", &ok); e || !ok) return e;
      Node *top = nullptr, *now = nullptr;
      if (int32_t e = Top(&top)) return e;
      if (int32_t e = Block(); e || syntaxError) return e;
      if (int32_t e = Top(&now)) return e;
      // An empty body pushes nothing: refused, so the condition is never taken for the body.
      if (now == top) return Error("Empty statement block in WHILE statement.\r");
      --depth;
      return Build(While, 2);
    }
    default:
      return Error("Illegal statement.\r");
  }
}

// Pushes one node or, for "{}", none. A bare statement is pushed as it is, a braced one as a
// StmtList chain. An "else if" is a bare statement inside the else, so each link of such a chain
// costs a nesting level.
int32_t Parser::Block() {
  bool ok = false;
  if (StartsStatement()) return Statement();
  if (token->kind != LCURLY) return Error("Illegal or missing statement(s) in statement block\r");
  if (int32_t e = Match(LCURLY, &ok)) return e;
  if (StartsStatement())
    if (int32_t e = StatementList(); e || syntaxError) return e;
  if (int32_t e = Expect(RCURLY, "Missing '}' in statement block.\r", &ok); e || !ok) return e;
  return 0;
}

// For "f(1, 2)[0]" the result is an Array whose child 0 is the call and child 1 the literal 0; the
// call holds the Id and the argument list.
int32_t Parser::Designator() {
  bool ok = false;
  Node* id = nullptr;
  if (int32_t e = NewNode(Id, &id)) return e;
  if (int32_t e = scanner->InqSVal(token, &id->nameOffset)) {
    id->Dispose();
    return e;
  }
  if (int32_t e = Push(id)) return e;
  if (int32_t e = Match(IDENTIFIER, &ok)) return e;
  if (token->kind == LPAREN) {
    if (int32_t e = Match(LPAREN, &ok)) return e;
    Node *top = nullptr, *now = nullptr;
    if (int32_t e = Top(&top)) return e;
    if (StartsExpression())
      if (int32_t e = ExpressionList(); e || syntaxError) return e;
    if (int32_t e = Top(&now)) return e;
    // Without arguments the Id is still on top, and Build pops it alone, leaving the call's child
    // 1 null.
    const bool hasArgs = now != top;
    if (int32_t e = Expect(RPAREN, "Missing ')' in function call.\r", &ok); e || !ok) return e;
    if (syntaxError) return 0;
    if (int32_t e = Build(FuncOrProcCall, hasArgs ? 2 : 1)) return e;
  }
  return IndexSuffix();
}

// Takes at most one index: in "a[1][2]" the second bracket is left for the calling rule, which
// rejects it.
int32_t Parser::IndexSuffix() {
  bool ok = false;
  if (token->kind != LBRACKET) return 0;
  if (int32_t e = Match(LBRACKET, &ok)) return e;
  if (int32_t e = Expression(); e || syntaxError) return e;
  if (int32_t e = Expect(RBRACKET, "Missing ']'.\r", &ok); e || !ok) return e;
  return Build(Array, 2);
}

// Needs at least one expression, and one after each comma, so a trailing comma is an error.
int32_t Parser::ExpressionList() {
  bool ok = false;
  int32_t n = 0;
  for (;;) {
    if (!StartsExpression()) return Error("Unrecognized expression in expression list.\r");
    if (int32_t e = Expression(); e || syntaxError) return e;
    Node* list = nullptr;
    if (int32_t e = NewNode(ExprList, &list)) return e;
    if (int32_t e = Finish(this, list, 1, &Parser::Pop, &Parser::Push, false)) return e;
    ++n;
    if (token->kind != COMMA) break;
    if (int32_t e = Match(COMMA, &ok)) return e;
  }
  return LinkList(n);
}

static int32_t RelationalKind(int32_t token) {
  switch (token) {
    case EQUALS: return EqualsOp;
    case NOTEQUAL: return NotEqualsOp;
    case LESSTHAN: return LessThanOp;
    case GREATER: return GreaterThanOp;
    case LESSEQUAL: return LessThanEqualsOp;
    case GREATEREQUAL: return GreaterThanEqualsOp;
    default: return -1;
  }
}

// One binary operator: its node, over the operand on the stack and the operand after it.
int32_t Parser::OperatorStep(int32_t kind, int32_t (Parser::*operand)()) {
  bool ok = false;
  Node* n = nullptr;
  // Created before the operator is matched, so the node points to the operator and not to the end
  // of the right operand. Until Finish it is off the stack and must be freed on failure.
  if (int32_t e = NewNode(kind, &n)) return e;
  int32_t e = Match(token->kind, &ok);
  if (e == 0) e = (this->*operand)();
  if (e || syntaxError) {
    n->Dispose();
    return e;
  }
  return Finish(this, n, 2, &Parser::Pop, &Parser::Push, false);
}

int32_t Parser::Expression() {
  bool deep = false;
  if (!StartsExpression()) return Error("Improper expression.\r");
  if (int32_t e = Deeper(&deep); e || deep) return e;
  if (int32_t e = SimpleExpression(); e || syntaxError) return e;
  // One comparison per expression: "a < b < c" needs parentheses.
  if (const int32_t kind = RelationalKind(token->kind); kind >= 0) {
    if (int32_t e = OperatorStep(kind, &Parser::SimpleExpression); e || syntaxError) return e;
  }
  --depth;
  return 0;
}

// Each operator of a chain deepens the (left-leaning) tree by one level.
int32_t Parser::SimpleExpression() {
  bool ok = false, deep = false;
  // Deeper adds a level per operator: "1 + 2 + 3" becomes (1 + 2) + 3 and raises depth by two. The
  // saved value is put back once the chain ends, so a following expression is not charged for it.
  const int32_t entry = depth;
  switch (token->kind) {
    case PLUS:
      if (int32_t e = Match(PLUS, &ok)) return e;
      if (int32_t e = Term(); e || syntaxError) return e;
      break;
    case MINUS:
      if (int32_t e = Match(MINUS, &ok)) return e;
      if (int32_t e = Term(); e || syntaxError) return e;
      // Negates the whole first term and nothing beyond: "-a * b + c" is (-(a * b)) + c.
      if (int32_t e = Build(Negate, 1)) return e;
      break;
    default:
      if (!StartsTerm()) return Error("Illegal expression.\r");
      if (int32_t e = Term(); e || syntaxError) return e;
  }
  // OR shares the level of plus and minus, as AND shares that of multiplication, and both bind
  // tighter than comparisons. Comparisons joined by them must be parenthesized.
  while (token->kind == PLUS || token->kind == MINUS || token->kind == OR) {
    if (int32_t e = Deeper(&deep); e || deep) return e;
    const int32_t kind = token->kind == PLUS ? PlusOp : token->kind == MINUS ? MinusOp : OrOp;
    if (int32_t e = OperatorStep(kind, &Parser::Term); e || syntaxError) return e;
  }
  depth = entry;
  return 0;
}

int32_t Parser::Term() {
  bool deep = false;
  const int32_t entry = depth;
  if (!StartsTerm()) return Error("Error in expression: unrecognized term.\r");
  if (int32_t e = Factor(); e || syntaxError) return e;
  while (token->kind == STAR || token->kind == SLASH || token->kind == AND) {
    if (int32_t e = Deeper(&deep); e || deep) return e;
    const int32_t kind = token->kind == STAR ? MultOp : token->kind == SLASH ? DivideOp : AndOp;
    if (int32_t e = OperatorStep(kind, &Parser::Factor); e || syntaxError) return e;
  }
  depth = entry;
  return 0;
}

int32_t Parser::Factor() {
  bool ok = false;
  switch (token->kind) {
    case FLOATING_LITERAL: {
      Node* n = nullptr;
      if (int32_t e = NewNode(FloatLit, &n)) return e;
      if (int32_t e = scanner->InqDVal(token, &n->number)) {
        n->Dispose();
        return e;
      }
      if (int32_t e = Push(n)) return e;
      return Match(FLOATING_LITERAL, &ok);
    }
    case IDENTIFIER:
      return Designator();
    // Applies to the next factor alone, so it binds tighter than AND. It calls Factor directly,
    // without passing through Expression, and therefore counts its own nesting level.
    case NOT: {
      bool deep = false;
      if (int32_t e = Deeper(&deep); e || deep) return e;
      if (int32_t e = Match(NOT, &ok)) return e;
      if (int32_t e = Factor(); e || syntaxError) return e;
      --depth;
      return Build(Not, 1);
    }
    case LPAREN:
      if (int32_t e = Match(LPAREN, &ok)) return e;
      if (int32_t e = Expression(); e || syntaxError) return e;
      if (int32_t e = Expect(RPAREN, "Missing ')' in expression.\r", &ok); e || !ok) return e;
      // Parentheses add no node of their own; the inner expression is what gets indexed.
      return IndexSuffix();
    case LCURLY:
      if (int32_t e = Match(LCURLY, &ok)) return e;
      if (int32_t e = ExpressionList(); e || syntaxError) return e;
      if (int32_t e = Expect(RCURLY, "Missing '}' in vector expression.\r", &ok); e || !ok) return e;
      // No index suffix is read here, so a vector literal must be put in parentheses to be
      // indexed.
      return Build(Vec, 1);
    default:
      return Error("Illegal factor in expression.\r");
  }
}

}  // namespace orv::kinescript
