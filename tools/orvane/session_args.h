// SPDX-License-Identifier: MIT
// What render and control share: a layer from a PNG or a PNG sequence, and the parameters given
// with --set and --layer.
#pragma once

#include <string>

#include "cli.h"
#include "effect_host.h"

namespace orv::cli {

/// A still, or the frames of a sequence when the name holds %0Nd (rate `fps`). Throws UsageError.
host::LayerSource ReadLayer(const std::string& name, double fps);

/// Applies "--set NAME=VALUE" and "--layer NAME=FILE" to an opened session. Throws UsageError.
void ApplyParamArgs(host::EffectSession& session, const Args& sets, const Args& layers, double fps);

}  // namespace orv::cli
