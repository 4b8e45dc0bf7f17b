// SPDX-License-Identifier: MIT
// What the demo runs on, written into its folder before the first run: the pictures and
// sequences the effects take, and the projects, mouse path and program the assistants take.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orv::cli::demo {

// Pictures (320 x 240).
inline constexpr char kSample[] = "sample.png";
inline constexpr char kPlate[] = "plate.png";
inline constexpr char kCutout[] = "cutout.png";
inline constexpr char kMatte[] = "matte.png";
inline constexpr char kDisplacementMap[] = "displacement-map.png";
inline constexpr char kStripes[] = "stripes.png";
inline constexpr char kRamp[] = "ramp.png";
// The ball rolling over the plate, kMovingFrames frames at kMovingFps.
inline constexpr char kMoving[] = "moving/%04d.png";
inline constexpr int kMovingFrames = 8;
inline constexpr double kMovingFps = 10;

// Projects and what the assistants read besides.
inline constexpr char kZoomProject[] = "zoom-project.json";
inline constexpr char kSmoothProject[] = "smooth-project.json";
inline constexpr char kWiggleProject[] = "wiggle-project.json";
inline constexpr char kSketchProject[] = "sketch-project.json";
inline constexpr char kSketchMouse[] = "sketch-mouse.txt";
inline constexpr char kOrbitProject[] = "orbit-project.json";
inline constexpr char kOrbitProgram[] = "orbit.KS";
inline constexpr char kTrackingProject[] = "tracking-project.json";
// The tracker's plate: small, so that both tracking runs stay quick.
inline constexpr char kTrackingPlate[] = "tracking-plate/%04d.png";
inline constexpr int kTrackingWidth = 128, kTrackingHeight = 96, kTrackingFrames = 10;

/// Every input's file name in the demo's folder, frames included.
std::vector<std::string> DemoInputFiles();

/// Writes every input into dir; throws UsageError when a file cannot be written.
void WriteDemoInputs(const std::filesystem::path& dir);

}  // namespace orv::cli::demo
