// SPDX-License-Identifier: MIT
#include "param_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "decimal_text.h"
#include "mac_roman.h"
#include "numeric.h"
#include "text_match.h"

namespace orv::host {
namespace {

// Turns an empty result of DecimalNumber into a ParamValueError that names the parameter, quotes
// the text and appends the reason from DecimalRefusal, so callers past this point hold a real
// value and need no check of their own.
double ParseNumber(const std::string& text, const std::string& name) {
  const std::optional<double> v = DecimalNumber(text);
  if (!v) throw ParamValueError("\"" + name + "\": \"" + text + "\" " + DecimalRefusal(text));
  return *v;
}

// Both ends belong to the range. The bounds come a second time as text because each caller words
// them its own way: integer sliders as plain integers, fixed sliders through Exact, so the message
// shows a limit the user can type back.
void CheckRange(double v, double lo, double hi, const std::string& name, const std::string& loText,
                const std::string& hiText) {
  if (v < lo || v > hi) throw ParamValueError("\"" + name + "\": value out of range (" + loText + " to " + hiText + ")");
}

// Splits at commas and requires exactly `count` numbers. An empty piece goes to ParseNumber like
// the others, so "5," is two pieces, the second of them empty.
std::vector<double> ParseList(const std::string& text, size_t count, const std::string& name) {
  std::vector<double> out;
  size_t from = 0;
  // Stops after count + 1 numbers, enough to know there are too many: with count 2, "1,2,3,4"
  // yields 1, 2 and 3, then fails the size test below. After the last piece comma is npos and from
  // wraps to 0, which is harmless because the loop ends there.
  for (size_t comma = 0; comma != std::string::npos && out.size() <= count; from = comma + 1) {
    comma = text.find(',', from);
    out.push_back(ParseNumber(text.substr(from, comma == std::string::npos ? comma : comma - from), name));
  }
  if (out.size() != count) throw ParamValueError("\"" + name + "\": expected " + std::to_string(count) + " numbers separated by commas");
  return out;
}

// "#RRGGBB" (six hex digits) or "R,G,B" (whole decimal numbers 0 to 255); anything else is refused
// rather than read as some other colour.
ArgbPixel ParseColor(const std::string& text, const std::string& name) {
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (!text.empty() && text[0] == '#') {
    // The digits are checked before strtoul, which would quietly stop at the first character that
    // is not hex and also accept a sign or leading blanks.
    if (text.size() != 7 || !std::all_of(text.begin() + 1, text.end(), hex))
      throw ParamValueError("\"" + name + "\": \"" + text + "\" is not a colour #RRGGBB of six hex digits");
    const unsigned long rgb = std::strtoul(text.c_str() + 1, nullptr, 16);
    // For "#FF8000" rgb is 0xFF8000: the shift by 16 gives 255, the shift by 8 gives 0xFF80, which
    // the cast cuts to 0x80 = 128, and the low byte is 0.
    return {255, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
  }
  int64_t c[3] = {};
  size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    // The third channel runs to the end of the text, so in "1,2,3,4" it is "3,4", whose comma
    // fails the digit test. A missing comma gives npos and is refused before from is computed from
    // it.
    const size_t comma = i < 2 ? text.find(',', from) : text.size();
    const std::string_view part = std::string_view(text).substr(from, comma == std::string::npos ? 0 : comma - from);
    // a channel is digits alone: "-1" or "1e2" is no channel at all rather than one out of range
    const bool digits = !part.empty() && std::all_of(part.begin(), part.end(), [](char d) { return d >= '0' && d <= '9'; });
    const std::optional<int64_t> channel = comma == std::string::npos || !digits ? std::nullopt : WholeNumber(part);
    if (!channel)
      throw ParamValueError("\"" + name + "\": \"" + text +
                            "\" is not a colour R,G,B (whole numbers 0 to 255 each) or #RRGGBB");
    c[i] = *channel;
    // Must come before the casts in the return: unchecked, 256 would wrap to 0 and pass as a valid
    // channel.
    CheckRange(double(c[i]), 0, 255, name, "0", "255");
    from = comma + 1;
  }
  return {255, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])};
}

