// SPDX-License-Identifier: MIT
// One run of a program: objects, parse, sampling loop, commit, disposal.
#include "run_core.h"

#include <cmath>

#include "capture.h"
#include "compiler.h"
#include "engine_records.h"
#include "numeric.h"

namespace orv::kinescript {

// Carries one program text through a whole run: RunCore owns the objects, Run makes and parses
// them, Sample evaluates the tree over the time range, and Commit hands the written streams over.
// The parser and the compiler share one string table, hash table, source and message buffer. A
// nonzero code ends the run early and lands in the result's `failure`. RunCore keeps the objects
// alive until it has copied positions and message length out of them. The step of a sample rate is
// worked out here too, apart from the run.
TDB_TimeRecord StepForRate(const TDB_TimeRecord& frameDuration, double samplesPerSecond) {
  TDB_TimeRecord step{0, frameDuration.timeScale};
  // Written as a negated test so that a NaN rate is caught along with zero and negative ones.
  if (!(samplesPerSecond > 0) || !std::isfinite(samplesPerSecond)) return step;
  // With a time scale of 30 and 8 samples a second this is 3.75, cut to 3; at 100 a second it is
  // 0.3, cut to 0, which MakeObjects refuses.
  const double units = double(frameDuration.timeScale) * (1.0 / samplesPerSecond);
  // Compared as a double before the conversion, so a very small rate gives the largest step
  // instead of overflowing.
  step.timeValue = units < 2147483647.0 ? TruncToInt32(units) : 2147483647;
  return step;
}

namespace {

// The objects of one run, disposed in the order the run ends them.
struct RunObjects {
  Buf* source = nullptr;
  Buf* messages = nullptr;
  StringTable* strings = nullptr;
  HashTable* hash = nullptr;
  Parser* parser = nullptr;
  Node* tree = nullptr;
  Compiler* compiler = nullptr;

