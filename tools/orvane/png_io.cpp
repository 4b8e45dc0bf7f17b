// SPDX-License-Identifier: MIT
#include "png_io.h"

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "atomic_file.h"
#include "cli.h"
#include "read_file.h"

namespace orv::cli {

namespace {

// Limits that bound the work before anything is allocated: a side, the pixels in all (the decoded
// rows and the image must both fit a 32-bit process), and deflate's best ratio (1032 to 1), which
// no file's data can beat: a file too short for the image it declares is refused unread.
constexpr png_uint_32 kMaxSide = 16000;
constexpr uint64_t kMaxPixels = uint64_t(64) << 20;
constexpr uint64_t kDeflateRatio = 1032;
// The decoder holds an ancillary chunk (text, a colour profile) whole, whatever the picture's size:
// one past this is refused unread, so that memory stays bounded by the picture.
constexpr uint32_t kMaxAncillaryChunk = uint32_t(16) << 20;

std::string CannotRead(const std::string& name, const std::string& why) {
  return name + ": cannot read the PNG (" + why + ")";
}

// Reads `length` bytes at `at`; false where the stream ends first. One that cannot be read is refused.
bool ReadAt(std::FILE* file, uint64_t at, uint8_t* to, size_t length, const std::string& name) {
  if (fseeko64(file, off64_t(at), SEEK_SET) == 0 && std::fread(to, 1, length, file) == length) return true;
  if (std::ferror(file)) throw UsageError(CannotRead(name, std::strerror(errno)));
  return false;
}

// The length of the PNG in a stream of `size` bytes: to the end of IEND, or of the stream without
// one; 0 when a chunk up to IEND runs past the end. The decoder allocates a chunk's declared size
// before it reads it, so a few bytes could otherwise ask for gigabytes. That holds for a file cut
// just past a chunk's length and type too, however little follows them. Only each chunk's length
// and type are read, so what follows IEND costs nothing; nor does what follows a type that is not
// four letters, where the decoder stops before it allocates anything.
uint64_t PngLength(std::FILE* file, uint64_t size, const std::string& name) {
  uint64_t at = 8;  // past the signature
  uint8_t header[8];
  while (size - at >= 8 && ReadAt(file, at, header, sizeof header, name)) {
    if (!std::all_of(&header[4], &header[8], [](uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }))
      return at + 8;
    const uint32_t length = uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3];
    if (uint64_t(length) + 12 > size - at) return 0;
    if ((header[4] & 0x20) != 0 && length > kMaxAncillaryChunk)
      throw UsageError(name + ": a " + std::string(&header[4], &header[8]) + " chunk of " + std::to_string(length) +
                       " bytes, past the " + host::SizeText(kMaxAncillaryChunk) + " read beside a picture");
    at += 12 + uint64_t(length);
    if (std::memcmp(&header[4], "IEND", 4) == 0) return at;
  }
  return size;
}

// Decodes a 16-bit PNG into `image` (sized already) as straight ARGB, each sample at its value
// rounded to 8 bits: v * 255 / 65535, whatever gamma the file declares. (libpng's simplified
// reader takes 16-bit data as linear light and would brighten it.) Returns false with libpng's
// message when the data are damaged. Reads the stream from its start.
bool Decode16Bit(std::FILE* file, host::Image& image, std::string& message) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, [](png_structp p, png_const_charp text) {
    *static_cast<std::string*>(png_get_error_ptr(p)) = text;
    png_longjmp(p, 1);
  }, [](png_structp, png_const_charp) {});  // warnings (a bad ancillary chunk's CRC) are not errors
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::rewind(file);
  std::vector<png_bytep> rows(size_t(image.height));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = reinterpret_cast<png_bytep>(&image.pixels[y * size_t(image.width)]);
  // Nothing with a destructor is made in this frame past here: libpng leaves by longjmp on an error.
  bool read = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, file, [](png_structp p, png_bytep data, size_t length) {
      if (std::fread(data, 1, length, static_cast<std::FILE*>(png_get_io_ptr(p))) != length)
        png_error(p, "the file ends too soon");
    });
    png_read_info(png, info);
    const png_byte type = png_get_color_type(png, info);
    png_set_scale_16(png);  // rounded: (v * 255 + 32767) / 65535
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
      png_set_add_alpha(png, 0xff, PNG_FILLER_BEFORE);
    else
      png_set_swap_alpha(png);  // the pixels hold alpha first
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    read = true;
  } else if (info == nullptr) {
    message = "out of memory";
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return read;
}

// Writes the image as an 8-bit RGBA PNG, tuned for speed: each row filtered by its left
// neighbour and deflated as runs only, which costs a fraction of the usual settings and, on
// pictures, gives files of about their size (a little larger on flat artwork).
// Returns false with libpng's message (or the system's) when it cannot.
bool EncodePng(std::FILE* file, const PixelWorld& image, std::string& message) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, [](png_structp p, png_const_charp text) {
    *static_cast<std::string*>(png_get_error_ptr(p)) = text;
    png_longjmp(p, 1);
  }, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Nothing with a destructor lives in this frame past here: libpng leaves by longjmp on an error.
  bool written = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    png_set_swap_alpha(png);  // the pixels hold alpha first
    for (int32_t y = 0; y < image.height; ++y) png_write_row(png, reinterpret_cast<png_const_bytep>(PixelAt(image, 0, y)));
    png_write_end(png, info);
    written = true;
  } else if (info == nullptr) {
    message = "out of memory";
  }
  png_destroy_write_struct(&png, &info);
  return written;
}

