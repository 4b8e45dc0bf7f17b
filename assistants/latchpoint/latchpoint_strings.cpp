// SPDX-License-Identifier: MIT
// Latchpoint's string table (StringBall 5004).
#include "tracker_model.h"

#include "host_api.h"

namespace orv::latchpoint {

// Strings are looked up by number, so order matters: inserting or removing one shifts those after
// it, and the repeated "effect" must stay as two entries. The end marker stays last. A translated
// format must keep its conversions in kind and order, as the arguments are passed by position.
const char* const kStrings[] = {
    "Latchpoint",
    "Steadypoint",
    "Latchpoint...",
    "Steadypoint...",
    "Apply To:\rFrame Rate:\rSubpixel Matching:\rBlur Before Match:\rTrack Obscured:",
    "Options...",
    "Track",
    "Stabilize",
    "Cancel",
    "Apply",
    "effect",
    "%.4g fps",
    "1/%d pixel",
    "%d pixels",
    "effect",
    "off",
    "%d: (%.0f, %.0f, %.0f, %.0f)\r",
    "Stop",
    "Setting tracked keyframes",
    "%d: %.0f%% ",
    "Latchpoint Options",
    "Steadypoint Options",
    "Goto Time",
    "Cannot read setting file for tracker version %d.%d",
    "Layer dimensions don't match. Leaving tracked data unchanged.",
    "Save Stabilizer settings as:",
    "Save Tracker settings as:",
    "Untitled",
    "Not enough memory to blur image.",
    "Line buffer overflow.",
    ORVANE_STRINGS_END,
};

// Goes through the module's string ball instead of indexing the table directly.
const char* Text(int32_t index) { return STR_BallStringLookup(Module().ball, index); }

}  // namespace orv::latchpoint
