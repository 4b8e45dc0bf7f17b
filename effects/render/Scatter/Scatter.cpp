// SPDX-License-Identifier: MIT
// Scatter: the pixels of a layer moved a short random way within their column and row, by a
// permutation, so no colour is made or lost.
#include <cstring>

#include "Scatter_kernel.h"
#include "effect_frame.h"

namespace orv::scatter {
namespace {

// Moves pixels through tables of column and row indices that start in order and are then shuffled.
// Render builds 32 tables per direction, lets each row pick a column table and each column a row
// table at random, shuffles the directions the grain setting allows, and passes the finished
// record to iterate with ScatterKernel. Picks and shuffles draw from one random state, so their
// order must not change if a seed is to give the same pattern. The tables live in four host
// handles, released whether or not the work succeeds.
constexpr EffectInfo kInfo{
    .name = "Scatter",
    .category = "Stylize",
    .ballName = "Scatter",
    .matchName = "VORN Scatter",
    .ballId = 4043,
    .major = 2,
    .minor = 1,
    .globalFlags = 0x44,
};

enum Str { StrAbout, StrAmount, StrGrain, StrRandomness, StrGrains, StrRandomLabel };
const char* const kStrings[] = {
    "Scatter, v%ld.%ld\r\rScatters the pixels of an image, maintaining overall color levels." ORVANE_ABOUT_BLANKS,
    "Scatter Amount",
    "Grain",
    "Scatter Randomness",
    "None|Horizontal|Vertical",
    "Randomize Every Frame",
    ORVANE_STRINGS_END,
};

enum Param { ParamInput, ParamAmount, ParamGrain, ParamRandomness };
enum Grain { GrainNone = 1, GrainHorizontal, GrainVertical };
constexpr ParamDef kParams[] = {
    FixedSliderParam(StrAmount, 0, 127 << 16, 0, 127 << 16, 0, 1, 0),
    PopupParam(StrGrain, StrGrains, 3, GrainNone),
    CheckboxParam(StrRandomness, 0, StrRandomLabel),
};

constexpr int kTables = 32;

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  PixelWorld* layer = &params[ParamInput]->u.world;
  const uint32_t a = uint32_t(params[ParamAmount]->u.fixedSlider.value);
  // The amount is 16.16 pixels at full resolution, scaled so a reduced preview scatters over the
  // same share of the picture: 10 at a ratio of 1/2 is 655360 * 1 / 2 = 327680, or 5 pixels.
  const uint32_t amountX = uint32_t(input->downsampleXNum) * a / input->downsampleXDen;
  const uint32_t amountY = uint32_t(input->downsampleYNum) * a / input->downsampleYDen;
  if (amountX == 0 && amountY == 0) return u.copyWorld(input->effectRef, layer, output, nullptr, nullptr);

  const int32_t W = output->width, H = output->height;
  // Table entries are 16-bit, and the kernel reads the layer at every output position.
  if (W > 32767 || H > 32767 || layer->data == nullptr || layer->width < W || layer->height < H)
    return ErrBeyondLimits;

  Handle blocks[4] = {u.newHandle(uint32_t(W) * kTables * sizeof(int16_t)),
                      u.newHandle(uint32_t(H) * kTables * sizeof(int16_t)),
                      u.newHandle(uint32_t(H) * sizeof(int16_t*)), u.newHandle(uint32_t(W) * sizeof(int16_t*))};
  ScatterRecord rec{};
  // With the box clear the product is 0, so each frame gets the same seed; with it ticked the seed
  // follows the current time. The unsigned multiply wraps where a signed one could overflow.
  SetScatterSeed(&rec.state, int32_t(uint32_t(params[ParamRandomness]->u.checkbox.value) * uint32_t(input->currentTime)));
  int32_t result = ErrNone;
  for (Handle h : blocks)
    if (h == nullptr) {
      result = ErrToolboxMemory;
      reply->outFlags |= OutShowMessage;
      break;
    }
  for (int i = 0; i < 4 && result == ErrNone; ++i) result = u.lockHandle(blocks[i]);

  if (result == ErrNone) {
    rec.columnTables = static_cast<int16_t*>(*blocks[0]);
    rec.rowTables = static_cast<int16_t*>(*blocks[1]);
    rec.rowChoice = static_cast<int16_t**>(*blocks[2]);
    rec.columnChoice = static_cast<int16_t**>(*blocks[3]);
    rec.pixels = reinterpret_cast<const uint8_t*>(layer->data);
    rec.rowBytes = layer->rowBytes;
    // The mask must match kTables, here and for the columns below: a draw of 37 gives 37 & 31 = 5,
    // the table that starts at entry 5 * W.
    for (int32_t y = 0; y < H; ++y) rec.rowChoice[y] = rec.columnTables + (ScatterRandom(&rec.state) & 31) * W;
    for (int32_t x = 0; x < W; ++x) rec.columnChoice[x] = rec.rowTables + (ScatterRandom(&rec.state) & 31) * H;
    for (int k = 0; k < kTables; ++k) {
      // Each entry first names its own position, so a direction the grain setting skips keeps its
      // indices in order.
      for (int32_t x = 0; x < W; ++x) rec.columnTables[k * W + x] = int16_t(x);
      for (int32_t y = 0; y < H; ++y) rec.rowTables[k * H + y] = int16_t(y);
    }
    const int32_t swapsX = SwapCount(u.pow, amountX, W), swapsY = SwapCount(u.pow, amountY, H);
    // Progress counts one step per 256 swaps in a table, then one per output row: 5000 swaps make
    // 19 steps, or 608 for 32 tables. Both directions count towards the total even when grain
    // skips one, so the later ranges keep their place.
    const int32_t stepX = swapsX >> 8, stepY = swapsY >> 8;
    const int32_t rows = output->extent.bottom - output->extent.top;
    const int32_t total = kTables * stepX + kTables * stepY + rows;
    auto progress = [input](int32_t done, int32_t all) { return input->progress(input->effectRef, done, all); };
    const int32_t grain = params[ParamGrain]->u.popup.value;
    if (grain != GrainVertical)
      for (int k = 0; k < kTables && result == ErrNone; ++k)
        result = ShuffleAdjacent(k * stepX, total, progress, &rec.state, rec.columnTables + k * W, W, swapsX);
    if (grain != GrainHorizontal)
      for (int k = 0; k < kTables && result == ErrNone; ++k)
        result = ShuffleAdjacent(kTables * stepX + k * stepY, total, progress, &rec.state, rec.rowTables + k * H, H,
                                 swapsY);
    if (result == ErrNone)
      result = u.iterate(input, total - rows, total, nullptr, &output->extent, &rec, ScatterKernel, output);
  }
  // Reached on each path after the allocation, even when just some of the handles were obtained,
  // hence the null test.
  for (Handle h : blocks)
    if (h != nullptr) u.disposeHandle(h);
  return result;
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::scatter

ORVANE_EFFECT(orv::scatter::kModule)
