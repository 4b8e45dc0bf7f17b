// SPDX-License-Identifier: MIT
// A test module whose entry reports success but fills no callbacks: the loader must not take it
// for a loaded assistant.
#include "assistant_frame.h"

namespace {

constexpr orv::gp::AssistantInfo kInfo{.assistantId = 5999, .displayName = "NoCommand", .versions = {},
                                       .menuTextIndex = 0, .setsClientData = false, .infoWord = 0,
                                       .menuKinds = 0, .handledWithoutLayer = false};
constexpr auto kPiplProperties = orv::gp::AssistantProperties(kInfo, "GPMain_NoCommand");
ORVANE_RESOURCE(kPiplResource, orv::MakeResource("PIPL", orv::kPiplId, orv::kPiplLanguage,
                                                 orv::pipl::Build<kPiplProperties>()));

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t GPMain_NoCommand(int32_t, int32_t, orv::gp::ResFileH,
                                                                           orv::gp::GP_Callbacks*) {
  return 0;
}
