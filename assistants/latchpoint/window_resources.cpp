// SPDX-License-Identifier: MIT
// The track-type popups of the tracking window: MNUU 27020 (tracker) and 1804 (stabiliser).
#include "dialog_resources.h"
#include "window_keys.h"

namespace orv::latchpoint {
namespace {

using namespace orv::gp;

// Builds the two track-type popups as menu resources, with the item texts fixed at compile time
// and the menu numbers taken from window_keys.h.
constexpr std::string_view kTrackItems[] = {"Track Position", "Track Rotation", "Track Position && Rotation",
                                            "Quadfit"};
// Same order as the tracker's first three items, so TrackTypeOfItem serves both menus; there is no
// fourth item here.
constexpr std::string_view kStabilizeItems[] = {"Stabilize Position", "Stabilize Rotation",
                                                "Stabilize Position && Rotation"};
constexpr rsrc::Mnuu kTrackMenu{" ", kTrackItems};  // untitled
constexpr rsrc::Mnuu kStabilizeMenu{" ", kStabilizeItems};

ORVANE_RESOURCE(kTrackMenuResource, MakeResource("MNUU", kTrackerMenu, rsrc::kLanguage, rsrc::BuildMnuu<kTrackMenu>()));
ORVANE_RESOURCE(kStabilizeMenuResource,
                MakeResource("MNUU", kStabilizerMenu, rsrc::kLanguage, rsrc::BuildMnuu<kStabilizeMenu>()));

}  // namespace
}  // namespace orv::latchpoint
