// SPDX-License-Identifier: MIT
#include "png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "cli.h"

namespace orv::cli {

namespace {

// Limits that bound the work before anything is allocated: a side, the pixels in all (the decoded
// rows and the image must both fit a 32-bit process), and deflate's best ratio (1032 to 1), which
// no file's data can beat: a file too short for the image it declares is refused unread.
constexpr png_uint_32 kMaxSide = 16000;
constexpr uint64_t kMaxPixels = uint64_t(64) << 20;
constexpr uint64_t kDeflateRatio = 1032;

// The length of every chunk up to IEND against the bytes that remain: the decoder allocates a
// chunk's declared size before it reads it, so a few bytes could otherwise ask for gigabytes.
bool ChunksFitTheFile(const std::vector<uint8_t>& bytes) {
  size_t at = 8;  // past the signature, which the decoder checks
  while (bytes.size() - at >= 12) {
    const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length > bytes.size() - at - 12) return false;
    if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) return true;
    at += 12 + size_t(length);
  }
  return true;
}

}  // namespace

host::Image ReadPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw UsageError(path + ": cannot read the PNG (" + std::strerror(errno) + ")");
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  const int error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (error) throw UsageError(path + ": cannot read the PNG (" + std::strerror(error) + ")");
  return DecodePng(bytes, path);
}

host::Image DecodePng(const std::vector<uint8_t>& bytes, const std::string& name) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (bytes.size() > 8 && !ChunksFitTheFile(bytes)) throw UsageError(name + ": damaged PNG (a chunk runs past the end of the file)");
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw UsageError(name + ": cannot read the PNG (" + png.message + ")");
  if (png.width > kMaxSide || png.height > kMaxSide || uint64_t(png.width) * png.height > kMaxPixels) {
    png_image_free(&png);
    throw UsageError(name + ": too large (at most 16000 pixels a side, 64 Mi pixels in all)");
  }
  // Every row holds a filter byte and at least one bit a pixel.
  if (uint64_t(png.height) * (1 + (uint64_t(png.width) + 7) / 8) > kDeflateRatio * bytes.size() + 1024) {
    png_image_free(&png);
    throw UsageError(name + ": damaged PNG (too short for a " + std::to_string(png.width) + " x " +
                     std::to_string(png.height) + " image)");
  }
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr))
    throw UsageError(name + ": damaged PNG (" + png.message + ")");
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
  host::AtomicFile file(path);
  if (!file.ok()) throw UsageError(path + ": cannot write the PNG (" + file.error() + ")");
  // A failed write leaves the stream's error mark; any other failure the encoder names.
  if (!png_image_write_to_stdio(&png, file.stream(), 0, rgba.data(), 0, nullptr)) {
    const std::string why = std::ferror(file.stream()) ? std::strerror(errno) : png.message;
    throw UsageError(path + ": cannot write the PNG (" + why + ")");
  }
  if (!file.Commit()) throw UsageError(path + ": cannot write the PNG (" + file.error() + ")");
}

}  // namespace orv::cli
