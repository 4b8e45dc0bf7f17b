// SPDX-License-Identifier: MIT
// The skeleton every effect module is built on: its identity constants, the property list made
// from them, the `main` dispatcher with one handler per command, the about, start-up and
// shut-down handlers, and the table-driven parameter definer.
//
// A module provides: an EffectInfo, its string table (ended by the pointer 0xFFFFFFFF), its
// parameter table and handlers, then ORVANE_EFFECT(kModule) in one .cpp file.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "effect_records.h"
#include "module_resources.h"
#include "pipl_builder.h"
#include "utility_table.h"

namespace orv {

// The 46 blanks that end an about text.
#define ORVANE_ABOUT_BLANKS "                                              "
static_assert(sizeof(ORVANE_ABOUT_BLANKS) == 47);

// The pointer value that ends a module's string table.
#define ORVANE_STRINGS_END (reinterpret_cast<const char*>(0xFFFFFFFFu))

constexpr uint32_t VersionWord(uint32_t major, uint32_t minor) { return major << 19 | minor << 15 | 0x600; }

// Property keys of an effect's list, and the orders the modules use.
namespace key {
constexpr uint32_t kind = pipl::Code("kind"), name = pipl::Code("name"), catg = pipl::Code("catg"),
                   wx86 = pipl::Code("wx86"), ePVR = pipl::Code("ePVR"), eSVR = pipl::Code("eSVR"),
                   eVER = pipl::Code("eVER"), eINF = pipl::Code("eINF"), eGLO = pipl::Code("eGLO"),
                   eMNA = pipl::Code("eMNA"), qzFL = pipl::Code("qzFL"), qzRD = pipl::Code("qzRD");
}
using PropertyOrder = std::array<uint32_t, 12>;
constexpr PropertyOrder kStandardOrder{key::kind, key::name, key::catg, key::wx86, key::ePVR, key::eSVR,
                                       key::eVER, key::eINF, key::eGLO, key::eMNA, key::qzFL, key::qzRD};
// Arithmetic keeps its match name right after its name.
constexpr PropertyOrder kMatchNameAfterNameOrder{key::kind, key::name, key::eMNA, key::catg, key::wx86, key::ePVR,
                                                 key::eSVR, key::eVER, key::eINF, key::eGLO, key::qzFL, key::qzRD};
// Bulge and Chiselrim move qzFL before the match name.
constexpr PropertyOrder kFlagsBeforeMatchNameOrder{key::kind, key::name, key::catg, key::wx86, key::ePVR, key::eSVR,
                                                   key::eVER, key::eINF, key::eGLO, key::qzFL, key::eMNA, key::qzRD};

struct EffectInfo {
  const char* name;       // display name (the property list's "name")
  const char* category;
  const char* ballName;   // the display name without " (obsolete)" unless a module says otherwise
  const char* matchName;  // "VORN " + ...
  int32_t ballId;
  uint32_t major, minor;
  uint32_t globalFlags;       // "eGLO" and the bits CmdStartup puts into outFlags
  bool assignGlobalFlags = false;  // assign instead of OR (three modules)
  uint16_t infoWord = 0;      // "eINF"
  uint32_t qzFL = 1;          // "qzRD" is present only where this is 1
  PropertyOrder order = kStandardOrder;
};

constexpr std::array<pipl::Property, 12> EffectProperties(const EffectInfo& info) {
  std::array<pipl::Property, 12> props{};
  for (size_t i = 0; i < info.order.size(); ++i) {
    const uint32_t k = info.order[i];
    pipl::Property& p = props[i];
    if (k == key::kind) p = pipl::CodeValue("kind", "eFKT");
    else if (k == key::name) p = pipl::PString("name", info.name);
    else if (k == key::catg) p = pipl::PString("catg", info.category);
    else if (k == key::wx86) p = pipl::CString("wx86", "main");
    else if (k == key::ePVR) p = pipl::U32("ePVR", 2);
    else if (k == key::eSVR) p = pipl::U32("eSVR", 11);
    else if (k == key::eVER) p = pipl::U32("eVER", VersionWord(info.major, info.minor));
    else if (k == key::eINF) p = pipl::U16("eINF", info.infoWord);
    else if (k == key::eGLO) p = pipl::U32("eGLO", info.globalFlags);
    else if (k == key::eMNA) p = pipl::PString("eMNA", info.matchName);
    else if (k == key::qzFL) p = pipl::U32("qzFL", info.qzFL);
    else if (k == key::qzRD && info.qzFL == 1) p = pipl::U32("qzRD", 0);
  }
  return props;
}

using Handler = int32_t (*)(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output);
using UiHandler = int32_t (*)(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output,
                              UiEventRecord* event);

// The handlers a module has; a command without one returns 0. About, start-up and shut-down
// default to the kit's.
struct EffectHandlers {
  Handler defineParams = nullptr;
  Handler prepareFrame = nullptr;
  Handler render = nullptr;
  Handler instanceCreate = nullptr;
  Handler instanceRecreate = nullptr;
  Handler instanceFlatten = nullptr;
  Handler instanceDispose = nullptr;
  Handler optionsDialog = nullptr;
  UiHandler uiEvent = nullptr;
  Handler startup = nullptr;
  Handler shutdown = nullptr;
  // The keyers with controls: when the instance record no longer fits the layer's size, it is
  // re-created before any command but 6, 7 and 8; an error there ends the call where staleStops.
  bool (*instanceStale)(const EffectInput* input) = nullptr;
  bool staleStops = false;
};

struct EffectModule {
  EffectInfo info;
  const char* const* strings;
  EffectHandlers handlers;
};

/// The ball kept in the first word of the global block, or null when there is no block.
StringBall* GlobalBall(const EffectInput* input);

/// CmdAbout: the about text (ball index 0 as the format) with the version into `message`.
int32_t EffectAbout(const EffectModule& m, EffectInput* input, EffectReply* reply);
/// CmdStartup: builds the ball, keeps it in a new 4-byte global block, writes version and flags.
int32_t EffectStartup(const EffectModule& m, EffectInput* input, EffectReply* reply);
/// CmdShutdown: disposes the ball and the global block; always 0.
int32_t EffectShutdown(EffectInput* input, EffectReply* reply);

/// `main`: one handler per command; codes without a handler return 0 and touch nothing (or the
/// result of the re-creation a stale instance record needed).
int32_t Dispatch(const EffectModule& m, uint32_t cmd, EffectInput* input, EffectReply* reply, ParamSlot** params,
                 PixelWorld* output, UiEventRecord* event);

// The name of a parameter that has none (a checkbox known by its label): the slot's first name
// byte becomes 0.
constexpr int32_t kNoName = -1;

// One row of a module's parameter table. Names, choice lists and labels are string indices.
struct ParamDef {
  ParamKind kind = ParamLayer;
  int32_t name = 0;
  int32_t validMin = 0, validMax = 0, sliderMin = 0, sliderMax = 0;
  int32_t defaultValue = 0;  // sliders, angle, checkbox, popup; a layer's defaultLayer
  int16_t precision = 0, displayFlags = 0;
  int32_t text = 0;  // popup choices or checkbox label
  int16_t choiceCount = 0;
  Fixed x = 0, y = 0;  // point defaults in percent
  ArgbPixel colour{};
  int64_t paramFlags = -1;  // written into paramFlags when not -1; otherwise the slot keeps its word
  int16_t uiWidth = 0, uiHeight = 0;  // a custom control's area
  bool clearSlotAfter = false;        // a custom control: clear the whole slot after it, not just its fields
  bool keepValue = false;   // sliders and angles: write only the defaults, `value` keeps what the slot held
  bool setAlpha = false;    // colours: write the alpha byte too instead of keeping the slot's
};

constexpr ParamDef LayerParam(int32_t name, int32_t defaultLayer) {
  ParamDef d;
  d.kind = ParamLayer, d.name = name, d.defaultValue = defaultLayer;
  return d;
}
constexpr ParamDef IntSliderParam(int32_t name, int32_t validMin, int32_t validMax, int32_t sliderMin,
                                  int32_t sliderMax, int32_t defaultValue) {
  ParamDef d;
  d.kind = ParamIntSlider, d.name = name, d.validMin = validMin, d.validMax = validMax, d.sliderMin = sliderMin;
  d.sliderMax = sliderMax, d.defaultValue = defaultValue;
  return d;
}
constexpr ParamDef FixedSliderParam(int32_t name, Fixed validMin, Fixed validMax, Fixed sliderMin, Fixed sliderMax,
                                    Fixed defaultValue, int16_t precision, int16_t displayFlags) {
  ParamDef d = IntSliderParam(name, validMin, validMax, sliderMin, sliderMax, defaultValue);
  d.kind = ParamFixedSlider, d.precision = precision, d.displayFlags = displayFlags;
  return d;
}
constexpr ParamDef AngleParam(int32_t name, Fixed defaultValue) {
  ParamDef d;
  d.kind = ParamAngle, d.name = name, d.defaultValue = defaultValue;
  return d;
}
constexpr ParamDef CheckboxParam(int32_t name, int32_t defaultValue, int32_t label) {
  ParamDef d;
  d.kind = ParamCheckbox, d.name = name, d.defaultValue = defaultValue, d.text = label;
  return d;
}
constexpr ParamDef ColorParam(int32_t name, uint8_t red, uint8_t green, uint8_t blue) {
  ParamDef d;
  d.kind = ParamColor, d.name = name, d.colour = {0, red, green, blue};
  return d;
}
constexpr ParamDef PointParam(int32_t name, Fixed xPercent, Fixed yPercent) {
  ParamDef d;
  d.kind = ParamPoint, d.name = name, d.x = xPercent, d.y = yPercent;
  return d;
}
// A control the effect draws itself (uiFlags 2). After it the slot loses the control fields, or is
// cleared whole where the module does so.
constexpr ParamDef CustomControlParam(int32_t name, int16_t width, int16_t height, bool clearSlotAfter) {
  ParamDef d;
  d.kind = ParamCustomUi, d.name = name, d.uiWidth = width, d.uiHeight = height, d.clearSlotAfter = clearSlotAfter;
  return d;
}
constexpr ParamDef PopupParam(int32_t name, int32_t choices, int16_t choiceCount, int16_t defaultValue) {
  ParamDef d;
  d.kind = ParamPopup, d.name = name, d.text = choices, d.choiceCount = choiceCount, d.defaultValue = defaultValue;
  return d;
}

/// Writes one definition's fields into the reused slot: exactly the fields of its kind, so that
/// what earlier definitions left in the others reaches the host as it stands.
void WriteParamDefinition(const ParamDef& def, const EffectInput* input, StringBall* ball, ParamSlot& slot);

/// CmdDefineParams: adds the parameters in table order through one slot cleared once; the first
/// addParam error is returned at once; then paramCount := rows + 1.
int32_t DefineParams(EffectInput* input, EffectReply* reply, std::span<const ParamDef> table);

}  // namespace orv

// Defines the module's property list resource and its exported `main`.
#define ORVANE_EFFECT(kModule)                                                                                   \
  namespace {                                                                                                    \
  constexpr auto kPiplProperties = ::orv::EffectProperties((kModule).info);                                      \
  ORVANE_RESOURCE(kPiplResource,                                                                                 \
                  ::orv::MakeResource("PIPL", ::orv::kPiplId, ::orv::kPiplLanguage,                              \
                                      ::orv::pipl::Build<kPiplProperties>()));                                   \
  }                                                                                                              \
  extern "C" __attribute__((visibility("default"))) int32_t EffectMain(                                          \
      uint32_t cmd, ::orv::EffectInput* input, ::orv::EffectReply* reply, ::orv::ParamSlot** params,             \
      ::orv::PixelWorld* output, ::orv::UiEventRecord* event) __asm__("main");                                  \
  extern "C" int32_t EffectMain(uint32_t cmd, ::orv::EffectInput* input, ::orv::EffectReply* reply,              \
                                ::orv::ParamSlot** params, ::orv::PixelWorld* output,                            \
                                ::orv::UiEventRecord* event) {                                                   \
    return ::orv::Dispatch((kModule), cmd, input, reply, params, output, event);                                 \
  }
