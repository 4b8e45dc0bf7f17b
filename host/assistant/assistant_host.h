// SPDX-License-Identifier: MIT
// The assistant host as tests and the front end drive it: the project in value form, the engine's
// live state, the undo stack, and the instrumentation (call log, failure injection, scripted stop
// requests, ledgers). The operations the modules call are in host_api.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_api.h"

namespace orv::gp {
inline bool operator==(const TDB_TimeRecord& a, const TDB_TimeRecord& b) {
  return a.timeValue == b.timeValue && a.timeScale == b.timeScale;
}
inline bool operator==(const TDB_Ratio& a, const TDB_Ratio& b) { return a.num == b.num && a.den == b.den; }
}  // namespace orv::gp

namespace orv::host::assist {

using gp::TDB_Ratio;
using gp::TDB_TimeRecord;

struct KeyValue {
  int32_t time = 0;  // in the stream's keyTimeScale
  double value[4] = {};
  uint8_t inCode = 1, outCode = 1;  // 1 linear; 0 and 2 follow the velocities
  double inVelocity[4] = {}, outVelocity[4] = {};  // value units per second
  double inTangent[4] = {}, outTangent[4] = {};    // spatial handles, relative to the key
  uint32_t flags = 0;
  bool operator==(const KeyValue&) const = default;
};

struct StreamValue {
  int16_t index = 0;
  std::string name;
  int16_t dimensions = 1;
  uint32_t flags = 0;  // gp::StreamConstant, gp::StreamSpatial, ...
  uint32_t keyTimeScale = 600;
  int16_t kind = 0;
  double constant[4] = {};  // the value while the stream has no keys
  std::vector<KeyValue> keys;  // ascending times, no two alike
  bool operator==(const StreamValue&) const = default;
};

struct LayerValue {
  std::string name;
  TDB_TimeRecord offset{0, 1};   // composition time of layer time 0
  TDB_Ratio stretch{1, 1};       // composition seconds per layer second; negative plays backwards
  std::vector<StreamValue> streams;  // ascending index
  int16_t sourceWidth = 0, sourceHeight = 0;  // the source's size; 0: the composition's
  bool operator==(const LayerValue&) const = default;
};

struct SelectedKeys {
  int32_t layer = 0;  // index in the composition
  int16_t stream = 0;
  std::vector<int16_t> keys;  // ascending
  bool operator==(const SelectedKeys&) const = default;
};

struct CompValue {
  std::string name;
  int16_t width = 640, height = 480;
  TDB_TimeRecord frameDuration{1, 30};
  TDB_TimeRecord duration{10, 1};
  std::vector<LayerValue> layers;
  std::vector<SelectedKeys> selection;
  std::vector<TDB_TimeRecord> workArea;  // {start, end}; empty: the whole composition
  bool operator==(const CompValue&) const = default;
};

struct ProjectValue {
  std::vector<CompValue> comps;
  int32_t activeComp = -1, activeLayer = -1;  // the active layer is activeLayer of comps[activeComp]
  bool operator==(const ProjectValue&) const = default;
};

/// Checks a project for what the engine cannot hold; returns an empty text when it is sound,
/// else what is wrong and where ("comps[0].layers[1].streams[2]: ...").
std::string ValidateProject(const ProjectValue& project);

/// Runs fn(context) inside a host failure frame: answers the code a FailMirnErr brought back to
/// the frame, or 0. What the module leaves (groups, ledgers) is the caller's to check.
int32_t RunInHostFrame(void (*fn)(void* context), void* context);

/// Puts the host back to its start: no project, no menus, no balls, empty log and undo stack,
/// no dialog answers or dialog history.
void ResetHost();
/// Replaces the engine's project and empties the undo stack; throws std::invalid_argument with
/// ValidateProject's text.
void LoadProject(const ProjectValue& project);
/// The engine's project as it stands.
ProjectValue SaveProject();

gp::BEE_ItemH CompHandle(int32_t comp);
gp::BEE_LayerH LayerHandle(int32_t comp, int32_t layer);
void SetActiveLayer(int32_t comp, int32_t layer);  // -1, -1: none

/// Undo stack: one entry per closed group, newest last.
std::vector<std::string> UndoNames();
/// Undoes the newest group: streams and selection return exactly to their state before it.
bool Undo();

// Instrumentation.
struct HostCall {
  std::string name;
  std::string args;
};
const std::vector<HostCall>& CallLog();
void ClearCallLog();
/// Host calls that can fail (those answering an error code) made since the last ClearCallLog.
int32_t FallibleCallCount();
/// Makes the nth fallible call from now (counted from 1) answer `code` without doing its work;
/// calls that release something still release it. An empty routine counts every routine.
void InjectFailure(int32_t nth, int32_t code, const std::string& routine = "");
void ClearInjection();
/// Answers of AbortInQueue, one per call; calls beyond the script answer 0.
void ScriptAbort(std::vector<int32_t> answers);

/// Objects that the modules own now (selections, stream copies, handles), by kind.
struct Ownership {
  int32_t selections = 0, lists = 0, streams = 0, handles = 0, balls = 0, lockedLists = 0, openResFiles = 0;
  bool operator==(const Ownership&) const = default;
};
Ownership ModuleOwnership();
bool GroupOpen();

/// Problems the host noticed: a wrapper called without its G_inCoDE raise, an edit outside an undo
/// group, a key edit on a live stream, "Exception Underflow". Cleared by TakeProblems.
std::vector<std::string> TakeProblems();

// What the modules showed.
struct MenuItem {
  int32_t command = 0;
  std::string text;
  int32_t menu = 0, position = 0;
  bool enabled = false;
};
const std::vector<MenuItem>& MenuItems();
const std::vector<std::string>& StatusHistory();
const std::vector<std::string>& Reports();

}  // namespace orv::host::assist
