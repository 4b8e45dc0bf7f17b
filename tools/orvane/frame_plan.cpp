// SPDX-License-Identifier: MIT
#include "frame_plan.h"

#include "cli.h"
#include "png_sequence.h"
#include "time_limits.h"

namespace orv::cli {
namespace {

// Frames past the latest time the effect host holds are refused, not rendered at a wrong time. The
// frame's time has all its digits: a millisecond past the latest must not read as the latest.
std::vector<PlannedFrame> WithinHostTime(std::vector<PlannedFrame> plan) {
  // The message counts frames by their place in the plan, from 1, not by the number in the file
  // name. The first frame past the limit ends the whole plan, so no shortened plan is returned.
  for (size_t k = 0; k < plan.size(); ++k)
    if (plan[k].seconds > host::kLatestSeconds)
      throw UsageError("frame " + std::to_string(k + 1) + " of " + std::to_string(plan.size()) + " falls at " +
                       NumberText(plan[k].seconds, 15) + " s, past " + NumberText(host::kLatestSeconds) +
                       " s, the latest time the effect host holds");
  return plan;
}

}  // namespace

// Settles the options in turn: one picture out, then many frames from one picture, then many from
// a sequence. Both plans of many frames leave through WithinHostTime.
std::vector<PlannedFrame> PlanFrames(const host::LayerSource& input, const std::string& inName,
                                     const std::string& outName, std::optional<double> time,
                                     std::optional<int32_t> frames, double fps) {
  const bool inputIsSequence = input.fps > 0;
  // The steps below divide by `fps`. A single picture reaches its division only with `frames`
  // given, so this test covers it.
  if (frames && fps <= 0) throw UsageError("--frames needs the rate of the frames: give --fps");
  if (!NamesSequence(outName)) {
    if (frames) throw UsageError("--frames: \"" + outName + "\" must name the frames with %0Nd (e.g. out-%04d.png)");
    if (inputIsSequence && !time)
      throw UsageError("\"" + inName + "\" is a sequence of " + std::to_string(input.Count()) + " frames: name \"" +
                       outName + "\" with %0Nd to render them all, or give --time for one");
    // Without --time a single picture is rendered at 0 s.
    return {PlannedFrame{time.value_or(0), outName}};
  }

  std::vector<PlannedFrame> plan;
  if (!inputIsSequence) {
    if (!frames)
      throw UsageError("\"" + outName + "\" names a sequence: give --frames N to render N frames of one picture");
    // Files count from 0 whatever the start time: --time 2, --frames 3 at 25 fps gives 2, 2.04 and
    // 2.08 s in files 0, 1 and 2.
    for (int32_t k = 0; k < *frames; ++k) plan.push_back({time.value_or(0) + k / fps, SequenceFileName(outName, k)});
    return WithinHostTime(std::move(plan));
  }

  // A sequence: the files carry the numbers of the input frames they show.
  const int32_t last = input.first + input.Count() - 1;
  const double start = time.value_or(input.first / fps);
  const int32_t startFrame = input.FrameNumberAt(start);
  auto refuse = [&](const std::string& what) {
    return UsageError(what + ": \"" + inName + "\" has frames " + std::to_string(input.first) + " to " +
                      std::to_string(last) + " (" + NumberText(input.first / fps) + " to " + NumberText(last / fps) +
                      " s at " + NumberText(fps) + " fps)");
  };
  // Must come before the count: with `startFrame` inside the range, at least one frame remains.
  if (startFrame < input.first || startFrame > last) throw refuse("--time " + NumberText(start) + " shows no frame");
  // With frames 10 to 29 and a start at 15, the default is 15 frames; --frames 16 is refused.
  const int32_t count = frames.value_or(last - startFrame + 1);
  if (count > last - startFrame + 1)
    throw refuse("--frames " + std::to_string(count) + " from frame " + std::to_string(startFrame) + " runs past the end");
  for (int32_t k = 0; k < count; ++k) {
    // A given time keeps its offset within the frame: 0.41 s at 25 fps is followed by 0.45 s, not
    // 0.44 s.
    const double seconds = time ? *time + k / fps : (startFrame + k) / fps;
    plan.push_back({seconds, SequenceFileName(outName, input.FrameNumberAt(seconds))});
  }
  return WithinHostTime(std::move(plan));
}

}  // namespace orv::cli
