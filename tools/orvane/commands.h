// SPDX-License-Identifier: MIT
// The commands of `orvane`, one handler each. A handler returns the exit status; bad input is
// thrown as UsageError.
#pragma once

#include "cli.h"

namespace orv::cli {

int RunList(Args args);
int RunInfo(Args args);
int RunParams(Args args);
int RunAbout(Args args);
int RunRender(Args args);
int RunControl(Args args);
int RunDemo(Args args);

}  // namespace orv::cli
