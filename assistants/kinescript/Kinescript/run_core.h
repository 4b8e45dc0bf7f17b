// SPDX-License-Identifier: MIT
// One run of a program without any pane: make the run's objects, parse, sample from the start to
// the end of the range, and commit the written streams in one undo group. The dialog's Apply wraps
// it, showing the messages and selecting the line the result names.
#pragma once

#include <cstdint>

#include "host_api.h"

namespace orv::kinescript {

using gp::BEE_ItemH;
using gp::TDB_TimeRecord;

/// The name of the undo group a committed run makes.
inline constexpr const char* kRunGroupName = "Kinescript";
/// Bytes of the run's message buffer.
inline constexpr int32_t kMessageBytes = 1024;
/// The stop request is polled every this many samples,
inline constexpr int32_t kSamplesPerPoll = 10;
/// and inside a loop every this many evaluation steps (nodes evaluated), so that one sample's
/// loops, which may run a million passes, can be stopped too.
inline constexpr uint32_t kStepsPerPoll = 4096;

/// What a run takes from the dialog's settings and popups.
struct RunSettings {
  BEE_ItemH composition = nullptr;
  TDB_TimeRecord start{}, end{}, step{};
  int32_t layerChoice[2] = {};     // item chosen in each layer popup, minus one
  int16_t propertyChoice[2] = {};  // a property code
  int16_t channelChoice[2] = {};   // -2 "All", else the dimension
  uint8_t keyframesOnly = 0;
};

/// Pane work the wrapper does while the run goes on; either may be null.
struct RunHooks {
  void* context = nullptr;
  /// The program parsed and sampling starts (the word popups go, the progress bar comes).
  void (*samplingStarts)(void* context) = nullptr;
  /// After every sample: the time from the start to the next sample, and the whole range.
  void (*progress)(void* context, const TDB_TimeRecord& elapsed, const TDB_TimeRecord& total) = nullptr;
};

enum class RunOutcome : int32_t {
  Committed,     // every sample succeeded and the written streams are the host's
  SyntaxError,   // the parser's message is in the buffer
  Stopped,       // a run-time error, print or halt
  Interrupted,   // the user's stop request
  Failed,        // a host call or a script object failed (`failure` holds its code)
};

struct RunResult {
  RunOutcome outcome = RunOutcome::Failed;
  char messages[kMessageBytes] = {};
  int32_t messageLength = 0;   // the text is messages[0 .. messageLength), not terminated
  bool syntaxError = false;
  int32_t parserPos = 0;       // where the parser stopped
  bool stopped = false;        // the compiler stopped
  int32_t errorPos = -1;       // the node of the first run-time error
  int32_t selectPos = -1;      // the character whose line to select; -1 none
  int32_t samples = 0;         // samples evaluated
  int32_t failure = 0;         // the host or object error that ended the run; never shown
  bool commitFailed = false;   // the failure came while the written streams were handed over
  bool runFinished() const { return outcome == RunOutcome::Committed; }
};

/// The step of a sample rate: the composition's frame time scale over the rate truncated toward
/// zero, in that scale (0 when the rate is not a positive finite number or is beyond the scale).
TDB_TimeRecord StepForRate(const TDB_TimeRecord& frameDuration, double samplesPerSecond);

/// Runs `text` (`size` bytes, the last of which is the terminating zero) over the settings.
/// Whatever the outcome, every object of the run is disposed before it returns; only a committed
/// run changes the composition.
void RunCore(char* text, int32_t size, const RunSettings& settings, const RunHooks& hooks, RunResult* result);

}  // namespace orv::kinescript
