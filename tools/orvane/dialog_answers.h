// SPDX-License-Identifier: MIT
// Dialog answers for `assist`: --dialog ITEM=VALUE (repeatable), --ok or --cancel, or an answer
// file (--answers FILE: one "ITEM=VALUE", "ok" or "cancel" a line, "#" starts a comment).
#pragma once

#include <string>
#include <vector>

#include "classlib/dialog_runtime.h"
#include "cli.h"

namespace orv::cli {

/// Removes the answer options from args and returns the answers in order, the ending answer
/// (OK or Cancel) last; empty when none were given. Throws UsageError on a malformed answer.
std::vector<host::assist::DialogAction> TakeDialogAnswers(Args& args);

/// After a command: prints each answer a dialog refused, and throws UsageError when a dialog was
/// left unanswered (it was cancelled, so nothing was changed).
void CheckDialogsAnswered(const std::string& module);

}  // namespace orv::cli
