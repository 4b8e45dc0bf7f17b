// SPDX-License-Identifier: MIT
#include "sample_image.h"

#include <algorithm>
#include <cmath>

namespace orv::cli {

namespace {

// Paints test pictures pixel by pixel from formulas alone, so a given size always yields the same
// picture. Colours stay as doubles on a 0 to 255 scale until Opaque rounds them, which keeps
// blends free of early rounding. Shot sets the box and ball over Backdrop as Layout places them,
// and gives the full picture, the plate or the cutout according to its flags. The moving frames
// paint a shifted ball over the finished plate; the remaining pictures compute their pixels
// directly.
struct Rgb {
  double r, g, b;
};

// Clamping comes before the cast, so a highlight that sums past 255 saturates instead of wrapping
// to a dark value.
uint8_t Byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }
ArgbPixel Opaque(Rgb c) { return {255, Byte(c.r), Byte(c.g), Byte(c.b)}; }
Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Where the shot's pieces lie, in pixels of a width x height picture.
struct Layout {
  double w, h;
  // These defaults read w and h, so those must stay declared first. They are worked out once, at
  // construction: 320 x 240 gives a ball centre of (99.2, 112.8) and a radius of 57.6.
  double ballX = 0.31 * w, ballY = 0.47 * h, ballR = 0.24 * h;
  double boxLeft = 0.6 * w, boxRight = 0.88 * w, boxTop = 0.42 * h, boxBottom = 0.78 * h;
  double cell = h / 20;
};

// The lit backdrop, the green card and the grey ramp: everything that stays when the subjects go.
Rgb Backdrop(const Layout& l, int32_t x, int32_t y) {
  const double u = (x - 0.45 * l.w) / (0.7 * l.w), v = (y - 0.4 * l.h) / (0.8 * l.h);
  // Brightest, at 1.04, a little up and left of the middle; the top left corner falls to about
  // 0.96.
  const double light = 1.04 - 0.12 * (u * u + v * v);
  Rgb c{35 * light, 75 * light, 195 * light};
  if (x >= 0.66 * l.w && x < 0.94 * l.w && y >= 0.07 * l.h && y < 0.33 * l.h) {
    const double t = (y - 0.07 * l.h) / (0.26 * l.h);
    c = Mix(Rgb{70, 200, 90}, Rgb{30, 140, 60}, t);
  }
  // Tested last, so the ramp replaces the backdrop in the bottom 14% of rows. Dividing by w - 1
  // makes the last column exactly 255.
  if (y >= 0.86 * l.h) {
    const double grey = 255.0 * x / (l.w - 1);
    c = {grey, grey, grey};
  }
  return c;
}

// The ball's colour at a point inside it: an orange sphere lit from the upper left, with a rim
// of the backdrop's blue spilled on it.
Rgb BallColour(const Layout& l, int32_t x, int32_t y, Rgb behind) {
  const double nx = (x - l.ballX) / l.ballR, ny = (y - l.ballY) / l.ballR;
  // Height of the unit sphere towards the viewer. Soft edges also ask for points just outside the
  // radius, where the max keeps the root's argument from going negative.
  const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
  const double lambert = std::max(0.0, -0.5 * nx - 0.6 * ny + 0.62 * nz);
  const double spec = std::pow(std::max(0.0, -0.3 * nx - 0.36 * ny + 0.88 * nz), 40);
  const double shade = 0.4 + 0.6 * lambert;
  Rgb c{240 * shade + 200 * spec, 140 * shade + 200 * spec, 30 * shade + 200 * spec};
  // The spill grows from nothing at the centre (nz 1) to 35% at the rim (nz 0).
  return Mix(c, behind, 0.35 * std::pow(1 - nz, 3));
}

Rgb BoxColour(const Layout& l, int32_t x, int32_t y) {
  // The cast truncates towards zero, so soft-edge pixels less than a cell left of or above the box
  // keep the first cell's colour.
  const int32_t i = int32_t((x - l.boxLeft) / l.cell), j = int32_t((y - l.boxTop) / l.cell);
  return (i + j) % 2 == 0 ? Rgb{215, 30, 40} : Rgb{245, 245, 240};
}

// How much of the pixel the ball and the box cover, each edge `soft` pixels wide.
double BallCover(const Layout& l, int32_t x, int32_t y, double soft) {
  // Cover is one half on the radius itself and reaches 1 and 0 half of `soft` inside and outside
  // it.
  return Clamp01((l.ballR - std::hypot(x - l.ballX, y - l.ballY)) / soft + 0.5);
}
double BoxCover(const Layout& l, int32_t x, int32_t y, double soft) {
  // The largest signed distance past the four edges: negative inside the box, positive outside.
  const double outside = std::max(std::max(l.boxLeft - x, x - l.boxRight), std::max(l.boxTop - y, y - l.boxBottom));
  return Clamp01(0.5 - outside / soft);
}

// The shot with its subjects drawn with edges `soft` pixels wide: as colour over the backdrop, or
// (cutout) as alpha over the hidden backdrop.
host::Image Shot(int32_t width, int32_t height, bool subjects, bool cutout, double soft) {
  const Layout l{double(width), double(height)};
  host::Image image(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const Rgb behind = Backdrop(l, x, y);
      if (!subjects) {
        image.at(x, y) = Opaque(behind);
        continue;
      }
      const double box = BoxCover(l, x, y, soft), ball = BallCover(l, x, y, soft);
      if (cutout) {
        // The colour is left unblended and alpha alone carries the soft edge, so no backdrop is
        // mixed in twice when the cutout is composited.
        const Rgb c = ball > 0 ? BallColour(l, x, y, behind) : box > 0 ? BoxColour(l, x, y) : behind;
        ArgbPixel p = Opaque(c);
        p.alpha = Byte(255 * std::max(ball, box));
        image.at(x, y) = p;
        continue;
      }
      Rgb c = Mix(behind, BoxColour(l, x, y), box);
      // Mixed after the box, so the ball lies in front wherever a narrow picture makes them
      // overlap.
      c = Mix(c, BallColour(l, x, y, behind), ball);
      image.at(x, y) = Opaque(c);
    }
  return image;
}

// A colour of full saturation and lightness one half at a hue of 0 to 1.
Rgb Hue(double h) {
  auto channel = [&](double offset) {
    // Position on a wheel of six parts; fmod drops whole turns, so hues past 1 repeat. At hue 0
    // red gets t = 0 and is full, while green (4) and blue (2) are zero.
    const double t = std::fmod(h + offset + 1.0, 1.0) * 6;
    return 255 * Clamp01(std::min(std::fabs(t - 3) - 1, 1.0));
  };
  return {channel(0), channel(2.0 / 3), channel(1.0 / 3)};
}

}  // namespace

