// SPDX-License-Identifier: MIT
// What the string tables and parameter lists of Duokey4, Duokey3 and Duokey2 share: strings 1 to 6
// and parameters 1 to 4 ("View", "Key Color", "Color Matching Accuracy", "Spill Suppression").
#pragma once

#include "duokey_pipeline.h"
#include "effect_frame.h"

namespace orv::duokey {

enum CommonStr { StrAccuracies = 1, StrViews, StrView, StrKeyColor, StrAccuracy, StrSpill };

inline constexpr const char* kAccuracies = "Faster|More Accurate";
inline constexpr const char* kViewList =
    "Source|Matte Partial A Uncorrected|Matte Partial A Corrected|Matte Partial B Uncorrected|"
    "Matte Partial B Corrected|Matte Uncorrected|Matte Corrected|Final Output|(-|[A, B, Matte] Corrected, Final";

constexpr ParamDef KeyColorParam(int32_t name) { return ColorParam(name, 0, 0, 255); }
constexpr ParamDef AccuracyParam(int32_t name, int32_t choices) { return PopupParam(name, choices, 2, Faster); }
constexpr ParamDef SpillParam(int32_t name) { return FixedSliderParam(name, 0, 1 << 16, 0, 1 << 16, 0, 1, 1); }
constexpr ParamDef GammaParam(int32_t name) { return FixedSliderParam(name, 0, 10 << 16, 0, 5 << 16, 1 << 16, 1, 0); }
constexpr ParamDef ChokeParam(int32_t name) {
  return FixedSliderParam(name, -100 << 16, 100 << 16, -10 << 16, 10 << 16, 0, 2, 0);
}

constexpr ParamDef kViewParam = PopupParam(StrView, StrViews, 10, ViewFinal);
constexpr ParamDef kKeyColorParam = KeyColorParam(StrKeyColor);
constexpr ParamDef kAccuracyParam = AccuracyParam(StrAccuracy, StrAccuracies);
constexpr ParamDef kSpillParam = SpillParam(StrSpill);

}  // namespace orv::duokey
