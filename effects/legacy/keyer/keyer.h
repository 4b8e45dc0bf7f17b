// SPDX-License-Identifier: MIT
// The distance-ramp keyer of the legacy keyers: a matching record, the tolerance/softness ramp,
// the matching set-up per space, the chroma and luminance distances, the choke, the second-pass
// kernels and the two-pass render around them.
#pragma once

#include <cstdint>

#include "effect_records.h"
#include "keying.h"
#include "utility_table.h"

namespace orv::legacy {

enum View : int32_t { ViewFinal = 1, ViewSource = 2, ViewMatte = 3 };

constexpr int32_t kRemovalWidth = 3932;  // the removal ramp's width in squared RGB units

// The last colour measured and the ramp value found for it; runs of equal pixels skip the
// distance (a host colour conversion in most spaces). Emptied before every pass.
struct MatchCache {
  bool valid;
  uint8_t red, green, blue;
  uint8_t value;
};

// The record of the first and second passes; zero before it is filled.
struct MatchRecord {
  EffectInput* input;
  uint32_t key;  // RGB: the colour; hue: byte 0; chroma: bytes 2 and 3; luminance: byte 1
  int32_t tol;   // squared, or a plain luminance difference (may be negative)
  int32_t soft;
  keying::DistanceRoutine distance;
  uint8_t C[256];  // the choke table
  MatchCache cache;
  int32_t removal;  // squared threshold; 0: no removal
  int32_t removalWidth;
  uint32_t removalKey;
  MatchCache removalCache;
};

/// The ramp: 0 at or below tol, 255 above tol + soft, linear (truncated) between. Signed: the
/// luminance distances may be negative.
constexpr uint8_t MatchRamp(int32_t d, int32_t tol, int32_t soft) {
  if (d > tol + soft) return 255;
  if (d > tol) return uint8_t((d - tol) * 255 / soft);  // soft > 0 here
  return 0;
}

// One key colour's matching values in a space.
struct KeyMatch {
  uint32_t key;
  int32_t tol;  // squared
  int32_t soft;
};

/// A key colour's key word, squared tolerance and softness in a matching space ("Matching
/// Tolerance" and "Matching Softness" raw; values outside 0..100 % count as the nearer end).
KeyMatch SetupKeyMatch(EffectInput* input, int32_t space, ArgbPixel colour, Fixed tolerance, Fixed softness);

/// The distance routine of a matching space (chroma through the host's rgbToYiq per pixel).
keying::DistanceRoutine DistanceOf(int32_t space);

/// The squared removal threshold for a raw "Key Color Removal" (0 to 443 squared).
int32_t RemovalThreshold(Fixed removal);

/// The squared I/Q distance of the pixel to the key's chroma bytes (bytes 2 and 3).
int32_t ChromaDistance(EffectInput* input, uint32_t key, const ArgbPixel* pixel);
/// Luminance distances to the target in byte 1 of the key (lum = host luminance / 100): target -
/// lum, lum - target, |lum - target| and -|lum - target|.
int32_t LumaBrighter(EffectInput* input, uint32_t key, const ArgbPixel* pixel);
int32_t LumaDarker(EffectInput* input, uint32_t key, const ArgbPixel* pixel);
int32_t LumaSimilar(EffectInput* input, uint32_t key, const ArgbPixel* pixel);
int32_t LumaDissimilar(EffectInput* input, uint32_t key, const ArgbPixel* pixel);

/// First pass: a transparent pixel becomes all zero, any other keeps its colour with the ramp of
/// its distance as alpha.
int32_t MatchKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);
/// "Matte Only": the choked matte times the layer's alpha, as an opaque grey.
int32_t MatteOnlyKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);
/// "Final Output": the layer with its alpha scaled by the choked matte; a matte of 0 zeroes it.
int32_t FinalMatteKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);
/// FinalMatteKernel, then visible pixels near the removal key pulled toward their grey.
int32_t FinalKeyKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);

/// A visible pixel's colour pulled toward its luma grey by 255 - b of 256 (b the removal ramp).
ArgbPixel PullTowardGrey(ArgbPixel p, uint8_t b);

/// "Source Only": the layer's rectangle under the output (shifted by the origin) onto the output.
int32_t CopySource(EffectInput* input, PixelWorld* layer, PixelWorld* output);

/// The progress total of a two-pass render: two passes of the output's rows, and the blur's rows
/// and columns (twice in best quality) when there is a choke.
int32_t MatchProgressTotal(const EffectInput* input, const PixelWorld* output, Fixed choke);

// What a two-pass render needs besides the record.
struct TwoPass {
  PixelKernel first;  // its record is `firstRecord`
  void* firstRecord;
  PixelKernel final;  // "Final Output"'s second pass; its record is the MatchRecord
  int32_t view;       // "Matte Only" runs MatteOnlyKernel instead
  Fixed choke;
  bool useOrigin;  // iterateOrigin with the input's origin, else plain iterate pixel for pixel
};

/// The first pass into the output, the choke (blur of the output's alpha, table C), the second
/// pass of the view. The first error ends it and is returned.
int32_t RenderTwoPass(EffectInput* input, EffectReply* reply, PixelWorld* layer, PixelWorld* output,
                      MatchRecord* record, const TwoPass& passes);

// Fills the record from a keyer's parameters.
using MatchSetup = void (*)(EffectInput* input, ParamSlot** params, MatchRecord* record);

/// The render of a keyer with one key: "Source Only" copies the layer; any other view fills the
/// record with `setup` and runs the two passes over the layer at the input's origin.
int32_t RenderOneKey(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output, int32_t view,
                     Fixed choke, MatchSetup setup, PixelKernel final);

}  // namespace orv::legacy
