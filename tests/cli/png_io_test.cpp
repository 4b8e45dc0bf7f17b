// SPDX-License-Identifier: MIT
// The PNGs the front end writes: 8-bit RGBA files any reader takes, holding every pixel exactly
// (straight alpha, colour kept under alpha 0), and read back to the same pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "png_io.h"

namespace orv {
namespace {

std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "orvane_png_" + std::to_string(getpid()) + "_" + name;
}

// Flat runs, ramps and noise, every alpha with colour under it; an odd width.
host::Image Varied() {
  host::Image image(301, 67);
  uint32_t s = 1;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      s = s * 1103515245u + 12345u;
      const uint8_t noise = uint8_t(s >> 16);
      image.at(x, y) = x < 100 ? ArgbPixel{0, 200, 10, 30}
                       : x < 200 ? ArgbPixel{uint8_t(x + y), uint8_t(x), uint8_t(y * 3), uint8_t(x ^ y)}
                                 : ArgbPixel{noise, uint8_t(noise * 7), uint8_t(s >> 24), uint8_t(s >> 8)};
    }
  return image;
}

TEST(PngFiles, AnyReaderGetsEveryPixelBack) {
  const std::string path = Temp("varied.png");
  const host::Image image = Varied();
  cli::WritePng(path, image);
  EXPECT_EQ(std::memcmp(cli::ReadPng(path).pixels.data(), image.pixels.data(), image.pixels.size() * 4), 0);

  // libpng's own reader, asked for RGBA, sees an 8-bit RGBA file with the same pixels.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str())) << png.message;
  EXPECT_EQ(png.format, PNG_FORMAT_RGBA);
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) << png.message;
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const ArgbPixel& p = image.pixels[i];
    ASSERT_EQ((std::vector<uint8_t>{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]}),
              (std::vector<uint8_t>{p.red, p.green, p.blue, p.alpha}))
        << "pixel " << i;
  }
  std::remove(path.c_str());
}

TEST(PngFiles, AFileThatCannotBeWrittenIsAnError) {
  const std::string path = Temp("no-such-folder") + "/out.png";
  try {
    cli::WritePng(path, Varied());
    ADD_FAILURE() << "no error";
  } catch (const cli::UsageError& e) {
    EXPECT_NE(std::string(e.what()).find(path + ": cannot write the PNG ("), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace orv
