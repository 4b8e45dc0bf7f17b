// SPDX-License-Identifier: MIT
// The assistants' part of the demo: every built keyframe assistant run on a project of the
// demo's, and what it did to its stream drawn.
#pragma once

#include <string>
#include <vector>

#include "demo_page.h"

namespace orv::cli::demo {

/// Runs each assistant's command in the current folder (where the projects lie), through the same
/// code as the command printed on its card, and draws the stream it changed before and after.
std::vector<DemoCard> RunAssistantDemos(const std::string& pluginDir);

/// Every project those runs write, by its file name in the folder.
std::vector<std::string> AssistantDemoFiles();

}  // namespace orv::cli::demo
