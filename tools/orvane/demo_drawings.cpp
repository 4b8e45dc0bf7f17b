// SPDX-License-Identifier: MIT
#include "demo_drawings.h"

#include <algorithm>
#include <cstdio>

#include "host_state.h"

namespace orv::cli::demo {
namespace {

using host::assist::StreamValue;

constexpr int kSamples = 240;
constexpr char kBeforeStyle[] = "fill=\"none\" stroke=\"#555\" stroke-dasharray=\"5 4\"";
constexpr char kAfterStyle[] = "fill=\"none\" stroke=\"#d0312d\"";

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

double ValueAt(const StreamValue& s, double seconds, int dimension) {
  return host::assist::StreamValueAt(s, seconds * s.keyTimeScale, dimension);
}

double KeySeconds(const StreamValue& s, const host::assist::KeyValue& k) { return double(k.time) / s.keyTimeScale; }

// A polyline through points given by a function of the sample's time.
template <typename Point>
std::string Polyline(double seconds, const char* style, double width, Point point) {
  std::string line = "<polyline " + std::string(style) + " stroke-width=\"" + Number(width) + "\" points=\"";
  for (int i = 0; i <= kSamples; ++i) {
    const auto [x, y] = point(seconds * i / kSamples);
    line += Number(x) + "," + Number(y) + " ";
  }
  return line + "\"/>\n";
}

std::string Dot(double x, double y, double r, bool filled) {
  return "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"" + Number(r) + "\" " +
         (filled ? "fill=\"#d0312d\"" : "fill=\"#fff\" stroke=\"#777\"") + "/>\n";
}

std::string Text(double x, double y, const std::string& text, const char* anchor = "start") {
  return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" font-size=\"11\" text-anchor=\"" + anchor + "\">" +
         text + "</text>\n";
}

}  // namespace

std::string CurveSvg(const StreamValue& before, const StreamValue& after, int dimension, double seconds,
                     ValueUnit unit) {
  constexpr double left = 56, right = 450, top = 12, bottom = 180;
  double lo = 1e300, hi = -1e300;
  for (const StreamValue* s : {&before, &after})
    for (int i = 0; i <= kSamples; ++i) {
      const double v = ValueAt(*s, seconds * i / kSamples, dimension) * unit.factor;
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
  if (hi - lo < 1e-9) lo -= 1, hi += 1;
  const double pad = (hi - lo) * 0.06;
  lo -= pad, hi += pad;
  auto at = [&](double t, double v) {
    return std::pair<double, double>{left + (right - left) * t / seconds,
                                     bottom - (bottom - top) * (v * unit.factor - lo) / (hi - lo)};
  };
  std::string svg =
      "<svg class=\"drawing\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 460 200\" width=\"460\" "
      "height=\"200\">\n<rect x=\"" + Number(left) + "\" y=\"" + Number(top) + "\" width=\"" + Number(right - left) +
      "\" height=\"" + Number(bottom - top) + "\" fill=\"#fafafa\" stroke=\"#ccc\"/>\n";
  svg += Text(left - 4, top + 10, Number(hi) + unit.unit, "end");
  svg += Text(left - 4, bottom, Number(lo) + unit.unit, "end");
  svg += Text(left, bottom + 14, "0 s") + Text(right, bottom + 14, Number(seconds) + " s", "end");
  // The result first, so that the dashed original stays visible where the two agree.
  const std::pair<const StreamValue*, const char*> curves[] = {{&after, kAfterStyle}, {&before, kBeforeStyle}};
  for (const auto& [stream, style] : curves) {
    svg += Polyline(seconds, style, 1.5, [&](double t) { return at(t, ValueAt(*stream, t, dimension)); });
    for (const host::assist::KeyValue& k : stream->keys) {
      const double t = KeySeconds(*stream, k);
      if (t > seconds) continue;
      const auto [x, y] = at(t, k.value[dimension]);
      svg += Dot(x, y, 3, stream == &after);
    }
  }
  svg += "<line x1=\"150\" y1=\"194\" x2=\"170\" y2=\"194\" " + std::string(kBeforeStyle) + "/>";
  svg += Text(174, 198, "before");
  svg += "<line x1=\"240\" y1=\"194\" x2=\"260\" y2=\"194\" " + std::string(kAfterStyle) + "/>";
  svg += Text(264, 198, "after");
  return svg + "</svg>";
}

std::string PathSvg(const StreamValue& before, const StreamValue& after, int width, int height, double seconds,
                    const std::vector<std::string>& backgrounds) {
  const double unit = width / 460.0;  // one pixel of the drawing in composition pixels
  std::string svg = "<svg class=\"drawing\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) + "\" width=\"460\" height=\"" +
                    Number(460.0 * height / width) + "\">\n<rect width=\"" + std::to_string(width) + "\" height=\"" +
                    std::to_string(height) + "\" fill=\"#eef0f3\" stroke=\"#999\" stroke-width=\"" + Number(unit) +
                    "\"/>\n";
  for (size_t i = 0; i < backgrounds.size(); ++i)
    svg += "<image href=\"" + backgrounds[i] + "\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" opacity=\"" + Number(i == 0 ? 1.0 : 0.5) + "\"/>\n";
  const std::pair<const StreamValue*, const char*> paths[] = {{&before, kBeforeStyle}, {&after, kAfterStyle}};
  for (const auto& [stream, style] : paths) {
    svg += Polyline(seconds, style, 2 * unit, [&](double t) {
      return std::pair<double, double>{ValueAt(*stream, t, 0), ValueAt(*stream, t, 1)};
    });
    for (const host::assist::KeyValue& k : stream->keys)
      if (KeySeconds(*stream, k) <= seconds) svg += Dot(k.value[0], k.value[1], 2.5 * unit, stream == &after);
  }
  return svg + "</svg>";
}

}  // namespace orv::cli::demo
