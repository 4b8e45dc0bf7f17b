// SPDX-License-Identifier: MIT
// Tilefade: a transition that removes a layer in rectangular blocks, always in the same scattered
// order, so a higher completion removes every block a lower one did and more.
#include "Tilefade_kernel.h"
#include "effect_frame.h"
#include "numeric.h"

namespace orv::tilefade {
namespace {

constexpr EffectInfo kInfo{
    .name = "Tilefade",
    .category = "Transition",
    .ballName = "Tilefade",
    .matchName = "VORN Tilefade",
    .ballId = 4033,
    .major = 2,
    .minor = 4,
    .globalFlags = 0x440,
    .qzFL = 0,
};

enum Str { StrAbout, StrCompletion, StrBlockWidth, StrBlockHeight, StrFeather };
const char* const kStrings[] = {
    "Tilefade, v%ld.%ld\r\rMakes a layer disappear in random blocks." ORVANE_ABOUT_BLANKS,
    "Transition Completion",
    "Block Width",
    "Block Height",
    "Feather",
    ORVANE_STRINGS_END,
};

enum Param { ParamInput, ParamCompletion, ParamBlockWidth, ParamBlockHeight, ParamFeather };
// The block sizes start at 0, below their minimum: any side under one pixel renders as one pixel.
constexpr ParamDef kParams[] = {
    FixedSliderParam(StrCompletion, 0, 100 << 16, 0, 100 << 16, 0, 0, 1),
    FixedSliderParam(StrBlockWidth, 1 << 16, 32000 << 16, 1 << 16, 127 << 16, 0, 1, 0),
    FixedSliderParam(StrBlockHeight, 1 << 16, 32000 << 16, 1 << 16, 127 << 16, 0, 1, 0),
    FixedSliderParam(StrFeather, 0, 32000 << 16, 0, 100 << 16, 0, 1, 0),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// Progress runs over the mask pass, the blur and the last pass together.
int32_t ProgressTotal(const PixelWorld* output) {
  return 2 * (output->extent.bottom - output->extent.top) + output->width + output->height;
}

// A side in output pixels; under one pixel (or not a number) it is one pixel.
double BlockSide(double side) { return side >= 1.0 ? side : 1.0; }

// Copies the layer into the output and puts the block mask's alpha on every pixel of its extent.
int32_t BuildBlockMask(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  PixelWorld* layer = &params[ParamInput]->u.world;
  const Fixed completion = params[ParamCompletion]->u.fixedSlider.value;
  const double frac = completion * 1.52587890625e-7;
  const double bw = BlockSide(params[ParamBlockWidth]->u.fixedSlider.value / 65536.0 * input->downsampleXNum /
                              input->downsampleXDen * input->aspectDen / input->aspectNum);
  const double bh =
      BlockSide(params[ParamBlockHeight]->u.fixedSlider.value / 65536.0 * input->downsampleYNum / input->downsampleYDen);
  const int32_t cols = TruncToInt32(output->width / bw + 2.0), rows = TruncToInt32(output->height / bh + 2.0);
  if (int32_t err = u.copyWorld(input->effectRef, layer, output, nullptr, nullptr)) return err;
  PixelWorld mask{};
  if (int32_t err = u.newWorld(input->effectRef, cols, rows, 0, &mask)) return err;

  // The kernel reads the mask's cells itself: the host's sampler would blend neighbouring blocks.
  BlockMaskRecord rec{DoubleToFixed(1.0 / bw), DoubleToFixed(1.0 / bh), &mask};
  const ArgbPixel white{255, 255, 255, 255};
  int32_t err = u.fillWorld(input->effectRef, &white, nullptr, &mask);
  if (err == ErrNone) {
    const int64_t count = TruncToInt64(double(rows * cols) * frac);
    if (!ClearBlocks(cols, rows, count, [&](int32_t row, int32_t col) { PixelAt(mask, col, row)->alpha = 0; }))
      err = ErrBeyondLimits;
  }
  if (err == ErrNone)
    err = u.iterate(input, 0, ProgressTotal(output), layer, &output->extent, &rec, BlockMaskKernel, output);
  u.disposeWorld(input->effectRef, &mask);
  return err;
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  PixelWorld* layer = &params[ParamInput]->u.world;
  const double feather = (double(input->downsampleXNum) / input->downsampleXDen +
                          double(input->downsampleYNum) / input->downsampleYDen) *
                         0.5 * (params[ParamFeather]->u.fixedSlider.value / 65536.0);
  const Fixed completion = params[ParamCompletion]->u.fixedSlider.value;
  if (completion == 0) return u.copyWorld(input->effectRef, layer, output, nullptr, nullptr);
  if (completion == 100 << 16) return u.fillWorld(input->effectRef, nullptr, nullptr, output);

  int32_t err = BuildBlockMask(input, reply, params, output);
  const int32_t quality = input->quality;
  input->quality = 1;
  const int32_t total = ProgressTotal(output);
  int32_t done = output->extent.bottom - output->extent.top;
  if (err == ErrNone && feather != 0) {
    HostRoutine blur = nullptr;
    err = u.getRoutine(input->effectRef, 1, 0, SelectBlur, &blur);
    if (err == ErrNone) err = reinterpret_cast<BlurFn>(blur)(input, reply, feather, &done, BlurAlphaOnly, output);
  }
  done += output->width + output->height;
  if (err == ErrNone) err = u.iterate(input, done, total, layer, &output->extent, nullptr, AlphaScaleKernel, output);
  input->quality = quality;
  return err;
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::tilefade

ORVANE_EFFECT(orv::tilefade::kModule)
