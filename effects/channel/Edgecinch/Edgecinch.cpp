// SPDX-License-Identifier: MIT
// Edgecinch: chokes or spreads the alpha channel by repeated blur-and-threshold passes.
#include "Edgecinch_kernel.h"
#include "effect_frame.h"
#include "matte_blur.h"
#include "ramp_table.h"

namespace orv::edgecinch {
namespace {

// Reshapes the alpha channel in place on a copy of the layer. EdgecinchRender copies the input to
// the output and then alternates two sets of settings for the requested number of iterations.
// RunPass optionally blurs, then maps the result through a 256-entry ramp. Both steps share one
// progress counter, whose total is worked out beforehand.
constexpr EffectInfo kInfo{
    .name = "Edgecinch",
    .category = "Matte Tools",
    .ballName = "Edgecinch",
    .matchName = "VORN Edgecinch",
    .ballId = 4057,
    .major = 1,
    .minor = 5,
    .globalFlags = 0x40,
};

enum Str { StrAbout, StrGeometric1, StrChoke1, StrGray1, StrGeometric2, StrChoke2, StrGray2, StrIterations };
const char* const kStrings[] = {
    "Edgecinch, v%ld.%ld\r\rChoke and spread alpha channels." ORVANE_ABOUT_BLANKS,
    "Geometric Softness 1",
    "Choke 1",
    "Gray Level Softness 1",
    "Geometric Softness 2",
    "Choke 2",
    "Gray Level Softness 2",
    "Iterations",
    ORVANE_STRINGS_END,
};

// Index 0 is the layer, so kParams starts at ParamGeometric1 and must keep this order.
enum Param { ParamInput, ParamGeometric1, ParamChoke1, ParamGray1, ParamGeometric2, ParamChoke2, ParamGray2,
             ParamIterations };
// The two sets differ in the precision shown (1 and 0 for the first, 2 and 1 for the second).
constexpr ParamDef kParams[] = {
    FixedSliderParam(StrGeometric1, 0, 100 << 16, 0, 10 << 16, 4 << 16, 1, 0),
    IntSliderParam(StrChoke1, -127, 127, -127, 127, 75),
    FixedSliderParam(StrGray1, 0, 0x10000, 0, 0x10000, 0x1999, 0, 1),
    FixedSliderParam(StrGeometric2, 0, 100 << 16, 0, 10 << 16, 0, 2, 0),
    IntSliderParam(StrChoke2, -127, 127, -127, 127, 0),
    FixedSliderParam(StrGray2, 0, 0x10000, 0, 0x10000, 0x10000, 1, 1),
    IntSliderParam(StrIterations, 1, 100, 1, 10, 1),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// Leaves the reply untouched, so this effect asks for no output size of its own.
int32_t PrepareFrame(EffectInput*, EffectReply*, ParamSlot**, PixelWorld*) { return ErrNone; }

// The settings of one blur and threshold; radius is in pixels, converted from 16.16, while
// softness stays Fixed.
struct Pass {
  double radius;
  int32_t choke;
  Fixed softness;
};

// One pass over the output: a blur always at the full radius (draft quality for the call, put
// back afterwards), then the threshold ramp over every row.
int32_t RunPass(const Pass& pass, EffectInput* input, EffectReply* reply, int32_t* done, int32_t total,
                PixelWorld* output) {
  // A radius of 0 leaves out just the blur; the ramp below still runs.
  if (pass.radius != 0) {
    const int32_t quality = input->quality;
    input->quality = 0;
    const int32_t err = MatteBlur(pass.radius, input, reply, done, output);
    // Restored before the error check, so a failed blur does not leave the host's input record
    // changed.
    input->quality = quality;
    if (err != ErrNone) return err;
  }
  EdgecinchRecord record;
  record.width = output->width;
  EdgecinchLevels(pass.choke, pass.softness, &record.low, &record.high);
  // A gamma of 1.0 gives an exponent of 1, so the ramp is linear and the host's pow is not called.
  // If low and high are both 100, entry 100 becomes 0 and entry 101 becomes 255, a hard step.
  BuildRampTable(input, TruncToInt32(record.low), TruncToInt32(record.high), 0, 255, 1.0, 0, record.table);
  // One pixel wide, so the host calls the kernel once per row; the record's width tells it how far
  // the row extends.
  const Rect16 rows{0, 0, static_cast<int16_t>(output->height), 1};
  // The output is source and destination, so each pass works on the result of the one before.
  const int32_t err = input->utils->iterate(input, *done, total, output, &rows, &record, EdgecinchKernel, output);
  *done += output->height;
  return err;
}

int32_t EdgecinchRender(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  const Pass passes[2] = {
      {params[ParamGeometric1]->u.fixedSlider.value / 65536.0, params[ParamChoke1]->u.intSlider.value,
       params[ParamGray1]->u.fixedSlider.value},
      {params[ParamGeometric2]->u.fixedSlider.value / 65536.0, params[ParamChoke2]->u.intSlider.value,
       params[ParamGray2]->u.fixedSlider.value},
  };
  const int32_t iterations = params[ParamIterations]->u.intSlider.value;
  // The passes never read the input layer again, so the copy must come first.
  int32_t err = input->utils->copyWorld(input->effectRef, &params[ParamInput]->u.world, output, nullptr, nullptr);
  int32_t done = 0;
  // Each pass counts one unit per row, and each blur adds width plus height. A 100 by 50 output
  // with 3 iterations and one non-zero radius gives 300 + 450 = 750.
  int32_t total = 2 * iterations * output->height;
  for (const Pass& p : passes)
    if (p.radius != 0) total += iterations * (output->width + output->height);
  // Two iterations run set 1, set 2, set 1, set 2; the first error stops the remaining passes and
  // is returned.
  for (int32_t n = 0; n < iterations && err == ErrNone; ++n)
    for (const Pass& p : passes)
      if (err == ErrNone) err = RunPass(p, input, reply, &done, total, output);
  return err;
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .prepareFrame = PrepareFrame, .render = EdgecinchRender},
};

}  // namespace
}  // namespace orv::edgecinch

ORVANE_EFFECT(orv::edgecinch::kModule)
