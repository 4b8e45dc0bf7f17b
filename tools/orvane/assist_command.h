// SPDX-License-Identifier: MIT
// assist: runs a keyframe assistant on a project file; and the assistants' part of the demo.
#pragma once

#include <filesystem>
#include <string>

#include "cli.h"

namespace orv::cli {

int RunAssist(Args args);

/// Runs every built assistant on the built-in sample project and writes each result as
/// <Name>.json into outDir (with the sample as sample-project.json); answers the failures.
int RunAssistantDemos(const std::string& pluginDir, const std::filesystem::path& outDir);

}  // namespace orv::cli
