// SPDX-License-Identifier: MIT
// assist: runs a keyframe assistant on a project file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assistant_host.h"
#include "cli.h"

namespace orv::cli {

int RunAssist(Args args);

/// Footage as `render` reads its input: a PNG, or a PNG sequence when the name holds %0Nd, its
/// frames read as they are asked for.
std::shared_ptr<host::FrameCache<host::assist::SourceFrame>> ReadFootage(const std::string& path, double& fps);

}  // namespace orv::cli
