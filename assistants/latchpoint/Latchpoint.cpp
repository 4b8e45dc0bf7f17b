// SPDX-License-Identifier: MIT
// Latchpoint: tracks features of the active layer from frame to frame and applies their motion to
// another layer, an effect point or a Quadfit effect ("Latchpoint..."), or holds the layer itself
// still ("Steadypoint..."). The entry inserts both commands and obtains the 29 of the window.
#include "tracker_director.h"
#include "tracker_model.h"

namespace orv::latchpoint {
namespace {

// Connects the tracker to the host. The exported entry point checks interface versions, reserves
// command numbers, builds the string ball, inserts the two menu commands and fills in the
// callbacks. The host then calls UpdateMenus to enable the commands and DoCommand to open the
// tracking window, and Shutdown releases what is shared. The command numbers in gCommands tie
// these steps together, so Entry must have run before the callbacks mean anything.
constexpr VersionCheck kVersions[] = {
    {Interface::TDB, 15}, {Interface::OM, 6}, {Interface::BM, 27}, {Interface::BEE, 57}};
// Reported both by GetInfo and in kInfo below; sharing the constant keeps the two equal.
constexpr uint32_t kInfoWord = 0x00C88414;
constexpr uint32_t kSourceMovie = 0x20, kSourceExcluded = 0x10;
constexpr int32_t kWindowCommands[] = {19, 4, 6};  // obtained in three runs, 29 in all

struct Commands {
  // The numbers are given out by the host at load time, so they can't be compile-time constants.
  int32_t latchpoint = 0, steadypoint = 0;
};
Commands gCommands;

int32_t CheckVersion(const VersionCheck& check) {
  const uint32_t code = kModuleCode;
  switch (check.family) {
    case Interface::TDB: return TDB_CheckVersions(code, check.version);
    case Interface::OM: return OM_CheckVersions(code, check.version);
    case Interface::BM: return BM_CheckVersions(code, check.version);
    case Interface::BEE: return BEE_CheckVersions(code, check.version);
    default: return kHostErrParam;
  }
}

// A layer whose source has a size or is footage.
int32_t Trackable(BEE_LayerH layer, bool* ok) {
  int16_t w = 0, h = 0;
  ++G_inCoDE;
  FailMirnErr(BEE_GetSourceDimensions(layer, &w, &h, 0));
  // A layer without a source item counts as having no flags, so its size alone decides.
  const uint32_t flags = (*layer)->sourceItem ? (*(*layer)->sourceItem)->sourceFlags : 0;
  *ok = w != 0 || h != 0 || (flags & kSourceMovie);
  return 0;
}

void UpdateMenus(int32_t, int32_t kind) {
  // These are the same kinds that kInfo lists in MenuKinds; change both together.
  if (kind < 2 || kind > 4) return;
  const BEE_LayerH layer = NIM_GetActiveLayer();
  if (!layer) return;
  int16_t w = 0, h = 0;
  ORV_FAIL(BEE_GetSourceDimensions(layer, &w, &h, 0));
  const uint32_t flags = (*layer)->sourceItem ? (*(*layer)->sourceItem)->sourceFlags : 0;
  // The active layer must have a size and be footage that is not excluded, a stricter test than
  // Trackable applies to the other layers.
  if ((w == 0 && h == 0) || !(flags & kSourceMovie) || (flags & kSourceExcluded)) return;
  NIM_EnableCmd(gCommands.steadypoint);
  const LIST_H layers = (*(*layer)->compItem)->layerList;
  int32_t count = 0;
  ORV_FAIL(LIST_GetNumItems(layers, &count));
  // Steadypoint works on the layer by itself, but Latchpoint needs a second layer, so it stays
  // disabled here.
  if (count < 2) return;
  for (int32_t i = 0; i < count; ++i) {
    int32_t word = 0;
    // The list stores each layer handle as a four-byte word.
    ORV_FAIL(LIST_Get4Item(layers, i, &word));
    const auto other = reinterpret_cast<BEE_LayerH>(word);
    bool ok = false;
    // ok starts false on each pass, so the active layer never counts as its own target.
    if (other != layer) Trackable(other, &ok);
    if (ok) {
      NIM_EnableCmd(gCommands.latchpoint);
      return;
    }
  }
}

// Both commands open the tracking window on the active layer; it lives on after the call.
uint8_t DoCommand(int32_t, int32_t command) {
  // A result of 0 tells the host the command was not handled here, 1 that it was.
  if (command != gCommands.latchpoint && command != gCommands.steadypoint) return 0;
  const BEE_LayerH layer = NIM_GetActiveLayer();
  if (!layer) return 0;
  OpenTrackerWindow(layer, command == gCommands.steadypoint);
  return 1;
}

void GetInfo(int32_t, int32_t* out) { *out = int32_t(kInfoWord); }

void Shutdown() {
  DisposeSharedOffscreen();
  if (Module().ball) STR_DisposeBall(Module().ball);
  // Clearing the pointer keeps a second call from disposing of the ball twice.
  Module().ball = nullptr;
}

// Nothing is registered unless the versions match, the resource file opens and the string ball is
// built.
int32_t Entry(int32_t callCode, ResFileH resourceFile, GP_Callbacks* callbacks) {
  if (callCode != 1) return BadCallResult(kAssistantId);
  int32_t versions = 0;
  // All the checks run even after one fails, and their results are merged, so zero means that each
  // one passed.
  for (const VersionCheck& check : kVersions) versions |= ORV_RETURN(CheckVersion(check));
  if (versions != 0) return versions;
  gCommands.latchpoint = NIM_GetUniqueCommand();
  gCommands.steadypoint = NIM_GetUniqueCommand();
  Window().resourceFile = resourceFile;
  uint8_t created = 0;
  if (int32_t e = ORV_RETURN(FILE_OpenResFile(1, &created, resourceFile))) return e;
  gp::StringBall* ball = nullptr;
  const int32_t ballError = ORV_RETURN(STR_NewBall(kStrings, kAssistantId, kStrings[StrLatchpoint], 1, &ball));
  if (ballError == 0) {
    Module().ball = ball;
    // The menu titles come from the ball, which is why insertion waits for it.
    NIM_InsertMenuCmd(gCommands.latchpoint, STR_BallStringLookup(ball, StrMenuLatchpoint), 9, -2);
    NIM_InsertMenuCmd(gCommands.steadypoint, STR_BallStringLookup(ball, StrMenuSteadypoint), 9, -2);
    // n runs on across the runs, filling slots 0 to 18, 19 to 22 and 23 to 28.
    int32_t n = 0;
    for (int32_t run : kWindowCommands)
      for (int32_t i = 0; i < run; ++i) Window().commands.number[n++] = NIM_GetUniqueCommand();
    callbacks->doCommand = DoCommand;
    callbacks->updateMenus = UpdateMenus;
    callbacks->getInfo = GetInfo;
    callbacks->shutdown = Shutdown;
    callbacks->clientData = 0;
  }
  // The file is closed whether or not the ball was built, and the ball's error takes precedence
  // over the closing error.
  const int32_t closeError = ORV_RETURN(FILE_CloseResFile(resourceFile));
  return ballError != 0 ? ballError : closeError;
}

constexpr AssistantInfo kInfo{kAssistantId, "Latchpoint", kVersions, StrMenuLatchpoint, true, kInfoWord,
                              MenuKinds({2, 3, 4}), false};
// This name must match the exported function below; rename them together.
constexpr auto kPiplProperties = AssistantProperties(kInfo, "GPMain_Latchpoint");
ORVANE_RESOURCE(kPiplResource, ::orv::MakeResource("PIPL", ::orv::kPiplId, ::orv::kPiplLanguage,
                                                   ::orv::pipl::Build<kPiplProperties>()));

}  // namespace
}  // namespace orv::latchpoint

extern "C" __attribute__((visibility("default"))) int32_t GPMain_Latchpoint(int32_t callCode, int32_t,
                                                                            ::orv::gp::ResFileH resourceFile,
                                                                            ::orv::gp::GP_Callbacks* callbacks) {
  return ::orv::latchpoint::Entry(callCode, resourceFile, callbacks);
}
