// SPDX-License-Identifier: MIT
// Kinescript: one command, "Kinescript...", for the active composition; it opens the dialog in
// which a program is written and applied. The module's identity, resources and entry.
#include "dialog_resources.h"
#include "host_api_capture.h"
#include "script_dialog.h"

namespace orv::kinescript {
namespace {

// Strings are found by position: the module names its menu text by index (StrMenu), and Text takes
// an index too. Add new entries just before ORVANE_STRINGS_END, because one inserted earlier
// shifts the index of every string after it.
const char* const kStrings[] = {"Kinescript",      "Kinescript...",   "Untitled", "program text buffer",
                                "Save script as:", "Equation Buffer", "No Errors", ORVANE_STRINGS_END};

constexpr VersionCheck kVersions[] = {
    {Interface::TDB, 15}, {Interface::LIST, 6}, {Interface::BEE, 57}, {Interface::U, 44}, {Interface::M, 8}};

constexpr int32_t kAssistantId = 5002;

// ---- Dialog 5010 ----

using rsrc::kButton, rsrc::kDisabled, rsrc::kEditText, rsrc::kHidden, rsrc::kRadio, rsrc::kStaticText;

// Rectangles run top, left, bottom, right, so {40, 82, 469, 558} makes a dialog 429 high and 476
// wide. The item rectangles below are measured inside it.
constexpr rsrc::Dlog kDlog{{40, 82, 469, 558}, 5, 1, 0, kDialogId, "Kinescript"};
constexpr uint8_t kLabel = kStaticText | kDisabled;
// An item carries no number of its own, only its place in this array, so the order matters to code
// that addresses items by number. The numbers 5000 to 5009 in the label texts are also the ids of
// the MNUU resources below; change both together. The last item has kHidden added to both left and
// right, which moves it sideways and keeps its width of 450.
constexpr std::array<rsrc::DitlItem, 29> kDitl{{
    {{393, 392, 413, 460}, kButton, "Apply"},
    {{393, 308, 413, 372}, kButton, "Cancel#101"},
    {{29, 16, 180, 444}, kEditText, "\r@Fa L4096"},
    {{188, 64, 201, 84}, kLabel, "@*a5000 "},
    {{188, 170, 201, 190}, kLabel, "@*a5001 "},
    {{188, 255, 201, 275}, kLabel, "@*a5002 "},
    {{188, 338, 201, 357}, kLabel, "@*a5003 "},
    {{229, 28, 241, 196}, kLabel, "@*a5004"},
    {{229, 200, 241, 364}, kLabel, "@*a5005"},
    {{229, 368, 241, 462}, kLabel, "@*a5006"},
    {{245, 28, 257, 196}, kLabel, "@*a5007"},
    {{245, 200, 257, 364}, kLabel, "@*a5008"},
    {{245, 368, 257, 462}, kLabel, "@*a5009"},
    {{285, 16, 333, 444}, kEditText, "\r@Fa L1024"},
    {{339, 16, 387, 336}, kStaticText, "@rg"},
    {{345, 20, 361, 106}, kRadio | kDisabled, "Sample at:"},
    {{345, 116, 361, 172}, kEditText, "29.9997\r@#.1#99#. JC L7"},
    {{345, 176, 365, 328}, kLabel, "Samples per second"},
    {{369, 20, 385, 280}, kRadio, "Sample only at existing keyframes"},
    {{393, 16, 413, 92}, kButton, "Load..."},
    {{393, 105, 413, 181}, kButton, "Save..."},
    {{9, 12, 25, 108}, kLabel, "Program Text:"},
    {{210, 28, 226, 80}, kLabel, "Layer:"},
    {{210, 200, 226, 272}, kLabel, "Property:"},
    {{210, 368, 226, 440}, kLabel, "Channel:"},
    {{229, 13, 241, 24}, kLabel, "1:\r@Fa"},
    {{245, 13, 257, 25}, kLabel, "2:\r@Fa"},
    {{265, 12, 281, 64}, kLabel, "Errors:"},
    {{188, 13 + kHidden, 200, 463 + kHidden}, kLabel, "@Thermo"},
}};

constexpr std::string_view kChannelItems[] = {"All", "-"};
constexpr rsrc::Mnuu kFunctionsMenu{"Functions:", {}};
constexpr rsrc::Mnuu kMathMenu{"Math Functions:", {}};
constexpr rsrc::Mnuu kOperatorsMenu{"Operators:", {}};
constexpr rsrc::Mnuu kConstantsMenu{"Constants:", {}};
// One empty menu serves four resources (5004, 5005, 5007 and 5008). It has no items here, so its
// contents have to be supplied at run time.
constexpr rsrc::Mnuu kEmptyMenu{" ", {}};
constexpr rsrc::Mnuu kChannelMenu{" ", kChannelItems};

ORVANE_RESOURCE(kDlogResource, MakeResource("DLOG", kDialogId, rsrc::kLanguage, rsrc::BuildDlog<kDlog>()));
ORVANE_RESOURCE(kDitlResource, MakeResource("DITL", kDialogId, rsrc::kLanguage, rsrc::BuildDitl<kDitl>()));
ORVANE_RESOURCE(kMnuu5000, MakeResource("MNUU", 5000, rsrc::kLanguage, rsrc::BuildMnuu<kFunctionsMenu>()));
ORVANE_RESOURCE(kMnuu5001, MakeResource("MNUU", 5001, rsrc::kLanguage, rsrc::BuildMnuu<kMathMenu>()));
ORVANE_RESOURCE(kMnuu5002, MakeResource("MNUU", 5002, rsrc::kLanguage, rsrc::BuildMnuu<kOperatorsMenu>()));
ORVANE_RESOURCE(kMnuu5003, MakeResource("MNUU", 5003, rsrc::kLanguage, rsrc::BuildMnuu<kConstantsMenu>()));
// Menus 5004 to 5006 belong to the dialog row marked "1:" and 5007 to 5009 to the row marked "2:",
// each in the order layer, property, channel.
ORVANE_RESOURCE(kMnuu5004, MakeResource("MNUU", 5004, rsrc::kLanguage, rsrc::BuildMnuu<kEmptyMenu>()));
ORVANE_RESOURCE(kMnuu5005, MakeResource("MNUU", 5005, rsrc::kLanguage, rsrc::BuildMnuu<kEmptyMenu>()));
ORVANE_RESOURCE(kMnuu5006, MakeResource("MNUU", 5006, rsrc::kLanguage, rsrc::BuildMnuu<kChannelMenu>()));
ORVANE_RESOURCE(kMnuu5007, MakeResource("MNUU", 5007, rsrc::kLanguage, rsrc::BuildMnuu<kEmptyMenu>()));
ORVANE_RESOURCE(kMnuu5008, MakeResource("MNUU", 5008, rsrc::kLanguage, rsrc::BuildMnuu<kEmptyMenu>()));
ORVANE_RESOURCE(kMnuu5009, MakeResource("MNUU", 5009, rsrc::kLanguage, rsrc::BuildMnuu<kChannelMenu>()));

// ---- Entry and command ----

// The settings' per-run fields start clear; the dialog's four commands are obtained in order.
void ResetSettings() {
  ScriptState& s = State();
  s.settings.activeLayer = nullptr;
  s.settings.keyframesOnly = 0;
  s.settings.compItem = nullptr;
  // The elements of a braced list are evaluated from left to right, which is what fixes the order
  // of the four calls. As plain function arguments they could run in any order.
  s.commands = {NIM_GetUniqueCommand(), NIM_GetUniqueCommand(), NIM_GetUniqueCommand(), NIM_GetUniqueCommand()};
}

// Clearing the handle together with its size makes a second call harmless and keeps the state from
// pointing at freed text.
void Release() {
  ScriptState& s = State();
  if (s.lastProgramText) U_FreeHandle(s.lastProgramText);
  s.lastProgramText = nullptr;
  s.lastProgramSize = 0;
}

int32_t MenuTest(BEE_ItemH comp, uint8_t* ok) {
  // A composition with a null layer list counts as one without layers, so the command is offered
  // only when there is at least one layer.
  const LIST_H layers = (*comp)->layerList;
  *ok = layers && (*layers)->count > 0;
  return 0;
}

void InitDialog(AssistantDialog* dialog, ResFileH resourceFile) {
  // The cast holds because Command passes this function to RunAssistantDialog together with a new
  // CScriptDLOG; it must not be paired with another dialog class.
  static_cast<CScriptDLOG*>(dialog)->IScriptDLOG(nullptr, resourceFile);
}

void Command(const ModuleData& data, BEE_ItemH comp, BEE_LayerH layer) {
  ScriptState& s = State();
  // Text reads the string table through this pointer, so it has to be set before the dialog asks
  // for a string. Only the address is kept; the state does not own the data.
  s.data = &data;
  s.settings.compItem = comp;
  s.settings.activeLayer = layer;
  ORV_FAIL(BEE_GetItemTime(comp, 1, &s.settings.startTime));
  ORV_FAIL(BEE_GetItemTime(comp, 2, &s.settings.endTime));
  // The sampling step starts as one frame of the composition.
  s.settings.stepTime = (*comp)->frameDuration;
  RunAssistantDialog(new CScriptDLOG, InitDialog, data.resourceFile, &s.settings);
}

constexpr AssistantModule kModule{
    .info = {.assistantId = kAssistantId,
             .displayName = "Kinescript",
             .versions = kVersions,
             .menuTextIndex = StrMenu,
             .setsClientData = true,
             .infoWord = 0x00C88411,
             .menuKinds = MenuKinds({2, 3, 4}),
             .handledWithoutLayer = true},
    .strings = kStrings,
    .hooks = {.resetSettings = ResetSettings, .release = Release, .compMenuTest = MenuTest, .compCommand = Command},
};

}  // namespace

// The single state shared by the hooks, the dialog and Text. It is built on the first call, so it
// does not depend on the order in which globals are initialised.
ScriptState& State() {
  static ScriptState state;
  return state;
}

// Valid only once Command has stored the module data, since State().data is dereferenced without a
// test.
const char* Text(int32_t index) { return STR_BallStringLookup(State().data->ball, index); }

}  // namespace orv::kinescript

ORVANE_ASSISTANT(orv::kinescript::kModule, Kinescript)
