// SPDX-License-Identifier: MIT
// An effect whose every render fails, for the front end's tests of what a failed render leaves and
// says: it answers the code its "Error" slider holds (4 unless set), with a message of its own
// when "Message" is on.
#include "effect_frame.h"

namespace orv::render_fails {
namespace {

enum { StrAbout, StrOther, StrError, StrMessage, StrSayWhy, StrWhy };

constexpr EffectInfo kInfo{
    .name = "RenderFails", .category = "Test", .ballName = "RenderFails", .matchName = "VORN RenderFails",
    .ballId = 9998, .major = 1, .minor = 0, .globalFlags = 0,
};
const char* const kStrings[] = {"RenderFails, v%ld.%ld\r\rTest." ORVANE_ABOUT_BLANKS,
                                "Other",
                                "Error",
                                "Message",
                                "Say why",
                                "The picture cannot be made.",
                                ORVANE_STRINGS_END};
constexpr ParamDef kParams[] = {LayerParam(StrOther, 0), IntSliderParam(StrError, -32768, 32767, -32768, 32767, 4),
                                CheckboxParam(StrMessage, 0, StrSayWhy)};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld*) {
  if (params[3]->u.checkbox.value != 0) {
    input->utils->strcpy(reply->message, input->ballString(GlobalBall(input), StrWhy));
    reply->outFlags = OutShowMessage;
  }
  return params[2]->u.intSlider.value;
}

constexpr EffectModule kModule{
    .info = kInfo, .strings = kStrings, .handlers = {.defineParams = DefineParamsHandler, .render = Render}};

}  // namespace
}  // namespace orv::render_fails

ORVANE_EFFECT(orv::render_fails::kModule)
