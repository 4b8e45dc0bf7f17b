// SPDX-License-Identifier: MIT
#include "demo_drawings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host_state.h"

namespace orv::cli::demo {
namespace {

using host::assist::StreamValue;

// Builds SVG text by joining strings: CurveSvg plots one dimension against time, PathSvg plots two
// dimensions as a path, and TrackSvg lays such a path over a plate image with a legend. Curves are
// sampled at even steps of time through ValueAt and joined by Polyline, while dots come from the
// stored keys. Streams are asked in seconds, and ValueAt and KeySeconds convert to and from each
// stream's own time scale. The frame drawings use composition pixels as their units and are shown
// 460 pixels wide, so pen widths and text sizes are multiplied by width / 460 to look the same at
// any frame size.
constexpr int kSamples = 240;
constexpr char kBeforeStyle[] = "fill=\"none\" stroke=\"#555\" stroke-dasharray=\"5 4\"";
constexpr char kAfterStyle[] = "fill=\"none\" stroke=\"#d0312d\"";

// Four significant digits keep the page small: 0.061234 becomes 0.06123 and 1234.6 becomes 1235,
// so coordinates from 1000 up lose their fraction.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

double ValueAt(const StreamValue& s, double seconds, int dimension) {
  return host::assist::StreamValueAt(s, seconds * s.keyTimeScale, dimension);
}

// The cast comes before the division, so time 45 at scale 30 gives 1.5 s and not 1.
double KeySeconds(const StreamValue& s, const host::assist::KeyValue& k) { return double(k.time) / s.keyTimeScale; }

// A polyline through points given by a function of the sample's time.
template <typename Point>
std::string Polyline(double seconds, const char* style, double width, Point point) {
  std::string line = "<polyline " + std::string(style) + " stroke-width=\"" + Number(width) + "\" points=\"";
  // Both ends are included, which makes kSamples + 1 points: over 2 s, i = 120 falls at 1 s and i
  // = 240 at 2 s.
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

// The text goes in unescaped, so it must hold no markup characters. The fixed size of 11 suits
// CurveSvg, where one unit is one pixel; TrackSvg writes its own scaled text.
std::string Text(double x, double y, const std::string& text, const char* anchor = "start") {
  return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" font-size=\"11\" text-anchor=\"" + anchor + "\">" +
         text + "</text>\n";
}

// The opening tag of a drawing of a width x height frame, `below` of its units added for a legend.
std::string FrameSvgStart(int width, int height, double below) {
  const double unit = width / 460.0;
  // The shown height keeps the proportions with the legend included: a 920 x 520 frame with 80
  // below is shown 460 x 300. The rectangle covers the frame alone.
  return "<svg class=\"drawing\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(width) +
         " " + Number(height + below) + "\" width=\"460\" height=\"" + Number(460.0 * (height + below) / width) +
         "\">\n<rect width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
         "\" fill=\"#eef0f3\" stroke=\"#999\" stroke-width=\"" + Number(unit) + "\"/>\n";
}

std::string PathOf(const StreamValue& stream, double seconds, const char* style, double width) {
  return Polyline(seconds, style, width, [&](double t) {
    return std::pair<double, double>{ValueAt(stream, t, 0), ValueAt(stream, t, 1)};
  });
}

std::string KeyDots(const StreamValue& stream, double seconds, double r, bool filled) {
  std::string dots;
  // Keys past `seconds` are left out because the polyline stops there too.
  for (const host::assist::KeyValue& k : stream.keys)
    if (KeySeconds(stream, k) <= seconds) dots += Dot(k.value[0], k.value[1], r, filled);
  return dots;
}

// The part of a path outside the circles of radius r about its two ends, so that the rings there
// and what they hold stay clear; empty where the rings meet. A path that turns back into a ring
// is cut at its first way in and last way out alone: the plate's target moves straight.
std::vector<std::pair<double, double>> BetweenRings(const std::vector<std::pair<double, double>>& path, double r) {
  using Point = std::pair<double, double>;
  // Without a segment there is nothing to cut, and `inside` below needs a first and a last point.
  if (path.size() < 2) return {};
  auto inside = [&](Point p) {
    return std::hypot(p.first - path.front().first, p.second - path.front().second) < r ||
           std::hypot(p.first - path.back().first, p.second - path.back().second) < r;
  };
  auto along = [](Point a, Point b, double t) {
    return Point{a.first + (b.first - a.first) * t, a.second + (b.second - a.second) * t};
  };
  std::vector<Point> kept;
  // Each segment adds its start if that is clear of the rings, then its crossing if it has one.
  // For the points x = 0, 10, 20 on a line and r = 4 this keeps 4, 10 and 16.
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const Point a = path[i], b = path[i + 1];
    if (!inside(a)) kept.push_back(a);
    // Only a change of side is looked for, so a segment that jumps from one ring straight into the
    // other adds nothing.
    if (inside(a) == inside(b)) continue;
    // Where the segment crosses a ring, by halving: t stays on a's side.
    double t = 0, u = 1;
    // Forty halvings narrow the crossing to 2^-40 of the segment's length, far finer than Number
    // prints.
    for (int step = 0; step < 40; ++step) {
      const double m = (t + u) / 2;
      (inside(along(a, b, m)) == inside(a) ? t : u) = m;
    }
    kept.push_back(along(a, b, (t + u) / 2));
  }
  // The last point lies at distance 0 from its own ring's centre, so it is kept only when r is 0.
  if (!inside(path.back())) kept.push_back(path.back());
  return kept;
}

std::string Points(const std::vector<std::pair<double, double>>& points) {
  std::string text;
  for (const auto& [x, y] : points) text += Number(x) + "," + Number(y) + " ";
  return text;
}

}  // namespace

// `seconds` must be above 0, since `at` divides by it.
std::string CurveSvg(const StreamValue& before, const StreamValue& after, int dimension, double seconds,
                     ValueUnit unit) {
  constexpr double left = 56, right = 450, top = 12, bottom = 180;
  double lo = 1e300, hi = -1e300;
  for (const StreamValue* s : {&before, &after})
    for (int i = 0; i <= kSamples; ++i) {
      // Both streams widen the same range, already in shown units, so that the two curves can be
      // compared on one scale.
      const double v = ValueAt(*s, seconds * i / kSamples, dimension) * unit.factor;
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
  // A flat curve would make the range 0 and the division in `at` fail; a constant 50 gets the
  // range 49 to 51.
  if (hi - lo < 1e-9) lo -= 1, hi += 1;
  // Room above and below the curve: 100 to 400 becomes 82 to 418. The axis labels print these
  // widened limits.
  const double pad = (hi - lo) * 0.06;
  lo -= pad, hi += pad;
  // Takes the stored value and applies the factor itself, so callers must not scale first. SVG's y
  // grows downwards, hence the subtraction from `bottom`: with limits 82 and 418 a stored 2.5 at
  // factor 100 lands at y = 96, halfway up.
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

std::string PathSvg(const StreamValue& before, const StreamValue& after, int width, int height, double seconds) {
  const double unit = width / 460.0;  // one pixel of the drawing in composition pixels
  std::string svg = FrameSvgStart(width, height, 0);
  // Here the result is drawn last and lies on top, the reverse of the order in CurveSvg.
  const std::pair<const StreamValue*, const char*> paths[] = {{&before, kBeforeStyle}, {&after, kAfterStyle}};
  for (const auto& [stream, style] : paths)
    svg += PathOf(*stream, seconds, style, 2 * unit) + KeyDots(*stream, seconds, 2.5 * unit, stream == &after);
  return svg + "</svg>";
}

// `feature.centres` must hold at least one point, as its front and back are read for the rings and
// labels.
std::string TrackSvg(const TrackedFeature& feature, const StreamValue& stream, const std::string& applied, int width,
                     int height, double seconds) {
  const double unit = width / 460.0;
  const double legend = 40 * unit;  // two lines under the plate
  std::string svg = FrameSvgStart(width, height, legend);
  svg += "<image href=\"" + feature.firstFrame + "\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\"/>\n";
  // The feature in yellow edged in black, which stands out on a plate of any shade.
  const std::string edge = "stroke=\"#111\" stroke-width=\"" + Number(9 * unit) + "\"";
  // Drawn over the 9-pixel black stroke, this leaves 1.75 pixels of black on either side.
  const std::string yellow = "stroke=\"#ffd21f\" stroke-width=\"" + Number(5.5 * unit) + "\"";
  const std::string line = "fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" ";
  const std::vector<std::pair<double, double>> between = BetweenRings(feature.centres, feature.radius);
  // The ring runs 2 pixels outside the feature, and its stroke is wide enough to cover the radius
  // where the path was cut, so line and ring join.
  const double ring = feature.radius + 2 * unit;
  // All the black goes down before the yellow; finishing one shape at a time would lay a ring's
  // black edge across the yellow line.
  for (const std::string& stroke : {edge, yellow}) {
    if (between.size() > 1) svg += "<polyline " + line + stroke + " points=\"" + Points(between) + "\"/>\n";
    for (const auto& [x, y] : {feature.centres.front(), feature.centres.back()})
      svg += "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"" + Number(ring) + "\" " + line + stroke +
             "/>\n";
  }
  const size_t frames = feature.centres.size();
  const std::pair<std::pair<double, double>, std::string> ends[] = {
      {feature.centres.front(), "frame 0"}, {feature.centres.back(), "frame " + std::to_string(frames - 1)}};
  // At unit 2, a centre at y = 30 with a ring of 14 would put the label at 8, less than the 24 it
  // needs, so it goes below at 68.
  for (const auto& [centre, label] : ends) {
    // Above the ring, or below it where the ring is near the top.
    const double y = centre.second - ring - 4 * unit >= 12 * unit ? centre.second - ring - 4 * unit
                                                                  : centre.second + ring + 12 * unit;
    // Painting the stroke first keeps the black outline behind the letters instead of eating into
    // them.
    svg += "<text x=\"" + Number(centre.first) + "\" y=\"" + Number(y) + "\" font-size=\"" + Number(11 * unit) +
           "\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#ffd21f\" stroke=\"#111\" stroke-width=\"" +
           Number(2.5 * unit) + "\" paint-order=\"stroke\">" + label + "</text>\n";
  }
  // The applied stream thin in red over the feature's path, a dot at each key.
  svg += PathOf(stream, seconds, kAfterStyle, 1.5 * unit) + KeyDots(stream, seconds, 2 * unit, true);
  const double first = height + 15 * unit, second = height + 33 * unit;
  // A sample of each line at the left of its entry.
  auto entry = [&](double y, const std::vector<std::string>& styles, const std::string& text) {
    // The styles are stacked on the same spot in the order given, so the black edge with yellow
    // over it looks as it does on the plate.
    std::string tags;
    for (const std::string& style : styles)
      tags += "<line x1=\"" + Number(4 * unit) + "\" y1=\"" + Number(y) + "\" x2=\"" + Number(24 * unit) + "\" y2=\"" +
              Number(y) + "\" " + style + "/>\n";
    return tags + "<text x=\"" + Number(30 * unit) + "\" y=\"" + Number(y + 4 * unit) + "\" font-size=\"" +
           Number(11 * unit) + "\">" + text + "</text>\n";
  };
  svg += entry(first, {line + edge, line + yellow},
               "the target tracked, ringed at frame 0 (shown) and at frame " + std::to_string(frames - 1));
  // x = 14 is the middle of the sample line, which runs from 4 to 24, so the entry shows a key on
  // its path.
  svg += Dot(14 * unit, second, 2 * unit, true);
  svg += entry(second, {kAfterStyle + std::string(" stroke-width=\"") + Number(1.5 * unit) + "\""},
               applied + " after Apply, a dot at each key");
  return svg + "</svg>";
}

}  // namespace orv::cli::demo
