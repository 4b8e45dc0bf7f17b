// SPDX-License-Identifier: MIT
// Project files: a project as JSON (compositions, layers, streams, keys with their interpolation
// and tangents, the keyframe selection, the active layer). Stream values are in the host's
// internal units (scale 1.0 is 100 %); times are [value, scale] pairs, key times integers in the
// stream's keyTimeScale.
#pragma once

#include <stdexcept>
#include <string>

#include "assistant_host.h"

namespace orv::host::assist {

// A project file that cannot be read: the message names what is wrong and where.
class ProjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

ProjectValue ParseProject(const std::string& text);
std::string ProjectToJson(const ProjectValue& project);

/// Reads and checks a project file; throws ProjectError ("FILE: where: what").
ProjectValue ReadProjectFile(const std::string& path);
/// Writes the project; throws ProjectError when the file cannot be written.
void WriteProjectFile(const std::string& path, const ProjectValue& project);

}  // namespace orv::host::assist
