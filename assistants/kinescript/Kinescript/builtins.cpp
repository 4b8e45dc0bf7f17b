// SPDX-License-Identifier: MIT
// The 50 built-in functions: argument gathering, property functions, popup choices, time and
// frames, component and vector mathematics, layer functions, print and halt.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "compiler.h"
#include "host_api_capture.h"
#include "host_api_curves.h"
#include "host_api_keys.h"
#include "host_api_script.h"
#include "host_api_tracker.h"
#include "numeric.h"

namespace orv::kinescript {
namespace {

using Args = Node* [4];

// The n-th argument expression (from 0) of a call, or null.
Node* Arg(Node* call, int32_t i) {
  // children[1] of a call heads a linked list in which children[0] is an expression and
  // children[1] the rest. The walk stops at the end of the list, so asking for argument 2 of f(a,
  // b) gives null; the handlers use this to detect missing and surplus arguments.
  Node* list = call->children[1];
  for (; list && i > 0; --i) list = list->children[1];
  return list ? list->children[0] : nullptr;
}

// The result is always 0, so `Fail(...) | Done(...)` hands on the code of Fail unchanged and sets
// *type in the same expression.
int32_t Done(Node* call, ValueType** type) {
  *type = call->type;
  return 0;
}

// Evaluates the arguments from left to right and stores their nodes in `args`, which must have
// room for n. Returning 0 does not mean success: a wrong kind or count is recorded through Fail,
// and a stopped argument also gives 0. Callers therefore test `e || c->stopped` before they touch
// `args`, whose entries may still be null.
int32_t GatherArgs(Compiler* c, const char* name, int32_t n, const int32_t* expected, Node** args, Node* call,
                   int32_t scope, ValueType** type) {
  int32_t i = 0;
  for (Node* list = call->children[1]; list; list = list->children[1]) {
    ++i;
    Node* a = list->children[0];
    ValueType* t = nullptr;
    if (int32_t e = c->evaluate(a, scope, false, &t)) return e;
    // A stop inside an argument becomes a stop of this call too, and the remaining arguments are
    // not evaluated. The 0 says that no host error occurred.
    if (c->stopped) {
      c->Stop(call);
      *type = call->type;
      return 0;
    }
    // Surplus arguments are evaluated and counted but not stored, which keeps the writes inside
    // `args` and the reads inside `expected`. With n = 2 and three arguments, the third only
    // raises i to 3 for the count test below.
    if (i <= n) {
      args[i - 1] = a;
      if (expected[i - 1] != kAny && expected[i - 1] != c->Code(a)) {
        const int32_t e = c->Fail(call, "line %d: argument %d to function %s is wrong type, expected %s\r", call->line, i,
                                  name, TypeName(expected[i - 1]));
        *type = call->type;
        return e;
      }
    }
  }
  // The count is tested after the loop, so a wrong kind among the first n arguments is reported
  // before a wrong number of them. Both messages take line, name and n in the same order.
  if (i != n) {
    const int32_t e = c->Fail(call, i < n ? "line %d: Too few arguments to %s function, expected %d\r"
                                          : "line %d: Too many arguments to %s function, expected %d\r",
                              call->line, name, n);
    *type = call->type;
    return e;
  }
  *type = call->type;
  return 0;
}

// The counterpart of GatherArgs for functions of one VECTOR. On success the argument's value is
// already copied into call->value, so callers can work on it in place without changing the
// argument's node.
int32_t OneVectorArg(Compiler* c, const char* name, Node* call, int32_t scope, ValueType** type) {
  Node* a = Arg(call, 0);
  if (!a) {
    const int32_t e = c->Fail(call, "line %d: Too few arguments to %s function.\r", call->line, name);
    *type = call->type;
    return e;
  }
  ValueType* t = nullptr;
  if (int32_t e = c->evaluate(a, scope, false, &t)) {
    call->type = c->T(kVector);
    return e;
  }
  if (c->stopped) {
    c->Stop(call);
    return Done(call, type);
  }
  if (c->Code(a) != kVector) {
    const int32_t e = c->Fail(call, "line %d: Invalid argument to %s function:\r  Expected a VECTOR.\r", a->line, name);
    return Done(call, type) | e;
  }
  // A second argument is refused without being evaluated, so an error inside it goes unreported.
  if (Arg(call, 1)) {
    const int32_t e = c->Fail(call, "line %d: Too many arguments to %s function, expected 1.\r", a->line, name);
    return Done(call, type) | e;
  }
  call->value = a->value;
  call->type = c->T(kVector);
  return Done(call, type);
}

// A layer number or property code from an INT (low 16 bits) or a VECTOR (truncated; false when
// it has no int16 value).
bool SmallInt(Compiler* c, Node* a, int16_t* out) {
  // An INT is cut to its low 16 bits without a range test: 65537 becomes 1 and -1 stays -1. A
  // VECTOR gives its first component and is refused when that does not fit.
  if (c->Code(a) == kInt) {
    *out = int16_t(uint16_t(uint32_t(a->value.i)));
    return true;
  }
  if (c->Code(a) == kVector) return ToInt16(a->value.d[0], out);
  return false;
}

int32_t ReportInvalidLayer(Compiler* c, Node* call, const char* name, int32_t line, int16_t layer) {
  return c->Fail(call, "line %d: Invalid layer passed to %s function: layer = %d\r", line, name, layer);
}

// "effect/parameter" of an effect code, or "illegal property"; a host error ends the description.
int32_t DescribeEffectParam(BEE_LayerH layer, int16_t code, char* out, size_t size) {
  std::snprintf(out, size, "illegal property");
  // Undoes the packing made in BindProperty: the bits above the low six hold the effect's place
  // plus one, the low six the parameter less one. Code 194 gives 194 >> 6 = 3, so e = 2, and 194 &
  // 63 = 2, so p = 3. Codes 10 to 63 give e = -1 and stay "illegal property".
  const int32_t e = int16_t(code >> 6) - 1, p = int16_t(code & 63) + 1;
  const LIST_H parade = (*layer)->effectParade;
  if (e < 0 || e >= (parade ? (*parade)->count : 0)) return 0;
  FLT_SeqH seq = nullptr;
  FLT_PFInfo effect{};
  char param[32] = "illegal effect control";
  if (int32_t err = FLT_GetParadeSeq(parade, e, &seq)) return err;
  if (int32_t err = FLT_InqPFInfo(0, seq, &effect)) return err;
  // paramCount includes the layer parameter, which is number 0, so the valid numbers here run from
  // 1 to paramCount - 1.
  if (p > 0 && p < (*seq)->paramCount)
    if (int32_t err = FLT_SeqInqParamName(seq, p, param)) return err;
  // Both names are ended by hand because they come from fixed-size buffers and go to %s next.
  effect.matchName[sizeof effect.matchName - 1] = 0;
  param[sizeof param - 1] = 0;
  std::snprintf(out, size, "%s/%s", effect.matchName, param);
  return 0;
}

int32_t ReportInvalidProperty(Compiler* c, Node* call, const char* name, int32_t line, BEE_LayerH layer, int16_t code) {
  char description[160] = "illegal property";
  int32_t hostError = 0;
  // Codes 0 to 9 are named through the stream text and higher ones through the effect list. A
  // negative code has no name to ask for and keeps the initial text.
  if (code >= 0 && code <= 9) {
    StreamTextBlock text{};
    hostError = BEE_GetStreamText(layer, code, 1, &text);
    text.name[sizeof text.name - 1] = 0;
    std::snprintf(description, sizeof description, "%s", hostError ? "unknown property" : text.name);
  } else if (code > 9) {
    hostError = DescribeEffectParam(layer, code, description, sizeof description);
    if (hostError) std::snprintf(description, sizeof description, "unknown property");
  }
  const int32_t e = c->Fail(call, "line %d: Invalid property type passed to %s function: %d (%s)\r", line, name, code,
                            description);
  // The message is recorded even when looking up the name failed, with "unknown property" in place
  // of the name. The host's error then takes precedence over the code of Fail.
  return hostError ? hostError : e;
}

// The arguments of a property function bound into the call node's PROPERTY payload: a host or
// write error; after a recorded message the compiler is stopped.
int32_t BindProperty(Compiler* c, const char* name, bool isEffect, Node* call, int32_t scope, ValueType** type) {
  // On return 0 with the compiler not stopped, call->value.prop holds a non-null layer and a
  // stream index other than -1. Its channel and mode are still the caller's to set.
  Args args{};
  static const int32_t kAnyAny[] = {kAny, kAny}, kEffect[] = {kAny, kVector, kVector};
  if (int32_t e = GatherArgs(c, name, isEffect ? 3 : 2, isEffect ? kEffect : kAnyAny, args, call, scope, type);
      e || c->stopped)
    return e;
  int16_t layer = 0, code = 0;
  if (!SmallInt(c, args[0], &layer))
    return c->Fail(call, "line %d: argument 1 to %s function incorrect type, expected a layer name or number\r",
                   args[0]->line, name) | Done(call, type);
  if (isEffect) {
    // EFFECT 0 to 510 and PARAM 1 to 64 make a code; anything else is an illegal property.
    const double effect = args[1]->value.d[0], param = args[2]->value.d[0];
    // The limits are those of an int16 code after truncation. EFFECT 2 and PARAM 3 give 2 * 64 + 3
    // + 63 = 194, and the largest pair, 510 and 64, gives exactly 32767. The finiteness test comes
    // first so that neither NaN nor infinity reaches the truncation.
    if (std::isfinite(effect) && std::isfinite(param) && effect > -1.0 && effect < 511.0 && param >= 1.0 && param < 65.0)
      code = int16_t(TruncToInt32(effect) * 64 + TruncToInt32(param) + 63);
    else
      code = -1;
  } else if (!SmallInt(c, args[1], &code)) {
    return c->Fail(call, "line %d: argument 2 to %s function incorrect type, expected a property name or number\r",
                   args[1]->line, name) | Done(call, type);
  }
  PropertyRef& ref = call->value.prop;
  // A negative code cannot be bound, but the layer is still looked up first, so a bad layer is
  // reported in preference to a bad property, as in the path below.
  if (code < 0) {
    BEE_LayerH l = nullptr;
    if (int32_t e = c->GetLayer(layer, &l)) return e;
    if (!l) return ReportInvalidLayer(c, call, name, args[0]->line, layer) | Done(call, type);
    return ReportInvalidProperty(c, call, name, args[1]->line, l, code) | Done(call, type);
  }
  // BindStream reports two failures through the reference rather than by its code: a null layer
  // for a bad layer number and stream index -1 for a bad property. The layer is tested first
  // because describing the property needs it.
  if (int32_t e = c->BindStream(layer, code, &ref)) return e;
  if (!ref.layer) return ReportInvalidLayer(c, call, name, args[0]->line, layer) | Done(call, type);
  if (ref.streamIndex == -1)
    return ReportInvalidProperty(c, call, name, args[1]->line, ref.layer, code) | Done(call, type);
  return 0;
}

// value, velocity, in_tangent, out_tangent, effect_value.
int32_t PropertyFunction(Compiler* c, const char* name, int16_t mode, bool isEffect, Node* call, int32_t scope,
                         bool lvalue, ValueType** type) {
  // The five property functions differ only in `mode` (0 value, 1 velocity, 2 in tangent, 3 out
  // tangent) and in whether the property is given by a code or by effect and parameter.
  if (int32_t e = BindProperty(c, name, isEffect, call, scope, type); e || c->stopped) return e;
  PropertyRef& ref = call->value.prop;
  ref.channel = -1;
  ref.mode = mode;
  call->type = c->T(kProperty);
  // Channel, mode and the PROPERTY type have to be in place before Resolve, which gets the call
  // and its payload. *type is read from the call only afterwards, so it shows whatever type the
  // call then has.
  const int32_t e = c->Resolve(call, &call->value, lvalue);
  *type = call->type;
  return e;
}

// Gives every handler the one signature that the table below needs, with fixed parameter names;
// the COMPONENT and TWO macros rely on those names.
#define HANDLER(fn) int32_t fn(Node* call, int32_t scope, bool lvalue, ValueType** type, Compiler* c)

HANDLER(Value_) { return PropertyFunction(c, "value", 0, false, call, scope, lvalue, type); }
HANDLER(EffectValue) { return PropertyFunction(c, "effect_value", 0, true, call, scope, lvalue, type); }
HANDLER(Velocity) { return PropertyFunction(c, "velocity", 1, false, call, scope, lvalue, type); }
HANDLER(InTangent) { return PropertyFunction(c, "in_tangent", 2, false, call, scope, lvalue, type); }
HANDLER(OutTangent) { return PropertyFunction(c, "out_tangent", 3, false, call, scope, lvalue, type); }

// tangent: the motion path's direction at the sample, as a plain VECTOR.
HANDLER(Tangent) {
  (void)lvalue;
  if (int32_t e = BindProperty(c, "tangent", false, call, scope, type); e || c->stopped) return e;
  // A copy, so that it stays whole when call->value is cleared for the result.
  const PropertyRef ref = call->value.prop;
  const TDB_StreamH stream = ref.layerStream;
  // The message can read Arg(call, 1) without a null test because BindProperty has already
  // insisted on two arguments.
  if (!((*stream)->streamFlags & StreamSpatial) || (*stream)->streamKind == 1)
    return c->Fail(call, "line %d: %s function only works on non-custom spatial parameters\r", Arg(call, 1)->line,
                   "tangent") |
           Done(call, type);
  TDB_TimeRecord t{};
  // The stream is keyed in the layer's own time, so the composition's time is converted before the
  // path is sampled.
  if (int32_t e = BEE_CompToLayerTime(ref.layer, &c->currentTime, &t)) return e;
  double out[4] = {};
  if (int32_t e = TDB_GetSpaceTangent(stream, &t, 0, 0, out, 0)) return e;
  if (int32_t e = BEE_ConvertStreamFPV(ref.layer, ref.streamIndex, 1, out)) return e;
  call->value = Value{};
  for (int i = 0; i < 4; ++i) call->value.d[i] = out[i];
  const int32_t dims = (*stream)->dimensionCount;
  // The count is held between 1 and 4, because a value has room for four components.
  call->value.count = dims < 1 ? 1 : dims > 4 ? 4 : dims;
  FillRest(call->value);
  call->type = c->T(kVector);
  return Done(call, type);
}

// `which` chooses the table: 0 layer, 1 property, 2 channel. The argument picks one of the
// dialog's two popup sets, and the result is an INT that SmallInt can later take as a layer number
// or property code.
int32_t PopupChoice(Compiler* c, int32_t which, Node* call, int32_t scope, bool lvalue, ValueType** type) {
  Node* a = Arg(call, 0);
  if (!a) return c->Fail(call, "line %d: Too few arguments to popup function.\r", call->line) | Done(call, type);
  ValueType* t = nullptr;
  if (int32_t e = c->evaluate(a, scope, false, &t)) {
    call->type = c->T(kInt);
    return e;
  }
  if (c->stopped) {
    c->Stop(call);
    return Done(call, type);
  }
  int16_t k = 0;
  // ToInt16 has to succeed before k is compared, and k then indexes arrays as k - 1, so the range
  // test is what keeps the reads below inside the two sets.
  if (c->Code(a) != kVector || !ToInt16(a->value.d[0], &k) || k < 1 || k > 2)
    return c->Fail(call, "line %d: Invalid argument to popup function:\r  Expected an integer between 1 and %d.\r", a->line,
                   2) |
           Done(call, type);
  if (Arg(call, 1)) return c->Fail(call, "Too many arguments to popup function, expected 1.\r") | Done(call, type);
  const RunParameters& p = c->parameters;
  call->value = Value{};
  call->value.count = 1;
  // Sets are numbered 1 and 2 in the program, 0 and 1 in the parameters.
  call->value.i = which == 0 ? p.layerChoice[k - 1] + 1 : which == 1 ? p.propertyChoice[k - 1] : p.channelChoice[k - 1];
  call->type = c->T(kInt);
  const int32_t e = c->Resolve(call, &call->value, lvalue);
  *type = call->type;
  return e;
}

HANDLER(PopLayer) { return PopupChoice(c, 0, call, scope, lvalue, type); }
HANDLER(PopProperty) { return PopupChoice(c, 1, call, scope, lvalue, type); }
HANDLER(PopChannel) { return PopupChoice(c, 2, call, scope, lvalue, type); }

// `message` is used as a format with the call's line as its only value, so it must contain exactly
// one %d.
int32_t NoArgs(Compiler* c, Node* call, const char* message, ValueType** type) {
  if (Arg(call, 0)) return c->Fail(call, message, call->line) | Done(call, type);
  return 0;
}

// Puts one number into the value through SetAll, so it can be combined component by component with
// a longer vector: pow({2, 3}, 2) squares both.
int32_t Result(Compiler* c, Node* call, double x, ValueType** type) {
  call->type = c->T(kVector);
  SetAll(call->value, x);
  return Done(call, type);
}

HANDLER(Time) {
  (void)scope, (void)lvalue;
  if (Arg(call, 0)) return NoArgs(c, call, "line %d: time function takes no arguments.\r", type);
  return Result(c, call, c->Seconds(c->currentTime), type);
}

HANDLER(FrameNum) {
  (void)scope, (void)lvalue;
  if (Arg(call, 0)) return NoArgs(c, call, "line %d: frame_num function takes no arguments.\r", type);
  const double frame = c->Seconds((*c->composition)->frameDuration);
  // The quotient is not rounded: half a second at 0.04 s per frame gives 12.5. A frame duration of
  // zero gives 0 instead of a division by zero.
  return Result(c, call, frame != 0 ? c->Seconds(c->currentTime) / frame : 0.0, type);
}

HANDLER(SampleNum) {
  (void)scope, (void)lvalue;
  if (Arg(call, 0)) return NoArgs(c, call, "line %d: sample_num function takes no arguments.\r", type);
  const double step = c->Seconds(c->step);
  // Counted from the start of the sampled range, so the first sample is 0: with start 1 s and step
  // 0.5 s, time 2 s gives 2. Inside tmap it follows the mapped time, because it reads currentTime.
  return Result(c, call, step != 0 ? (c->Seconds(c->currentTime) - c->Seconds(c->start)) / step : 0.0, type);
}

HANDLER(FrameToTime) {
  (void)lvalue;
  if (int32_t e = OneVectorArg(c, "frame_to_time", call, scope, type); e || c->stopped) return e;
  // The reverse of frame_num: frame 30 at 0.04 s per frame gives 1.2 s.
  return Result(c, call, call->value.d[0] * c->Seconds((*c->composition)->frameDuration), type);
}

// tmap: the time is put back on every way out.
HANDLER(Tmap) {
  Node* when = Arg(call, 0);
  if (!when) return c->Fail(call, "line %d: Too few arguments to tmap function, requires 2.\r", call->line) | Done(call, type);
  const TDB_TimeRecord kept = c->currentTime;
  ValueType* t = nullptr;
  if (int32_t e = c->evaluate(when, scope, false, &t)) return e;
  if (c->stopped) {
    c->Stop(call);
    return Done(call, type);
  }
  // Seconds become units of the current time scale: 1.5 s at scale 600 gives 900. Only timeValue
  // is replaced below, so the scale stays valid for the mapped time.
  const double units = when->value.d[0] * double(c->currentTime.timeScale);
  // The limits lie one unit outside int32 at the bottom and at its end on top, because truncation
  // follows: -2147483648.5 still becomes -2147483648, while 2147483648 no longer fits. NaN and
  // infinity are refused by the same test.
  if (c->Code(when) != kVector || !std::isfinite(units) || units <= -2147483649.0 || units >= 2147483648.0)
    return c->Fail(call, "line %d: Invalid argument 1 to tmap function:\r  Expected a time in seconds.\r", when->line) |
           Done(call, type);
  Node* expr = Arg(call, 1);
  if (!expr) return c->Fail(call, "Too few arguments to tmap function.\r") | Done(call, type);
  c->currentTime.timeValue = TruncToInt32(units);
  t = nullptr;
  // The second argument inherits `lvalue`, and its target is copied below along with type and
  // value, so tmap stands for the expression itself and not just for its number.
  const int32_t e = c->evaluate(expr, scope, lvalue, &t);
  // Restored before the error and stop tests, so no return can leave the mapped time behind. With
  // nested tmaps each level puts back the time it found.
  c->currentTime = kept;
  if (e) return e;
  if (c->stopped) {
    c->Stop(call);
    return Done(call, type);
  }
  call->type = expr->type;
  call->value = expr->value;
  call->target = expr->target;
  if (Arg(call, 2)) return c->Fail(call, "line %d: tmap function takes two arguments.\r", call->line) | Done(call, type);
  return Done(call, type);
}

// Component functions: the operation on each of the four components of one VECTOR argument.
template <double (*Op)(double)>
int32_t Component(Compiler* c, const char* name, Node* call, int32_t scope, ValueType** type) {
  if (int32_t e = OneVectorArg(c, name, call, scope, type); e || c->stopped) return e;
  // All four components are converted, whatever the count, so those beyond it stay in step with
  // the rest. The operations check nothing: sqrt of -1 gives NaN, whereas Log records a message.
  for (double& d : call->value.d) d = Op(d);
  return Done(call, type);
}

double Round(double x) { return x - std::trunc(x) < 0.5 ? std::floor(x) : std::ceil(x); }
double Square(double x) { return x * x; }
// The factors are pi / 180 and 180 / pi, so 180 degrees gives about 3.14159 and the two functions
// undo each other up to rounding.
double DegToRad(double x) { return x * 0.017453292519943295; }
double RadToDeg(double x) { return x * 57.29577951308232; }
// Plain wrappers give Component one exact double(double) function for its template argument; the
// std functions of the same names are overloaded.
double Ceil(double x) { return std::ceil(x); }
double Floor(double x) { return std::floor(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Sin(double x) { return std::sin(x); }
double Asin(double x) { return std::asin(x); }
double Cos(double x) { return std::cos(x); }
double Acos(double x) { return std::acos(x); }
double Tan(double x) { return std::tan(x); }
double Atan(double x) { return std::atan(x); }
double Abs(double x) { return std::fabs(x); }
double Exp(double x) { return std::exp(x); }

#define COMPONENT(fn, name, op) \
  HANDLER(fn) {                 \
    (void)lvalue;               \
    return Component<op>(c, name, call, scope, type); \
  }
COMPONENT(CeilF, "ceil", Ceil)
COMPONENT(FloorF, "floor", Floor)
COMPONENT(RoundF, "round", Round)
COMPONENT(SqrtF, "sqrt", Sqrt)
COMPONENT(SquareF, "square", Square)
COMPONENT(SinF, "sin", Sin)
COMPONENT(AsinF, "asin", Asin)
COMPONENT(CosF, "cos", Cos)
COMPONENT(AcosF, "acos", Acos)
COMPONENT(TanF, "tan", Tan)
COMPONENT(AtanF, "atan", Atan)
COMPONENT(AbsF, "abs", Abs)
COMPONENT(ExpF, "exp", Exp)
COMPONENT(NoiseF, "noise", Atan)
COMPONENT(DegToRadF, "deg_to_rad", DegToRad)
COMPONENT(RadToDegF, "rad_to_deg", RadToDeg)

HANDLER(Log) {
  (void)lvalue;
  if (int32_t e = OneVectorArg(c, "log", call, scope, type); e || c->stopped) return e;
  for (double& d : call->value.d) {
    // Written as !(d > 0) so that NaN is refused together with zero and negative numbers; d <= 0
    // would let it through.
    if (!(d > 0)) return c->Fail(call, "line %d: illegal argument to log function: %lf\r", call->line, d) | Done(call, type);
    d = std::log(d);
  }
  return Done(call, type);
}

// Hands back the argument nodes rather than copies. When it returns 0 and nothing has stopped,
// both are non-null VECTORs and the call's type is set, but its value is still the caller's to
// fill.
int32_t TwoVectors(Compiler* c, const char* name, Node* call, int32_t scope, ValueType** type, Node** a, Node** b) {
  Args args{};
  static const int32_t kVV[] = {kVector, kVector};
  if (int32_t e = GatherArgs(c, name, 2, kVV, args, call, scope, type); e || c->stopped) return e;
  *a = args[0];
  *b = args[1];
  call->type = c->T(kVector);
  return 0;
}

// A macro because it has to return from the handler itself and leave names in its scope. `a` and
// `b` refer to the argument nodes and `r` to the call's own value, so writing r does not disturb
// the operands.
#define TWO(name)                                                         \
  Node *A = nullptr, *B = nullptr;                                        \
  (void)lvalue;                                                           \
  if (int32_t e = TwoVectors(c, name, call, scope, type, &A, &B); e || c->stopped) return e; \
  const Value& a = A->value;                                              \
  const Value& b = B->value;                                              \
  Value& r = call->value;

HANDLER(Atan2) {
  TWO("atan2")
  for (int i = 0; i < 4; ++i) r.d[i] = b.d[i] == 0.0 ? 0.0 : std::atan2(a.d[i], b.d[i]);
  // The longer operand decides the length: a number combined with a three-component vector gives
  // three components.
  r.count = a.count > b.count ? a.count : b.count;
  return Done(call, type);
}

HANDLER(Pow) {
  TWO("pow")
  Value out{};
  // The result is built aside and copied into r at the end, so a refused component leaves the
  // call's value as it was.
  out.count = a.count > b.count ? a.count : b.count;
  for (int i = 0; i < 4; ++i) {
    const double x = a.d[i], y = b.d[i];
    // Refuses what has no finite real result: zero to a power that is not positive, including 0 to
    // the 0, and a negative base with a fractional exponent. So (-2, 3) passes and gives -8, while
    // (-8, 0.5) is reported.
    if ((x == 0 && !(y > 0)) || (x < 0 && std::floor(y) != y))
      return c->Fail(call, "line %d: illegal arguments to pow function: (%lf, %lf)\r", call->line, x, y) | Done(call, type);
    out.d[i] = std::pow(x, y);
  }
  r = out;
  return Done(call, type);
}

HANDLER(Fmod) {
  TWO("fmod")
  for (int i = 0; i < 4; ++i) r.d[i] = b.d[i] == 0.0 ? 0.0 : std::fmod(a.d[i], b.d[i]);
  // As in pow, the longer operand sets the count. In the loop above, a zero divisor gives 0 for
  // that component where std::fmod would give NaN.
  r.count = a.count > b.count ? a.count : b.count;
  return Done(call, type);
}

HANDLER(Dot) {
  TWO("dot")
  if (a.count != b.count)
    return c->Fail(call, "line %d: dot function: dimensions of vectors don't match. (%d, %d)\r", call->line, a.count, b.count) |
           Done(call, type);
  double sum = 0;
  // Only the components within the count are summed, so the filled ones beyond it do not add to
  // the product: {1, 2} and {3, 4} give 3 + 8 = 11.
  for (int i = 0; i < a.count && i < 4; ++i) sum += a.d[i] * b.d[i];
  SetAll(r, sum);
  return Done(call, type);
}

HANDLER(Cross) {
  TWO("cross")
  if (a.count != b.count)
    return c->Fail(call, "line %d: cross function: dimensions of vectors don't match. (%d, %d)\r", call->line, a.count,
                   b.count) |
           Done(call, type);
  if (a.count != 3)
    return c->Fail(call, "line %d: cross product only works for 3 dimensional vectors\r", call->line) | Done(call, type);
  Value out{};
  // The usual right-handed product: {1, 0, 0} and {0, 1, 0} give {0, 0, 1}. The fourth component
  // then repeats the third.
  out.d[0] = a.d[1] * b.d[2] - a.d[2] * b.d[1];
  out.d[1] = a.d[2] * b.d[0] - a.d[0] * b.d[2];
  out.d[2] = a.d[0] * b.d[1] - a.d[1] * b.d[0];
  out.d[3] = out.d[2];
  out.count = 3;
  r = out;
  return Done(call, type);
}

HANDLER(Dist) {
  TWO("dist")
  double sum = 0;
  // The sum runs over the count of the first vector: {0, 0} and {3, 4} give 9 + 16 = 25 and so a
  // distance of 5.
  for (int i = 0; i < a.count && i < 4; ++i) sum += (b.d[i] - a.d[i]) * (b.d[i] - a.d[i]);
  SetAll(r, std::sqrt(sum));
  return Done(call, type);
}

// Leaves the vector itself in call->value and gives the length separately, because Normalize needs
// both while Length overwrites the vector. Components beyond the count do not add to the length.
int32_t LengthOf(Compiler* c, const char* name, Node* call, int32_t scope, ValueType** type, double* length) {
  Args args{};
  static const int32_t kV[] = {kVector};
  if (int32_t e = GatherArgs(c, name, 1, kV, args, call, scope, type); e || c->stopped) return e;
  call->value = args[0]->value;
  call->type = c->T(kVector);
  double sum = 0;
  for (int i = 0; i < call->value.count && i < 4; ++i) sum += call->value.d[i] * call->value.d[i];
  *length = std::sqrt(sum);
  return 0;
}

HANDLER(Length) {
  (void)lvalue;
  double l = 0;
  if (int32_t e = LengthOf(c, "length", call, scope, type, &l); e || c->stopped) return e;
  SetAll(call->value, l);
  return Done(call, type);
}

HANDLER(Normalize) {
  (void)lvalue;
  double l = 0;
  if (int32_t e = LengthOf(c, "normalize", call, scope, type, &l); e || c->stopped) return e;
  Value& v = call->value;
  // A zero vector stays zero, as dividing by its length would give NaN. Otherwise {3, 4} has
  // length 5 and becomes {0.6, 0.8}, and FillRest then renews the components beyond the count.
  if (l == 0) {
    for (double& d : v.d) d = 0;
  } else {
    for (int i = 0; i < v.count && i < 4; ++i) v.d[i] /= l;
    FillRest(v);
  }
  return Done(call, type);
}

// Layer functions: the layer from argument 1.
int32_t LayerArg(Compiler* c, const char* name, int32_t n, const int32_t* expected, Node* call, int32_t scope,
                 ValueType** type, Node** args, BEE_LayerH* layer) {
  if (int32_t e = GatherArgs(c, name, n, expected, args, call, scope, type); e || c->stopped) return e;
  int16_t number = 0;
  if (!SmallInt(c, args[0], &number))
    return c->Fail(call, "line %d: argument 1 to %s function incorrect type, expected a layer name or number\r",
                   args[0]->line, name) | Done(call, type);
  // A number that names no layer comes back as a null layer and not as an error code, so both have
  // to be tested.
  if (int32_t e = c->GetLayer(number, layer)) return e;
  if (!*layer) return ReportInvalidLayer(c, call, name, args[0]->line, number) | Done(call, type);
  call->type = c->T(kVector);
  return 0;
}

HANDLER(LayerSize) {
  (void)lvalue;
  Args args{};
  static const int32_t kA[] = {kAny};
  BEE_LayerH layer = nullptr;
  if (int32_t e = LayerArg(c, "layer_size", 1, kA, call, scope, type, args, &layer); e || c->stopped) return e;
  int16_t w = 0, h = 0;
  // The size is that of the layer's source item, so the layer's own scaling does not enter into
  // it.
  if (int32_t e = BEE_GetItemDimensions((*layer)->sourceItem, &w, &h)) return e;
  call->value = Value{};
  call->value.d[0] = w;
  call->value.d[1] = h;
  call->value.count = 2;
  return Done(call, type);
}

int32_t Transform(Compiler* c, const char* name, bool toComp, Node* call, int32_t scope, ValueType** type) {
  Args args{};
  static const int32_t kAV[] = {kAny, kVector};
  BEE_LayerH layer = nullptr;
  if (int32_t e = LayerArg(c, name, 2, kAV, call, scope, type, args, &layer); e || c->stopped) return e;
  // The layer's transform is keyed in its own time, which an offset or stretch moves off the composition's.
  TDB_TimeRecord t{};
  if (int32_t e = BEE_CompToLayerTime(layer, &c->currentTime, &t)) return e;
  // The whole argument is copied first, so the result keeps its count; only the two transformed
  // coordinates and the fill after them are then replaced.
  call->value = args[1]->value;
  double point[2] = {call->value.d[0], call->value.d[1]};
  const int32_t e = toComp ? BEE_TransformFloatPointSourceToComp(layer, &t, point)
                           : BEE_TransformFloatPointCompToSource(layer, &t, point, 0);
  if (e) return e;
  call->value.d[0] = point[0];
  call->value.d[1] = point[1];
  call->value.d[2] = call->value.d[3] = point[1];
  return Done(call, type);
}

HANDLER(LayerToComp) {
  (void)lvalue;
  return Transform(c, "layer_to_comp", true, call, scope, type);
}
HANDLER(CompToLayer) {
  (void)lvalue;
  return Transform(c, "comp_to_layer", false, call, scope, type);
}

HANDLER(Print) {
  (void)lvalue;
  if (int32_t e = OneVectorArg(c, "print", call, scope, type); e || c->stopped) return e;
  const Value& v = call->value;
  int32_t e = 0;
  // A single number is printed bare and a vector in braces: {1, 2, 3} comes from two passes of the
  // loop for "1, 2, " and the last line for "3}". The loop stops at the first write error, and the
  // index of the last component is held to 3.
  if (v.count <= 1) {
    e = c->messages->Printf("print: line %d: %g\r", call->line, v.d[0]);
  } else {
    e = c->messages->Printf("print: line %d: {", call->line);
    for (int i = 0; i < v.count - 1 && i < 3 && e == 0; ++i) e = c->messages->Printf("%g, ", v.d[i]);
    if (e == 0) e = c->messages->Printf("%g}\r", v.d[v.count > 4 ? 3 : v.count - 1]);
  }
  c->Stop(call);
  *type = call->type;
  return e;
}

HANDLER(Halt) {
  (void)scope, (void)lvalue;
  // Ends the evaluation without a message. The 0 keeps it from looking like a host error, so
  // callers learn of it only through c->stopped.
  c->Stop(call);
  *type = call->type;
  return 0;
}

// random: the host's generator, never seeded here; count stays V's.
HANDLER(RandomF) {
  (void)lvalue;
  if (int32_t e = OneVectorArg(c, "random", call, scope, type); e || c->stopped) return e;
  // The dimension has to be read out first, because the loop below overwrites component 0 with a
  // random number.
  const int32_t n = TruncToInt32(call->value.d[0]);
  if (n > 4 || n < 1) return c->Fail(call, "line %d: dimension be between 1 and %d.\r", call->line, 4) | Done(call, type);
  // Components 0 to n - 1 are drawn separately and the rest repeat the last one drawn: with n = 2,
  // components 2 and 3 equal component 1. A draw of 0 maps to 32767 / 65536, about 0.5.
  for (int32_t i = 0; i < 4; ++i) call->value.d[i] = i < n ? (Random() + 32767) / 65536.0 : call->value.d[n - 1];
  return Done(call, type);
}

HANDLER(LayerTimeBounds) {
  (void)lvalue;
  Args args{};
  static const int32_t kA[] = {kAny};
  BEE_LayerH layer = nullptr;
  if (int32_t e = LayerArg(c, "layer_time_bounds", 1, kA, call, scope, type, args, &layer); e || c->stopped) return e;
  call->value = Value{};
  for (int32_t which = 0; which < 2; ++which) {
    TDB_TimeRecord t{}, comp{};
    if (int32_t e = BEE_GetLayerTime(layer, which, &t, nullptr)) return e;
    // The bound is asked for in layer time and converted, so that both results are in composition
    // seconds and can be compared with time().
    if (int32_t e = BEE_LayerToCompTime(layer, &t, &comp)) return e;
    call->value.d[which] = c->Seconds(comp);
  }
  call->value.count = 2;
  return Done(call, type);
}

// The RMS of each channel of one sample step's sound, over 32767; a world of no frames is silent.
int32_t Amplitude(Compiler* c, Node* call, SND_WorldH world, ValueType** type) {
  call->value = Value{};
  call->value.count = 2;
  call->type = c->T(kVector);
  // A null world is answered with the zeros set above; there is nothing to lock or dispose.
  if (!world) return Done(call, type);
  int32_t e = SND_LockBuffer(0, world);
  const int32_t n = (*world)->frameCount;
  if (e == 0 && n > 0) {
    double sum[2] = {};  // squares of 16-bit samples overflow 32 bits within a second
    // The two channels are interleaved, so frame i has its samples at 2 * i and 2 * i + 1.
    const int16_t* samples = *(*world)->samples;
    for (int32_t i = 0; i < n; ++i)
      for (int ch = 0; ch < 2; ++ch) sum[ch] += double(samples[2 * i + ch]) * samples[2 * i + ch];
    // A steady sample value of 16384 gives 16384 / 32767, about 0.5. A steady -32768 comes out
    // slightly above 1.
    for (int ch = 0; ch < 2; ++ch) call->value.d[ch] = std::sqrt(sum[ch] / n) * (1.0 / 32767);
    call->value.d[2] = call->value.d[3] = call->value.d[1];
  }
  // The world is disposed in the initialiser, so this happens even when locking failed. The
  // condition only chooses the code: an earlier error is kept, and a disposal error counts when
  // there was none.
  if (int32_t disposed = SND_DisposeWorld(world); e == 0) e = disposed;
  return e ? e : Done(call, type);
}

// The rate is in 16.16 fixed point: 44100 is 0xAC44, placed in the high half. That exceeds a
// signed 32-bit number, hence the unsigned literal and the cast.
constexpr SND_SampleInfo kSoundFormat{int32_t(0xAC440000u), 2, 2, 2};  // 44100 Hz, two 16-bit channels

HANDLER(CompAudio) {
  (void)scope, (void)lvalue;
  if (Arg(call, 0))
    return c->Fail(call, "line %d: comp_audio_amplitude function takes no arguments.\r", call->line) | Done(call, type);
  if (!BEEp_ItemHasAudio(c->composition))
    return c->Fail(call, "line %d: comp_audio_amplitude invoked on composition with no audio.\r", call->line) |
           Done(call, type);
  SND_WorldH world = nullptr;
  // The sound covers one sampling step from the current time, so a longer step averages over more
  // sound.
  if (int32_t e = BEE_RenderCompSound(c->composition, &c->currentTime, &c->step, &kSoundFormat, &world)) return e;
  return Amplitude(c, call, world, type);
}

HANDLER(LayerAudio) {
  (void)lvalue;
  Args args{};
  static const int32_t kA[] = {kAny};
  BEE_LayerH layer = nullptr;
  if (int32_t e = LayerArg(c, "layer_audio_amplitude", 1, kA, call, scope, type, args, &layer); e || c->stopped)
    return e;
  // A layer counts as silent either because its source has no sound or because its audio switch is
  // off; both give the same message.
  if (!BEEp_ItemHasAudio((*layer)->sourceItem) || !((*layer)->layerSwitches & kLayerAudioOn)) {
    BEE_LayerInfo info{};
    if (int32_t e = BEE_GetLayerInfo(layer, &info)) {
      c->Stop(call);
      return e;
    }
    info.name[sizeof info.name - 1] = info.sourceName[sizeof info.sourceName - 1] = 0;
    // The layer's own name is used when it has one, otherwise the name of its source.
    return c->Fail(call, "line %d: layer_audio_amplitude: layer \"%s\" has no audio\r", call->line,
                   info.name[0] ? info.name : info.sourceName) |
           Done(call, type);
  }
  SND_WorldH world = nullptr;
  if (int32_t e = BEE_RenderLayerSound(layer, &c->currentTime, &c->step, &kSoundFormat, &world)) return e;
  return Amplitude(c, call, world, type);
}

}  // namespace

// Each row gives the name in the program, the handler and a result type; tmap has kNone because
// its type is that of its second argument. Two spellings may share a handler, as comp_audio and
// comp_audio_amplitude do. Keep the size in step with the rows: too many do not compile, and too
// few leave empty entries with a null name and handler at the end.
const Builtin kBuiltins[50] = {
    {"time", Time, kVector}, {"value", Value_, kProperty}, {"pop_layer", PopLayer, kInt},
    {"pop_property", PopProperty, kInt}, {"pop_channel", PopChannel, kInt}, {"tmap", Tmap, kNone},
    {"log", Log, kVector}, {"ceil", CeilF, kVector}, {"floor", FloorF, kVector}, {"round", RoundF, kVector},
    {"sqrt", SqrtF, kVector}, {"square", SquareF, kVector}, {"sin", SinF, kVector}, {"asin", AsinF, kVector},
    {"cos", CosF, kVector}, {"acos", AcosF, kVector}, {"tan", TanF, kVector}, {"atan", AtanF, kVector},
    {"random", RandomF, kVector}, {"abs", AbsF, kVector}, {"exp", ExpF, kVector}, {"noise", NoiseF, kVector},
    {"comp_to_layer", CompToLayer, kVector}, {"layer_to_comp", LayerToComp, kVector},
    {"deg_to_rad", DegToRadF, kVector}, {"rad_to_deg", RadToDegF, kVector}, {"frame_to_time", FrameToTime, kVector},
    {"atan2", Atan2, kVector}, {"pow", Pow, kVector}, {"fmod", Fmod, kVector}, {"dot", Dot, kVector},
    {"cross", Cross, kVector}, {"dist", Dist, kVector}, {"normalize", Normalize, kVector},
    {"length", Length, kVector}, {"velocity", Velocity, kProperty}, {"in_tangent", InTangent, kProperty},
    {"out_tangent", OutTangent, kProperty}, {"tangent", Tangent, kVector}, {"comp_audio", CompAudio, kVector},
    {"comp_audio_amplitude", CompAudio, kVector}, {"layer_audio", LayerAudio, kVector},
    {"layer_audio_amplitude", LayerAudio, kVector}, {"layer_size", LayerSize, kVector},
    {"layer_time_bounds", LayerTimeBounds, kVector}, {"print", Print, kVector}, {"frame_num", FrameNum, kVector},
    {"sample_num", SampleNum, kVector}, {"effect_value", EffectValue, kInt}, {"halt", Halt, kError},
};

}  // namespace orv::kinescript
