// SPDX-License-Identifier: MIT
// PNG input through the front end's reader, with its limits on width, height and memory.
#include "fuzz_support.h"
#include "cli.h"
#include "png_io.h"

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  try {
    const orv::host::Image image = orv::cli::DecodePng(std::vector<uint8_t>(data, data + size), "fuzz.png");
    if (image.pixels.size() != size_t(image.width) * size_t(image.height)) Fault("image size mismatch");
  } catch (const orv::cli::UsageError&) {
  }
}
