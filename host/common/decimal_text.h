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

/// A number in decimal: an optional minus sign, digits with an optional fraction ("12", "-0.5",
/// ".5", "3."), an optional exponent ("1e-3", "2E+6"). Nothing else: no plus sign or spaces around
/// it, no hex, no inf or nan; one past a double's range is no number either.
inline std::optional<double> DecimalNumber(std::string_view text) {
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
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  const double value = std::strtod(std::string(text).c_str(), nullptr);  // the form checked above
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

/// A whole number in decimal: an optional minus sign and digits, nothing else. Its size saturates
/// at 10^17, past every range a caller then checks.
inline std::optional<int64_t> WholeNumber(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min<int64_t>(value * 10 + (c - '0'), 100000000000000000);
  }
  return negative ? -value : value;
}

}  // namespace orv::host
