// SPDX-License-Identifier: MIT
// Quickcinch: chokes or spreads the alpha channel by one signed amount, or shows the matte.
#include "Quickcinch_kernel.h"
#include "effect_frame.h"
#include "matte_blur.h"
#include "ramp_table.h"

namespace orv::quickcinch {
namespace {

// Turns one signed choke amount into a blur radius and two alpha thresholds, then works in place
// on a copy of the layer. The copy is blurred first, and a row kernel then maps the blurred alpha
// through the ramp table. The view popup picks whether only alpha is rewritten or the matte is
// shown as grey.
constexpr EffectInfo kInfo{
    .name = "Quickcinch",
    .category = "Matte Tools",
    .ballName = "Quickcinch",
    .matchName = "VORN Quickcinch",
    .ballId = 4058,
    .major = 1,
    .minor = 2,
    .globalFlags = 0x40,
};

enum Str { StrAbout, StrView, StrViews, StrChoke };
const char* const kStrings[] = {
    "Quickcinch, v%ld.%ld\r\rChoke and spread alpha channels." ORVANE_ABOUT_BLANKS,
    "View",
    "Final Output|Matte",
    "Choke Matte",
    ORVANE_STRINGS_END,
};

enum Param { ParamInput, ParamView, ParamChoke };
constexpr ParamDef kParams[] = {
    PopupParam(StrView, StrViews, 2, FinalOutput),
    FixedSliderParam(StrChoke, -100 << 16, 100 << 16, -10 << 16, 10 << 16, 0, 2, 0),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

int32_t QuickcinchRender(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  const Rect16 e = output->extent;
  // The column starts at the extent's left edge, and the kernel covers the remaining e.right -
  // e.left pixels of each row itself.
  const Rect16 rows{e.top, e.left, e.bottom, static_cast<int16_t>(e.left + 1)};
  uint8_t table[256];
  QuickcinchRecord record{e.right - e.left, table};
  // Progress units for blur and kernel together: a full 100 x 80 extent gives 80 + 100 + 80 = 260,
  // or 440 at quality 1.
  int32_t total = (e.bottom - e.top) + output->width + output->height;
  if (input->quality == 1) total += output->width + output->height;

  int32_t low = 0, high = 0;
  double radius = 0;
  ChokeThresholds(input, params[ParamChoke]->u.fixedSlider.value, &low, &high, &radius);
  // The record already points at this table, so it has to be filled before iterate runs.
  BuildRampTable(input, low, high, 0, 255, 1.0, 0, table);
  if (int32_t err = input->utils->copyWorld(input->effectRef, &params[ParamInput]->u.world, output, nullptr, nullptr))
    return err;
  int32_t done = 0;
  if (int32_t err = MatteBlur(radius, input, reply, &done, output)) return err;
  const PixelKernel kernel = params[ParamView]->u.popup.value == Matte ? MatteKernel : FinalOutputKernel;
  // Progress carries on from the count the blur left in done.
  return input->utils->iterate(input, done, total, output, &rows, &record, kernel, output);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = QuickcinchRender},
};

}  // namespace
}  // namespace orv::quickcinch

ORVANE_EFFECT(orv::quickcinch::kModule)