// A popup's choices as numbered entries, separators left out.
std::vector<std::string> RealChoices(const ParamSlot& d) {
  // Separator entries "(-" are still in this list, because a popup's value is its position plus 1
  // and dropping them would shift every later choice. Callers skip them by comparing with "(-".
  std::vector<std::string> c = PopupChoices(d.u.popup.choices);
  if (c.size() > size_t(std::max<int16_t>(d.u.popup.choiceCount, 0))) c.resize(size_t(d.u.popup.choiceCount));
  return c;
}

// A number as the parameter shows it: `decimals` places, and its unit.
std::string Shown(double v, int decimals, const char* unit = "") {
  char text[64];
  // The places can come straight from the module's definition, so they are held to 0 to 6: a
  // precision of 9 prints six decimals.
  std::snprintf(text, sizeof text, "%.*f%s", std::clamp(decimals, 0, 6), v, unit);
  return text;
}

// A value without a stated precision: as few decimals as show it to 1/10000.
std::string Trimmed(double v, const char* unit = "") {
  // Shown leaves four decimals, so there is a point for the zero stripping to stop at: 100 becomes
  // "100.0000", then "100.", then "100", keeping its own zeros.
  std::string s = Shown(v, 4);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A tiny negative value such as -0.00001 rounds to "-0.0000" and is stripped to "-0". The unit
  // is added only afterwards, or neither the stripping nor this test would match.
  if (s == "-0") s = "0";
  return s + unit;
}

// A slider's end exactly, as `--set` must reach it: a 16.16 value has at most 16 decimals, so
// 1/65536 reads 0.0000152587890625, not a 0 that lies outside the range.
std::string Exact(double v, const char* unit = "") {
  char text[64];
  std::snprintf(text, sizeof text, "%.16f", v);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s + unit;
}

// Angles and point coordinates: what a 16.16 value holds, in whole units.
constexpr char kCoordinateRange[] = "-32767 to 32767";

}  // namespace

// Splits the module's "A|B|C" string, still in its own encoding. Null or empty text gives no
// entries, an empty entry in the middle is kept, and a final '|' adds none.
std::vector<std::string> PopupChoices(const char* choices) {
  std::vector<std::string> out;
  if (choices == nullptr) return out;
  std::stringstream s(choices);
  std::string item;
  while (std::getline(s, item, '|')) out.push_back(item);
  return out;
}

const char* ParamKindName(uint32_t kind) {
  switch (kind) {
    case ParamLayer: return "layer";
    case ParamIntSlider: return "integer";
    case ParamFixedSlider: return "number";
    case ParamAngle: return "angle";
    case ParamCheckbox: return "checkbox";
    case ParamColor: return "colour";
    case ParamPoint: return "point";
    case ParamPopup: return "popup";
    case ParamCustomUi: return "control";
    default: return "unknown";
  }
}

