// SPDX-License-Identifier: MIT
// The colour-difference key pipeline of the Duokeys: the key colour is moved onto blue (by an XOR
// mask or by turning every hue), partial mattes come from red and inverted blue through tables A
// and B, their screen through table M is the matte, blue spill is pulled toward green, a blur and
// table C choke the matte, and the hue is turned back. Views show the stages; View 10 four of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect_records.h"
#include "utility_table.h"

namespace orv::duokey {

// The parameters every Duokey has in the same places.
enum CommonParam { ParamInput, ParamView, ParamKeyColor, ParamAccuracy, ParamSpill };
enum Accuracy { Faster = 1, MoreAccurate = 2 };

// The views of the pipeline (Duokey1 maps its four onto these).
enum View { ViewSource = 1, ViewAUncorrected, ViewACorrected, ViewBUncorrected, ViewBCorrected, ViewMUncorrected,
            ViewMCorrected, ViewFinal, ViewSeparator, ViewFourUp };

// The record every kernel receives; filled per render, zero before.
struct DuokeyTables {
  Fixed spill;           // "Spill Suppression", 0 to 1.0
  uint8_t M[256];        // the matte table
  uint8_t C[256];        // the choke table
  uint8_t A[256];        // the partial A table
  uint8_t Bprime[256];   // the inverted partial B table: B'[i] = 255 - B[255 - i]
  double chokeRadius;
  Fixed rotation;        // degrees that bring the key to blue on the hue path, else 0
  uint32_t effectRef;
  ArgbPixel mask;        // XORed onto every pixel on the mask path; alpha byte 0
  RgbToHlsFn rgbToHls;
  HlsToRgbFn hlsToRgb;
};
static_assert(offsetof(DuokeyTables, M) == 4 && offsetof(DuokeyTables, C) == 260);
static_assert(offsetof(DuokeyTables, A) == 516 && offsetof(DuokeyTables, Bprime) == 772);
static_assert(offsetof(DuokeyTables, chokeRadius) == 1028 && offsetof(DuokeyTables, rotation) == 1036);
static_assert(offsetof(DuokeyTables, mask) == 1044 && sizeof(DuokeyTables) == 1056);

// What one Duokey brings to the pipeline: its tables and where its choke is.
struct DuokeyVariant {
  int32_t chokeParam;  // the index of "Choke Matte", from which the pipeline makes C and the radius
  /// Fills M, A and B' from the parameters (View chooses identities). Returns 0.
  int32_t (*buildTables)(EffectInput* input, ParamSlot** params, DuokeyTables* tables);
};

// ---- kernels (record: DuokeyTables; `in` the layer pixel, `out` the normalised pixel in dst) ----
int32_t HueRotateKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);
int32_t PartialAKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);
int32_t PartialBKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);
int32_t RawMatteKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);
int32_t CorrectedMatteKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);
int32_t FinalColorKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);
int32_t ShowChokedKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);
int32_t ApplyChokeKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);

/// A level table from in levels, gamma (Fixed, used as the exponent) and out levels; an in black
/// above the in white makes both their truncated mean. `identity` gives the identity instead.
void DuokeyLevels(EffectInput* input, int32_t inBlack, int32_t inWhite, Fixed gamma, int32_t outBlack,
                  int32_t outWhite, bool identity, uint8_t table[256]);

/// B' from a partial B table: B'[i] = 255 - B[255 - i].
void InvertPartialB(const uint8_t B[256], uint8_t Bprime[256]);

/// The layer rectangle that lies under dst at the output's origin: {-originY, -originX, height -
/// originY, width - originX}.
Rect16 LayerRectUnder(const EffectInput* input, const PixelWorld* dst);

/// Whether the key takes the hue path: "More Accurate", a key that is not grey, a rotation not 0.
bool TakesHuePath(EffectInput* input, ParamSlot** params);

/// The keyed part of a view (2 to 8) into dst: key normalisation, the view's kernel, and for
/// Views 7 and 8 the choke and the way back. Progress runs from base toward total.
int32_t RenderKeyedView(const DuokeyVariant& v, EffectInput* input, EffectReply* reply, ParamSlot** params,
                        int32_t view, int32_t base, int32_t total, PixelWorld* dst);

/// One view (1 to 8) of Duokey4, Duokey3 or Duokey2 into dst.
int32_t RenderDuokeyView(const DuokeyVariant& v, EffectInput* input, EffectReply* reply, ParamSlot** params,
                         int32_t base, int32_t total, PixelWorld* dst);

/// The progress units one RenderDuokeyView of the current View uses in dst. Returns 0.
int32_t CountViewProgress(const DuokeyVariant& v, EffectInput* input, ParamSlot** params, int32_t* count,
                          const PixelWorld* dst);

/// The render of Duokey4, Duokey3 and Duokey2: the View, or the four-up of Views 3, 5, 7, 8.
int32_t RenderDuokey(const DuokeyVariant& v, EffectInput* input, EffectReply* reply, ParamSlot** params,
                     PixelWorld* output);

/// A variant's render handler.
template <const DuokeyVariant& kVariant>
int32_t RenderHandler(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  return RenderDuokey(kVariant, input, reply, params, output);
}

}  // namespace orv::duokey
