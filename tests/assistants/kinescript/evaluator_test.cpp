// SPDX-License-Identifier: MIT
// The evaluator and the built-in functions on worked values, over a project of two layers.
#include <cmath>

#include "compiler.h"
#include "composition_window.h"
#include "host_api_keys.h"
#include "kinescript_fixture.h"

namespace orv::test {
namespace {

// One run's objects over a program: compiler made before the parse, as the run does.
struct Evaluation {
  // Holds the strings, hash table, source and messages that the compiler and parser are given as
  // bare pointers. As a member it is destroyed only after the destructor body has run, so those
  // pointers stay valid while the three objects below are disposed of.
  ScriptText text;
  Compiler* compiler = nullptr;
  Parser* parser = nullptr;
  // Stays null if the parse yields no program. Run tests for that, so a bad program shows up as a
  // failed expectation with its messages and not as a crash.
  Node* tree = nullptr;

  // Sets up a run from 0 to 1 s in steps of 3/30 s, so sample n falls at n * 0.1 s. The expected
  // values of step_time, sample_num and the audio functions all depend on this step; changing it
  // changes those rows.
  explicit Evaluation(const std::string& program) : text(program) {
    RunParameters p{};
    p.composition = CompHandle(0);
    p.start = {0, 30};
    p.end = {30, 30};
    p.step = {3, 30};
    p.strings = text.strings;
    p.hash = text.hash;
    p.source = text.source;
    p.messages = text.messages;
    // Answers for the pop_ functions, whose arguments count from 1 while these arrays count from
    // 0. The layer choice is itself zero-based: 1 here makes pop_layer(1) give 2. The other two
    // come back as stored: pop_property(2) gives 3 and pop_channel(1) gives -2.
    p.layerChoice[0] = 1;
    p.propertyChoice[1] = 3;
    p.channelChoice[0] = -2;
    compiler = NewObject<Compiler>();
    EXPECT_EQ(compiler->Init(&p), 0);
    parser = NewObject<Parser>();
    EXPECT_EQ(parser->Init(), 0);
    // The return code alone does not show that the program parsed, so the tree is checked
    // separately and the parser's messages are printed if it is missing.
    EXPECT_EQ(parser->ParseProgram(text.source, text.messages, text.strings, text.hash, &tree), 0);
    EXPECT_NE(tree, nullptr) << text.Messages();
  }
  // The test body's Evaluations are gone before the fixture's TearDown runs, which is what lets
  // TearDown expect that no stream is still owned.
  ~Evaluation() {
    DisposeObject(tree);
    DisposeObject(compiler);
    DisposeObject(parser);
  }
  // Evaluates `samples` samples; answers the messages.
  std::string Run(int samples = 1) {
    // Ends early once the compiler has stopped, for example after halt(), so fewer samples than
    // asked for may be evaluated.
    for (int i = 0; i < samples && tree && !compiler->stopped; ++i) {
      ValueType* t = nullptr;
      // Expects 0 even for programs that are meant to fail: an error in the script is reported
      // through the messages, while a non-zero code means the evaluator itself failed.
      EXPECT_EQ(compiler->evaluate(tree, 0, false, &t), 0);
      TDB_TimeRecord time{};
      bool more = false;
      // Moves the compiler on to the next sample time, also after the last sample, so currentTime
      // no longer names the sample just evaluated once Run returns. The `more` answer is ignored;
      // the caller's count decides how far to go, even past the end of the range.
      EXPECT_EQ(compiler->NextSampleTime(&time, &more), 0);
    }
    return text.Messages();
  }
  // Finds a variable by writing its name at the mark of the program's own string table and passing
  // that mark to Lookup. The string is reset before and after, so the probe neither joins onto
  // pending text nor stays behind as pending text itself.
  const Symbol* Var(const char* name) {
    text.strings->ResetString();
    const int32_t s = text.strings->mark;
    text.strings->AppendString(name);
    const Symbol* sym = text.hash->Lookup(s, 0);
    text.strings->ResetString();
    return sym;
  }
  // Turns a variable into the text the rows compare with. "?" means there is no such symbol or it
  // never got a type, as when its assignment was not reached; "NONE" is a type of its own, left on
  // a variable whose assignment was tried and failed.
  std::string Show(const char* name) {
    const Symbol* s = Var(name);
    if (!s || !s->type) return "?";
    char b[200];
    if (s->type->code == kInt) {
      std::snprintf(b, sizeof b, "INT %d", s->value.i);
    } else if (s->type->code == kVector) {
      // Prints all four components whatever the count, so the rows also pin down what fills the
      // unused ones: {1, 2} reads "{1, 2, 2, 2}/2". %g keeps six significant digits, so tests that
      // need exact numbers must read the symbol instead.
      std::snprintf(b, sizeof b, "{%g, %g, %g, %g}/%d", s->value.d[0], s->value.d[1], s->value.d[2], s->value.d[3],
                    s->value.count);
    } else {
      std::snprintf(b, sizeof b, "%s", TypeName(s->type->code));
    }
    return b;
  }
};

// Gives each test a freshly loaded two-layer project and checks afterwards that the streams were
// handed back. A test that needs other layers changes a copy of the project and loads that in its
// place.
class EvaluatorTest : public KinescriptTest {
 protected:
  void SetUp() override {
    KinescriptTest::SetUp();
    LoadProject(TwoLayers());
  }
  void TearDown() override {
    // Any stream counted here was left behind by an Evaluation that has already been destroyed.
    // The check comes before the base class teardown so that it sees the state the test left.
    EXPECT_EQ(ModuleOwnership().streams, 0);
    KinescriptTest::TearDown();
  }
};

// Both expected texts are compared whole. The value is in the format of Show, and the messages
// must include each line's closing \r; an empty string means that nothing was reported.
struct EvalRow {
  const char* program;
  const char* variable;
  const char* value;
  const char* messages;
};

// Each program run for one sample: its messages and the variable's value afterwards.
template <size_t N>
void ExpectRows(const EvalRow (&rows)[N]) {
  // Each row gets its own Evaluation, so script variables do not carry over from row to row. The
  // project and the host's state do, which matters for rows that draw random numbers.
  for (const EvalRow& r : rows) {
    SCOPED_TRACE(r.program);
    Evaluation e(r.program);
    EXPECT_EQ(e.Run(), r.messages);
    EXPECT_EQ(e.Show(r.variable), r.value);
  }
}

// A shorter vector is filled up with its last value: {1,2} + {10,20,30} adds 1, 2, 2 and gives
// {11, 22, 32}. An ordering must hold in every component, so {1,5} < {3,4} is 0 because 5 < 4
// fails, while != needs just one difference. A condition is true if one component is non-zero, and
// 0.00000000001 counts as zero. Number literals are VECTOR; names such as num_layers, x and y are
// INT (2, 0 and 1), and a quoted layer name stands for its number, without regard to case.
TEST_F(EvaluatorTest, OperatorsTypesAndTruth) {
  // The two endless-loop rows meet different limits. A single loop is broken off at 5001 passes.
  // In the nested row neither loop gets that far: 333 outer passes with 3000 inner ones each make
  // 333 * 3001 = 999333, and 668 more inner passes bring the total to 1000001, so the passes of
  // all loops are counted together. The outer variable therefore stays at 333.
  const EvalRow rows[] = {
      {"r = {1,2} + {10,20,30};", "r", "{11, 22, 32, 32}/3", ""},
      {"r = 7 - 2 * 3 / 4;", "r", "{5.5, 5.5, 5.5, 5.5}/1", ""},
      {"r = num_layers == 2;", "r", "{1, 1, 1, 1}/1", ""},
      {"r = num_layers == x;", "r", "INT 0", ""},
      {"r = num_layers * num_layers + y;", "r", "INT 5", ""},
      {"r = x / y;", "r", "INT 0", ""},
      {"c = a + b;", "c", "INT 0", ""},
      {"r = {1,2} < {3,4};", "r", "{1, 1, 1, 1}/2", ""},
      {"r = {1,5} < {3,4};", "r", "{0, 0, 0, 0}/2", ""},
      {"r = {1,5} != {1,4};", "r", "{1, 1, 1, 1}/2", ""},
      {"r = !0 && 1 || 0;", "r", "{1, 1, 1, 1}/1", ""},
      {"r = -{1, 2};", "r", "{-1, -2, -2, -2}/2", ""},
      {"r = 0; if ({0, 1}) r = 1; else r = 2;", "r", "{1, 1, 1, 1}/1", ""},
      {"r = 0; if (0.00000000001) r = 1; else r = 2;", "r", "{2, 2, 2, 2}/1", ""},
      {"r = 0; while (r < 10) r = r + 1;", "r", "{10, 10, 10, 10}/1", ""},
      {"v = {1, 2, 3}; r = v[1];", "r", "{2, 2, 2, 2}/1", ""},
      {"v = {1, 2, 3}; r = v[-1];", "r", "{1, 2, 3, 3}/3", ""},
      {"v = {1, 2, 3}; v[2] = 9;", "v", "{1, 2, 9, 9}/3", ""},
      {"v = {1, 2, 3}; v[-1] = {7, 8};", "v", "{7, 8, 8, 8}/2", ""},
      {"v = {1, 2}; v[x] = 5;", "v", "{5, 2, 2, 2}/2", ""},
      {"r = \"SOLID 1\" + \"back\";", "r", "INT 3", ""},
      {"r = comp_size;", "r", "{320, 240, 240, 240}/2", ""},
      {"r = comp_frame_duration * 30 + step_time;", "r", "{1.1, 1.1, 1.1, 1.1}/1", ""},
      {"r = position;", "r", "INT 3", ""},
      {"r = time;", "r", "{0, 0, 0, 0}/1", ""},
      {"w = w + 1;", "w", "NONE", "line 1: types do not match to operator + : VECTOR and NONE\r"},
      {"x = x + 1;", "x", "INT 0", "line 1: types do not match in assign : VECTOR to INT\r"},
      {"r = q + 1;", "r", "NONE", "line 1: types do not match to operator + : VECTOR and NONE\r"},
      {"r = s;", "r", "NONE", "line 1: right hand side of assignment is undeclared\r"},
      {"r = {x, y};", "r", "NONE", "line 1: Illegal value in vector expression.\r"},
      {"r = {1,2,3,4,5};", "r", "NONE", "line 1: Vector too long, vectors have maximum dimension of 4.\r"},
      {"r = -num_layers;", "r", "NONE", "line 1: incorrect type after negate operator : INT expected VECTOR\r"},
      {"r = !x;", "r", "NONE", "line 1: incorrect type after not operator : INT expected VECTOR\r"},
      {"r = 1 / 0;", "r", "NONE", "line 1: Illegal divide by zero\r"},
      {"r = y / x;", "r", "NONE", "line 1: Illegal divide by zero\r"},
      {"r = q[0];", "r", "NONE", "line 1: variable \"q\" has no type or value.\r"},
      {"r = x[0];", "r", "NONE", "line 1: Can only index off of VECTOR or PROPERTY value.\r"},
      {"v = {1}; r = v[4];", "r", "NONE", "line 1: index must be between 0 and 3.\r"},
      {"v = {1}; r = v[100000];", "r", "NONE", "line 1: index must be between 0 and 3.\r"},
      {"v = {1}; r = v[1/0.0000000000000000000000000000000000000001 * 1e300 * 1e300];", "r", "NONE",
       "line 1: index must be between 0 and 3.\r"},
      {"r = 1; r = x;", "r", "{1, 1, 1, 1}/1", "line 1: types do not match in assign : INT to VECTOR\r"},
      {"if (q) r = 1;", "r", "?", "line 1: Invalid expression in IF statement.\r"},
      {"while (q) r = 1;", "r", "?", "line 1: Invalid expression in WHILE statement.\r"},
      {"r = 1;\rz = nosuch(1);", "z", "NONE", "line 2: No such function : nosuch\r"},
      {"r = 0;\rwhile (1)\r  r = r + 1;", "r", "{5001, 5001, 5001, 5001}/1",
       "line 2: Possible infinite loop - broke out of while loop after 5001 iterations.\r"},
      {"i = 0; while (i < 3000) { j = 0; while (j < 3000) j = j + 1; i = i + 1; }", "i", "{333, 333, 333, 333}/1",
       "line 1: Possible infinite loop - broke out of while loop after 668 iterations.\r"},
      {"r = value;", "r", "NONE", "line 1: function value used without arguments\r"},
      {"value = 1;", "r", "?", "line 1: invalid left hand side of assignment\r"},
      {"r = sqrt;", "r", "{0, 0, 0, 0}/1", ""},
  };
  ExpectRows(rows);
}

TEST_F(EvaluatorTest, IntegersWrapAndVariablesLastAcrossSamples) {
  // The product has to start from num_layers because literals are VECTOR and would not overflow.
  // With n = 2 the product reaches 2^31, one more than a 32-bit integer holds, and wraps to the
  // lowest value.
  Evaluation big("n = num_layers; k = n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n * n;");
  EXPECT_EQ(big.Run(), "");
  EXPECT_EQ(big.Show("k"), "INT -2147483648");
  // c is set to 0 only at time 0, so it can reach 4 after four samples only if variables keep
  // their values between samples. The samples lie at 0, 0.1, 0.2 and 0.3 s, hence the last t.
  Evaluation count("if (time() == 0) c = 0; c = c + 1; t = time();");
  EXPECT_EQ(count.Run(4), "");
  EXPECT_EQ(count.Show("c"), "{4, 4, 4, 4}/1");
  EXPECT_EQ(count.Show("t"), "{0.3, 0.3, 0.3, 0.3}/1");
  Evaluation halted("a = 1;\rh = halt();\rb = 2;");
  EXPECT_EQ(halted.Run(), "");
  EXPECT_TRUE(halted.compiler->stopped);
  // Offset 17 in the source is the semicolon right behind halt(): seven characters for the first
  // line with its \r, then ten for "h = halt()".
  EXPECT_EQ(halted.compiler->errorPos, 17);
  // The statement after halt() was never evaluated, so b has no type.
  EXPECT_EQ(halted.Show("b"), "?");
}

// Halves round away from zero (2.5 to 3, -2.5 to -3), and fmod by 0 gives 0 instead of an error. A
// single number is spread over a vector argument, so pow(2, {3, 4}) is {8, 16}. tmap evaluates its
// second argument at the time given by its first: layer 2 moves 10 units a second from (100, 200),
// which puts it at (110, 210) at 1 s. layer_size and layer_time_bounds fill unused components with
// 0, not with the last value.
TEST_F(EvaluatorTest, BuiltinsOnWorkedValues) {
  // The two random rows depend on their order, since the generator runs on from one row to the
  // next: random(3) takes the first three draws and the following row the fourth. A row that draws
  // numbers, inserted before or between them, changes their results. The argument is cut to a
  // whole number, so 1.9 asks for one draw and 0.9 is refused.
  const EvalRow rows[] = {
      {"r = round({-2.3, 2.5, 2.4, -2.5});", "r", "{-3, 3, 2, -3}/4", ""},
      {"r = atan2(1, 0);", "r", "{0, 0, 0, 0}/1", ""},
      {"r = fmod(5, 0) + fmod(5, 3);", "r", "{2, 2, 2, 2}/1", ""},
      {"r = cross({1,0,0}, {0,1,0});", "r", "{0, 0, 1, 1}/3", ""},
      {"r = dot({1,2}, {3,4});", "r", "{11, 11, 11, 11}/1", ""},
      {"r = dist({0,0}, {3,4});", "r", "{5, 5, 5, 5}/1", ""},
      {"r = normalize({0,0});", "r", "{0, 0, 0, 0}/2", ""},
      {"r = normalize({3,4});", "r", "{0.6, 0.8, 0.8, 0.8}/2", ""},
      {"r = length({3,4});", "r", "{5, 5, 5, 5}/1", ""},
      {"r = square(3) + abs(-1) + floor(1.5) + ceil(1.5);", "r", "{13, 13, 13, 13}/1", ""},
      {"r = rad_to_deg(deg_to_rad(90));", "r", "{90, 90, 90, 90}/1", ""},
      {"r = pow(2, {3, 4});", "r", "{8, 16, 16, 16}/2", ""},
      {"r = frame_to_time(15);", "r", "{0.5, 0.5, 0.5, 0.5}/1", ""},
      {"r = pop_layer(1);", "r", "INT 2", ""},
      {"r = pop_property(2);", "r", "INT 3", ""},
      {"r = pop_channel(1);", "r", "INT -2", ""},
      {"r = layer_size(\"back\");", "r", "{100, 50, 0, 0}/2", ""},
      {"r = tmap(1, time());", "r", "{1, 1, 1, 1}/1", ""},
      {"r = value(1, position);", "r", "{10, 20, 20, 20}/2", ""},
      {"r = tmap(1, value(2, 3));", "r", "{110, 210, 210, 210}/2", ""},
      {"r = value(1, 3)[y];", "r", "{20, 20, 20, 20}/1", ""},
      // The host's generator starts from seed 1: 16807, 282475249, 1622650073 give (seed mod 65535) / 65536.
      {"r = random(3);", "r", "{0.256454, 0.296005, 0.0529938, 0.0529938}/1", ""},
      {"r = random({1.9, 7});", "r", "{0.27684, 0.27684, 0.27684, 0.27684}/2", ""},  // the 4th: 984943658
      {"r = layer_time_bounds(\"solid 1\");", "r", "{0.5, 2, 0, 0}/2", ""},
      {"r = layer_time_bounds(2);", "r", "{0, 10, 0, 0}/2", ""},
      {"r = velocity(1, position);", "r", "{10, 10, 10, 10}/2", ""},
      {"r = tmap(0.5, velocity(2, 3));", "r", "{10, 10, 10, 10}/2", ""},
      {"r = in_tangent(1, 3);", "r", "{-1, -2, -2, -2}/2", ""},
      {"r = out_tangent(1, 3);", "r", "{4, 5, 5, 5}/2", ""},
      {"r = tmap(0.5, in_tangent(1, 3));", "r", "{3.33333, 3.33333, 3.33333, 3.33333}/2", ""},
      {"r = pow(-8, 1/3);", "r", "NONE", "line 1: illegal arguments to pow function: (-8.000000, 0.333333)\r"},
      {"r = pow(0, 0);", "r", "NONE", "line 1: illegal arguments to pow function: (0.000000, 0.000000)\r"},
      {"r = log({1, 0});", "r", "NONE", "line 1: illegal argument to log function: 0.000000\r"},
      {"r = cross({1,2}, {3,4});", "r", "NONE", "line 1: cross product only works for 3 dimensional vectors\r"},
      {"r = cross({1,2}, {3,4,5});", "r", "NONE", "line 1: cross function: dimensions of vectors don't match. (2, 3)\r"},
      {"r = dot({1,2}, {1,2,3});", "r", "NONE", "line 1: dot function: dimensions of vectors don't match. (2, 3)\r"},
      {"r = atan2(1);", "r", "NONE", "line 1: Too few arguments to atan2 function, expected 2\r"},
      {"r = atan2(1, 2, 3);", "r", "NONE", "line 1: Too many arguments to atan2 function, expected 2\r"},
      {"r = atan2(x, 2);", "r", "NONE", "line 1: argument 1 to function atan2 is wrong type, expected VECTOR\r"},
      {"r = sin();", "r", "NONE", "line 1: Too few arguments to sin function.\r"},
      {"r = sin(\r1, 2);", "r", "NONE", "line 1: Too many arguments to sin function, expected 1.\r"},
      {"r = sin(x);", "r", "NONE", "line 1: Invalid argument to sin function:\r  Expected a VECTOR.\r"},
      {"r = pop_layer(3);", "r", "NONE", "line 1: Invalid argument to popup function:\r  Expected an integer between 1 and 2.\r"},
      {"r = pop_layer();", "r", "NONE", "line 1: Too few arguments to popup function.\r"},
      {"r = pop_layer(1, 2);", "r", "NONE", "Too many arguments to popup function, expected 1.\r"},
      {"r = time(1);", "r", "NONE", "line 1: time function takes no arguments.\r"},
      {"r = frame_num(1);", "r", "NONE", "line 1: frame_num function takes no arguments.\r"},
      {"r = sample_num(1);", "r", "NONE", "line 1: sample_num function takes no arguments.\r"},
      {"r = tmap();", "r", "NONE", "line 1: Too few arguments to tmap function, requires 2.\r"},
      {"r = tmap(x, 1);", "r", "NONE", "line 1: Invalid argument 1 to tmap function:\r  Expected a time in seconds.\r"},
      {"r = tmap(1e300, 1);", "r", "NONE", "line 1: Invalid argument 1 to tmap function:\r  Expected a time in seconds.\r"},
      {"r = tmap(1);", "r", "NONE", "Too few arguments to tmap function.\r"},
      {"r = tmap(1, 2, 3);", "r", "NONE", "line 1: tmap function takes two arguments.\r"},
      {"r = random(5);", "r", "NONE", "line 1: dimension be between 1 and 4.\r"},
      {"r = random(0.9);", "r", "NONE", "line 1: dimension be between 1 and 4.\r"},
      {"r = random(x);", "r", "NONE", "line 1: Invalid argument to random function:\r  Expected a VECTOR.\r"},
      {"r = velocity(3, 3);", "r", "NONE", "line 1: Invalid layer passed to velocity function: layer = 3\r"},
      {"r = velocity(1, 70);", "r", "NONE",
       "line 1: Invalid property type passed to velocity function: 70 (illegal property)\r"},
      {"r = in_tangent(1e9, 3);", "r", "NONE",
       "line 1: argument 1 to in_tangent function incorrect type, expected a layer name or number\r"},
      {"r = out_tangent(1, 1e9);", "r", "NONE",
       "line 1: argument 2 to out_tangent function incorrect type, expected a property name or number\r"},
      {"r = out_tangent(1);", "r", "NONE", "line 1: Too few arguments to out_tangent function, expected 2\r"},
      {"r = layer_time_bounds(3);", "r", "NONE", "line 1: Invalid layer passed to layer_time_bounds function: layer = 3\r"},
      {"r = layer_time_bounds(1e9);", "r", "NONE",
       "line 1: argument 1 to layer_time_bounds function incorrect type, expected a layer name or number\r"},
      {"r = layer_time_bounds(1, 2);", "r", "NONE", "line 1: Too many arguments to layer_time_bounds function, expected 1\r"},
      {"r = value(3, 3);", "r", "NONE", "line 1: Invalid layer passed to value function: layer = 3\r"},
      {"r = value(1, 70);", "r", "NONE", "line 1: Invalid property type passed to value function: 70 (illegal property)\r"},
      {"r = value(1e9, 3);", "r", "NONE", "line 1: argument 1 to value function incorrect type, expected a layer name or number\r"},
      {"r = effect_value(1, 0, 1);", "r", "NONE",
       "line 1: Invalid property type passed to effect_value function: 64 (illegal property)\r"},
      {"r = effect_value(1, 600, 1);", "r", "NONE",
       "line 1: Invalid property type passed to effect_value function: -1 (illegal property)\r"},
      {"p = print(3);", "r", "?", "print: line 1: 3\r"},
      {"p = print({1, 2.5, 3});", "r", "?", "print: line 1: {1, 2.5, 3}\r"},
      {"value(1, 3) = 1 / 0.0000000000000000000000000000000000000000001 * 1e300 * 1e300;", "r", "?",
       "line 1: value written to property is not a finite number\r"},
  };
  ExpectRows(rows);
}

// Layer 1 starts 0.5 s late; layer 2 plays at half speed at 200 %. Comp 0.8 s is layer 1's 0.3 s,
// where it stands at (13, 23), and layer 2's 0.4 s, where it stands at (104, 204).
TEST_F(EvaluatorTest, LayerPointsConvertAtTheLayersOwnTime) {
  // Replaces the project loaded by SetUp; the changes take effect only with the LoadProject call
  // below.
  ProjectValue p = TwoLayers();
  // 15/30 s is 0.5 s, so at comp time 0.8 s this layer is at 0.8 - 0.5 = 0.3 s.
  p.comps[0].layers[0].offset = {15, 30};
  // A stretch of 2/1 halves the layer's speed: comp time 0.8 s is 0.8 / 2 = 0.4 s in the layer.
  p.comps[0].layers[1].stretch = {2, 1};
  p.comps[0].layers[0].streams[4] = Constant(4, 2, 1, 1);
  // At 200 % the point {1, 2} lands 2 and 4 units from the layer's position, (104 + 2, 204 + 4) =
  // (106, 208); the other way round, (110 - 104) / 2 = 3.
  p.comps[0].layers[1].streams[4] = Constant(4, 2, 2, 2);
  LoadProject(p);
  // Only the first two components are converted. Further ones repeat the second result but the
  // argument's count is kept, so {5, 5, 7} gives {18, 28, 28}/3.
  const EvalRow rows[] = {
      {"r = tmap(0.8, value(1, position));", "r", "{13, 23, 23, 23}/2", ""},
      {"r = tmap(0.8, layer_to_comp(1, {0, 0}));", "r", "{13, 23, 23, 23}/2", ""},
      {"r = tmap(0.8, layer_to_comp(1, {5, 5, 7}));", "r", "{18, 28, 28, 28}/3", ""},
      {"r = tmap(0.8, comp_to_layer(1, {13, 23}));", "r", "{0, 0, 0, 0}/2", ""},
      {"r = tmap(0.8, value(2, position));", "r", "{104, 204, 204, 204}/2", ""},
      {"r = tmap(0.8, layer_to_comp(2, {1, 2}));", "r", "{106, 208, 208, 208}/2", ""},
      {"r = tmap(0.8, comp_to_layer(2, {110, 210}));", "r", "{3, 3, 3, 3}/2", ""},
      {"r = comp_to_layer(2, {100, 200, 9, 9});", "r", "{0, 0, 0, 0}/4", ""},
      {"r = layer_to_comp(3, {0, 0});", "r", "NONE", "line 1: Invalid layer passed to layer_to_comp function: layer = 3\r"},
      {"r = comp_to_layer(1e9, {0, 0});", "r", "NONE",
       "line 1: argument 1 to comp_to_layer function incorrect type, expected a layer name or number\r"},
      {"r = comp_to_layer(1, x);", "r", "NONE", "line 1: argument 2 to function comp_to_layer is wrong type, expected VECTOR\r"},
      {"r = layer_to_comp(1);", "r", "NONE", "line 1: Too few arguments to layer_to_comp function, expected 2\r"},
  };
  ExpectRows(rows);
}

TEST_F(EvaluatorTest, VelocityWriteKeepsTheKeyValueAndSetsBothVelocities) {
  // The first statement writes both dimensions and the second only y, so the second must start
  // from the velocity the first one left, not from that of the untouched layer.
  Evaluation e("velocity(1, 3) = {5, 6};\rvelocity(1, 3)[y] = 8;");
  // A one-sample range between the two keys: no key of the layer stream falls inside it.
  e.compiler->start = e.compiler->end = e.compiler->currentTime = {15, 30};
  EXPECT_EQ(e.Run(), "");
  BEE_LayerH layer = nullptr;
  ASSERT_EQ(e.compiler->GetLayer(1, &layer), 0);
  // The bindings are sorted, and layer plus stream index are enough to find one. `found` then
  // receives the stored binding with the duplicate stream that the script wrote to.
  StreamBinding key{};
  key.layer = layer;
  key.streamIndex = 3;
  int32_t index = -1;
  StreamBinding found{};
  ASSERT_EQ(LIST_GetSortedItem(e.compiler->streamBindings, &key, &index, &found), 0);
  ASSERT_GE(index, 0);
  // The sample's time is spelled out again because Run has already moved currentTime on.
  const TDB_TimeRecord t{15, 30};
  int16_t at = kNoKey;
  ASSERT_EQ(TDB_TimeToIndex(found.duplicate, &t, 0, &at), 0);
  // The range held no key beforehand, so a key found at exactly this time was added by the
  // velocity write.
  ASSERT_NE(at, kNoKey);
  double v[4] = {}, in[4] = {}, out[4] = {};
  ASSERT_EQ(TDB_GetValueF(found.duplicate, &t, 0, 0, v, nullptr), 0);
  // Halfway through the first second the position has moved 5 units from (10, 20). The new key has
  // to carry that value, or setting a velocity would shift the layer.
  EXPECT_EQ(v[0], 15);
  EXPECT_EQ(v[1], 25);
  // The second statement kept x's 5 from the duplicate and replaced y.
  ASSERT_EQ(TDB_GetKeyVelocityF(found.duplicate, at, -1, in, out), 0);
  EXPECT_EQ(in[0], 5);
  EXPECT_EQ(in[1], 8);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 8);
}

TEST_F(EvaluatorTest, FrameNumberBetweenFramesAndTmapPutsTheTimeBack) {
  // u is read after tmap on purpose: it shows that the time 2 s applied only inside tmap and that
  // 0.025 s is back for the statements that follow.
  Evaluation e("f = frame_num(); t = tmap(2, time()); u = time(); s = sample_num();");
  e.compiler->currentTime = {1, 40};  // 1/40 s is 0.75 of a frame
  ValueType* t = nullptr;
  // Evaluates directly at the time set above, which lies on neither a frame nor a sample. The
  // results are fractions: 0.025 * 30 = 0.75 of a frame and 0.025 / 0.1 = 0.25 of a sample step.
  EXPECT_EQ(e.compiler->evaluate(e.tree, 0, false, &t), 0);
  EXPECT_EQ(e.Show("f"), "{0.75, 0.75, 0.75, 0.75}/1");
  EXPECT_EQ(e.Show("t"), "{2, 2, 2, 2}/1");
  EXPECT_EQ(e.Show("u"), "{0.025, 0.025, 0.025, 0.025}/1");
  EXPECT_EQ(e.Show("s"), "{0.25, 0.25, 0.25, 0.25}/1");
}

// Sound of `seconds` at 44100 Hz, the same frame throughout.
std::shared_ptr<const Sound> Tone(double seconds, int16_t left, int16_t right) {
  std::vector<int16_t> frames;
  // Left and right are stored interleaved, one pair per frame. The frame count is cut to a whole
  // number.
  for (int32_t i = 0; i < int32_t(seconds * 44100); ++i) frames.insert(frames.end(), {left, right});
  return HeldSound(std::move(frames));
}

class AudioTest : public EvaluatorTest {
 protected:
  // Layer 1 sounds for 1 s; layer 2 as given.
  void Load(std::shared_ptr<const Sound> second, bool firstOn = true) {
    // A null `second` leaves layer 2 without any sound, whereas firstOn = false keeps layer 1's
    // sound and only switches it off. The functions treat these cases differently, so the tests
    // need both.
    ProjectValue p = TwoLayers();
    p.comps[0].layers[0].source.sound = Tone(1, 16384, -8192);
    p.comps[0].layers[0].audioOn = firstOn;
    p.comps[0].layers[1].source.sound = std::move(second);
    LoadProject(p);
  }
  // The program's r, exactly.
  static std::pair<double, double> R(Evaluation& e) {
    // Reads the doubles directly because the six digits of Show would hide the differences these
    // tests look for. If r is not a vector, the answer is (-1, -1), which no amplitude can equal,
    // so the caller's comparison fails without touching a missing type.
    const Symbol* r = e.Var("r");
    EXPECT_TRUE(r && r->type && r->type->code == kVector && r->value.count == 2);
    return r && r->type && r->type->code == kVector ? std::make_pair(r->value.d[0], r->value.d[1]) : std::make_pair(-1.0, -1.0);
  }
};

TEST_F(AudioTest, AmplitudesAreTheRmsOfOneSampleStep) {
  // Samples are scaled by 1/32767, so full scale is exactly 1 and 16384 is slightly more than a
  // half. The RMS of a constant signal is its magnitude, which is why -8192 on the right gives a
  // positive quarter.
  const double half = 16384 * (1.0 / 32767), quarter = 8192 * (1.0 / 32767);
  struct Row {
    const char* program;
    bool secondSounds, firstOn;
    double left, right;
  };
  // With both layers sounding, the left sum 16384 + 32767 is held at 32767 and gives 1, while the
  // right one is -8192 + 32767 = 24575. One step of 0.1 s is 4410 frames, and a few full-scale
  // squares of about 1.07e9 each already exceed 32 bits. In the row at 0.9667 s, 1/30 s of the
  // 1/10 s step has sound: the mean square falls to a third and the RMS by the root of 3.
  const Row rows[] = {
      {"r = layer_audio(1);", false, true, half, quarter},
      {"r = layer_audio_amplitude(\"solid 1\");", false, true, half, quarter},
      {"r = comp_audio();", false, true, half, quarter},
      {"r = comp_audio_amplitude();", false, false, 0, 0},  // the composition has sound, none heard
      {"r = tmap(1, layer_audio(1));", false, true, 0, 0},   // silence after the file's end
      // From 29/30 s: a third of the step lies inside the file.
      {"r = tmap(0.9667, layer_audio(1));", false, true, half / std::sqrt(3.0), quarter / std::sqrt(3.0)},
      // Full scale on both layers: the sum saturates, and so would 32-bit sums of squares.
      {"r = comp_audio();", true, true, 1, 24575 * (1.0 / 32767)},
      {"r = layer_audio(2);", true, true, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.program);
    // Must come before the Evaluation, which takes its composition from the project loaded at that
    // moment.
    Load(r.secondSounds ? Tone(2, 32767, 32767) : nullptr, r.firstOn);
    Evaluation e(r.program);
    EXPECT_EQ(e.Run(), "");
    const auto [left, right] = R(e);
    EXPECT_NEAR(left, r.left, 1e-15);
    EXPECT_NEAR(right, r.right, 1e-15);
    // Checked while the Evaluation is still alive: sound objects have to be released during the
    // evaluation itself, not when the compiler is disposed of.
    EXPECT_EQ(host::assist::LiveSoundObjects(), 0);
  }
}

TEST_F(AudioTest, NoFramesAreSilentAndWithoutSoundTheFunctionsSaySo) {
  Load(nullptr);
  Evaluation none("r = layer_audio(1);");
  // A step of length zero covers no frames, so there is nothing to average. The result must be a
  // plain 0 with no message, not a division by zero.
  none.compiler->step = {0, 30};
  EXPECT_EQ(none.Run(), "");
  EXPECT_EQ(R(none), std::make_pair(0.0, 0.0));
  // Stream 7 can be read on layer 1, which has sound, but is refused on layer 2, which has none.
  // Messages use the long function name even when the script calls layer_audio or comp_audio.
  const EvalRow rows[] = {
      {"r = layer_audio(2);", "r", "NONE", "line 1: layer_audio_amplitude: layer \"Back\" has no audio\r"},
      {"r = comp_audio(1);", "r", "NONE", "line 1: comp_audio_amplitude function takes no arguments.\r"},
      {"r = layer_audio(q);", "r", "NONE",
       "line 1: argument 1 to layer_audio_amplitude function incorrect type, expected a layer name or number\r"},
      {"r = layer_audio(7);", "r", "NONE", "line 1: Invalid layer passed to layer_audio_amplitude function: layer = 7\r"},
      {"r = value(1, 7);", "r", "{0, 0, 0, 0}/1", ""},
      {"r = value(2, 7);", "r", "NONE", "line 1: Invalid property type passed to value function: 7 (Audio Levels)\r"},
  };
  ExpectRows(rows);
  // With its sound switched off, layer 1 counts as having no audio when asked directly.
  // comp_audio_amplitude under the same switch answers 0, as the previous test shows, and reports
  // an error only if no layer has sound, as in the last case here.
  Load(nullptr, false);
  Evaluation muted("r = layer_audio(1);");
  EXPECT_EQ(muted.Run(), "line 1: layer_audio_amplitude: layer \"Solid 1\" has no audio\r");
  LoadProject(TwoLayers());
  Evaluation silent("r = comp_audio();");
  EXPECT_EQ(silent.Run(), "line 1: comp_audio_amplitude invoked on composition with no audio.\r");
}

TEST_F(EvaluatorTest, PropertiesOfferedAndDescribedByTheLayer) {
  // The second name, "Glow Fx", is the one the layer's effect list refers to below and the one
  // that appears in the messages. Radius is parameter 1 with a default of 5, the value the first
  // two rows read.
  host::assist::InstalledEffect glow{"Glow.so", "Glow Fx", "Glow", {{0, "layer"}, {2, "Radius", 1, {5}}}};
  host::assist::SetInstalledEffects({glow});
  ProjectValue p = TwoLayers();
  LayerValue& l = p.comps[0].layers[0];
  l.effects = {{"Glow Fx"}};
  // Effect parameters are addressed by one number, 64 * (effect + 1) + parameter - 1. Effect 0,
  // parameter 1 is therefore 64, as used here; parameter 2 is 65, and effect 1 starts at 128. The
  // rows below show these numbers in their messages.
  l.streams.push_back(host::assist::DefaultParamStream(glow.params[1], 64, 600, l.source));
  // A stream of its own with two keys, so that the only thing standing between the script and its
  // value is whether the layer has a picture.
  p.comps[0].layers[1].streams[9] = Animated(9, 1, 600, {Key(0, 2), Key(600, 4)});
  p.comps[0].layers[1].streams[9].name = "Nine";
  p.comps[0].layers[1].source.width = p.comps[0].layers[1].source.height = 0;  // no picture
  LoadProject(p);
  const EvalRow rows[] = {
      {"r = effect_value(1, 0, 1);", "r", "{5, 5, 5, 5}/1", ""},
      {"r = value(1, 64);", "r", "{5, 5, 5, 5}/1", ""},
      {"r = effect_value(1, 0, 2);", "r", "NONE",
       "line 1: Invalid property type passed to effect_value function: 65 (Glow Fx/illegal effect control)\r"},
      {"r = effect_value(1, 1, 1);", "r", "NONE",
       "line 1: Invalid property type passed to effect_value function: 128 (illegal property)\r"},
      {"r = value(1, 9);", "r", "NONE", "line 1: Invalid property type passed to value function: 9 (Nine)\r"},
      // Layer 2 keys stream 9, but has no picture: only its sound could be bound.
      {"r = value(2, 9);", "r", "NONE", "line 1: Invalid property type passed to value function: 9 (Nine)\r"},
      {"r = value(2, 3);", "r", "NONE", "line 1: Invalid property type passed to value function: 3 (Position)\r"},
  };
  ExpectRows(rows);
  // A width alone is enough for the layer to count as having a picture, though its height is still
  // 0. The row refused above now reads the key at time 0, which is 2.
  p.comps[0].layers[1].source.width = 10;
  LoadProject(p);
  Evaluation keyed("r = value(2, 9);");
  EXPECT_EQ(keyed.Run(), "");
  EXPECT_EQ(keyed.Show("r"), "{2, 2, 2, 2}/1");
  // The list of installed effects is set apart from the project, so it is emptied here to keep
  // this effect out of later tests.
  host::assist::SetInstalledEffects({});
}

}  // namespace
}  // namespace orv::test
