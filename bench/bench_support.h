// SPDX-License-Identifier: MIT
// What every benchmark shares: the 1920x1080 frame, the render of a module on it, and the plain
// copy of the frame that renders are measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "effect_host.h"

namespace orv::bench {

constexpr int32_t kWidth = 1920, kHeight = 1080;

/// Colour ramps over the whole frame, opaque.
const host::Image& Frame();

using Settings = std::vector<std::pair<const char*, const char*>>;

/// Times the render command of a module at settings on the frame, as the host issues it after
/// prepare-frame; every layer parameter shows the frame too. The worlds are made once.
void RenderBench(benchmark::State& state, const char* module, const Settings& settings, int32_t quality = 1,
                 double seconds = 0,
                 const std::function<void(host::EffectSession&)>& setUp = {});

/// Times an outside program on the frame, in the same run as the renders it is set beside:
/// ImageMagick's `convert` with these arguments between the frame as a PNG and a PNG out (the
/// time includes reading and writing the PNGs). Skipped with a message where `convert` is missing.
void ConvertBench(benchmark::State& state, const std::string& arguments);

/// `text` in single quotes, for a shell command.
std::string Quoted(const std::string& text);

/// Runs `orvane ARGUMENTS` (through scripts/run32) once per iteration and reports the child's peak
/// resident size as the counter peak_MiB (the emulator's own included, where there is one).
/// ORVANE_BENCH_ORVANE names another orvane to measure. With `mayRefuse`, a refusal (status 2)
/// is measured too, counted as refused = 1.
void OrvanePeakMemory(benchmark::State& state, const std::string& arguments, bool mayRefuse = false);

}  // namespace orv::bench
