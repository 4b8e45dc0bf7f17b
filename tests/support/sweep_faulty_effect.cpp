// SPDX-License-Identifier: MIT
// A deliberately careless effect for the sweep's own test: it leaves its check-out and a changed
// layer record behind when a copy fails and swallows the errors of its iteration.
#include "effect_frame.h"

namespace orv::sweep_faulty {
namespace {

constexpr EffectInfo kInfo{
    .name = "SweepFaulty", .category = "Test", .ballName = "SweepFaulty", .matchName = "VORN SweepFaulty",
    .ballId = 9999, .major = 1, .minor = 0, .globalFlags = 0,
};
const char* const kStrings[] = {"SweepFaulty, v%ld.%ld\r\rTest." ORVANE_ABOUT_BLANKS, "Other", ORVANE_STRINGS_END};
constexpr ParamDef kParams[] = {LayerParam(1, 0)};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

int32_t Keep(void*, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  *out = *in;
  return 0;
}

int32_t Render(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  ParamSlot other;
  if (int32_t err = input->checkoutParam(input->effectRef, 1, input->currentTime, input->timeStep, input->timeScale,
                                         &other))
    return err;
  PixelWorld& layer = params[0]->u.world;
  const int32_t height = layer.height;
  layer.height = 1;  // its first row alone, for the copy
  if (int32_t err = input->utils->copyWorld(input->effectRef, &layer, output, nullptr, nullptr))
    return err;  // the check-out and the narrowed layer record stay behind
  layer.height = height;
  input->utils->iterate(input, 0, output->height, output, nullptr, nullptr, Keep, output);  // error dropped
  return input->checkinParam(input->effectRef, &other);
}

constexpr EffectModule kModule{
    .info = kInfo, .strings = kStrings, .handlers = {.defineParams = DefineParamsHandler, .render = Render}};

}  // namespace
}  // namespace orv::sweep_faulty

ORVANE_EFFECT(orv::sweep_faulty::kModule)