// Checks and decodes the PNG a stream holds, a file or bytes in memory alike: the signature before
// anything else is read, the chunks' lengths up to IEND, then the pixels, read as the decoder asks
// for them, so that memory is bounded by the picture, not by the stream.
host::Image Decode(std::FILE* file, const std::string& name) {
  const off64_t size = fseeko64(file, 0, SEEK_END) == 0 ? ftello64(file) : -1;
  if (size < 0) throw UsageError(CannotRead(name, std::strerror(errno)));
  uint8_t signature[8];
  if (size == 0) {
    // A file of the kernel's (/proc) reports no size though it holds text: none of it is a PNG.
    const bool holdsBytes = ReadAt(file, 0, signature, 1, name);
    throw UsageError(name + (holdsBytes ? ": not a PNG file (its size is given as 0, yet it holds bytes)"
                                        : ": the file is empty, not a PNG"));
  }
  if (size < 8 || !ReadAt(file, 0, signature, sizeof signature, name) || png_sig_cmp(signature, 0, 8) != 0)
    throw UsageError(name + ": not a PNG file");
  const uint64_t length = PngLength(file, uint64_t(size), name);
  if (length == 0) throw UsageError(name + ": damaged PNG (a chunk runs past the end of the file)");
  std::rewind(file);
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&png, file)) throw UsageError(CannotRead(name, png.message));
  if (png.width > kMaxSide || png.height > kMaxSide || uint64_t(png.width) * png.height > kMaxPixels) {
    png_image_free(&png);
    throw UsageError(name + ": too large (at most 16000 pixels a side, 64 Mi pixels in all)");
  }
  // Every row holds a filter byte and at least one bit a pixel.
  if (uint64_t(png.height) * (1 + (uint64_t(png.width) + 7) / 8) > kDeflateRatio * length + 1024) {
    png_image_free(&png);
    throw UsageError(name + ": damaged PNG (too short for a " + std::to_string(png.width) + " x " +
                     std::to_string(png.height) + " image)");
  }
  // Alpha first is the pixels' own byte order, so the decoder writes them in place.
  host::Image image(int32_t(png.width), int32_t(png.height));
  static_assert(sizeof(ArgbPixel) == 4 && offsetof(ArgbPixel, alpha) == 0 && offsetof(ArgbPixel, blue) == 3);
  if ((png.format & PNG_FORMAT_FLAG_LINEAR) != 0) {
    png_image_free(&png);
    std::string message;
    if (!Decode16Bit(file, image, message)) throw UsageError(name + ": damaged PNG (" + message + ")");
    return image;
  }
  png.format = PNG_FORMAT_ARGB;
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr))
    throw UsageError(name + ": damaged PNG (" + png.message + ")");
  return image;
}

struct CloseStream {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

}  // namespace

host::Image ReadPng(const std::string& path) {
  std::string refusal;
  const int fd = host::OpenRegularFile(path, refusal);
  if (fd < 0) throw UsageError(refusal.empty() ? CannotRead(path, std::strerror(errno)) : path + ": " + refusal);
  const Stream file(fdopen(fd, "rb"));
  if (!file) {
    const int error = errno;
    close(fd);
    throw UsageError(CannotRead(path, std::strerror(error)));
  }
  return Decode(file.get(), path);
}

host::Image DecodePng(const std::vector<uint8_t>& bytes, const std::string& name) {
  // Read through a stream over the bytes, as a file is read; the stream only reads them.
  const Stream file(fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb"));
  if (!file) throw UsageError(CannotRead(name, std::strerror(errno)));
  return Decode(file.get(), name);
}

void WritePng(const std::string& path, const host::Image& image, OutputSet* with) {
  PixelWorld rows{};
  rows.data = const_cast<ArgbPixel*>(image.pixels.data());  // only read
  rows.rowBytes = image.width * 4;
  rows.width = image.width;
  rows.height = image.height;
  WritePng(path, rows, with);
}

void WritePng(const std::string& path, const PixelWorld& image, OutputSet* with) {
  if (image.width == 0 || image.height == 0) throw UsageError(path + ": the image is empty; nothing written");
  OutputSet alone;
  OutputSet& set = with ? *with : alone;
  host::AtomicFile& file = set.Open(path, "the PNG");
  // A failed write leaves the stream's error mark; any other failure the encoder names.
  std::string message;
  if (!EncodePng(file.stream(), image, message)) {
    const std::string why = std::ferror(file.stream()) ? std::strerror(errno) : message;
    throw UsageError(path + ": cannot write the PNG (" + why + ")");
  }
  if (!with) set.Commit();
}

}  // namespace orv::cli
