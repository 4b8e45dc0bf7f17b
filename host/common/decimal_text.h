// SPDX-License-Identifier: MIT
// Numbers as people type them on a command line: decimal only, one form for every option, so that
// "0x10", "inf" or " 5" is refused rather than read as something the user may not have meant.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace orv::host {

/// Whether text has the form of a decimal number: an optional minus sign, digits with an optional
/// fraction ("12", "-0.5", ".5", "3."), an optional exponent ("1e-3", "2E+6"). Nothing else: no
/// plus sign or spaces around it, no hex, no inf or nan.
inline bool DecimalForm(std::string_view text) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && text[i] == '-') ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

/// A number in decimal form within a double's range (one past it, "1e309", is refused: no option
/// or value reaches that far).
inline std::optional<double> DecimalNumber(std::string_view text) {
  if (!DecimalForm(text)) return std::nullopt;
  const double value = std::strtod(std::string(text).c_str(), nullptr);  // the form checked above
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

/// Why text is refused as a number, in words that follow the quoted text; "" when it is one.
inline std::string DecimalRefusal(std::string_view text) {
  if (!DecimalForm(text)) return "is not a decimal number";
  return DecimalNumber(text) ? "" : "is past the range of numbers (about 1.8e308 either way)";
}

/// A whole number, written as every number is ("12", "1e3", "100.0"). Its size saturates at
/// 10^17, past every range a caller then checks.
inline std::optional<int64_t> WholeNumber(std::string_view text) {
  if (!DecimalForm(text)) return std::nullopt;
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  if (value != std::floor(value)) return std::nullopt;  // a fraction, or none at all (nan)
  return int64_t(std::clamp(value, -1e17, 1e17));        // infinities saturate too
}

/// Why text is refused as a whole number from low to high, in words that follow the quoted text;
/// "" when it is one.
inline std::string WholeRefusal(std::string_view text, int64_t low, int64_t high) {
  if (!DecimalForm(text)) return "is not a decimal number";
  const std::optional<int64_t> value = WholeNumber(text);
  if (!value) return "is not a whole number";
  if (*value < low || *value > high)
    return "is outside the range from " + std::to_string(low) + " to " + std::to_string(high);
  return "";
}

}  // namespace orv::host