// Parses text according to the parameter's kind, checks it against the definition and writes only
// the value. Each case finishes its checks before its first assignment, so when ParamValueError is
// thrown the parameter keeps what it had.
void SetParamFromText(ParamState& p, const std::string& text) {
  ParamSlot& v = p.value;
  const ParamSlot& d = p.definition;
  const std::string name = p.KnownAs();
  switch (v.kind) {
    case ParamIntSlider: {
      const double n = ParseNumber(text, name);
      // Tested before the conversion, since TruncToInt32 would otherwise turn 2.5 into 2 without a
      // word.
      if (n != std::floor(n)) throw ParamValueError("\"" + name + "\": \"" + text + "\" is not a whole number");
      CheckRange(n, d.u.intSlider.validMin, d.u.intSlider.validMax, name, std::to_string(d.u.intSlider.validMin),
                 std::to_string(d.u.intSlider.validMax));
      v.u.intSlider.value = TruncToInt32(n);
      return;
    }
    case ParamFixedSlider: {
      const double n = ParseNumber(text, name);
      // The range is compared in double, before DoubleToFixed, so a number too large for 16.16 is
      // refused instead of being converted.
      CheckRange(n, FixedToDouble(d.u.fixedSlider.validMin), FixedToDouble(d.u.fixedSlider.validMax), name,
                 Exact(FixedToDouble(d.u.fixedSlider.validMin)), Exact(FixedToDouble(d.u.fixedSlider.validMax)));
      v.u.fixedSlider.value = DoubleToFixed(n);
      return;
    }
    case ParamAngle: {
      const double n = ParseNumber(text, name);
      CheckRange(n, -32767.0, 32767.0, name, "-32767", "32767");
      v.u.angle.value = DoubleToFixed(n);
      return;
    }
    case ParamCheckbox:  // the words in any case
      if (SameText(text, "on") || text == "1" || SameText(text, "true")) v.u.checkbox.value = 1;
      else if (SameText(text, "off") || text == "0" || SameText(text, "false")) v.u.checkbox.value = 0;
      else throw ParamValueError("\"" + name + "\": a checkbox is on or off (or true or false, 1 or 0)");
      return;
    case ParamPopup: {
      const std::vector<std::string> choices = RealChoices(d);
      const int32_t count = d.u.popup.choiceCount;
      std::vector<std::string> known;
      // A full pass for exact text comes first, so with "Low" and "low" both present, typing "low"
      // picks the second. Among equal entries the first wins.
      for (size_t pass = 0; pass < 2; ++pass)  // the exact text first, then without regard to case
        for (size_t i = 0; i < choices.size(); ++i)
          if (choices[i] != "(-" && (pass == 0 ? choices[i] == text : SameText(choices[i], text))) {
            v.u.popup.value = int32_t(i) + 1;
            return;
          }
      // Reached only when no choice has this text, so a choice labelled "2" in fifth place wins
      // over entry number 2 and stores 5.
      if (const std::optional<int64_t> number = WholeNumber(text)) {
        const int64_t n = *number;
        CheckRange(double(n), 1, count, name, "1", std::to_string(count));
        // The range check used the declared count, which may exceed the entries in the string; the
        // size test keeps the index inside the list. A number without an entry of its own is
        // accepted as it stands.
        if (size_t(n) <= choices.size() && choices[size_t(n) - 1] == "(-")
          throw ParamValueError("\"" + name + "\": entry " + text + " is a separator");
        v.u.popup.value = int32_t(n);
        return;
      }
      for (const std::string& c : choices)
        if (c != "(-") known.push_back(c);
      throw ParamValueError("\"" + name + "\": \"" + text + "\" is not one of its choices (" + NameList(known) + ")");
    }
    case ParamColor: {
      const ArgbPixel c = ParseColor(text, name);
      // Only the three colour channels are written; the alpha already in the value stays.
      v.u.color.value.red = c.red;
      v.u.color.value.green = c.green;
      v.u.color.value.blue = c.blue;
      return;
    }
    case ParamPoint: {
      const std::vector<double> c = ParseList(text, 2, name);
      // Both coordinates are checked before either is stored, so a bad Y does not leave a new X
      // behind.
      for (double x : c) CheckRange(x, -32767, 32767, name, "-32767", "32767");
      v.u.point.x = DoubleToFixed(c[0]);
      v.u.point.y = DoubleToFixed(c[1]);
      // Typed coordinates are pixels. Without this reset ParamValueText would still scale them by
      // the layer's size as percentages.
      p.pointInPercent = false;
      return;
    }
    default: throw ParamValueError("\"" + name + "\": this parameter cannot be set from text");
  }
}

// Gives the value at `seconds`, as ValueAt finds it, in the notation SetParamFromText reads: "on"
// or "off", "R,G,B", "X,Y". Kinds without a case here give an empty string.
std::string ParamValueText(const ParamState& p, double seconds, int32_t layerWidth, int32_t layerHeight) {
  const ParamSlot v = p.ValueAt(seconds);
  std::ostringstream s;
  s.precision(12);  // every 16.16 value reads back exactly
  switch (v.kind) {
    case ParamIntSlider: s << v.u.intSlider.value; break;
    case ParamFixedSlider: {
      const auto& d = p.definition.u.fixedSlider;
      // A percentage slider that ends at 1 or below holds a fraction, and its precision counts
      // places of the percentage. Two more are needed here: 50.5% at one place is 0.505.
      const bool fraction = (d.displayFlags & 1) && FixedToDouble(d.validMax) <= 1;
      s << Shown(FixedToDouble(v.u.fixedSlider.value), d.precision + (fraction ? 2 : 0));
      break;
    }
    case ParamAngle: s << FixedToDouble(v.u.angle.value); break;
    case ParamCheckbox: s << (v.u.checkbox.value ? "on" : "off"); break;
    case ParamColor:
      s << int(v.u.color.value.red) << "," << int(v.u.color.value.green) << "," << int(v.u.color.value.blue);
      break;
    case ParamPoint: {
      // Points held in percent come out in pixels: 50 on a layer 640 wide is 50 * 6.4 = 320.
      const double scaleX = p.pointInPercent ? layerWidth / 100.0 : 1, scaleY = p.pointInPercent ? layerHeight / 100.0 : 1;
      s << FixedToDouble(v.u.point.x) * scaleX << "," << FixedToDouble(v.u.point.y) * scaleY;
      break;
    }
    case ParamPopup: {
      const std::vector<std::string> c = PopupChoices(v.u.popup.choices);
      const int32_t i = v.u.popup.value;
      // Values count from 1, so 0 must be caught before the subtraction. A value without an entry
      // is printed as its number.
      if (i >= 1 && size_t(i) <= c.size()) s << MacRomanToUtf8(c[size_t(i) - 1]);
      else s << i;
      break;
    }
    default: break;
  }
  return s.str();
}

