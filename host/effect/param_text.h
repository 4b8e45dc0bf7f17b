// SPDX-License-Identifier: MIT
// Parameters as people type and read them: values from text, with range checks, and
// descriptions of definitions.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "effect_host.h"

namespace orv::host {

// A value a parameter cannot take; the message says why, for the user.
class ParamValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The entries of a popup's choice list ("a|b|(-|c"), separators included.
std::vector<std::string> PopupChoices(const char* choices);

/// Sets a parameter from text: integers and decimals within the valid range, angles in degrees,
/// checkboxes on/off (any case), popups by choice text or number, colours as R,G,B (whole decimal
/// numbers 0 to 255) or #RRGGBB, points as X,Y in layer pixels. Throws ParamValueError.
void SetParamFromText(ParamState& param, const std::string& text);

/// The value at a time as SetParamFromText takes it back (points in layer pixels of a layer of
/// that size when they are kept in percent); a slider at its precision, as DescribeParam shows it
/// (a percentage of 0 to 1 with two places more, as it is set from 0 to 1).
std::string ParamValueText(const ParamState& param, double seconds, int32_t layerWidth, int32_t layerHeight);

/// "kind" word of a parameter for listings.
const char* ParamKindName(uint32_t kind);

/// Default and range of a definition, for listings ("0 to 255, default 0").
std::string DescribeParam(const ParamState& param);

}  // namespace orv::host
