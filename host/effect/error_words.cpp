// SPDX-License-Identifier: MIT
// What the effects' error codes mean, for the user. An effect passes on unchanged what a host
// routine answered, and the effect host answers only codes of this list.
#include "effect_host.h"
#include "error_words.h"
#include "mac_roman.h"

namespace orv::host {

std::string EffectErrorWords(int32_t code) {
  switch (code) {
    case ErrOutOfMemory:
    case ErrToolboxMemory: return kNoMemoryWords;
    case ErrDamagedInstance: return "its instance data is damaged";
    case ErrBeyondLimits: return "a size or value beyond the effect's limits, or damaged preview data";
    case ErrInterrupted: return kCancelledWords;
    default: return "an error the effect did not explain";
  }
}

std::string ReplyMessage(const EffectReply& reply) {
  return (reply.outFlags & OutShowMessage) ? std::string(reply.message) : "";
}

std::string EffectFailure(int32_t code, const std::string& message) {
  return WordsWithCode(message.empty() ? EffectErrorWords(code) : MacRomanToUtf8(message), code);
}

}  // namespace orv::host
