// SPDX-License-Identifier: MIT
// The PNGs the front end writes: 8-bit RGBA files any reader takes, holding every pixel exactly
// (straight alpha, colour kept under alpha 0), and read back to the same pixels; and the PNGs it
// reads, 16-bit ones at their values.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// A PNG written by libpng of the given bit depth and colour type, samples given per pixel in the
// file's channel order; `transparent` (grey, or red green blue) becomes a tRNS chunk.
std::vector<uint8_t> PngOf(int depth, int colourType, uint32_t width, uint32_t height, const std::vector<uint16_t>& samples,
                           bool interlaced = false, const std::vector<uint16_t>& transparent = {}, bool gamma = false) {
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &bytes, [](png_structp p, png_bytep data, size_t length) {
    auto& to = *static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
    to.insert(to.end(), data, data + length);
  }, nullptr);
  png_set_IHDR(png, info, width, height, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!transparent.empty()) {
    png_color_16 colour{};
    colour.gray = transparent[0];
    if (transparent.size() == 3) colour.red = transparent[0], colour.green = transparent[1], colour.blue = transparent[2];
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  if (gamma) png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  const size_t channels = samples.size() / (size_t(width) * height), bytesPerSample = size_t(depth) / 8;
  std::vector<uint8_t> raw;  // big-endian, as the file holds them
  for (const uint16_t v : samples) {
    if (bytesPerSample == 2) raw.push_back(uint8_t(v >> 8));
    raw.push_back(uint8_t(v));
  }
  std::vector<png_bytep> rows;
  for (uint32_t y = 0; y < height; ++y) rows.push_back(&raw[y * width * channels * bytesPerSample]);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

uint8_t Eight(uint32_t v) { return uint8_t((v * 255 + 32767) / 65535); }

// Each 16-bit sample at its value rounded to 8 bits, (v * 255 + 32767) / 65535, whatever the colour
// type, interlacing, transparency chunk or declared gamma; alpha straight, colour kept under it.
TEST(PngFiles, SixteenBitSamplesAreReadAtTheirValues) {
  const struct {
    std::string what;
    std::vector<uint8_t> png;
    std::vector<ArgbPixel> expected;
  } cases[] = {
      {"grey", PngOf(16, PNG_COLOR_TYPE_GRAY, 4, 1, {32896, 0, 65535, 129}),
       {{255, 128, 128, 128}, {255, 0, 0, 0}, {255, 255, 255, 255}, {255, 1, 1, 1}}},
      {"grey with alpha", PngOf(16, PNG_COLOR_TYPE_GRAY_ALPHA, 2, 1, {32896, 16384, 40000, 0}),
       {{64, 128, 128, 128}, {0, 156, 156, 156}}},
      {"RGB", PngOf(16, PNG_COLOR_TYPE_RGB, 1, 1, {65535, 32896, 257}), {{255, 255, 128, 1}}},
      {"RGBA, colour under alpha 0", PngOf(16, PNG_COLOR_TYPE_RGB_ALPHA, 2, 1, {1000, 2000, 3000, 40000, 50000, 0, 65535, 0}),
       {{156, 4, 8, 12}, {0, 195, 0, 255}}},
      {"RGB with a transparent colour", PngOf(16, PNG_COLOR_TYPE_RGB, 2, 1, {100, 200, 300, 100, 200, 301}, false, {100, 200, 300}),
       {{0, 0, 1, 1}, {255, 0, 1, 1}}},
      {"grey with a transparent grey", PngOf(16, PNG_COLOR_TYPE_GRAY, 2, 1, {5000, 5001}, false, {5000}),
       {{0, 19, 19, 19}, {255, 19, 19, 19}}},
      {"interlaced RGBA", PngOf(16, PNG_COLOR_TYPE_RGB_ALPHA, 3, 3, std::vector<uint16_t>(36, 32896), true),
       std::vector<ArgbPixel>(9, ArgbPixel{128, 128, 128, 128})},
      {"sRGB declared", PngOf(16, PNG_COLOR_TYPE_RGB, 1, 1, {32896, 16448, 49344}, false, {}, true), {{255, 128, 64, 192}}},
      {"8-bit grey, interlaced, as before", PngOf(8, PNG_COLOR_TYPE_GRAY, 2, 2, {0, 7, 128, 255}, true),
       {{255, 0, 0, 0}, {255, 7, 7, 7}, {255, 128, 128, 128}, {255, 255, 255, 255}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const host::Image image = cli::DecodePng(c.png, c.what);
    ASSERT_EQ(image.pixels.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const ArgbPixel g = image.pixels[i], e = c.expected[i];
      EXPECT_EQ((std::vector<int>{g.alpha, g.red, g.green, g.blue}), (std::vector<int>{e.alpha, e.red, e.green, e.blue}))
          << "pixel " << i;
    }
  }
  // Every value, in one 256 x 256 grey image, interlaced and not.
  std::vector<uint16_t> every(65536);
  for (uint32_t v = 0; v < every.size(); ++v) every[v] = uint16_t(v);
  for (const bool interlaced : {false, true}) {
    const host::Image image = cli::DecodePng(PngOf(16, PNG_COLOR_TYPE_GRAY, 256, 256, every, interlaced), "every");
    for (uint32_t v = 0; v < every.size(); ++v) ASSERT_EQ(image.pixels[v].green, Eight(v)) << v << " interlaced " << interlaced;
  }
}

// A file that is empty or not a PNG at all says so, not what the decoder makes of it.
TEST(PngFiles, AnEmptyFileOrOneThatIsNoPngSaysSo) {
  const struct {
    std::string what;
    std::string bytes, says;
  } cases[] = {
      {"empty", "", "x.png: the file is empty, not a PNG"},
      {"text", "hello, this is a note and no picture at all\n", "x.png: not a PNG file"},
      {"short", "\x89PNG", "x.png: not a PNG file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      cli::DecodePng(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), "x.png");
      ADD_FAILURE() << "no error";
    } catch (const cli::UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.says);
    }
  }
  // A file of the kernel's gives its size as 0 but is not empty.
  try {
    cli::ReadPng("/proc/self/status");
    ADD_FAILURE() << "no error";
  } catch (const cli::UsageError& e) {
    EXPECT_EQ(std::string(e.what()), "/proc/self/status: not a PNG file (its size is given as 0, yet it holds bytes)");
  }
}

// A file cut after a chunk's length and type, or inside its data or CRC, is refused before the
// decoder sees it: it would allocate the declared length first (0x73524742 bytes is 1.9 GB).
TEST(PngFiles, AChunkCutShortIsRefusedUnread) {
  // The signature and a 2 x 2 RGBA header with its CRC: 33 bytes.
  const std::string head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x02\x08\x06\0\0\0\x72\xb6\x0d\x24", 33);
  const struct {
    std::string what, tail;
  } cases[] = {
      {"one byte past the type", std::string("\x73\x52\x47\x42tEXt\xe4", 9)},
      {"right after the type", std::string("\x73\x52\x47\x42tEXt", 8)},
      {"inside the CRC", std::string("\0\0\0\x01tEXtx\0\0", 11)},
      {"with a CRC's room", std::string("\x61\x65\x63\x67tEXt\xe4\xe0\xe4\xe2", 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = head + c.tail;
    try {
      cli::DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), "x.png");
      ADD_FAILURE() << "no error";
    } catch (const cli::UsageError& e) {
      EXPECT_EQ(std::string(e.what()), "x.png: damaged PNG (a chunk runs past the end of the file)");
    }
  }
  EXPECT_EQ(head.size() + cases[0].tail.size(), 42u);
}

// A file is read no further than its picture: the signature is looked at before anything else,
// and what follows IEND is never read, so a huge file costs neither memory nor time (the files
// here hold gigabytes that take no room on disk, past the 2 GiB of 32-bit offsets). What is not a
// regular file is refused unread.
TEST(PngFiles, AFileIsReadNoFurtherThanItsPicture) {
  const std::vector<uint8_t> picture =
      PngOf(8, PNG_COLOR_TYPE_RGB, 3, 2, {0, 1, 2, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 250, 251, 252});
  const std::vector<uint8_t> deep = PngOf(16, PNG_COLOR_TYPE_GRAY, 2, 1, {32896, 65535});
  const std::vector<uint8_t> noSignature(64, 'x');
  // Bytes followed by `padding` zero bytes that take no room on disk.
  const auto padded = [](const std::string& name, const std::vector<uint8_t>& bytes, uint64_t padding) {
    const std::string path = Temp(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::filesystem::resize_file(path, bytes.size() + padding);
    return path;
  };
  const uint64_t gigabytes = uint64_t(3) << 30;
  // The picture with a text chunk of `length` zero bytes after its header, taking no room on disk.
  const auto withText = [&picture](const std::string& name, uint32_t length) {
    const std::string path = Temp(name);
    const uint8_t header[8] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                               't', 'E', 'X', 't'};
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()), 33)
        .write(reinterpret_cast<const char*>(header), 8);
    std::filesystem::resize_file(path, 41 + uint64_t(length));
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write("\0\0\0\0", 4)  // its CRC, which no reader reaches
        .write(reinterpret_cast<const char*>(picture.data()) + 33, std::streamsize(picture.size() - 33));
    return path;
  };
  const std::string fifo = Temp("no-writer.png"), folder = Temp("folder.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder);
  const struct {
    std::string what, path;
    const std::vector<uint8_t>* same;  // the picture read, or none where the file is refused
    std::string says;
  } cases[] = {
      {"padding after IEND", padded("padded.png", picture, gigabytes), &picture, ""},
      {"a 16-bit picture and padding", padded("deep.png", deep, gigabytes), &deep, ""},
      {"no IEND, padding after the last chunk", padded("no-iend.png", {picture.begin(), picture.end() - 12}, gigabytes),
       &picture, ""},
      {"no signature", padded("text.png", noSignature, gigabytes), nullptr, ": not a PNG file"},
      {"a text chunk larger than a picture's", withText("big-text.png", 600u << 20), nullptr,
       ": a tEXt chunk of 629145600 bytes, past the 16 MiB read beside a picture"},
      {"a FIFO", fifo, nullptr, ": not a regular file (a FIFO, a device or a socket)"},
      {"a device", "/dev/zero", nullptr, ": not a regular file (a FIFO, a device or a socket)"},
      {"a folder", folder, nullptr, ": cannot read the PNG (Is a directory)"},
  };
  // The FIFO has no writer: a reader that opened it would wait for ever, so an alarm ends the
  // test instead.
  alarm(60);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const host::Image image = cli::ReadPng(c.path);
      ASSERT_NE(c.same, nullptr) << "no error";
      const host::Image expected = cli::DecodePng(*c.same, c.what);
      ASSERT_EQ(image.pixels.size(), expected.pixels.size());
      EXPECT_EQ(std::memcmp(image.pixels.data(), expected.pixels.data(), image.pixels.size() * 4), 0);
    } catch (const cli::UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.path + c.says);
    }
  }
  alarm(0);
  for (const char* name : {"padded.png", "deep.png", "no-iend.png", "text.png", "big-text.png", "no-writer.png"})
    std::remove(Temp(name).c_str());
  std::filesystem::remove(folder);
}

}  // namespace
}  // namespace orv
