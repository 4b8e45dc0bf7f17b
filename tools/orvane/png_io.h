// SPDX-License-Identifier: MIT
// PNG files in and out, straight (not premultiplied) alpha.
#pragma once

#include <string>
#include <vector>

#include "effect_host.h"

namespace orv::cli {

/// Reads a PNG of any colour type as straight ARGB, no further than its end (IEND); throws
/// UsageError naming the file, which must be a regular file.
host::Image ReadPng(const std::string& path);
/// The same from the file's bytes; `name` names the file in messages.
host::Image DecodePng(const std::vector<uint8_t>& bytes, const std::string& name);

class OutputSet;

/// Writes straight ARGB as an RGBA PNG, put in place at once or, given a set, with the set's other
/// outputs; throws UsageError naming the file.
void WritePng(const std::string& path, const host::Image& image, OutputSet* with = nullptr);
/// The same from a world's rows, encoded as they are read.
void WritePng(const std::string& path, const PixelWorld& image, OutputSet* with = nullptr);

}  // namespace orv::cli
