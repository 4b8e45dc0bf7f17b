// SPDX-License-Identifier: MIT
#include "assistant_frame.h"

namespace orv::gp {
namespace {

// Carries an assistant from loading to shutdown, with everything that differs between modules
// supplied as constants and hooks. The entry has to run first: it stores the command number and
// string ball in the module data and hands the callbacks to the host. The command and menu
// callbacks then work from that stored number, taking the composition hooks where set and the
// layer hooks otherwise. Shutdown disposes the ball.
int32_t CheckVersion(Interface family, uint32_t code, int32_t version) {
  switch (family) {
    case Interface::TDB: return TDB_CheckVersions(code, version);
    case Interface::LIST: return LIST_CheckVersions(code, version);
    case Interface::BEE: return BEE_CheckVersions(code, version);
    case Interface::U: return U_CheckVersions(code, version);
    case Interface::M: return M_CheckVersions(code, version);
    case Interface::SND: return SND_CheckVersions(code, version);
    case Interface::OM: return OM_CheckVersions(code, version);
    case Interface::BM: return BM_CheckVersions(code, version);
  }
  return kHostErrParam;
}

}  // namespace

// Every failed step returns its error, so a host never takes a half-loaded module for a loaded one.
int32_t AssistantEntry(const AssistantModule& m, ModuleData& data, int32_t callCode, ResFileH resourceFile,
                       GP_Callbacks* callbacks, const GP_Callbacks& mine) {
  const AssistantInfo& info = m.info;
  // The assistant's id sits above the low byte of this result: id 5 gives 5 << 8 | 1 = 1281.
  if (callCode != 1) return BadCallResult(info.assistantId);
  const uint32_t code = ModuleCode(info.assistantId);
  int32_t versions = 0;
  // The loop doesn't stop at a failure; results are ORed, so zero means that every check passed.
  for (const VersionCheck& check : info.versions) versions |= ORV_RETURN(CheckVersion(check.family, code, check.version));
  if (versions != 0) return versions;

  data.command = NIM_GetUniqueCommand();
  data.resourceFile = resourceFile;
  uint8_t created = 0;
  if (int32_t e = ORV_RETURN(FILE_OpenResFile(1, &created, resourceFile))) return e;
  StringBall* ball = nullptr;
  const int32_t ballError = ORV_RETURN(STR_NewBall(m.strings, info.assistantId, info.displayName, 1, &ball));
  if (ballError == 0) {
    data.ball = ball;
    NIM_InsertMenuCmd(data.command, STR_BallStringLookup(ball, info.menuTextIndex), 9, -2);
    if (m.hooks.resetSettings) m.hooks.resetSettings();
    callbacks->doCommand = mine.doCommand;
    callbacks->updateMenus = mine.updateMenus;
    callbacks->getInfo = mine.getInfo;
    callbacks->shutdown = mine.shutdown;
    if (info.setsClientData) callbacks->clientData = 0;
  }
  // Runs even when the ball failed, because the file is open by then; the ball's error takes
  // precedence over a close error.
  const int32_t closeError = ORV_RETURN(FILE_CloseResFile(resourceFile));
  return ballError != 0 ? ballError : closeError;
}

namespace {

BEE_ItemH ActiveComposition() {
  BEE_ItemH item = NIM_GetActiveItem();
  // An active item of another kind counts as no composition, so callers need only a null test.
  return item && (*item)->itemKind == kItemComposition ? item : nullptr;
}

}  // namespace

uint8_t AssistantDoCommand(const AssistantModule& m, ModuleData& data, int32_t command) {
  if (command != data.command) return 0;
  if (m.hooks.compCommand) {
    BEE_ItemH comp = ActiveComposition();
    if (comp) m.hooks.compCommand(data, comp, NIM_GetActiveLayer());
    return comp || m.info.handledWithoutLayer ? 1 : 0;
  }
  BEE_LayerH layer = NIM_GetActiveLayer();
  if (!layer) return m.info.handledWithoutLayer ? 1 : 0;
  m.hooks.command(data, layer);
  return 1;
}

void AssistantUpdateMenus(const AssistantModule& m, const ModuleData& data, int32_t kind) {
  // The range test comes first because shifting a 32-bit value by 32 or more is undefined. With
  // menuKinds 10 (bits 1 and 3), kind 3 goes on and kind 2 returns.
  if (kind < 0 || kind > 31 || !(m.info.menuKinds & (1u << kind))) return;
  uint8_t ok = 0;
  if (m.hooks.compMenuTest) {
    BEE_ItemH comp = ActiveComposition();
    if (!comp) return;
    // An error leaves through the failure frame, so the enabling below is never reached.
    ORV_FAIL(m.hooks.compMenuTest(comp, &ok));
    if (ok) NIM_EnableCmd(data.command);
    return;
  }
  BEE_LayerH layer = NIM_GetActiveLayer();
  if (!layer) return;
  ORV_FAIL(m.hooks.menuTest(layer, &ok));
  if (ok) NIM_EnableCmd(data.command);
}

void AssistantGetInfo(const AssistantModule& m, int32_t* out) { *out = int32_t(m.info.infoWord); }

void AssistantShutdown(const AssistantModule& m, ModuleData& data) {
  if (m.hooks.release) m.hooks.release();
  if (data.ball) STR_DisposeBall(data.ball);
  // Cleared so that a repeated shutdown doesn't dispose the same ball twice.
  data.ball = nullptr;
}

}  // namespace orv::gp
