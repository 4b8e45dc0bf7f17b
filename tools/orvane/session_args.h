// SPDX-License-Identifier: MIT
// What render and control share: a layer from a PNG or a PNG sequence, and the parameters given
// with --set and --layer.
#pragma once

#include <string>
#include <utility>

#include "cli.h"
#include "effect_host.h"
#include "png_sequence.h"

namespace orv::cli {

/// "NAME=VALUE" split at its last '='. Throws UsageError naming the option.
std::pair<std::string, std::string> SplitAssignment(const std::string& text, const char* option);

/// The index of the session's parameter with that name. Throws UsageError.
int32_t ParamIndex(const host::EffectSession& session, const std::string& name);

/// Applies "--set NAME=VALUE" and "--layer NAME=FILE" to an opened session. Throws UsageError.
void ApplyParamArgs(host::EffectSession& session, const Args& sets, const Args& layers, double fps);

}  // namespace orv::cli
