// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>
#include <new>

#include "effect_host.h"
#include "routines.h"

namespace orv::host {

World::World(int32_t width, int32_t height, int32_t rowPadBytes) : pad_(rowPadBytes) {
  const size_t rowBytes = size_t(width) * 4 + size_t(rowPadBytes);
  // One spare pixel keeps `data` valid for an empty world. A size past what the process can hold
  // is memory the host does not have (counted in 64 bits, as 32767 padded rows pass 4 GiB).
  const uint64_t bytes = uint64_t(rowBytes) * uint64_t(height) + 4;
  if (bytes > buffer_.max_size()) throw std::bad_alloc();
  buffer_.assign(size_t(bytes), kGuard);
  for (int32_t y = 0; y < height; ++y) std::memset(buffer_.data() + rowBytes * size_t(y), 0, size_t(width) * 4);
  record_.data = reinterpret_cast<ArgbPixel*>(buffer_.data());
  record_.rowBytes = int32_t(rowBytes);
  record_.width = width;
  record_.height = height;
  record_.extent = Rect16{0, 0, int16_t(height), int16_t(width)};
  PixelsMayHaveChanged();  // new pixels, perhaps where a world just freed had others
}

World::~World() { PixelsMayHaveChanged(); }

World::World(World&& o) noexcept { *this = std::move(o); }

World& World::operator=(World&& o) noexcept {
  PixelsMayHaveChanged();  // the pixels held before are freed
  buffer_ = std::move(o.buffer_);
  shown_ = std::move(o.shown_);
  pad_ = o.pad_;
  record_ = o.record_;
  if (!shown_) record_.data = reinterpret_cast<ArgbPixel*>(buffer_.data());
  o.record_ = PixelWorld{};
  return *this;
}

World World::FromImage(const Image& image, int32_t rowPadBytes) {
  World w(image.width, image.height, rowPadBytes);
  w.CopyFrom(image);
  return w;
}

World World::Over(std::shared_ptr<const Image> image) {
  World w(0, 0);
  w.buffer_.clear();
  w.buffer_.shrink_to_fit();
  // The world may be written: the picture is the caller's to lend so.
  w.record_.data = const_cast<ArgbPixel*>(image->pixels.data());
  w.record_.rowBytes = image->width * 4;
  w.record_.width = image->width;
  w.record_.height = image->height;
  w.record_.extent = Rect16{0, 0, int16_t(image->height), int16_t(image->width)};
  w.shown_ = std::move(image);
  return w;
}

bool World::Fits(const Image& image, int32_t rowPadBytes) const {
  return !shown_ && record_.width == image.width && record_.height == image.height && pad_ == rowPadBytes;
}

void World::CopyFrom(const Image& image) {
  if (image.pixels.empty()) return;  // an empty picture has no rows to copy
  const size_t rowBytes = size_t(image.width) * 4;
  for (int32_t y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint8_t*>(PixelAt(record_, 0, y));
    const void* source = image.pixels.data() + size_t(y) * size_t(image.width);
    // A row that already holds the picture (the same frame checked out again, untouched) is
    // only read: reading costs the memory bus less than writing.
    if (std::memcmp(row, source, rowBytes) != 0) std::memcpy(row, source, rowBytes);
    std::memset(row + rowBytes, kGuard, size_t(pad_));
  }
  std::memset(buffer_.data() + buffer_.size() - 4, kGuard, 4);
}

Image World::ToImage() const {
  Image image(record_.width, record_.height);
  if (image.pixels.empty()) return image;
  for (int32_t y = 0; y < record_.height; ++y)
    std::memcpy(image.pixels.data() + size_t(y) * size_t(image.width), PixelAt(record_, 0, y), size_t(image.width) * 4);
  return image;
}

bool World::GuardsIntact() const {
  for (int32_t y = 0; y < record_.height; ++y) {
    const uint8_t* pad = reinterpret_cast<const uint8_t*>(PixelAt(record_, record_.width, y));
    if (std::any_of(pad, pad + pad_, [](uint8_t b) { return b != kGuard; })) return false;
  }
  return true;
}

}  // namespace orv::host
