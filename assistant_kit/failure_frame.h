// SPDX-License-Identifier: MIT
// A module's own failure frame: runs a step as the innermost frame; when a failure comes back the
// clean-up runs and the code goes on to the outer frame, exactly as FailMirnErr would pass it.
#pragma once

#include <cstdint>

namespace orv::gp {

/// Runs step(context). On a failure with code c: the saved frame is made current again,
/// cleanup(context, c) runs (it may be null), and c is raised to the outer frame. With no outer
/// frame the host's debugger is told "Exception Underflow" and c is returned, so the caller can
/// stop instead of carrying on as if the step had succeeded. Answers 0 after a step that
/// succeeded.
int32_t RunFailureFrame(void (*step)(void* context), void (*cleanup)(void* context, int32_t code), void* context);

/// Runs step(context) as the innermost frame and keeps a failure there: its code is answered (0
/// after a step that succeeded) and the outer frame is current again; nothing goes further out.
int32_t CatchFailure(void (*step)(void* context), void* context);

}  // namespace orv::gp
