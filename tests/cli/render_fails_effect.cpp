// SPDX-License-Identifier: MIT
// An effect whose every render fails, for the front end's test of what a failed render leaves.
#include "effect_frame.h"

namespace orv::render_fails {
namespace {

constexpr EffectInfo kInfo{
    .name = "RenderFails", .category = "Test", .ballName = "RenderFails", .matchName = "VORN RenderFails",
    .ballId = 9998, .major = 1, .minor = 0, .globalFlags = 0,
};
const char* const kStrings[] = {"RenderFails, v%ld.%ld\r\rTest." ORVANE_ABOUT_BLANKS, "Other", ORVANE_STRINGS_END};
constexpr ParamDef kParams[] = {LayerParam(1, 0)};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

int32_t Render(EffectInput*, EffectReply*, ParamSlot**, PixelWorld*) { return ErrOutOfMemory; }

constexpr EffectModule kModule{
    .info = kInfo, .strings = kStrings, .handlers = {.defineParams = DefineParamsHandler, .render = Render}};

}  // namespace
}  // namespace orv::render_fails

ORVANE_EFFECT(orv::render_fails::kModule)
