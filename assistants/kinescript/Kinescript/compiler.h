// SPDX-License-Identifier: MIT
// The evaluator: walks the syntax tree once per sample, with the built-in functions and the
// bindings of layer properties to keyframe streams.
#pragma once

#include "parser.h"

namespace orv::kinescript {

/// What the run hands the compiler.
struct RunParameters {
  BEE_ItemH composition;
  TDB_TimeRecord start, end, step;
  StringTable* strings;
  HashTable* hash;
  Buf* source;
  Buf* messages;
  int32_t layerChoice[2];      // item chosen in each layer popup, minus one
  int16_t propertyChoice[2];   // a property code
  int16_t channelChoice[2];    // -2 "All", else the dimension
  uint8_t keyframesOnly;
};

#pragma pack(push, 2)
/// One bound stream of streamBindings.
struct StreamBinding {
  int16_t written;
  int16_t unused;
  int16_t streamIndex;
  BEE_LayerH layer;
  TDB_StreamH layerStream;
  TDB_StreamH duplicate;
};
#pragma pack(pop)
static_assert(sizeof(StreamBinding) == 18 && offsetof(StreamBinding, streamIndex) == 4 &&
              offsetof(StreamBinding, layer) == 6 && offsetof(StreamBinding, layerStream) == 10 &&
              offsetof(StreamBinding, duplicate) == 14);

/// Order of streamBindings: by layer handle, then code; by comparison, not by differences of
/// handles (which overflow).
int32_t CompareBindings(const void* a, const void* b);

struct Compiler;
using Handler = int32_t (*)(Node* call, int32_t scope, bool lvalue, ValueType** type, Compiler* c);

/// Loop passes one sample may run, over all loops together.
constexpr int32_t kMaxLoopPassesPerSample = 1000000;
constexpr int32_t kMaxWhilePasses = 5000;

struct Compiler : ScriptObject {
  StringTable* strings = nullptr;
  HashTable* hash = nullptr;
  Buf* source = nullptr;
  Buf* messages = nullptr;
  uint8_t stopped = 0;
  int32_t errorPos = -1;
  BEE_ItemH composition = nullptr;
  TDB_TimeRecord start{}, end{}, step{};
  TDB_TimeRecord currentTime{};
  RunParameters parameters{};
  ValueType* valueTypes[6] = {};
  LIST_H streamBindings = nullptr;
  LIST_H functions = nullptr;
  int32_t loopPasses = 0;  // this sample's
  uint32_t steps = 0, polledAt = 0;  // nodes evaluated in the run; steps at the last poll
  bool interrupted = false;          // a poll inside a loop found the stop request (stopped too)

  int32_t Init(const RunParameters* p);
  int32_t evaluate(Node* node, int32_t scope, bool lvalue, ValueType** type);
  void Dispose() override;

  // Shared by the evaluator and the built-ins.
  ValueType* T(int32_t code) const { return valueTypes[code]; }
  int32_t Code(const Node* n) const { return n->type ? n->type->code : kNone; }
  /// Writes the message, stops the run, marks node as ERROR and records its position.
  int32_t Fail(Node* node, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  /// Marks an error with no message of its own (halt, print, a failed operand).
  void Stop(Node* node);
  double Seconds(const TDB_TimeRecord& t) const;

  // Property streams.
  int32_t GetLayer(int16_t n, BEE_LayerH* layer);
  int32_t LayerCount();
  /// Whether the layer offers the property (the dialog's property popup enables the same).
  static int32_t IsValidProperty(BEE_LayerH layer, int16_t code, bool* valid);
  int32_t BindStream(int16_t n, int16_t code, PropertyRef* binding);
  int32_t ReadStream(Node* node, int32_t* count, double* out);
  int32_t WriteKeyframe(Node* node, const double* values);
  int32_t Resolve(Node* node, Value* storage, bool lvalue);
  int32_t NextSampleTime(TDB_TimeRecord* time, bool* more);
  int32_t CommitStreams();

 private:
  int32_t RegisterBuiltins();
  int32_t EvalId(Node* n, bool lvalue, ValueType** type);
  int32_t EvalAssign(Node* n, int32_t scope, ValueType** type);
  int32_t EvalCondition(Node* n, int32_t scope, bool isWhile, bool* truth, bool* failed);
  int32_t EvalOperator(Node* n, int32_t scope, ValueType** type);
  int32_t EvalVec(Node* n, int32_t scope, bool lvalue, ValueType** type);
  int32_t EvalArray(Node* n, int32_t scope, bool lvalue, ValueType** type);
  int32_t EvalCall(Node* n, int32_t scope, bool lvalue, ValueType** type);
};

/// Truncates toward zero into int16; false for NaN, infinities and values beyond int16.
bool ToInt16(double d, int16_t* out);
/// Fills the components after count with the last one in use.
void FillRest(Value& v);
void SetAll(Value& v, double x, int32_t count = 1);

/// The built-in functions in registration order.
struct Builtin {
  const char* name;
  Handler handler;
  int32_t declaredType;
};
extern const Builtin kBuiltins[50];

}  // namespace orv::kinescript
