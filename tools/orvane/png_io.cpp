// SPDX-License-Identifier: MIT
#include "png_io.h"

#include <png.h>

#include <cstring>

#include "cli.h"

namespace orv::cli {

host::Image ReadPng(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    throw UsageError(path + ": cannot read the PNG (" + png.message + ")");
  png.format = PNG_FORMAT_RGBA;
  if (png.width > 16000 || png.height > 16000) {
    png_image_free(&png);
    throw UsageError(path + ": too large (at most 16000 pixels a side)");
  }
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr))
    throw UsageError(path + ": damaged PNG (" + png.message + ")");
  host::Image image(int32_t(png.width), int32_t(png.height));
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = ArgbPixel{rgba[4 * i + 3], rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
  return image;
}

void WritePng(const std::string& path, const host::Image& image) {
  std::vector<uint8_t> rgba(image.pixels.size() * 4);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const ArgbPixel& p = image.pixels[i];
    rgba[4 * i] = p.red, rgba[4 * i + 1] = p.green, rgba[4 * i + 2] = p.blue, rgba[4 * i + 3] = p.alpha;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGBA;
  if (image.width == 0 || image.height == 0) throw UsageError(path + ": the image is empty; nothing written");
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr))
    throw UsageError(path + ": cannot write the PNG (" + png.message + ")");
}

}  // namespace orv::cli
