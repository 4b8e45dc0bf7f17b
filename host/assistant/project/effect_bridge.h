// SPDX-License-Identifier: MIT
// What the assistant host borrows from the effect host: its sampler and blur for the bitmap
// routines, and the installed effects read from effect modules (match name, display name and
// parameter definitions, through the effect host's own start-up and parameter definition).
#pragma once

#include <string>
#include <vector>

#include "assistant_host.h"

namespace orv::host::assist {

/// Lends the effect host's sampler and blur to PF_SubpixelSample_Premul and PF_FastBlur_Premul.
void InstallEffectHostPixels();
/// The installed effect of one effect module file; throws ModuleError when it does not load.
InstalledEffect ReadInstalledEffect(const std::string& path);
struct PluginFolder {
  std::vector<InstalledEffect> effects;  // by file name
  std::vector<SkippedModule> skipped;    // the *.so files that are no usable module, by file name
};
/// Every effect module ("eFKT") of a folder; other modules are left out, and a file that cannot
/// be read or loaded is passed over (ModuleError only when the folder cannot be read).
PluginFolder ReadPluginFolder(const std::string& folder);

}  // namespace orv::host::assist
