// SPDX-License-Identifier: MIT
// Chromasplit's kernel record and row kernels: the key moved onto blue, then two partial mattes
// (red through table A, inverted blue through table B) screened together through the matte table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect_records.h"
#include "pixel_ops.h"
#include "utility_table.h"

namespace orv::chromasplit {

// The refcon of every pass, built per render on the stack. The row width leads, as the row trick
// (one kernel call per row) requires.
struct ChromasplitLuts {
  int32_t rowWidth;
  uint8_t matte[256];
  uint8_t partialA[256];
  uint8_t partialBMirror[256];  // 255 - B[255 - i]
  int32_t keyHue;               // whole degrees
  Fixed hueRotation;            // degrees that carry the key's hue onto blue
  uint32_t effectRef;
  RgbToHlsFn rgbToHls;
  HlsToRgbFn hlsToRgb;
};
static_assert(offsetof(ChromasplitLuts, matte) == 4);
static_assert(offsetof(ChromasplitLuts, partialA) == 260);
static_assert(offsetof(ChromasplitLuts, partialBMirror) == 516);
static_assert(offsetof(ChromasplitLuts, keyHue) == 772);
static_assert(offsetof(ChromasplitLuts, hueRotation) == 776);
static_assert(offsetof(ChromasplitLuts, effectRef) == 780);
static_assert(offsetof(ChromasplitLuts, rgbToHls) == 784);
static_assert(offsetof(ChromasplitLuts, hlsToRgb) == 788);
static_assert(sizeof(ChromasplitLuts) == 792);

inline int32_t Width(void* refcon) { return static_cast<ChromasplitLuts*>(refcon)->rowWidth; }

// Pass 1 in "Faster": the key's channel moves onto blue.
inline int32_t RedKeyToBlueKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  for (int32_t i = 0, n = Width(refcon); i < n; ++i) {
    const ArgbPixel p = in[i];
    out[i] = ArgbPixel{p.alpha, p.green, p.blue, p.red};
  }
  return 0;
}
inline int32_t GreenKeyToBlueKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  for (int32_t i = 0, n = Width(refcon); i < n; ++i) {
    const ArgbPixel p = in[i];
    out[i] = ArgbPixel{p.alpha, p.blue, p.red, p.green};
  }
  return 0;
}

// Pass 1 in "More Accurate": every pixel's hue turned by the key's rotation.
inline int32_t HueRotateRowKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const auto& l = *static_cast<ChromasplitLuts*>(refcon);
  for (int32_t i = 0; i < l.rowWidth; ++i) {
    Fixed hls[3];
    const ArgbPixel p = in[i];
    l.rgbToHls(l.effectRef, &p, hls);
    hls[0] = WrapHue(hls[0], l.hueRotation);
    ArgbPixel q = p;
    l.hlsToRgb(l.effectRef, hls, &q);
    q.alpha = p.alpha;
    out[i] = q;
  }
  return 0;
}

// The matte before its alpha: M[screen(A[red'], B[255 - blue'])].
inline uint8_t MatteOf(const ChromasplitLuts& l, const ArgbPixel& p) {
  const uint32_t t = (255u - l.partialA[p.red]) * l.partialBMirror[p.blue] / 255u;
  return l.matte[255 - t];
}

// Pass 2, in place on the destination (in and out are the same pixels).
inline int32_t PartialARowKernel(void* refcon, int32_t, int32_t, ArgbPixel*, ArgbPixel* out) {
  const auto& l = *static_cast<ChromasplitLuts*>(refcon);
  for (int32_t i = 0; i < l.rowWidth; ++i) {
    const uint8_t v = ScaleBy(l.partialA[out[i].red], out[i].alpha);
    out[i] = ArgbPixel{255, v, v, v};
  }
  return 0;
}
inline int32_t PartialBRowKernel(void* refcon, int32_t, int32_t, ArgbPixel*, ArgbPixel* out) {
  const auto& l = *static_cast<ChromasplitLuts*>(refcon);
  for (int32_t i = 0; i < l.rowWidth; ++i) {
    const uint8_t v = ScaleBy(255u - l.partialBMirror[out[i].blue], out[i].alpha);
    out[i] = ArgbPixel{255, v, v, v};
  }
  return 0;
}
inline int32_t MatteRowKernel(void* refcon, int32_t, int32_t, ArgbPixel*, ArgbPixel* out) {
  const auto& l = *static_cast<ChromasplitLuts*>(refcon);
  for (int32_t i = 0; i < l.rowWidth; ++i) {
    const uint8_t v = MatteOf(l, out[i]);
    out[i] = ArgbPixel{255, v, v, v};
  }
  return 0;
}
inline int32_t FinalMatteRowKernel(void* refcon, int32_t, int32_t, ArgbPixel*, ArgbPixel* out) {
  const auto& l = *static_cast<ChromasplitLuts*>(refcon);
  for (int32_t i = 0; i < l.rowWidth; ++i) out[i].alpha = MatteOf(l, out[i]);
  return 0;
}

// Pass 3, from the source: the matte by the source's alpha, or the source with it.
inline int32_t ShowMatteRowKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  for (int32_t i = 0, n = Width(refcon); i < n; ++i) {
    const uint8_t v = ScaleBy(out[i].red, in[i].alpha);
    out[i] = ArgbPixel{255, v, v, v};
  }
  return 0;
}
inline int32_t ApplyMatteRowKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  for (int32_t i = 0, n = Width(refcon); i < n; ++i) {
    ArgbPixel p = in[i];
    p.alpha = ScaleBy(out[i].alpha, p.alpha);
    out[i] = p;
  }
  return 0;
}

}  // namespace orv::chromasplit
