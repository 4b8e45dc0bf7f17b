// SPDX-License-Identifier: MIT
// The failure convention: G_inCoDE, the wrappers, the innermost frame, and the host's reports.
// FailMirnErr jumps out of module frames; nothing here holds an object with a destructor across
// that jump.
#include <csetjmp>
#include <cstdio>

#include "host_state.h"
#include "window_classes.h"

using namespace orv::host::assist;

namespace orv::gp {

int16_t G_inCoDE = 0;
std::jmp_buf* __cur_buf = nullptr;
int32_t Up_G_err_buf[64];
char Up_G_buffer[256];

}  // namespace orv::gp

namespace {

// A wrapper the module called without raising G_inCoDE first is a module fault worth reporting.
void TakeBackCount(const char* wrapper) {
  if (G_inCoDE <= 0) Problem(std::string(wrapper) + " without its G_inCoDE raise");
  --G_inCoDE;
}

}  // namespace

extern "C" {

void FailMirnErr(int32_t err) {
  Log("FailMirnErr", "%d", err);
  TakeBackCount("FailMirnErr");
  if (err == 0) return;
  gLastError = err;
  gLastMessage[0] = 0;
  if (__cur_buf != nullptr) std::longjmp(*__cur_buf, err);
  DebugStr(reinterpret_cast<const uint8_t*>("\x13" "Exception Underflow"));
}

int32_t ReturnMirnErr(int32_t err) {
  Log("ReturnMirnErr", "%d", err);
  TakeBackCount("ReturnMirnErr");
  return err;
}

void DebugStr(const uint8_t* text) {
  const std::string message(reinterpret_cast<const char*>(text + 1), text[0]);
  Log("DebugStr", "%s", message.c_str());
  Problem("DebugStr: " + message);
}

void Up_ReportErrString(int32_t code, int32_t severity, const char* text) {
  Log("Up_ReportErrString", "0x%08X, %d, %s", unsigned(code), severity, text ? text : "");
  H().reports.push_back(text ? text : "");
}

void Up_ReportError(int32_t code, int32_t severity) {
  Log("Up_ReportError", "0x%08X, %d", unsigned(code), severity);
  Up_G_buffer[sizeof Up_G_buffer - 1] = 0;
  H().reports.push_back(Up_G_buffer);
}

}  // extern "C"

namespace orv::host::assist {

// Only plain data lives in this frame, so the jump back into it skips no destructor.
int32_t RunInHostFrame(void (*fn)(void*), void* context) {
  std::jmp_buf frame;
  std::jmp_buf* const saved = __cur_buf;
  const int code = setjmp(frame);
  if (code == 0) {
    __cur_buf = &frame;
    fn(context);
    if (__cur_buf != &frame) Problem("failure frames unbalanced: a frame was left in __cur_buf");
  }
  __cur_buf = saved;
  return code;
}

}  // namespace orv::host::assist
