// SPDX-License-Identifier: MIT
// The evaluator: the compiler's set-up with its predefined names, and evaluate by node kind.
#include "compiler.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host_api_curves.h"
#include "numeric.h"
#include "run_core.h"

namespace orv::kinescript {

bool ToInt16(double d, int16_t* out) {
  if (!std::isfinite(d) || d <= -32769.0 || d >= 32768.0) return false;
  *out = int16_t(TruncToInt32(d));
  return true;
}

// Copies the last counted component into the slots after it, so [3, 5] is held as 3, 5, 5, 5.
// EvalOperator relies on this when it reads a short operand up to the longer one's count. The
// clamp applies only to the index used here; v.count itself keeps its value.
void FillRest(Value& v) {
  const int32_t n = v.count < 1 ? 1 : v.count > 4 ? 4 : v.count;
  for (int32_t i = n; i < 4; ++i) v.d[i] = v.d[n - 1];
}

// All four slots get x whatever the count, so a scalar can be paired component by component with a
// wider vector.
void SetAll(Value& v, double x, int32_t count) {
  for (double& d : v.d) d = x;
  v.count = count;
}

// The return value is what PrintStr gives, not a code for the script error. Callers must therefore
// look at stopped or the node's type to learn that evaluation failed. vsnprintf cuts text that
// does not fit the buffer.
int32_t Compiler::Fail(Node* node, const char* fmt, ...) {
  char text[1100];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  Stop(node);
  return messages->PrintStr(text);
}

// Parents call this again while the error unwinds, marking themselves kError. The test for -1
// keeps the position of the first node stopped, normally the innermost, rather than that of an
// enclosing expression.
void Compiler::Stop(Node* node) {
  stopped = 1;
  node->type = T(kError);
  if (errorPos == -1) errorPos = node->pos;
}

double Compiler::Seconds(const TDB_TimeRecord& t) const { return t.timeScale ? double(t.timeValue) / t.timeScale : 0.0; }

// The memcpy means that item need not be aligned for a StreamBinding. Only the duplicated stream
// is released; the layer in the record is left alone.
static void DisposeBinding(void* item) {
  StreamBinding b;
  std::memcpy(&b, item, sizeof b);
  if (b.duplicate) TDB_DisposeStream(b.duplicate);
}

// Orders by layer address, then by stream index, and returns 0 only when both agree. The addresses
// are compared as integers because ordering unrelated pointers directly has no specified result.
int32_t CompareBindings(const void* a, const void* b) {
  StreamBinding x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  const uintptr_t lx = uintptr_t(x.layer), ly = uintptr_t(y.layer);
  if (lx != ly) return lx < ly ? -1 : 1;
  return x.streamIndex < y.streamIndex ? -1 : x.streamIndex > y.streamIndex ? 1 : 0;
}

// The run's parameters must be copied before RegisterBuiltins, which reads the strings, hash,
// composition and times from the members. An error returns at once and leaves what was built so
// far for Dispose.
int32_t Compiler::Init(const RunParameters* p) {
  parameters = *p;
  strings = p->strings;
  hash = p->hash;
  source = p->source;
  messages = p->messages;
  composition = p->composition;
  start = p->start;
  end = p->end;
  step = p->step;
  currentTime = start;
  stopped = 0;
  errorPos = -1;
  if (int32_t e = LIST_New(0, 18, 8, 1, &streamBindings)) {
    // Null here makes Dispose skip the list that was not created.
    streamBindings = nullptr;
    return e;
  }
  const ListFuncs funcs{nullptr, DisposeBinding, CompareBindings};
  if (int32_t e = LIST_SetFuncs(streamBindings, 3, &funcs)) return e;
  if (int32_t e = LIST_New(0, 4, 8, 1, &functions)) {
    functions = nullptr;
    return e;
  }
  // One object is made per type code, with the index equal to the code. Types are tested by
  // pointer elsewhere, as in EvalId and EvalCall, so a second object for the same code would break
  // those tests. This must precede RegisterBuiltins, which stores these pointers in symbols.
  for (int32_t i = 0; i < 6; ++i) {
    valueTypes[i] = NewObject<ValueType>();
    if (!valueTypes[i]) return kErrMemory;
    valueTypes[i]->code = i;
  }
  return RegisterBuiltins();
}

// Either list may be null after a failed Init, hence the tests. The base call comes last because
// the lines before it still use this object's members.
void Compiler::Dispose() {
  for (ValueType* t : valueTypes) DisposeObject(t);
  if (streamBindings) LIST_Dispose(streamBindings);
  if (functions) LIST_Dispose(functions);
  ScriptObject::Dispose();
}

// The composition is a handle, so both the handle and what it points to are checked. A missing
// layer list counts as no layers.
int32_t Compiler::LayerCount() {
  if (!composition || !*composition) return 0;
  const LIST_H layers = (*composition)->layerList;
  return layers ? (*layers)->count : 0;
}

namespace {

// Declares a predefined name; a name already taken by a built-in function stays the function.
int32_t Predefine(Compiler* c, const char* name, ValueType* type, const Value& value) {
  Symbol* s = nullptr;
  if (int32_t e = Declare(c->strings, c->hash, name, &s)) return e;
  if (s->isFunction) return 0;
  // If Declare returns a symbol that already holds a value, the new one replaces it. For two
  // layers with the same name, the later layer's number is the one that stays.
  s->type = type;
  s->value = value;
  return 0;
}

Value Vector(double x, int32_t count = 1) {
  Value v{};
  SetAll(v, x, count);
  return v;
}

Value Int(int32_t i) {
  Value v{};
  v.i = i;
  v.count = 1;
  return v;
}

}  // namespace

// Functions are declared first, so that Predefine can recognize their names and leave them alone.
// Among the other names the last declaration wins, which makes the order of the steps below
// significant: layer names come after the composition's names, and stream names after both.
int32_t Compiler::RegisterBuiltins() {
  for (const Builtin& b : kBuiltins) {
    // The handler is appended before its symbol is filled in, so count - 1 below is this handler's
    // own position. EvalCall fetches the handler by that index, so entries must not be removed or
    // reordered later.
    if (int32_t e = LIST_Insert(&b.handler, -1, functions)) return e;
    Symbol* s = nullptr;
    if (int32_t e = Declare(strings, hash, b.name, &s)) return e;
    s->isFunction = 1;
    s->scope = 0;
    s->type = T(b.declaredType);
    s->functionIndex = (*functions)->count - 1;
  }
  int16_t width = 0, height = 0;
  // If the dimensions cannot be read, the three size names are simply not declared and set-up goes
  // on.
  if (BEE_GetItemDimensions(composition, &width, &height) == 0) {
    // Filling with the height first leaves the unused slots in the form FillRest would give: 640
    // by 480 is held as 640, 480, 480, 480 with count 2.
    Value size = Vector(height, 2);
    size.d[0] = width;
    if (int32_t e = Predefine(this, "comp_width", T(kVector), Vector(width))) return e;
    if (int32_t e = Predefine(this, "comp_height", T(kVector), Vector(height))) return e;
    if (int32_t e = Predefine(this, "comp_size", T(kVector), size)) return e;
  }
  const int32_t layers = LayerCount();
  if (int32_t e = Predefine(this, "num_layers", T(kInt), Int(layers))) return e;
  if (int32_t e = Predefine(this, "comp_frame_duration", T(kVector), Vector(Seconds((*composition)->frameDuration))))
    return e;
  if (int32_t e = Predefine(this, "start_time", T(kVector), Vector(Seconds(start)))) return e;
  if (int32_t e = Predefine(this, "end_time", T(kVector), Vector(Seconds(end)))) return e;
  if (int32_t e = Predefine(this, "step_time", T(kVector), Vector(Seconds(step)))) return e;
  static const char* const kAxes[] = {"x", "y", "left", "right"};
  // The remainder gives x and left the value 0, y and right the value 1, so these names work as
  // indexes: v[y] reads component 1.
  for (int32_t i = 0; i < 4; ++i)
    if (int32_t e = Predefine(this, kAxes[i], T(kInt), Int(i % 2))) return e;
  BEE_LayerH last = nullptr;
  for (int32_t i = 0; i < layers; ++i) {
    if (int32_t e = LIST_GetItem((*composition)->layerList, i, &last)) return e;
    BEE_LayerInfo info{};
    if (int32_t e = BEE_GetLayerInfo(last, &info)) return e;
    // Both names are terminated by force before they are read as C strings. A layer with an empty
    // name is declared under its source name.
    info.name[sizeof info.name - 1] = info.sourceName[sizeof info.sourceName - 1] = 0;
    // Layer numbers start at 1 in scripts, although the list is indexed from 0.
    if (int32_t e = Predefine(this, info.name[0] ? info.name : info.sourceName, T(kInt), Int(i + 1))) return e;
  }
  if (!last) return 0;  // no layer: no stream names to read
  // Stream names are read from the layer that the loop above ended on. Each name becomes an INT
  // holding its stream index, 0 to 9.
  for (int16_t k = 0; k < 10; ++k) {
    StreamTextBlock text{};
    if (int32_t e = BEE_GetStreamText(last, k, 1, &text)) return e;
    text.name[sizeof text.name - 1] = 0;
    if (int32_t e = Predefine(this, text.name, T(kInt), Int(k))) return e;
  }
  return 0;
}

// ---- evaluate

int32_t Compiler::evaluate(Node* n, int32_t scope, bool lvalue, ValueType** type) {
  // A node's result is left in the node itself: value, type and target. The return value carries
  // errors from calls, while a script error travels in stopped, so callers must check both. A
  // non-null type passed in is a request that EvalId give the name that type, which is why callers
  // reset their local pointer before each call. The step count drives the abort poll in While.
  ++steps;
  switch (n->kind) {
    case Program:
      // Each evaluation of the program starts with no error position and a full loop budget.
      errorPos = -1;
      loopPasses = 0;
      return evaluate(n->children[0], scope, false, type);
    case StmtList:
      // Walking the chain in a loop, rather than evaluating the tail as a node, keeps recursion
      // depth independent of the number of statements.
      for (Node* list = n; list; list = list->children[1]) {
        ValueType* t = nullptr;
        if (int32_t e = evaluate(list->children[0], scope, false, &t)) return e;
        if (stopped) return 0;
      }
      return 0;
    case Assign:
      return EvalAssign(n, scope, type);
    case If: {
      bool truth = false, failed = false;
      // A failed condition may come with a return value of 0, so failed has to be tested as well
      // as e.
      if (int32_t e = EvalCondition(n, scope, false, &truth, &failed); e || failed) return e;
      Node* branch = truth ? n->children[1] : n->children[2];
      if (branch) {
        ValueType* t = nullptr;
        if (int32_t e = evaluate(branch, scope, false, &t)) return e;
        // The If node takes the type of the branch that ran. With a false condition and no else
        // branch, it keeps the type it had.
        n->type = branch->type;
      }
      *type = n->type;
      return 0;
    }
    case While: {
      int32_t count = 0;
      for (;;) {
        bool truth = false, failed = false;
        if (int32_t e = EvalCondition(n, scope, true, &truth, &failed); e || failed) return e;
        if (!truth) break;
        ValueType* t = nullptr;
        if (int32_t e = evaluate(n->children[1], scope, false, &t)) return e;
        if (stopped) return 0;
        ++count;
        // Nested loops share one budget per sample, so depth cannot multiply the passes.
        ++loopPasses;
        // The limits are checked after the body, so the pass that exceeds a limit has already run:
        // with a limit of N, a single loop fails after pass N + 1.
        if (count > kMaxWhilePasses || loopPasses > kMaxLoopPassesPerSample) {
          return Fail(n, "line %d: Possible infinite loop - broke out of while loop after %d iterations.\r",
                      n->children[0]->line, count);
        }
        // Stopping unwinds as a run-time error does, without a message or a line.
        if (steps - polledAt >= kStepsPerPoll) {
          // Polling by evaluated nodes rather than by passes keeps the interval similar for short
          // and long loop bodies. The check is reached only at the end of a pass.
          polledAt = steps;
          if (AbortInQueue() != 0) {
            interrupted = true;
            stopped = 1;
          }
        }
        if (stopped) return 0;
      }
      *type = n->type;
      return 0;
    }
    case Vec:
      return EvalVec(n, scope, lvalue, type);
    case Array:
      return EvalArray(n, scope, lvalue, type);
    case FuncOrProcCall:
      return EvalCall(n, scope, lvalue, type);
    case ExprList:
      std::snprintf(Up_G_buffer, sizeof Up_G_buffer, "Compiler::evaluate: shouldn't be evaluating ExprList.\r");
      Up_ReportErrString(int32_t(0x8A000001), 4, "Compiler::evaluate: shouldn't be evaluating ExprList.\r");
      return 1;
    case Not:
    case Negate: {
      Node* a = n->children[0];
      ValueType* t = nullptr;
      if (int32_t e = evaluate(a, scope, false, &t)) return e;
      if (stopped) {
        Stop(n);
        *type = n->type;
        return 0;
      }
      // Both unary operators accept only VECTOR. An INT is not widened here, unlike in
      // EvalOperator.
      if (Code(a) != kVector) {
        const int32_t e = Fail(n, n->kind == Not ? "line %d: incorrect type after not operator : %s expected VECTOR\r"
                                                 : "line %d: incorrect type after negate operator : %s expected VECTOR\r",
                               n->line, TypeName(Code(a)));
        *type = n->type;
        return e;
      }
      n->type = T(kVector);
      // Only the first component decides, and the answer fills every slot: not [0, 5] gives 1, 1
      // with count 2. Values smaller than 1e-10 in size count as zero.
      if (n->kind == Not) SetAll(n->value, std::fabs(a->value.d[0]) < 1e-10 ? 1.0 : 0.0, a->value.count);
      else {
        // Negating all four slots, not just the counted ones, keeps the repeated tail in step with
        // the last component.
        for (int i = 0; i < 4; ++i) n->value.d[i] = -a->value.d[i];
        n->value.count = a->value.count;
      }
      *type = n->type;
      return 0;
    }
    case Id:
      return EvalId(n, lvalue, type);
    case FloatLit:
      // A number literal is a VECTOR even when it is whole; INT values come from elsewhere, such
      // as num_layers or a layer name.
      n->type = T(kVector);
      SetAll(n->value, n->number);
      *type = n->type;
      return 0;
    default:
      // The range test needs the operator kinds to stay contiguous in the enumeration. Other kinds
      // fall through with no result and return 0.
      if (n->kind >= PlusOp && n->kind <= GreaterThanEqualsOp) return EvalOperator(n, scope, type);
      return 0;
  }
}

// Sets failed on each path without a usable truth value, since the return value can be 0 after a
// script error.
int32_t Compiler::EvalCondition(Node* n, int32_t scope, bool isWhile, bool* truth, bool* failed) {
  Node* c = n->children[0];
  ValueType* t = nullptr;
  const int32_t e = evaluate(c, scope, false, &t);
  if (e || stopped) {
    Stop(n);
    *failed = true;
    return e;
  }
  if (Code(c) == kInt) {
    *truth = c->value.i != 0;
  } else if (Code(c) == kVector) {
    // One component of size 1e-10 or more makes the vector true, so [0, 3] is true. IF looks at
    // the counted components, WHILE at all four slots.
    const int32_t count = isWhile ? 4 : c->value.count;
    *truth = false;
    for (int32_t i = 0; i < count && i < 4; ++i) *truth = *truth || std::fabs(c->value.d[i]) >= 1e-10;
  } else {
    *failed = true;
    return Fail(n, isWhile ? "line %d: Invalid expression in WHILE statement.\r" : "line %d: Invalid expression in IF statement.\r",
                c->line);
  }
  return 0;
}

// An unknown name is not an error here: it gets a new symbol of type NONE, which lets a first
// assignment create the variable. Using it as a value is rejected later by the node that needs
// one.
int32_t Compiler::EvalId(Node* n, bool lvalue, ValueType** type) {
  Symbol* s = hash->Lookup(n->nameOffset, 0);
  if (!s) {
    // A node already marked as failed does not create a symbol.
    if (n->type == T(kError)) return 0;
    s = NewObject<Symbol>();
    if (!s) return kErrMemory;
    s->Init();
    bool found = false;
    Symbol* out = nullptr;
    if (int32_t e = hash->Insert(n->nameOffset, s, &found, 0, &out)) {
      // The insert failed, so the new symbol is still ours to dispose of.
      s->Dispose();
      return e;
    }
    s->tokenKind = IDENTIFIER;
    s->nameOffset = n->nameOffset;
    s->isFunction = 0;
    s->type = T(kNone);
  }
  // A type passed in is written to the symbol, not just to this node, so it holds for later uses
  // of the name. EvalAssign depends on this to type a new variable.
  if (*type) s->type = *type;
  else if (!s->type) s->type = T(kNone);
  n->type = s->type;
  if (s->isFunction) {
    // A function's bare name is a zero value of its type, bound to nothing: never a stream.
    n->value = Value{};
    n->value.count = 1;
    n->target = nullptr;
    if (Code(n) == kProperty) {
      if (lvalue) {
        n->type = T(kVector);  // no target: an invalid left side
      } else {
        char name[kMaxTokenText + 1];
        strings->CopyOut(n->nameOffset, name, sizeof name);
        const int32_t e = Fail(n, "line %d: function %s used without arguments\r", n->line, name);
        *type = n->type;
        return e;
      }
    }
    *type = n->type;
    return 0;
  }
  n->value = s->value;
  n->target = nullptr;
  // Resolve receives the address of the symbol's own value, not of the node's copy, because an
  // assignment must reach the variable itself.
  const int32_t e = Resolve(n, &s->value, lvalue);
  *type = n->type;
  return e;
}

int32_t Compiler::EvalVec(Node* n, int32_t scope, bool lvalue, ValueType** type) {
  n->type = T(kVector);
  int32_t taken = 0;
  for (Node* list = n->children[0]; list; list = list->children[1]) {
    // Tested before the element is evaluated, so a fifth element is reported without being run.
    if (taken == 4) {
      const int32_t e = Fail(n, "line %d: Vector too long, vectors have maximum dimension of 4.\r", n->line);
      *type = n->type;
      return e;
    }
    Node* el = list->children[0];
    ValueType* t = nullptr;
    if (int32_t e = evaluate(el, scope, lvalue, &t)) return e;
    if (stopped) {
      Stop(n);
      *type = n->type;
      return 0;
    }
    if (Code(el) != kVector) {
      const int32_t e = Fail(n, "line %d: Illegal value in vector expression.\r", n->line);
      *type = n->type;
      return e;
    }
    // Only the first component of each element is taken: [[1, 2], [3, 4]] becomes [1, 3].
    n->value.d[taken++] = el->value.d[0];
  }
  n->value.count = taken;
  FillRest(n->value);
  *type = n->type;
  return 0;
}

// The index of an Array node: a VECTOR's first component truncated, or an INT, as int16.
static int32_t IndexOf(Compiler* c, Node* index, int16_t* out, bool* ok) {
  *ok = true;
  if (c->Code(index) == kVector) {
    *ok = ToInt16(index->value.d[0], out);
  } else if (c->Code(index) == kInt) {
    *ok = index->value.i >= INT16_MIN && index->value.i <= INT16_MAX;
    *out = int16_t(index->value.i);
  } else {
    return -1;
  }
  return 0;
}

// A read yields one component as a VECTOR. As a left side, the node instead passes on the base's
// target and type, and EvalAssign works out the index again from the child node. A negative index
// stands for the whole value in both cases.
int32_t Compiler::EvalArray(Node* n, int32_t scope, bool lvalue, ValueType** type) {
  Node* base = n->children[0];
  Node* index = n->children[1];
  ValueType* t = nullptr;
  if (int32_t e = evaluate(base, scope, lvalue, &t)) return e;
  const int32_t bc = Code(base);
  if (bc != kVector && bc != kProperty) {
    if (stopped) {
      Stop(n);
      *type = n->type;
      return 0;
    }
    int32_t e;
    if (bc == kNone) {
      char name[kMaxTokenText + 1] = "";
      if (base->kind == Id) strings->CopyOut(base->nameOffset, name, sizeof name);
      e = Fail(n, "line %d: variable \"%s\" has no type or value.\r", base->line, name);
    } else {
      e = Fail(n, "line %d: Can only index off of VECTOR or PROPERTY value.\r", base->line);
    }
    *type = n->type;
    return e;
  }
  // Without this reset, the base's type would be handed to an identifier used as the index and
  // change that variable's type.
  t = nullptr;
  if (int32_t e = evaluate(index, scope, false, &t)) return e;
  if (stopped) {
    Stop(n);
    *type = n->type;
    return 0;
  }
  int16_t k = 0;
  bool inRange = true;
  if (IndexOf(this, index, &k, &inRange) != 0) {
    const int32_t e = Fail(n, "line %d: Can only use VECTOR or INTEGER as index value.\r", base->line);
    *type = n->type;
    return e;
  }
  // This upper bound protects the d[k] accesses here and in EvalAssign. Negative values pass on
  // purpose. An index of 1.9 truncates to 1, and -0.5 to 0.
  if (!inRange || k >= 4) {
    const int32_t e = Fail(n, "line %d: index must be between 0 and %d.\r", base->line, 3);
    *type = n->type;
    return e;
  }
  if (lvalue) {
    n->value = base->value;
    n->target = base->target;
    n->type = base->type;
    // A property has no component to point at, so the channel is recorded in the value for the
    // later write.
    if (bc == kProperty && k >= 0) n->value.prop.channel = k;
  } else {
    // The chosen component is spread over all slots, so v[1] of [3, 5] behaves as the scalar 5.
    if (k >= 0) SetAll(n->value, base->value.d[k]);
    else n->value = base->value;
    n->type = T(kVector);
  }
  *type = n->type;
  return 0;
}

// Looks the name up at each call and passes control to the handler, which evaluates its own
// arguments from the node.
int32_t Compiler::EvalCall(Node* n, int32_t scope, bool lvalue, ValueType** type) {
  Node* id = n->children[0];
  // The id is marked after a failed lookup, so evaluating the same call again does not repeat the
  // message.
  if (id->type == T(kError)) return 0;
  Symbol* s = hash->Lookup(id->nameOffset, 0);
  if (!s || !s->isFunction) {
    char name[kMaxTokenText + 1];
    strings->CopyOut(id->nameOffset, name, sizeof name);
    const int32_t e = Fail(n, "line %d: No such function : %s\r", n->line, name);
    id->type = T(kError);
    *type = n->type;
    return e;
  }
  // A function declared with the error type has no handler call at all: it stops the script
  // without printing.
  if (s->type == T(kError)) {  // halt
    Stop(n);
    id->type = T(kError);
    *type = n->type;
    return 0;
  }
  Handler h = nullptr;
  if (int32_t e = LIST_GetItem(functions, s->functionIndex, &h)) return e;
  // Clears the target of an earlier evaluation, so an old binding is not taken for this call's
  // result.
  n->target = nullptr;
  return h(n, scope, lvalue, type, this);
}

// Both operands are evaluated before the operator is considered, so && and || do not
// short-circuit: the right side's effects and errors occur even when the left side settles the
// answer.
int32_t Compiler::EvalOperator(Node* n, int32_t scope, ValueType** type) {
  static const char* const kText[] = {"+", "-", "*", "/", "", "", "&&", "||", "==", "!=", "<", ">", "<=", ">="};
  Node* L = n->children[0];
  Node* R = n->children[1];
  ValueType* t = nullptr;
  if (int32_t e = evaluate(L, scope, false, &t)) return e;
  if (!stopped) {
    t = nullptr;
    if (int32_t e = evaluate(R, scope, false, &t)) return e;
  }
  if (stopped || Code(L) == kError || Code(R) == kError) {
    Stop(n);
    *type = n->type;
    return 0;
  }
  // These are copies because widening an INT below must not alter the child nodes.
  Value a = L->value, b = R->value;
  int32_t lc = Code(L), rc = Code(R);
  // A mix of INT and VECTOR is computed as VECTOR, with the INT spread over all slots: 3 + [1, 2]
  // gives [4, 5]. Other mixed pairs are errors.
  if (lc != rc) {
    if (lc == kVector && rc == kInt) {
      SetAll(b, double(b.i));
      rc = kVector;
    } else if (lc == kInt && rc == kVector) {
      SetAll(a, double(a.i));
      lc = kVector;
    } else {
      const int32_t e = Fail(n, "line %d: types do not match to operator %s : %s and %s\r", n->line,
                             kText[n->kind - PlusOp], TypeName(rc), TypeName(lc));
      *type = n->type;
      return e;
    }
  }
  const int32_t k = n->kind;
  const bool relational = k >= EqualsOp;
  if (lc == kVector) {
    // The longer operand sets the size, and the shorter one supplies its repeated last component:
    // [1, 2] * [10, 20, 30] gives [10, 40, 60].
    const int32_t count = a.count > b.count ? a.count : b.count;
    Value r{};
    r.count = count;
    // Comparisons must hold in each counted component, except !=, which needs just one difference.
    // Hence [1, 2] < [3, 1] and [1, 2] >= [3, 1] are both false, and neither operator can be
    // replaced by negating the other.
    bool all = true, any = false;
    for (int32_t i = 0; i < count; ++i) {
      const double x = a.d[i], y = b.d[i];
      switch (k) {
        case PlusOp: r.d[i] = x + y; break;
        case MinusOp: r.d[i] = x - y; break;
        case MultOp: r.d[i] = x * y; break;
        case DivideOp:
          // Checked per component, so one zero in the divisor fails the whole operation. Only
          // exact zero is refused; a tiny divisor is used as it is.
          if (y == 0.0) {
            const int32_t e = Fail(n, "line %d: Illegal divide by zero\r", n->line);
            *type = n->type;
            return e;
          }
          r.d[i] = x / y;
          break;
        // Logical operators work per component and compare with exact zero, without the 1e-10
        // tolerance used by conditions and by not.
        case AndOp: r.d[i] = x != 0.0 && y != 0.0 ? 1.0 : 0.0; break;
        case OrOp: r.d[i] = x != 0.0 || y != 0.0 ? 1.0 : 0.0; break;
        case EqualsOp: all = all && std::fabs(x - y) < 1e-10; break;
        case NotEqualsOp: any = any || std::fabs(x - y) >= 1e-10; break;
        case LessThanOp: all = all && x < y; break;
        case GreaterThanOp: all = all && x > y; break;
        case LessThanEqualsOp: all = all && x <= y; break;
        case GreaterThanEqualsOp: all = all && x >= y; break;
        default: break;
      }
    }
    if (relational) {
      const bool truth = k == NotEqualsOp ? any : all;
      // The single answer fills every slot, while count stays that of the longer operand.
      for (double& d : r.d) d = truth ? 1.0 : 0.0;
    } else {
      FillRest(r);
    }
    n->value = r;
    n->type = T(kVector);
  } else {
    // INT (and two NONE operands, computed on zeros): 32-bit arithmetic that wraps.
    const int32_t x = lc == kInt ? a.i : 0, y = lc == kInt ? b.i : 0;
    // Unsigned arithmetic gives the wrap, since signed overflow is undefined in C++: 2147483647 +
    // 1 becomes -2147483648.
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    int32_t r = 0;
    switch (k) {
      case PlusOp: r = int32_t(ux + uy); break;
      case MinusOp: r = int32_t(ux - uy); break;
      case MultOp: r = int32_t(ux * uy); break;
      case DivideOp:
        if (y == 0) {
          const int32_t e = Fail(n, "line %d: Illegal divide by zero\r", n->line);
          *type = n->type;
          return e;
        }
        // INT32_MIN / -1 does not fit in 32 bits and is undefined, so it is given the wrapped
        // result directly. Other quotients truncate toward zero: -7 / 2 is -3.
        r = (x == INT32_MIN && y == -1) ? INT32_MIN : x / y;
        break;
      case AndOp: r = x != 0 && y != 0; break;
      case OrOp: r = x != 0 || y != 0; break;
      case EqualsOp: r = x == y; break;
      case NotEqualsOp: r = x != y; break;
      case LessThanOp: r = x < y; break;
      case GreaterThanOp: r = x > y; break;
      case LessThanEqualsOp: r = x <= y; break;
      case GreaterThanEqualsOp: r = x >= y; break;
      default: break;
    }
    n->value = Value{};
    n->value.i = r;
    n->value.count = 1;
    n->type = T(kInt);
  }
  *type = n->type;
  return 0;
}

// The left side is evaluated first, to find where to write, then the right side. After the types
// are reconciled, the value goes through target->target for variables or through WriteKeyframe for
// properties.
int32_t Compiler::EvalAssign(Node* n, int32_t scope, ValueType** type) {
  Node* target = n->children[0];
  Node* expr = n->children[1];
  ValueType* t = nullptr;
  if (int32_t e = evaluate(target, scope, true, &t)) {
    Stop(n);
    return e;
  }
  if (!stopped) {
    // The left side's type must not be passed on as a request to the right side.
    t = nullptr;
    if (int32_t e = evaluate(expr, scope, false, &t)) {
      Stop(n);
      return e;
    }
  }
  if (stopped) {
    Stop(n);
    *type = n->type;
    return 0;
  }
  int32_t tc = Code(target);
  const int32_t ec = Code(expr);
  if (tc == ec && tc == kNone) {
    const int32_t e = Fail(n, "line %d: right hand side of assignment is undeclared\r", n->line);
    *type = n->type;
    return e;
  }
  // A PROPERTY target takes a VECTOR: the keyframe's values.
  if (tc != ec && !(tc == kProperty && ec == kVector)) {
    if (tc != kNone) {
      const int32_t e =
          Fail(n, "line %d: types do not match in assign : %s to %s\r", n->line, TypeName(ec), TypeName(tc));
      *type = n->type;
      return e;
    }
    // The target has no type yet. Evaluating it again with the right side's type makes EvalId
    // store that type in the symbol, and tc is then read afresh to choose the case below.
    ValueType* given = expr->type;
    if (int32_t e = evaluate(target, scope, true, &given)) return e;
    if (stopped) {
      Stop(n);
      *type = n->type;
      return 0;
    }
    tc = Code(target);
  }
  switch (tc) {
    case kInt:
      // A null target means the left side has no storage behind it, as with a function's bare
      // name.
      if (!target->target) {
        const int32_t e = Fail(n, "line %d: invalid left hand side of assignment\r", n->line);
        *type = n->type;
        return e;
      }
      static_cast<Value*>(target->target)->i = expr->value.i;
      static_cast<Value*>(target->target)->count = 1;
      break;
    case kVector: {
      if (!target->target) {
        const int32_t e = Fail(n, "line %d: invalid left hand side of assignment\r", n->line);
        *type = n->type;
        return e;
      }
      Value* v = static_cast<Value*>(target->target);
      if (target->kind == Array) {
        int16_t k = 0;
        bool ok = true;
        // The results can be ignored because EvalArray has already rejected a wrong type or an
        // index above 3 for this node.
        IndexOf(this, target->children[1], &k, &ok);
        // v[i] = e keeps v's count; a negative index assigns the whole vector.
        if (k >= 0) {
          v->d[k] = expr->value.d[0];
          // Keeps the repeated tail current: with v = [1, 2], v[1] = 7 leaves 1, 7, 7, 7.
          FillRest(*v);
        } else {
          *v = expr->value;
        }
      } else {
        *v = expr->value;
      }
      break;
    }
    case kProperty: {
      // Checked before anything is written. Only counted components matter, and a count below 1 is
      // treated as 1.
      for (int i = 0; i < 4; ++i)
        if (!std::isfinite(expr->value.d[i]) && i < (expr->value.count < 1 ? 1 : expr->value.count)) {
          const int32_t e = Fail(n, "line %d: value written to property is not a finite number\r", n->line);
          *type = n->type;
          return e;
        }
      if (int32_t e = WriteKeyframe(target, expr->value.d)) {
        Stop(n);
        return e;
      }
      break;
    }
    default: {
      const int32_t e = Fail(n, "line %d: Types don't match in assignment\r", n->line);
      *type = n->type;
      return e;
    }
  }
  n->value = target->value;
  n->type = target->type;
  *type = n->type;
  return 0;
}

}  // namespace orv::kinescript