host::Image SampleImage(int32_t width, int32_t height) { return Shot(width, height, true, false, 1); }
host::Image SamplePlate(int32_t width, int32_t height) { return Shot(width, height, false, false, 1); }
host::Image SampleCutout(int32_t width, int32_t height) { return Shot(width, height, true, true, 0.04 * height); }

host::Image SampleMatte(int32_t width, int32_t height) {
  host::Image image(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const double u = (x - 0.5 * width) / (0.38 * width), v = (y - 0.5 * height) / (0.4 * height);
      // White out to three quarters of the oval's radius, then falling to black at its edge: at
      // 0.9 the grey is 0.4 * 255 = 102.
      const double grey = 255 * Clamp01((1 - std::hypot(u, v)) / 0.25);
      image.at(x, y) = Opaque({grey, grey, grey});
    }
  return image;
}

host::Image SampleDisplacementMap(int32_t width, int32_t height) {
  host::Image image(width, height);
  // Both waves take their period from the height, 48 pixels at 240. Their swing of 120 about 128
  // stays within 8 to 248, so no crest is clipped.
  const double period = height / 5.0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      image.at(x, y) = Opaque({128 + 120 * std::sin(2 * M_PI * y / period), 128 + 120 * std::sin(2 * M_PI * x / period),
                               128});
  return image;
}

host::Image SampleStripes(int32_t width, int32_t height) {
  host::Image image(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) image.at(x, y) = Opaque(Hue(double(x + y) / (width + height) * 2));
  return image;
}

host::Image SampleRamp(int32_t width, int32_t height) {
  host::Image image(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const double grey = 255.0 * x / (width - 1);
      image.at(x, y) = Opaque({grey, grey, grey});
    }
  return image;
}

host::Image SampleMovingFrame(int32_t k, int32_t count, int32_t width, int32_t height) {
  host::Image image = SamplePlate(width, height);
  Layout l{double(width), double(height)};
  // The centre runs from 15% to 85% of the width; the max avoids dividing by zero when count is 1.
  l.ballX = (0.15 + 0.7 * k / std::max(1, count - 1)) * width;
  l.ballR = 0.16 * height;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const double cover = BallCover(l, x, y, 1);
      if (cover == 0) continue;
      const ArgbPixel p = image.at(x, y);
      const Rgb behind{double(p.red), double(p.green), double(p.blue)};
      image.at(x, y) = Opaque(Mix(behind, BallColour(l, x, y, behind), cover));
    }
  return image;
}

std::pair<double, double> SampleTrackingTarget(int32_t k, int32_t width, int32_t height) {
  // Integer halving keeps the centre on whole pixels: 320 x 240 starts at (133, 93).
  return {width / 2 - 27 + 4.0 * k, height / 2 - 27 + 2.0 * k};
}

host::Image SampleTrackingFrame(int32_t k, int32_t width, int32_t height) {
  host::Image frame(width, height);
  const auto [cx, cy] = SampleTrackingTarget(k, width, height);
  constexpr double rim = kSampleTrackingTargetRadius, inner = rim - 2;
  constexpr int n = 4;  // samples a side: smooth edges that still move by whole pixels exactly
  const Rgb plate{128, 140, 152}, black{15, 15, 15}, white{250, 250, 250};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      Rgb sum{0, 0, 0};
      for (int sy = 0; sy < n; ++sy)
        for (int sx = 0; sx < n; ++sx) {
          // Samples sit at -0.375, -0.125, 0.125 and 0.375 about the pixel's centre. With a
          // whole-pixel target centre, none falls on a quadrant border and each frame repeats the
          // same edge values, shifted.
          const double dx = x + (sx + 0.5) / n - 0.5 - cx, dy = y + (sy + 0.5) / n - 0.5 - cy;
          const double r = std::hypot(dx, dy);
          // Matching signs of dx and dy pick the upper left and lower right quarters for black.
          const Rgb c = r > rim ? plate : r > inner || (dx < 0) == (dy < 0) ? black : white;
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      frame.at(x, y) = Opaque({sum.r / (n * n), sum.g / (n * n), sum.b / (n * n)});
    }
  return frame;
}

}  // namespace orv::cli
