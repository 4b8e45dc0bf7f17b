// SPDX-License-Identifier: MIT
// PNG sequences: a file name holding %0Nd names frames numbered in place of it.
#pragma once

#include <cstdint>
#include <string>

#include "effect_host.h"

namespace orv::cli {

/// Whether a file name holds %0Nd (N from 1 to 9) and so names a PNG sequence.
bool NamesSequence(const std::string& name);

/// The file of frame `number` of a sequence name: %0Nd replaced by the number, N digits at least.
std::string SequenceFileName(const std::string& pattern, int32_t number);

/// A still, or a sequence (rate `fps`), which starts at the lowest number found and must have no
/// gap. A sequence's frames are read as they are asked for, the first at once; a frame that cannot
/// be read, or whose size is not the first's, throws UsageError naming its file when it is asked
/// for. Throws UsageError naming the file, or the first missing frame.
host::LayerSource ReadLayer(const std::string& name, double fps);

}  // namespace orv::cli
