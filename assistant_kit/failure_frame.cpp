// SPDX-License-Identifier: MIT
#include "failure_frame.h"

#include <csetjmp>

#include "assistant_frame.h"

namespace orv::gp {

// Only plain data lives in these frames: a jump back into one skips no destructor.
int32_t CatchFailure(void (*step)(void*), void* context) {
  std::jmp_buf frame;
  std::jmp_buf* const saved = __cur_buf;
  const int32_t code = setjmp(frame);
  if (code == 0) {
    __cur_buf = &frame;
    step(context);
  }
  __cur_buf = saved;
  return code;
}

int32_t RunFailureFrame(void (*step)(void*), void (*cleanup)(void*, int32_t), void* context) {
  const int32_t code = CatchFailure(step, context);
  if (code == 0) return 0;
  if (cleanup) cleanup(context, code);
  if (__cur_buf != nullptr) ORV_FAIL(code);
  DebugStr(reinterpret_cast<const uint8_t*>("\x13" "Exception Underflow"));
  return code;
}

}  // namespace orv::gp
