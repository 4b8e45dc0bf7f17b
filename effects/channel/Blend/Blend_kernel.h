// SPDX-License-Identifier: MIT
// Blend's per-pixel kernel: the placed second layer (in the output) combined with the input pixel.
#pragma once

#include <algorithm>
#include <cstdint>

#include "utility_table.h"

namespace orv::blend {

enum Mode : int32_t { Crossfade = 1, ColorOnly, TintOnly, DarkenOnly, LightenOnly };

struct BlendRecord {
  int32_t mode;  // the "Mode" value
  RgbToHlsFn rgbToHls;
  HlsToRgbFn hlsToRgb;
};

inline int32_t BlendKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const auto& r = *static_cast<const BlendRecord*>(refcon);
  switch (r.mode) {
    case ColorOnly:
    case TintOnly: {
      Fixed placed[3], own[3];
      r.rgbToHls(0, out, placed);
      if (placed[2] == 0) {  // a grey in the placed layer leaves the input as it is
        *out = *in;
        return 0;
      }
      r.rgbToHls(0, in, own);
      own[0] = placed[0];
      if (r.mode == ColorOnly) own[2] = placed[2];
      r.hlsToRgb(0, own, out);
      out->alpha = in->alpha;
      return 0;
    }
    case DarkenOnly:
      *out = ArgbPixel{in->alpha, std::min(out->red, in->red), std::min(out->green, in->green),
                       std::min(out->blue, in->blue)};
      return 0;
    case LightenOnly:
      *out = ArgbPixel{in->alpha, std::max(out->red, in->red), std::max(out->green, in->green),
                       std::max(out->blue, in->blue)};
      return 0;
    default: return 0;
  }
}

}  // namespace orv::blend
