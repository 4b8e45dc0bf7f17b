// SPDX-License-Identifier: MIT
// Project files: the text is read and checked into a project, loaded into the engine, saved, and
// read again; the second reading must give the same project (its saved text the same bytes).
#include <string>

#include "assistant_host.h"
#include "fuzz_support.h"
#include "project_json.h"

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  using namespace orv::host::assist;
  ProjectValue project;
  try {
    project = ParseProject(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const ProjectError&) {
    return;
  }
  LoadProject(project);
  ResetHost();
  const std::string saved = ProjectToJson(project);
  ProjectValue again;
  try {
    again = ParseProject(saved);
  } catch (const ProjectError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    Fault("a project that loaded does not load again after saving");
  }
  if (!(again == project) || ProjectToJson(again) != saved)
    Fault("a project saved and loaded again is not the same project");
}
