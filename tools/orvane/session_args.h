// SPDX-License-Identifier: MIT
// What render and control share: a layer from a PNG or a PNG sequence, and the parameters given
// with --set and --layer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "effect_host.h"
#include "png_sequence.h"

namespace orv::cli {

/// "NAME=VALUE" split at its last '='. Throws UsageError naming the option.
std::pair<std::string, std::string> SplitAssignment(const std::string& text, const char* option);

/// The index of the session's parameter with that name. Throws UsageError.
int32_t ParamIndex(const host::EffectSession& session, const std::string& name);

/// The files a layer was read from (the still, or every frame of the sequence), named `what`.
std::vector<NamedFile> LayerFiles(const std::string& name, const host::LayerSource& layer, const std::string& what);

/// Applies "--set NAME=VALUE" and "--layer NAME=FILE" to an opened session; returns the files the
/// layers were read from. Throws UsageError.
std::vector<NamedFile> ApplyParamArgs(host::EffectSession& session, const Args& sets, const Args& layers, double fps);

}  // namespace orv::cli
