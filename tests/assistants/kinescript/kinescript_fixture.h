// SPDX-License-Identifier: MIT
// The language objects of one run over a program text, made as a run makes them, with the host's
// ledgers checked when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "parser.h"
#include "run_core.h"

namespace orv::test {

using namespace orv::kinescript;

// The objects a run makes before it parses: buffers, string table, hash table.
struct ScriptText {
  std::string text;
  char messageBytes[1024] = {};
  Buf* source = nullptr;
  Buf* messages = nullptr;
  StringTable* strings = nullptr;
  HashTable* hash = nullptr;

  explicit ScriptText(std::string program) : text(std::move(program)) {
    source = NewObject<Buf>();
    messages = NewObject<Buf>();
    strings = NewObject<StringTable>();
    hash = NewObject<HashTable>();
    source->Init(text.data(), int32_t(text.size()) + 1);
    messages->Init(messageBytes, 1024);
    EXPECT_EQ(strings->Init(1024, 1024), 0);
    EXPECT_EQ(hash->Init(strings, 211), 0);
  }
  ~ScriptText() {
    DisposeObject(hash);
    DisposeObject(strings);
    DisposeObject(source);
    DisposeObject(messages);
  }
  std::string Messages() const { return std::string(messageBytes, size_t(messages->pos)); }
  std::string Name(int32_t offset) const {
    char b[300];
    strings->CopyOut(offset, b, sizeof b);
    return b;
  }
};

// Two layers of ten streams each; position (stream 3) keyed at 0 and 1 s.
inline LayerValue NamedLayer(const std::string& name, double x) {
  LayerValue l;
  l.name = name;
  static const char* const kNames[] = {"Zero", "One", "Anchor Point", "Position", "Scale", "Rotation", "Opacity",
                                       "Audio Levels", "Eight", "Nine"};
  for (int16_t k = 0; k < 10; ++k) {
    StreamValue s = Constant(k, k == 3 || k == 2 || k == 4 ? 2 : 1, k == 3 ? x : 0, k == 3 ? 2 * x : 0);
    s.name = kNames[k];
    l.streams.push_back(s);
  }
  l.streams[3] = Animated(3, 2, 600, {Key(0, x, 2 * x), Key(600, x + 10, 2 * x + 10)});
  l.streams[3].name = "Position";
  l.source.width = 100;
  l.source.height = 50;
  return l;
}

inline ProjectValue TwoLayers() {
  CompValue c;
  c.name = "comp";
  c.width = 320;
  c.height = 240;
  c.frameDuration = {1, 30};
  c.layers = {NamedLayer("Solid 1", 10), NamedLayer("Back", 100)};
  c.layers[0].inPoint = TDB_TimeRecord{15, 30};
  c.layers[0].outPoint = TDB_TimeRecord{60, 30};
  KeyShape& first = c.layers[0].streams[3].keys[0].EditShape();  // handles of the first position key
  first.inTangent[0] = -1, first.inTangent[1] = -2, first.outTangent[0] = 4, first.outTangent[1] = 5;
  ProjectValue p;
  p.comps = {c};
  return p;
}

// A whole run through the run core, with what its hooks saw.
struct Observed {
  int32_t starts = 0;
  std::vector<TDB_TimeRecord> elapsed;
  TDB_TimeRecord total{};
};

struct Outcome {
  RunResult result;
  Observed seen;
  std::string Messages() const { return std::string(result.messages, size_t(result.messageLength)); }
};

// A run over the first composition, from `start` to `end` in 30ths of a second, 10 samples a second.
inline Outcome RunProgram(std::string program, int32_t start = 0, int32_t end = 30, uint8_t keyframesOnly = 0) {
  RunSettings s;
  s.composition = CompHandle(0);
  s.start = {start, 30};
  s.end = {end, 30};
  s.step = StepForRate({1, 30}, 10);
  s.layerChoice[0] = 1;
  s.keyframesOnly = keyframesOnly;
  Outcome o;
  RunHooks hooks;
  hooks.context = &o.seen;
  hooks.samplingStarts = [](void* c) { ++static_cast<Observed*>(c)->starts; };
  hooks.progress = [](void* c, const TDB_TimeRecord& elapsed, const TDB_TimeRecord& total) {
    static_cast<Observed*>(c)->elapsed.push_back(elapsed);
    static_cast<Observed*>(c)->total = total;
  };
  RunCore(program.data(), int32_t(program.size()) + 1, s, hooks, &o.result);
  return o;
}

// A fresh host whose handle ledger must be empty again when the test ends.
class KinescriptTest : public testing::Test {
 protected:
  void SetUp() override { ResetHost(); }
  void TearDown() override {
    EXPECT_EQ(ModuleOwnership().handles, 0) << "blocks left allocated";
    EXPECT_EQ(ModuleOwnership().lists, 0) << "lists left allocated";
    ResetHost();
  }
};

// A tree as text: (Kind child child ...), names by their text, numbers "%g".
inline std::string Shape(const Node* n) {
  if (!n) return "-";
  static const std::pair<int32_t, const char*> kNames[] = {
      {Program, "Program"}, {StmtList, "StmtList"}, {Assign, "Assign"}, {Array, "Array"}, {Vec, "Vec"},
      {FuncOrProcCall, "Call"}, {If, "If"}, {While, "While"}, {ExprList, "ExprList"}, {Not, "Not"},
      {Negate, "Negate"}, {PlusOp, "+"}, {MinusOp, "-"}, {MultOp, "*"}, {DivideOp, "/"}, {AndOp, "&&"},
      {OrOp, "||"}, {EqualsOp, "=="}, {NotEqualsOp, "!="}, {LessThanOp, "<"}, {GreaterThanOp, ">"},
      {LessThanEqualsOp, "<="}, {GreaterThanEqualsOp, ">="}};
  if (n->kind == Id) {
    char b[300];
    n->stringTable->CopyOut(n->nameOffset, b, sizeof b);
    return b;
  }
  if (n->kind == FloatLit) {
    char b[64];
    std::snprintf(b, sizeof b, "%g", n->number);
    return b;
  }
  std::string s = "(";
  for (const auto& [k, name] : kNames)
    if (k == n->kind) s += name;
  for (int32_t i = 0; i < ChildCount(n->kind); ++i) {
    s += ' ';
    s += Shape(n->children[i]);
  }
  return s + ")";
}

}  // namespace orv::test
