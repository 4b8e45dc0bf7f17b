// SPDX-License-Identifier: MIT
// What the project reader says of a text, for tests of its refusals.
#pragma once

#include <string>

#include "project_json.h"

namespace orv::test {

/// The reader's refusal of `text`; empty when it reads.
inline std::string Refusal(const std::string& text) {
  try {
    host::assist::ParseProject(text);
  } catch (const host::assist::ProjectError& e) {
    return e.what();
  }
  return "";
}

}  // namespace orv::test