  // Runs on early failures too, when the later members are still null.
  ~RunObjects() {
    DisposeObject(tree);
    DisposeObject(compiler);
    DisposeObject(parser);
    DisposeObject(hash);
    DisposeObject(strings);
    DisposeObject(source);
    DisposeObject(messages);
  }
};

// Stores each object in `o` as soon as it is made, so a failure halfway leaves the earlier ones to
// the destructor.
int32_t MakeObjects(RunObjects& o, char* text, int32_t size, const RunSettings& s, char* messageBytes) {
  // The size counts the terminating zero: an empty program has size 1.
  if (!text || size < 1 || text[size - 1] != 0) return kHostErrParam;
  // A step that does not advance would sample one instant for ever.
  if (!s.keyframesOnly && s.step.timeValue <= 0) return kHostErrParam;
  if (!(o.source = NewObject<Buf>())) return kErrMemory;
  o.source->Init(text, size);
  if (!(o.messages = NewObject<Buf>())) return kErrMemory;
  o.messages->Init(messageBytes, kMessageBytes);
  if (!(o.strings = NewObject<StringTable>())) return kErrMemory;
  if (int32_t e = o.strings->Init(1024, 1024)) return e;
  if (!(o.hash = NewObject<HashTable>())) return kErrMemory;
  if (int32_t e = o.hash->Init(o.strings, 211)) return e;
  if (!(o.parser = NewObject<Parser>())) return kErrMemory;
  return o.parser->Init();
}

RunParameters Parameters(const RunSettings& s, const RunObjects& o) {
  RunParameters p{};
  p.composition = s.composition;
  p.start = s.start;
  p.end = s.end;
  p.step = s.step;
  p.strings = o.strings;
  p.hash = o.hash;
  p.source = o.source;
  p.messages = o.messages;
  for (int i = 0; i < 2; ++i) {
    p.layerChoice[i] = s.layerChoice[i];
    p.propertyChoice[i] = s.propertyChoice[i];
    p.channelChoice[i] = s.channelChoice[i];
  }
  p.keyframesOnly = s.keyframesOnly;
  return p;
}

// The sampling loop, run at least once; *interrupted when a poll found the user's stop request.
int32_t Sample(Compiler* c, Node* tree, const RunSettings& s, const RunHooks& hooks, RunResult* r, bool* interrupted) {
  TDB_TimeRecord total{};
  if (int32_t e = TDB_SubTime(&s.end, &s.start, 0, &total)) return e;
  bool more = true;
  do {
    ValueType* type = nullptr;
    if (int32_t e = c->evaluate(tree, 0, false, &type)) return e;
    TDB_TimeRecord time{}, elapsed{};
    // Gives the time of the next sample, so progress counts the sample just evaluated as done.
    if (int32_t e = c->NextSampleTime(&time, &more)) return e;
    if (int32_t e = TDB_SubTime(&time, &s.start, 0, &elapsed)) return e;
    if (hooks.progress) hooks.progress(hooks.context, elapsed, total);
    ++r->samples;
    // Polls at samples 10, 20 and so on; a run of fewer than ten never polls here.
    if (r->samples % kSamplesPerPoll == 0 && AbortInQueue() != 0) *interrupted = true;
  } while (!c->stopped && more && !*interrupted);
  return 0;
}

// One undo group: the keyframe selection cleared, then the written streams handed over.
int32_t Commit(Compiler* c, BEE_ItemH composition) {
  if (int32_t e = BEE_StartGroup(kRunGroupName, 0)) return e;
  SetSelectionBlock clear{nullptr, composition};
  BEE_DoCommand(SetSelection, &clear);  // a selection left standing harms nothing
  // The error is held until the group is closed, so a failed commit does not leave it open.
  const int32_t e = c->CommitStreams();
  BEE_EndGroup();
  return e;
}

RunOutcome Run(RunObjects& o, char* text, int32_t size, const RunSettings& s, const RunHooks& hooks, RunResult* r) {
  if ((r->failure = MakeObjects(o, text, size, s, r->messages))) return RunOutcome::Failed;
  // The compiler declares its names before the scanner enters the keywords.
  const RunParameters parameters = Parameters(s, o);
  if (!(o.compiler = NewObject<Compiler>())) {
    r->failure = kErrMemory;
    return RunOutcome::Failed;
  }
  if ((r->failure = o.compiler->Init(&parameters))) return RunOutcome::Failed;
  if ((r->failure = o.parser->ParseProgram(o.source, o.messages, o.strings, o.hash, &o.tree))) return RunOutcome::Failed;
  // Taken before the syntax check, because RunCore selects the line from it.
  r->parserPos = o.parser->pos;
  if ((r->syntaxError = o.parser->syntaxError)) return RunOutcome::SyntaxError;
  if (hooks.samplingStarts) hooks.samplingStarts(hooks.context);
  bool interrupted = false;
  if ((r->failure = Sample(o.compiler, o.tree, s, hooks, r, &interrupted))) return RunOutcome::Failed;
  DisposeObject(o.tree);
  // Cleared so that the destructor does not dispose the tree a second time.
  o.tree = nullptr;
  // Leaving here skips Commit, so a stopped or interrupted run hands over no streams.
  if (o.compiler->stopped || interrupted) {
    FlushEvents(0xFFFF, 0);
    // A stop request met inside the compiler counts as Interrupted, though `stopped` is set as
    // well.
    return o.compiler->stopped && !o.compiler->interrupted ? RunOutcome::Stopped : RunOutcome::Interrupted;
  }
  if ((r->failure = Commit(o.compiler, s.composition))) {
    r->commitFailed = true;
    return RunOutcome::Failed;
  }
  return RunOutcome::Committed;
}

}  // namespace

void RunCore(char* text, int32_t size, const RunSettings& settings, const RunHooks& hooks, RunResult* result) {
  *result = RunResult{};
  RunObjects objects;
  result->outcome = Run(objects, text, size, settings, hooks, result);
  if (objects.messages) result->messageLength = objects.messages->pos;
  if (result->syntaxError) {
    result->selectPos = result->parserPos;
  } else if (objects.compiler) {
    result->stopped = objects.compiler->stopped && !objects.compiler->interrupted;
    result->errorPos = objects.compiler->errorPos;
    // A stop without an error position leaves `selectPos` at -1, and no line is selected.
    if (result->stopped && result->errorPos != -1) result->selectPos = result->errorPos;
  }
}

}  // namespace orv::kinescript
