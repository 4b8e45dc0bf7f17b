// SPDX-License-Identifier: MIT
// The parser: tree shapes, and every syntax message with its line and position.
#include "kinescript_fixture.h"

namespace orv::test {
namespace {

using ParserTest = KinescriptTest;

// What one parse left behind, copied out as plain values because the parser, tree and buffers are
// gone by the time a test compares them. error is ParseProgram's return code, while syntaxError is
// the parser's own flag: a bad program sets the flag and still returns 0. shape stays empty when
// no tree came back.
struct Parsed {
  int32_t error = 0;
  bool syntaxError = false;
  int32_t pos = 0;
  std::string messages, shape;
};

// shape: false for programs too long for the (recursive) test printer.
Parsed Parse(const std::string& text, bool shape = true) {
  // Declared first so that it is destroyed last: the tree's Id nodes reach their names through
  // this string table, and the messages are read from its buffer.
  ScriptText s(text);
  Parser* p = NewObject<Parser>();
  EXPECT_EQ(p->Init(), 0);
  Node* tree = nullptr;
  Parsed r;
  r.error = p->ParseProgram(s.source, s.messages, s.strings, s.hash, &tree);
  r.syntaxError = p->syntaxError != 0;
  r.pos = p->pos;
  r.messages = s.Messages();
  // The tree belongs to the caller once it is handed over, so it is disposed here; a leak would
  // show in the fixture's handle count at TearDown.
  if (tree) {
    // children[0] skips the Program root, so the expected texts start at the first StmtList.
    // Printing has to come before Dispose.
    if (shape) r.shape = Shape(tree->children[0]);
    tree->Dispose();
  }
  p->Dispose();
  return r;
}

struct ShapeRow {
  const char* text;
  const char* shape;
};

// The rows pin precedence and grouping: unary minus takes in a product but not a sum, so -a*b
// negates the product while -a+b negates only a. Equal operators group to the left, and
// parentheses leave no node of their own.
TEST_F(ParserTest, TreeShapes) {
  // A dash straight after an opening parenthesis is the minus operator; one standing alone is a
  // null child, such as the end of a list or an absent else.
  const ShapeRow rows[] = {
      {"z = -a*b;", "(StmtList (Assign z (Negate (* a b))) -)"},
      {"z = -a+b;", "(StmtList (Assign z (+ (Negate a) b)) -)"},
      {"z = a-b-c;", "(StmtList (Assign z (- (- a b) c)) -)"},
      {"z = !a&&b;", "(StmtList (Assign z (&& (Not a) b)) -)"},
      {"z = +a;", "(StmtList (Assign z a) -)"},
      {"z = a < b;", "(StmtList (Assign z (< a b)) -)"},
      {"x = 1; y = 2; z = 3;",
       "(StmtList (Assign x 1) (StmtList (Assign y 2) (StmtList (Assign z 3) -)))"},
      {"x = 1; }", "(StmtList (Assign x 1) -)"},
      {"v[0] = (v)[1] + f(x)[2];", "(StmtList (Assign (Array v 0) (+ (Array v 1) (Array (Call f (ExprList x -)) 2))) -)"},
      {"x = f();", "(StmtList (Assign x (Call f -)) -)"},
      {"x = {1, 2, 3};", "(StmtList (Assign x (Vec (ExprList 1 (ExprList 2 (ExprList 3 -))))) -)"},
      {"if (a) x = 1; else { }", "(StmtList (If a (Assign x 1) -) -)"},
      {"if (a) { x = 1; y = 2; } else z = 3;",
       "(StmtList (If a (StmtList (Assign x 1) (StmtList (Assign y 2) -)) (Assign z 3)) -)"},
      {"while (a) x = 1;", "(StmtList (While a (Assign x 1)) -)"},
      {"value(1, 3) = value(2, 3);",
       "(StmtList (Assign (Call value (ExprList 1 (ExprList 3 -))) (Call value (ExprList 2 (ExprList 3 -)))) -)"},
  };
  for (const ShapeRow& r : rows) {
    SCOPED_TRACE(r.text);
    const Parsed p = Parse(r.text);
    EXPECT_EQ(p.error, 0);
    EXPECT_FALSE(p.syntaxError);
    EXPECT_EQ(p.messages, "");
    EXPECT_EQ(p.shape, r.shape);
  }
}

struct ErrorRow {
  const char* text;
  const char* messages;
  // Offset just past the last token before the offending one, ahead of any blanks: in "x 1;" it is
  // 1, the end of x, not 2 where the 1 stands.
  int32_t pos;
};

TEST_F(ParserTest, SyntaxMessagesWithTheirLinesAndPositions) {
  const ErrorRow rows[] = {
      {"1 = x;", "Syntax Error at line 1 near '1':\r  Missing or illegal statement at start of program.\r", 0},
      {"if (a) 1", "Syntax Error at line 1 near '1':\r  Illegal or missing statement(s) in statement block\r", 6},
      {"if (a) { x = 1;", "Syntax Error at line 1 near '':\r  Missing '}' in statement block.\r", 15},
      {"x = 1; if (a) y = 1; else 2", "Syntax Error at line 1 near '2':\r  Illegal or missing statement(s) in statement block\r", 25},
      {"x 1;", "Syntax Error at line 1 near '1':\r  Missing '=' in assignment.\r", 1},
      {"x = 1\ry = 2;", "Syntax Error at line 1 near 'y':\r  Missing ';' after statement.\r", 5},
      {"a = 1;\rb = 2;\rc = 3\rd = 4;", "Syntax Error at line 3 near 'd':\r  Missing ';' after statement.\r", 19},
      {"if a) x = 1;", "Syntax Error at line 1 near 'a':\r  Missing '(' in if statement.\r", 2},
      {"if (a x = 1;", "Syntax Error at line 1 near 'x':\r  Missing ')' in if statement.\r", 5},
      {"if (a) { }", "Syntax Error at line 1 near '':\r  Empty expression for true case of IF statement.\r", 10},
      {"while a) x = 1;", "Syntax Error at line 1 near 'a':\r  Missing '(' in while statement.\r", 5},
      {"while (a x = 1;", "Syntax Error at line 1 near 'x':\r  Missing ')' in while statement.\r", 8},
      {"while (a) { }", "Syntax Error at line 1 near '':\r  Empty statement block in WHILE statement.\r", 13},
      {"x = f(1;", "Syntax Error at line 1 near ';':\r  Missing ')' in function call.\r", 7},
      {"x = v[1;", "Syntax Error at line 1 near ';':\r  Missing ']'.\r", 7},
      {"x = f(1,);", "Syntax Error at line 1 near ')':\r  Unrecognized expression in expression list.\r", 8},
      {"x = {};", "Syntax Error at line 1 near '}':\r  Unrecognized expression in expression list.\r", 5},
      {"x = ;", "Syntax Error at line 1 near ';':\r  Improper expression.\r", 3},
      {"x = 2 < ;", "Syntax Error at line 1 near ';':\r  Illegal expression.\r", 7},
      {"x = 2 + ;", "Syntax Error at line 1 near ';':\r  Error in expression: unrecognized term.\r", 7},
      {"x = 2 * ;", "Syntax Error at line 1 near ';':\r  Illegal factor in expression.\r", 7},
      {"x = (2;", "Syntax Error at line 1 near ';':\r  Missing ')' in expression.\r", 6},
      {"x = {2;", "Syntax Error at line 1 near ';':\r  Missing '}' in vector expression.\r", 6},
      {"x = 1; ] = 2;", "", 0},  // the rest from ] on is ignored
      {"a[1][2] = 3;", "Syntax Error at line 1 near '[':\r  Missing '=' in assignment.\r", 4},
      {"x = {1,2}[0];", "Syntax Error at line 1 near '[':\r  Missing ';' after statement.\r", 9},
      {"x = a < b < c;", "Syntax Error at line 1 near '<':\r  Missing ';' after statement.\r", 9},
      {"else x = 1;", "Syntax Error at line 1 near 'else':\r  Missing or illegal statement at start of program.\r", 0},
      {"x = 1234567;\r y 2;", "Syntax Error at line 2 near '2':\r  Missing '=' in assignment.\r", 15},
      {"if # (a) x = 1;",
       "*** Illegal character '#' at line 1\rSyntax Error at line 1 near '':\r  Missing '(' in if statement.\r", 4},
  };
  for (const ErrorRow& r : rows) {
    SCOPED_TRACE(r.text);
    const Parsed p = Parse(r.text);
    // A syntax error is not a failure of the call, so the code stays 0 in every row.
    EXPECT_EQ(p.error, 0);
    EXPECT_EQ(p.messages, r.messages);
    // The row without messages is a program that parses, so its pos of 0 is a filler and is not
    // compared.
    if (*r.messages) {
      EXPECT_TRUE(p.syntaxError);
      EXPECT_EQ(p.pos, r.pos);
      // Shape never returns an empty text, not even for a null node, so this shows that no tree
      // was handed out.
      EXPECT_EQ(p.shape, "");
    }
  }
}

TEST_F(ParserTest, NestingBeyond200LevelsIsRefusedAndLongListsCostNoStack) {
  const Parsed deep = Parse("x = " + std::string(300, '(') + "1" + std::string(300, ')') + ";");
  EXPECT_TRUE(deep.syntaxError);
  EXPECT_NE(deep.messages.find("Program nested too deeply.\r"), std::string::npos);
  const Parsed nots = Parse("x = " + std::string(300, '!') + "1;");
  EXPECT_NE(nots.messages.find("Program nested too deeply.\r"), std::string::npos);
  // No parentheses here: sums group to the left, so 300 additions make a tree 300 levels deep,
  // which meets the same limit.
  std::string chain = "x = 1";
  for (int i = 0; i < 300; ++i) chain += "+1";
  EXPECT_NE(Parse(chain + ";").messages.find("Program nested too deeply.\r"), std::string::npos);
  const Parsed ok = Parse("x = " + std::string(150, '(') + "1" + std::string(150, ')') + ";");
  EXPECT_FALSE(ok.syntaxError);
  // Statements chain through the last child of each StmtList, so 20000 of them make a very deep
  // tree, yet they must not count as nesting. Parse also disposes that tree, so its release is
  // exercised at this length too.
  std::string program;
  for (int i = 0; i < 20000; ++i) program += "x = 1;";
  const Parsed many = Parse(program, false);
  EXPECT_FALSE(many.syntaxError);
  std::string args = "x = f(1";
  for (int i = 0; i < 20000; ++i) args += ",1";
  EXPECT_FALSE(Parse(args + ");", false).syntaxError);
}

// Round 0 runs clean and counts the fallible host calls; round n then makes the nth of them fail.
// The loop condition lets round 0 through while calls is still 0.
TEST_F(ParserTest, EveryHostFailureComesBackWithNothingLeft) {
  // Mixes vectors, indexing, calls, negation, if/else and while, so the failures land in many
  // different parts of the parser.
  const std::string text = "x = {1, 2}; if (x[0] < 2) { y = f(x, 3) * (-2); } else y = 1; while (y) y = y - 1;";
  int32_t calls = 0;
  for (int32_t nth = 0; nth == 0 || nth <= calls; ++nth) {
    SCOPED_TRACE(nth);
    {
      ScriptText s(text);
      // Cleared after ScriptText is built, which keeps its allocations out of the count: the sweep
      // starts with the parser's own.
      ClearCallLog();
      if (nth > 0) InjectFailure(nth, kHostErrMemory);
      Parser* p = NewObject<Parser>();
      Node* tree = nullptr;
      // The failing call may be the one that allocates the parser, leaving p null.
      int32_t e = p ? p->Init() : kErrMemory;
      if (e == 0) e = p->ParseProgram(s.source, s.messages, s.strings, s.hash, &tree);
      if (nth == 0) {
        calls = FallibleCallCount();  // through the parse; the disposals after it release anyway
        EXPECT_EQ(e, 0);
        EXPECT_FALSE(p->syntaxError) << s.Messages();
      } else {
        std::string injected;
        // Finds the call that was made to fail, to name it if the expectation below does not hold.
        for (const HostCall& c : CallLog())
          if (c.args.find("injected") != std::string::npos) injected = c.name + " " + c.args;
        EXPECT_NE(e, 0) << injected;
        EXPECT_EQ(tree, nullptr);
      }
      // Lifted before the disposals, where tree and p may each be null.
      ClearInjection();
      DisposeObject(tree);
      DisposeObject(p);
    }
    // Checked after the inner block has released ScriptText, and in every round, so a leak is
    // reported with the number of the call that caused it.
    EXPECT_EQ(ModuleOwnership().handles, 0);
    EXPECT_EQ(ModuleOwnership().lists, 0);
  }
  // With a count of 0 the loop would end after the clean round and prove nothing.
  EXPECT_GT(calls, 20);
}

}  // namespace
}  // namespace orv::test
