// SPDX-License-Identifier: MIT
// control: an effect's own control driven with mouse presses, as the host would drive it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effect_host.h"

namespace orv::cli {

struct ControlOutcome {
  host::Image window;            // the control's area, or the layer window
  std::vector<int32_t> changed;  // the parameters the presses changed, in order
};

/// Renders the frame at time 0, draws the control, delivers each press (a path of points in the
/// area's or the layer window's coordinates), renders again when the presses changed a parameter
/// and draws again over that frame. The effects-controls area is used where the effect registered
/// for it, else the layer window at 1:1. Throws UsageError when the effect has no control.
ControlOutcome DriveControl(host::EffectSession& session, const std::vector<std::vector<Point16>>& presses,
                            int32_t areaRef);

/// `orvane control` without --help: writes what the control shows and answers each parameter the
/// presses changed as NAME=VALUE. Throws UsageError.
std::vector<std::string> ControlCommand(std::vector<std::string> args);

/// "X,Y X,Y ...": the points of one press. Throws UsageError.
std::vector<Point16> ParsePress(const std::string& text);

}  // namespace orv::cli
