// SPDX-License-Identifier: MIT
// PNG files in and out, straight (not premultiplied) alpha.
#pragma once

#include <string>

#include "effect_host.h"

namespace orv::cli {

/// Reads a PNG of any colour type as straight ARGB; throws UsageError naming the file.
host::Image ReadPng(const std::string& path);

/// Writes straight ARGB as an RGBA PNG; throws UsageError naming the file.
void WritePng(const std::string& path, const host::Image& image);

}  // namespace orv::cli