std::string DescribeParam(const ParamState& p) {
  const ParamSlot& d = p.definition;
  std::ostringstream s;
  switch (d.kind) {
    case ParamLayer: s << (d.u.layer.defaultLayer == 0 ? "default: this layer" : "default: none"); break;
    case ParamIntSlider:
      s << d.u.intSlider.validMin << " to " << d.u.intSlider.validMax << ", default " << d.u.intSlider.defaultValue;
      break;
    case ParamFixedSlider: {
      // Shown at the module's precision; a percentage slider of 0 to 1 shows its value times 100.
      const int places = d.u.fixedSlider.precision;
      const double def = FixedToDouble(d.u.fixedSlider.defaultValue);
      const double lo = FixedToDouble(d.u.fixedSlider.validMin), hi = FixedToDouble(d.u.fixedSlider.validMax);
      if (d.u.fixedSlider.displayFlags & 1) {
        // With an end of 1 or below the user types the fraction, so the range stays unscaled and
        // the percentage follows in brackets: "0 to 1, default 0.5 (50%)". Larger ranges already
        // hold percentages and only get the sign.
        if (hi <= 1) s << Exact(lo) << " to " << Exact(hi) << ", default " << Trimmed(def) << " ("
                       << Shown(def * 100, places, "%") << ")";
        else s << Exact(lo, "%") << " to " << Exact(hi, "%") << ", default " << Shown(def, places, "%");
      } else {
        s << Exact(lo) << " to " << Exact(hi) << ", default " << Shown(def, places);
      }
      break;
    }
    case ParamAngle:
      s << kCoordinateRange << "\u00b0, default " << Trimmed(FixedToDouble(d.u.angle.defaultValue), "\u00b0");
      break;
    case ParamCheckbox:
      s << (d.u.checkbox.defaultValue ? "on" : "off") << " by default";
      if (d.u.checkbox.label != nullptr) s << " (\"" << MacRomanToUtf8(d.u.checkbox.label) << "\")";
      break;
    case ParamColor:
      s << "default " << int(d.u.color.defaultValue.red) << "," << int(d.u.color.defaultValue.green) << ","
        << int(d.u.color.defaultValue.blue);
      break;
    case ParamPoint:
      s << "X,Y " << kCoordinateRange << " pixels each, default " << Trimmed(FixedToDouble(d.u.point.defaultX), "%")
        << ", " << Trimmed(FixedToDouble(d.u.point.defaultY), "%") << " of the layer";
      break;
    case ParamPopup: {
      const std::vector<std::string> c = RealChoices(d);
      const size_t def = size_t(d.u.popup.defaultValue);
      s << "default " << (def >= 1 && def <= c.size() ? MacRomanToUtf8(c[def - 1]) : std::to_string(def)) << "; choices:";
      // Separators are skipped but still counted, so "A|(-|B" lists 1=A and 3=B, the numbers
      // SetParamFromText accepts.
      for (size_t i = 0; i < c.size(); ++i)
        if (c[i] != "(-") s << " " << i + 1 << "=" << MacRomanToUtf8(c[i]);
      break;
    }
    default: break;
  }
  return s.str();
}

}  // namespace orv::host
