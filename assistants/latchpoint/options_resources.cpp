// SPDX-License-Identifier: MIT
// The options dialog's resources: DLOG and DITL 7875 and its three menus (the sub-pixel steps,
// and the layer and effect point menus, which the dialog fills when it opens).
#include "dialog_resources.h"

namespace orv::latchpoint {
namespace {

using namespace orv::gp;
using rsrc::kButton, rsrc::kCheckBox, rsrc::kDisabled, rsrc::kEditText, rsrc::kRadio, rsrc::kStaticText,
    rsrc::kUserItem;

// Holds the options dialog as constexpr tables and registers the bytes built from them as
// resources. The dialog template names its item list by number, and three entries of that list
// name their menus in the same way, through texts such as "@*7876". The numbers in those texts
// therefore have to agree with the ids given at the registrations below.
constexpr int16_t kOptionsDialog = 7875;
// The disabled bit tells the Dialog Manager not to report clicks on the item.
constexpr uint8_t kLabel = kStaticText | kDisabled;

// Bounds are top, left, bottom, right, so the dialog is 302 pixels high and 434 wide; the items'
// rectangles count from its top left corner.
constexpr rsrc::Dlog kDlog{{99, 103, 401, 537}, 5, 0, 0, kOptionsDialog, "Latchpoint Options"};
// An entry's place is its item number, counted from 1, and has to match OptionsItem: the seventh
// entry is ItemTargetLayer, the last is ItemLoad, 26. An entry inserted in the middle would shift
// the numbers after it.
constexpr std::array<rsrc::DitlItem, 26> kDitl{{
    {{264, 347, 284, 415}, kButton, "OK#100"},
    {{264, 265, 284, 329}, kButton, "Cancel#101"},
    {{18, 14, 77, 418}, kUserItem, ""},
    {{11, 21, 28, 128}, kLabel, "Apply Motion To"},
    {{28, 20, 72, 415}, kStaticText, "@rg"},
    {{29, 24, 45, 83}, kRadio, "Layer:"},
    {{29, 94, 45, 411}, kLabel, "@*7876"},
    {{50, 24, 66, 175}, kRadio, "Effect point control:"},
    {{50, 184, 66, 411}, kLabel, "@*7877"},
    {{91, 14, 150, 418}, kUserItem, ""},
    {{84, 21, 99, 104}, kLabel, "Frame Rate"},
    {{103, 29, 119, 85}, kEditText, "29.9997\r@#.1#99#. JC L7"},
    {{103, 93, 123, 221}, kLabel, "Frames per second"},
    {{126, 24, 142, 122}, kCheckBox, "Track Fields"},
    {{128, 123, 141, 224}, kLabel, "(doubles frame rate)\r@Fa"},
    {{171, 17, 187, 165}, kCheckBox, "Subpixel Matching:"},
    {{171, 165, 187, 249}, kLabel, "@*7875"},
    {{171, 257, 191, 309}, kLabel, "pixel"},
    {{198, 17, 214, 163}, kCheckBox, "Blur Before Match:"},
    {{198, 166, 214, 198}, kEditText, "10\r@#1#99# JC L2"},
    {{198, 206, 218, 258}, kLabel, "pixels"},
    {{224, 17, 240, 310}, kCheckBox, "Track Obscured Objects with Tolerance of"},
    {{224, 315, 240, 343}, kEditText, "30\r@#1#100# JC L3"},
    {{224, 347, 240, 362}, kLabel, "% Different"},
    {{263, 23, 283, 87}, kButton, "Save..."},
    {{263, 102, 283, 170}, kButton, "Load..."},
}};

// Item k of the sub-pixel menu is subpixelShift k.
constexpr std::string_view kSubpixelSteps[] = {"1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128", "1/256"};
// Items count from 1, so item 3 is 1/8, a step of 1/2^3, and the last, 8, is the largest shift a
// settings file may carry.
constexpr rsrc::Mnuu kSubpixelMenu{" ", kSubpixelSteps};  // untitled
// Both run-time menus are built from this one, but under separate ids, so that each can be filled
// on its own.
constexpr rsrc::Mnuu kEmptyMenu{" ", {}};

ORVANE_RESOURCE(kDlogResource, MakeResource("DLOG", kOptionsDialog, rsrc::kLanguage, rsrc::BuildDlog<kDlog>()));
ORVANE_RESOURCE(kDitlResource, MakeResource("DITL", kOptionsDialog, rsrc::kLanguage, rsrc::BuildDitl<kDitl>()));
// Sharing the number 7875 with the dialog and its item list is no clash, because a resource is
// found by type and id together.
ORVANE_RESOURCE(kSubpixelResource, MakeResource("MNUU", 7875, rsrc::kLanguage, rsrc::BuildMnuu<kSubpixelMenu>()));
ORVANE_RESOURCE(kLayerMenuResource, MakeResource("MNUU", 7876, rsrc::kLanguage, rsrc::BuildMnuu<kEmptyMenu>()));
ORVANE_RESOURCE(kPointMenuResource, MakeResource("MNUU", 7877, rsrc::kLanguage, rsrc::BuildMnuu<kEmptyMenu>()));

}  // namespace
}  // namespace orv::latchpoint
