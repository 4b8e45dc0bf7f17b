// SPDX-License-Identifier: MIT
// Checks of an effect's frame from its row of the table of effects: the property list byte for
// byte, about text, start-up words, shut-down, the start-up failure message, define-params
// failures. Each effect family's frame test runs them over its own rows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace orv::test {

struct FrameRow {
  const char* module;    // the module file's name
  const char* name;      // display name
  const char* category;
  uint32_t major, minor, flags;
  const char* matchName;
  uint32_t qzFL;
  bool flagsBeforeMatchName;
  const char* description;  // the about text's second line, before its 46 blanks
  int32_t aboutBlanks = 46;  // Lightning ends its about text in 40
  const char* ballName = nullptr;  // where it differs from the display name
};

/// The property list as the file must hold it, built from the row independently of the kit.
std::vector<uint8_t> ExpectedPropertyList(const FrameRow& row);

/// Property list, about text, version and flags after start-up, commands without a handler
/// answering 0, shut-down leaving nothing live, and a failed start-up naming the effect.
void ExpectFrame(const FrameRow& row, std::initializer_list<uint32_t> unhandled);

/// Fails addParam 1 ... count in turn: the code is the result, earlier definitions stay, paramCount
/// is `paramCountAfterFailure` (0: unset) and no control is registered.
void ExpectDefineParamsStopsAtFailure(const char* module, int32_t count, int32_t paramCountAfterFailure = 0);

}  // namespace orv::test
