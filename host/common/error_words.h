// SPDX-License-Identifier: MIT
// The words both hosts give for the error meanings they share, and how a code follows its words
// in a message.
#pragma once

#include <cstdint>
#include <string>

namespace orv::host {

/// Out of memory: the effect host's 4, and the -108 of the toolbox, the effects and the assistant
/// host alike.
inline constexpr char kNoMemoryWords[] = "there is not enough memory";
/// The user cancelled: an effect's 517, an assistant's file dialog's -128.
inline constexpr char kCancelledWords[] = "cancelled";

/// An error's words with its code after them in brackets: "there is not enough memory (error 4)".
inline std::string WordsWithCode(const std::string& words, int32_t code) {
  return words + " (error " + std::to_string(code) + ")";
}

}  // namespace orv::host
