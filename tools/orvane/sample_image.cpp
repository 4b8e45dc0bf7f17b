// SPDX-License-Identifier: MIT
#include "sample_image.h"

#include <cmath>

namespace orv::cli {

namespace {

host::Image Draw(int32_t width, int32_t height, bool discs) {
  host::Image image(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      ArgbPixel p{255, uint8_t(x * 255 / (width - 1)), uint8_t(y * 255 / (height - 1)),
                  uint8_t(255 - x * 255 / (width - 1))};
      const double dx = x - width * 0.35, dy = y - height * 0.5;
      if (discs && dx * dx + dy * dy < (height * 0.25) * (height * 0.25)) p = {255, 240, 200, 40};
      const double ex = x - width * 0.7, ey = y - height * 0.4;
      if (discs && ex * ex + ey * ey < (height * 0.15) * (height * 0.15)) p = {255, 30, 160, 60};
      if ((x / 20 + y / 20) % 2 == 0 && y > height * 3 / 4) p = {255, 20, 20, 20};
      if (y > height * 7 / 8) p.alpha = uint8_t(x * 255 / (width - 1));
      image.at(x, y) = p;
    }
  return image;
}

}  // namespace

host::Image SampleImage(int32_t width, int32_t height) { return Draw(width, height, true); }
host::Image SamplePlate(int32_t width, int32_t height) { return Draw(width, height, false); }

}  // namespace orv::cli
