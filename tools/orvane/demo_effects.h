// SPDX-License-Identifier: MIT
// The effects' part of the demo: every built effect rendered, and every drawn control driven, on
// the demo's inputs with settings that show what the effect is for.
#pragma once

#include <string>
#include <vector>

#include "demo_page.h"

namespace orv::cli::demo {

/// Runs each effect's renders and control presses in the current folder (where the inputs lie),
/// through the same code as the commands printed on its card. A built effect without a row gets
/// a card that says so.
std::vector<DemoCard> RunEffectDemos(const std::string& pluginDir);

/// Every picture those runs write, by its file name in the folder.
std::vector<std::string> EffectDemoFiles();

}  // namespace orv::cli::demo
