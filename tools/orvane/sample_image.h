// SPDX-License-Identifier: MIT
// The built-in pictures the demo renders on: a studio shot on a blue backdrop and the pictures
// derived from it that effects take as second layers. Every size scales with the picture.
#pragma once

#include <utility>

#include "effect_host.h"

namespace orv::cli {

/// A 320 x 240 studio shot: an orange ball and a red and white chequered box before a lit blue
/// backdrop, a green card in the top right and a grey ramp along the bottom; opaque throughout.
host::Image SampleImage(int32_t width = 320, int32_t height = 240);
/// The same shot without the ball and the box: the clean plate to key them out against.
host::Image SamplePlate(int32_t width = 320, int32_t height = 240);
/// The ball and the box cut out with soft edges (a matte to choke, grade and bevel); the hidden
/// backdrop keeps its colour under alpha 0.
host::Image SampleCutout(int32_t width = 320, int32_t height = 240);
/// A grey oval with soft edges on black: a travelling matte.
host::Image SampleMatte(int32_t width = 320, int32_t height = 240);
/// Red waves across the rows and green waves across the columns about mid grey: a displacement map.
host::Image SampleDisplacementMap(int32_t width = 320, int32_t height = 240);
/// Diagonal stripes through every hue: a second picture to blend with.
host::Image SampleStripes(int32_t width = 320, int32_t height = 240);
/// A ramp from black at the left to white at the right: a map of time.
host::Image SampleRamp(int32_t width = 320, int32_t height = 240);
/// Frame k of `count`: the ball rolling from the left to the right over the clean plate.
host::Image SampleMovingFrame(int32_t k, int32_t count, int32_t width = 320, int32_t height = 240);
/// Frame k of a tracker's plate: a black and white quartered target in a black rim, crisp on a
/// plain slate grey, moving 4 pixels right and 2 down per frame.
host::Image SampleTrackingFrame(int32_t k, int32_t width, int32_t height);
/// The target's centre in frame k of that plate: it starts where the tracker's first feature
/// box opens (27 pixels up and left of the centre), so the tracker follows it as it stands.
std::pair<double, double> SampleTrackingTarget(int32_t k, int32_t width, int32_t height);
/// The target's radius, rim included, in pixels.
inline constexpr double kSampleTrackingTargetRadius = 9;

}  // namespace orv::cli
