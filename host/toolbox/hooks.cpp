// SPDX-License-Identifier: MIT
// The toolbox's state, its trace, faults and failure gate, and the host's hooks for tests.
#include <cstdio>

#include "toolbox_state.h"

namespace orv::toolbox::detail {

// Function-local static, so the state is built on first use and every caller shares the one
// instance.
State& S() {
  static State state;
  return state;
}

// Measures and formats in one pass: 255 characters or fewer fit the stack buffer, while 256 or
// more take a second pass into a string of the exact size. An encoding error gives an empty
// string.
std::string Format(const char* fmt, va_list args) {
  char buffer[256];
  va_list copy;
  // The first vsnprintf consumes its list, so it gets the copy and args stays fresh for the second
  // pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n), '\0');
  // The size includes the terminator, which lands on the string's own trailing null.
  std::vsnprintf(text.data(), text.size() + 1, fmt, args);
  return text;
}

static std::string Line(const char* name, const std::string& args) {
  return args.empty() ? std::string(name) : std::string(name) + ' ' + args;
}

void Trace(const char* name) {
  if (S().tracing) S().trace.emplace_back(name);
}

// Returns true when the gate wants this call to fail. The line is traced before the gate is asked,
// so a refused call still shows.
bool TraceFailable(const char* name) {
  State& s = S();
  if (s.tracing) s.trace.emplace_back(name);
  return s.gate && s.gate(s.gateContext, name, "") != 0;
}

void Trace(const char* name, const char* fmt, ...) {
  State& s = S();
  if (!s.tracing) return;
  va_list args;
  va_start(args, fmt);
  s.trace.push_back(Line(name, Format(fmt, args)));
  va_end(args);
}

bool TraceFailable(const char* name, const char* fmt, ...) {
  State& s = S();
  // The text serves both the trace and the gate, so formatting is skipped only when neither is on.
  if (!s.tracing && !s.gate) return false;
  va_list args;
  va_start(args, fmt);
  const std::string text = Format(fmt, args);
  va_end(args);
  if (s.tracing) s.trace.push_back(Line(name, text));
  return s.gate && s.gate(s.gateContext, name, text.c_str()) != 0;
}

// Faults are kept whether or not tracing is on.
void RecordFault(const char* name, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  S().faults.push_back(std::string(name) + ": " + Format(fmt, args));
  va_end(args);
}

// Ids stand in for addresses, so a trace does not depend on where blocks were allocated: "0" is
// null, "?" a port not in the ledger.
std::string PortName(const GrafPort* port) {
  if (!port) return "0";
  const PortBox* box = FindPort(port);
  return box ? "port" + std::to_string(box->id) : "?";
}

std::string PixMapName(const PixMap* pm) {
  if (!pm) return "0";
  const PortBox* box = FindPixMap(pm);
  return box ? "pixmap" + std::to_string(box->id) : "?";
}

std::string PixMapHandleName(PixMapHandle pm) {
  if (!pm) return "0";
  const PortBox* box = FindPixMapHandle(pm);
  return box ? "pixmap" + std::to_string(box->id) : "?";
}

std::string PolyName(PolyHandle poly) {
  if (!poly) return "0";
  auto it = S().polygons.find(poly);
  return it != S().polygons.end() ? "poly" + std::to_string(it->second->id) : "?";
}

// Looks h up by its value without dereferencing it, so a handle already disposed of just yields
// "?".
std::string HandleName(const void* h) {
  if (!h) return "0";
  auto it = S().handles.find(h);
  return it != S().handles.end() ? "handle" + std::to_string(it->second->id) : "?";
}

std::string PtrName(const void* p) {
  if (!p) return "0";
  auto it = S().pointers.find(p);
  return it != S().pointers.end() ? "ptr" + std::to_string(it->second.id) : "?";
}

std::string RectText(const Rect16* r) {
  if (!r) return "0";
  // Four 16-bit values of at most six characters, three commas and the terminator need 28 bytes.
  char text[32];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", r->top, r->left, r->bottom, r->right);
  return text;
}

}  // namespace orv::toolbox::detail

namespace orv::toolbox {

using namespace detail;

void SetFailureGate(FailureGate gate, void* context) {
  S().gate = gate;
  S().gateContext = context;
}

void EnableTrace(bool on) { S().tracing = on; }
size_t TraceSize() { return S().trace.size(); }
// The pointer lasts only until the trace next changes; an index past the end gives an empty
// string.
const char* TraceLine(size_t i) { return i < S().trace.size() ? S().trace[i].c_str() : ""; }
void ClearTrace() { S().trace.clear(); }

// An unknown port or a point outside the clip reads as 0, the same value as a clear pixel at depth
// 1.
uint32_t PortPixel(const GrafPort* port, int h, int v) {
  const PortBox* box = FindPort(port);
  if (!box) return 0;
  const Canvas c = CanvasOf(port);
  if (!c.clip.Contains(h, v)) return 0;
  const uint8_t* row = c.Row(v);
  const int x = c.Column(h);
  // The leftmost pixel is the high bit: x = 10 reads byte 1, shifted right by 5.
  if (c.pm->pixelSize == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1u;
  return ArgbFromWord(LoadWord(row + 4 * x));
}

LiveCounts Live() {
  const State& s = S();
  LiveCounts n{};
  n.handles = static_cast<int32_t>(s.handles.size());
  n.pointers = static_cast<int32_t>(s.pointers.size());
  n.ports = static_cast<int32_t>(s.ports.size());
  for (const auto& [port, box] : s.ports) n.gworlds += box->gworld ? 1 : 0;
  n.polygons = static_cast<int32_t>(s.polygons.size());
  return n;
}

size_t FaultCount() { return S().faults.size(); }
const char* Fault(size_t i) { return i < S().faults.size() ? S().faults[i].c_str() : ""; }

// Emptying the ledgers frees the handle and pointer blocks, so those obtained earlier must not be
// used afterwards. The tracing switch and the failure gate stay as they were set.
void Reset() {
  State& s = S();
  s.ports.clear();
  s.handles.clear();
  s.pointers.clear();
  s.polygons.clear();
  // Numbering restarts at 1, so the same calls after a reset trace the same names.
  s.nextPort = s.nextHandle = s.nextPointer = s.nextPoly = 1;
  s.current = nullptr;
  s.trace.clear();
  s.faults.clear();
  s.mousePath.clear();
  s.mouseCalls = s.mouseReached = 0;
  // With the press over, StillDown answers 0 on the path-driven route until SetMousePath supplies
  // points.
  s.pressOver = true;
  s.mouse = Point16{0, 0};
  s.mouseDownQueued = false;
  ResetText();
  ResetDialogs();
  ResetScreen();
  ResetTimedMouse();
}

}  // namespace orv::toolbox
