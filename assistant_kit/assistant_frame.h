// SPDX-License-Identifier: MIT
// The one template every keyframe assistant follows: its identity constants, the property list
// made from them, the entry (version checks, menu command, string ball, menu item, callbacks) and
// the four callbacks. A module provides an AssistantModule and ORVANE_ASSISTANT(kModule, Name).
//
// Failures inside the callbacks go through FailMirnErr and jump to the host's failure frame: no
// object with a destructor may live in a module frame that such a jump crosses.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "host_api.h"
#include "module_resources.h"
#include "pipl_builder.h"

// The pointer value that ends a module's string table.
#define ORVANE_STRINGS_END (reinterpret_cast<const char*>(0xFFFFFFFFu))

// A host call whose error goes to the wrappers: G_inCoDE is raised right before the call.
#define ORV_FAIL(call) (++::orv::gp::G_inCoDE, ::orv::gp::FailMirnErr(call))
#define ORV_RETURN(call) (++::orv::gp::G_inCoDE, ::orv::gp::ReturnMirnErr(call))

namespace orv::gp {

enum class Interface : uint8_t { TDB, LIST, BEE, U, M, SND, OM, BM };
struct VersionCheck {
  Interface family;
  int32_t version;
};

constexpr uint32_t ModuleCode(int32_t assistantId) { return (uint32_t(assistantId) & 0xFF) << 24 | 1; }
constexpr int32_t BadCallResult(int32_t assistantId) { return assistantId << 8 | 1; }
constexpr uint32_t MenuKinds(std::initializer_list<int32_t> kinds) {
  uint32_t mask = 0;
  for (int32_t k : kinds) mask |= 1u << k;
  return mask;
}

struct AssistantInfo {
  int32_t assistantId;      // also the id of the module's string ball
  const char* displayName;  // ball index 0: menu and undo-group name
  std::span<const VersionCheck> versions;  // in the order they are checked
  int32_t menuTextIndex;    // ball index of the menu text
  bool setsClientData;      // clientData := 0 after the callbacks are stored
  uint32_t infoWord;
  uint32_t menuKinds;       // MenuKinds({...}): the update kinds the menu test runs for
  bool handledWithoutLayer; // GP_DoCommand's result for its own command with no active layer
};

// Module data kept for the module's life.
struct ModuleData {
  int32_t command = 0;
  ResFileH resourceFile = nullptr;
  StringBall* ball = nullptr;
};

struct AssistantHooks {
  void (*resetSettings)() = nullptr;
  /// GP_Shutdown: frees what the module kept between callbacks.
  void (*release)() = nullptr;
  /// The menu test: an error goes to FailMirnErr; *ok enables the command.
  int32_t (*menuTest)(BEE_LayerH layer, uint8_t* ok) = nullptr;
  /// GP_DoCommand's work for the active layer, failures through FailMirnErr.
  void (*command)(const ModuleData& data, BEE_LayerH layer) = nullptr;
  /// An assistant of the active composition sets these instead of the two above: the menu test
  /// and the work run only when the active item is a composition (the active layer may be null).
  int32_t (*compMenuTest)(BEE_ItemH comp, uint8_t* ok) = nullptr;
  void (*compCommand)(const ModuleData& data, BEE_ItemH comp, BEE_LayerH layer) = nullptr;
};

struct AssistantModule {
  AssistantInfo info;
  const char* const* strings;
  AssistantHooks hooks;
};

constexpr std::array<pipl::Property, 7> AssistantProperties(const AssistantInfo& info, const char* entryName) {
  return {pipl::CodeValue("kind", "QZgp"), pipl::PString("name", info.displayName),
          pipl::PString("catg", "Keyframe Assistant"), pipl::CString("wx86", entryName),
          pipl::U32("vers", 0x00010000), pipl::U32("qzFL", 3), pipl::U32("qzRD", 0)};
}

int32_t AssistantEntry(const AssistantModule& m, ModuleData& data, int32_t callCode, ResFileH resourceFile,
                       GP_Callbacks* callbacks, const GP_Callbacks& mine);
uint8_t AssistantDoCommand(const AssistantModule& m, ModuleData& data, int32_t command);
void AssistantUpdateMenus(const AssistantModule& m, const ModuleData& data, int32_t kind);
void AssistantGetInfo(const AssistantModule& m, int32_t* out);
void AssistantShutdown(const AssistantModule& m, ModuleData& data);

// The callbacks of one module, bound to its constants and its module data.
template <const AssistantModule& M>
struct AssistantFrame {
  static inline ModuleData data;
  static uint8_t DoCommand(int32_t, int32_t command) { return AssistantDoCommand(M, data, command); }
  static void UpdateMenus(int32_t, int32_t kind) { AssistantUpdateMenus(M, data, kind); }
  static void GetInfo(int32_t, int32_t* out) { AssistantGetInfo(M, out); }
  static void Shutdown() { AssistantShutdown(M, data); }
  static int32_t Entry(int32_t callCode, ResFileH resourceFile, GP_Callbacks* callbacks) {
    GP_Callbacks mine{};
    mine.doCommand = DoCommand;
    mine.updateMenus = UpdateMenus;
    mine.getInfo = GetInfo;
    mine.shutdown = Shutdown;
    return AssistantEntry(M, data, callCode, resourceFile, callbacks, mine);
  }
};

}  // namespace orv::gp

// Defines the module's property list resource and its exported entry GPMain_<Name>.
#define ORVANE_ASSISTANT(kModule, Name)                                                                      \
  namespace {                                                                                                \
  constexpr auto kPiplProperties = ::orv::gp::AssistantProperties((kModule).info, "GPMain_" #Name);          \
  ORVANE_RESOURCE(kPiplResource, ::orv::MakeResource("PIPL", ::orv::kPiplId, ::orv::kPiplLanguage,          \
                                                     ::orv::pipl::Build<kPiplProperties>()));                \
  }                                                                                                          \
  extern "C" __attribute__((visibility("default"))) int32_t GPMain_##Name(                                   \
      int32_t callCode, int32_t, ::orv::gp::ResFileH resourceFile, ::orv::gp::GP_Callbacks* callbacks) {     \
    return ::orv::gp::AssistantFrame<(kModule)>::Entry(callCode, resourceFile, callbacks);                   \
  }
