// SPDX-License-Identifier: MIT
#include "param_text.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "numeric.h"

namespace orv::host {
namespace {

double ParseNumber(const std::string& text, const std::string& name) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str() || *end != 0 || !std::isfinite(v))
    throw ParamValueError("\"" + name + "\": \"" + text + "\" is not a number");
  return v;
}

std::string FixedText(Fixed f) {
  std::ostringstream s;
  s << FixedToDouble(f);
  return s.str();
}

void CheckRange(double v, double lo, double hi, const std::string& name, const std::string& loText,
                const std::string& hiText) {
  if (v < lo || v > hi) throw ParamValueError("\"" + name + "\": value out of range (" + loText + " to " + hiText + ")");
}

std::vector<double> ParseList(const std::string& text, size_t count, const std::string& name) {
  std::vector<double> out;
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) out.push_back(ParseNumber(item, name));
  if (out.size() != count) throw ParamValueError("\"" + name + "\": expected " + std::to_string(count) + " numbers separated by commas");
  return out;
}

}  // namespace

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

void SetParamFromText(ParamState& p, const std::string& text) {
  ParamSlot& v = p.value;
  const ParamSlot& d = p.definition;
  const std::string name = p.KnownAs();
  switch (v.kind) {
    case ParamIntSlider: {
      const double n = ParseNumber(text, name);
      if (n != std::floor(n)) throw ParamValueError("\"" + name + "\": \"" + text + "\" is not a whole number");
      CheckRange(n, d.u.intSlider.validMin, d.u.intSlider.validMax, name, std::to_string(d.u.intSlider.validMin),
                 std::to_string(d.u.intSlider.validMax));
      v.u.intSlider.value = TruncToInt32(n);
      return;
    }
    case ParamFixedSlider: {
      const double n = ParseNumber(text, name);
      CheckRange(n, FixedToDouble(d.u.fixedSlider.validMin), FixedToDouble(d.u.fixedSlider.validMax), name,
                 FixedText(d.u.fixedSlider.validMin), FixedText(d.u.fixedSlider.validMax));
      v.u.fixedSlider.value = DoubleToFixed(n);
      return;
    }
    case ParamAngle: {
      const double n = ParseNumber(text, name);
      CheckRange(n, -32767.0, 32767.0, name, "-32767", "32767");
      v.u.angle.value = DoubleToFixed(n);
      return;
    }
    case ParamCheckbox:
      if (text == "on" || text == "1" || text == "true") v.u.checkbox.value = 1;
      else if (text == "off" || text == "0" || text == "false") v.u.checkbox.value = 0;
      else throw ParamValueError("\"" + name + "\": a checkbox is on or off");
      return;
    case ParamPopup: {
      const std::vector<std::string> choices = PopupChoices(d.u.popup.choices);
      const int32_t count = d.u.popup.choiceCount;
      for (int32_t i = 0; i < count && size_t(i) < choices.size(); ++i)
        if (choices[size_t(i)] == text && text != "(-") {
          v.u.popup.value = i + 1;
          return;
        }
      char* end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      if (!text.empty() && *end == 0) {
        CheckRange(double(n), 1, count, name, "1", std::to_string(count));
        if (size_t(n) <= choices.size() && choices[size_t(n) - 1] == "(-")
          throw ParamValueError("\"" + name + "\": entry " + text + " is a separator");
        v.u.popup.value = int32_t(n);
        return;
      }
      throw ParamValueError("\"" + name + "\": \"" + text + "\" is not one of its choices");
    }
    case ParamColor: {
      int r, g, b;
      if (text.size() == 7 && text[0] == '#') {
        const long rgb = std::strtol(text.c_str() + 1, nullptr, 16);
        r = int(rgb >> 16 & 0xff), g = int(rgb >> 8 & 0xff), b = int(rgb & 0xff);
      } else {
        const std::vector<double> c = ParseList(text, 3, name);
        for (double x : c) CheckRange(x, 0, 255, name, "0", "255");
        r = int(c[0]), g = int(c[1]), b = int(c[2]);
      }
      v.u.color.value.red = uint8_t(r);
      v.u.color.value.green = uint8_t(g);
      v.u.color.value.blue = uint8_t(b);
      return;
    }
    case ParamPoint: {
      const std::vector<double> c = ParseList(text, 2, name);
      for (double x : c) CheckRange(x, -32767, 32767, name, "-32767", "32767");
      v.u.point.x = DoubleToFixed(c[0]);
      v.u.point.y = DoubleToFixed(c[1]);
      p.pointInPercent = false;
      return;
    }
    default: throw ParamValueError("\"" + name + "\": this parameter cannot be set from text");
  }
}

std::string ParamValueText(const ParamState& p, double seconds, int32_t layerWidth, int32_t layerHeight) {
  const ParamSlot v = p.ValueAt(seconds);
  std::ostringstream s;
  s.precision(12);  // every 16.16 value reads back exactly
  switch (v.kind) {
    case ParamIntSlider: s << v.u.intSlider.value; break;
    case ParamFixedSlider: s << FixedToDouble(v.u.fixedSlider.value); break;
    case ParamAngle: s << FixedToDouble(v.u.angle.value); break;
    case ParamCheckbox: s << (v.u.checkbox.value ? "on" : "off"); break;
    case ParamColor:
      s << int(v.u.color.value.red) << "," << int(v.u.color.value.green) << "," << int(v.u.color.value.blue);
      break;
    case ParamPoint: {
      const double scaleX = p.pointInPercent ? layerWidth / 100.0 : 1, scaleY = p.pointInPercent ? layerHeight / 100.0 : 1;
      s << FixedToDouble(v.u.point.x) * scaleX << "," << FixedToDouble(v.u.point.y) * scaleY;
      break;
    }
    case ParamPopup: {
      const std::vector<std::string> c = PopupChoices(v.u.popup.choices);
      const int32_t i = v.u.popup.value;
      if (i >= 1 && size_t(i) <= c.size()) s << c[size_t(i) - 1];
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
    case ParamFixedSlider:
      s << FixedText(d.u.fixedSlider.validMin) << " to " << FixedText(d.u.fixedSlider.validMax) << ", default "
        << FixedText(d.u.fixedSlider.defaultValue);
      break;
    case ParamAngle: s << "degrees, default " << FixedText(d.u.angle.defaultValue); break;
    case ParamCheckbox:
      s << (d.u.checkbox.defaultValue ? "on" : "off") << " by default";
      if (d.u.checkbox.label != nullptr) s << " (\"" << d.u.checkbox.label << "\")";
      break;
    case ParamColor:
      s << "default " << int(d.u.color.defaultValue.red) << "," << int(d.u.color.defaultValue.green) << ","
        << int(d.u.color.defaultValue.blue);
      break;
    case ParamPoint:
      s << "default " << FixedText(d.u.point.defaultX) << "%, " << FixedText(d.u.point.defaultY) << "% of the layer";
      break;
    case ParamPopup: {
      const std::vector<std::string> c = PopupChoices(d.u.popup.choices);
      s << "default " << d.u.popup.defaultValue << "; choices:";
      for (size_t i = 0; i < c.size() && i < size_t(d.u.popup.choiceCount); ++i) s << " " << i + 1 << "=" << c[i];
      break;
    }
    default: break;
  }
  return s.str();
}

}  // namespace orv::host
