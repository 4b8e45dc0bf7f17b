// SPDX-License-Identifier: MIT
// The records an effect module and the host exchange on every call of `main`.
//
// General rules, once for all records here:
// - Little-endian, 32-bit pointers and handles (a handle is a pointer to a pointer to a block).
// - Every record belongs to the host and lives for one call; an effect writes only the fields
//   documented as written, in place, during the call.
// - Times are a signed 32-bit value over an unsigned scale in units per second (`currentTime`,
//   `timeStep`, `timeScale`). Coordinates, fixed sliders, angles and points are 16.16 `Fixed`.
// - Error codes: 0 success, 4 out of memory, -108 toolbox memory full, 512 damaged instance record,
//   516 request beyond the effect's limits, 517 interrupted by the user; host codes pass through.
//   With several failures the first non-zero code wins; clean-up still runs.
// The offsets are a wire format: each is pinned by a static_assert below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

using Fixed = int32_t;
using Handle = void**;
constexpr Fixed kFixedOne = 0x10000;

struct ArgbPixel {
  uint8_t alpha, red, green, blue;  // straight (not premultiplied) colour
};
static_assert(sizeof(ArgbPixel) == 4);

struct Rect16 {
  int16_t top, left, bottom, right;  // bottom and right exclusive
};
static_assert(sizeof(Rect16) == 8);

struct Point16 {
  int16_t v, h;  // vertical first
};
static_assert(sizeof(Point16) == 4);

struct FixedPoint {
  Fixed x, y;
};
static_assert(sizeof(FixedPoint) == 8);

enum EffectCommand : uint32_t {
  CmdAbout = 0,
  CmdStartup = 1,
  CmdShutdown = 3,
  CmdDefineParams = 4,
  CmdInstanceCreate = 5,
  CmdInstanceRecreate = 6,
  CmdInstanceFlatten = 7,
  CmdInstanceDispose = 8,
  CmdOptionsDialog = 9,
  CmdPrepareFrame = 10,
  CmdRender = 11,
  CmdUiEvent = 15,
};
constexpr uint32_t kCommandSlots = 16;

enum ReplyFlags : uint32_t {
  OutInstanceCheck = 0x1,
  OutOtherTimes = 0x2,
  OutTimeVarying = 0x4,
  OutFlagBit4 = 0x10,
  OutHasOptions = 0x20,
  OutFlagBit6 = 0x40,
  OutFlagBit7 = 0x80,
  OutShowMessage = 0x100,
  OutExpandsOutput = 0x200,
  OutFlagBit10 = 0x400,
  OutShrinksToRequest = 0x1000,
  OutCustomUi = 0x8000,
  OutUiRefreshed = 0x20000,
  OutIdentityFrame = 0x40000,
  OutObsolete = 0x200000,
};

enum EffectError : int32_t {
  ErrNone = 0,
  ErrOutOfMemory = 4,
  ErrToolboxMemory = -108,
  ErrDamagedInstance = 512,
  ErrBeyondLimits = 516,
  ErrInterrupted = 517,
};

// The host's pixel buffer record.
struct PixelWorld {
  uint8_t reserved00[8];
  uint32_t worldFlags;
  ArgbPixel* data;  // first pixel of the top row
  int32_t rowBytes;
  int32_t width;
  int32_t height;
  Rect16 extent;  // the world's rectangle in its own coordinates
  uint8_t reserved24[8];
  uint32_t tag;
  uint8_t reserved30[20];
  Handle dataHandle;
  uint8_t reserved48[4];
};
static_assert(sizeof(PixelWorld) == 76);
static_assert(offsetof(PixelWorld, worldFlags) == 0x08);
static_assert(offsetof(PixelWorld, data) == 0x0c);
static_assert(offsetof(PixelWorld, rowBytes) == 0x10);
static_assert(offsetof(PixelWorld, width) == 0x14);
static_assert(offsetof(PixelWorld, height) == 0x18);
static_assert(offsetof(PixelWorld, extent) == 0x1c);
static_assert(offsetof(PixelWorld, tag) == 0x2c);
static_assert(offsetof(PixelWorld, dataHandle) == 0x44);

// Address of pixel (x, y) of a world; the caller keeps (x, y) inside it.
inline ArgbPixel* PixelAt(const PixelWorld& w, int32_t x, int32_t y) {
  return reinterpret_cast<ArgbPixel*>(reinterpret_cast<uint8_t*>(w.data) + static_cast<ptrdiff_t>(y) * w.rowBytes) + x;
}

enum ParamKind : uint32_t {
  ParamLayer = 0,
  ParamIntSlider = 1,
  ParamFixedSlider = 2,
  ParamAngle = 3,
  ParamCheckbox = 4,
  ParamColor = 5,
  ParamPoint = 6,
  ParamPopup = 7,
  ParamCustomUi = 9,
};

// A parameter: one definition handed to addParam, or a value handed in params[] or checked out.
// The value area +0x38..+0x93 is shared by all kinds; fields left by an earlier definition in the
// reused slot stay where they are (the host tolerates them).
struct ParamSlot {
  uint32_t changeFlags;
  uint32_t uiFlags;
  int16_t uiWidth;
  int16_t uiHeight;
  uint32_t kind;  // ParamKind
  char name[32];
  uint32_t paramFlags;
  uint8_t reserved34[4];
  union Value {
    uint8_t raw[92];
    PixelWorld world;  // a layer's pixels, at check-out and in params[]
    struct {
      uint8_t reserved38[0x80 - 0x38];
      int32_t defaultLayer;  // -1 no layer, 0 the effect's own layer
    } layer;
    struct {
      int32_t value;
      char text1[32];
      char text2[32];
      int32_t validMin, validMax, sliderMin, sliderMax, defaultValue;
    } intSlider;
    struct {
      Fixed value;
      char text1[32];
      char text2[32];
      Fixed validMin, validMax, sliderMin, sliderMax, defaultValue;
      int16_t precision;     // decimal places shown
      int16_t displayFlags;  // 1 shown as a percentage
    } fixedSlider;
    struct {
      Fixed value;  // degrees
      Fixed defaultValue;
    } angle;
    struct {
      int32_t value;
      uint8_t defaultValue;
      uint8_t reserved3d[3];
      const char* label;
    } checkbox;
    struct {
      ArgbPixel value;
      ArgbPixel defaultValue;
    } color;
    struct {
      Fixed x, y;  // layer pixels at render time
      uint8_t reserved40[3];
      uint8_t byte43;
      Fixed defaultX, defaultY;  // percent of the layer size in a definition
    } point;
    struct {
      int32_t value;  // 1-based
      int16_t choiceCount;
      int16_t defaultValue;
      const char* choices;  // "a|b|(-|c"
    } popup;
  } u;
};
static_assert(sizeof(ParamSlot) == 148);
static_assert(offsetof(ParamSlot, changeFlags) == 0x00);
static_assert(offsetof(ParamSlot, uiFlags) == 0x04);
static_assert(offsetof(ParamSlot, uiWidth) == 0x08);
static_assert(offsetof(ParamSlot, uiHeight) == 0x0a);
static_assert(offsetof(ParamSlot, kind) == 0x0c);
static_assert(offsetof(ParamSlot, name) == 0x10);
static_assert(offsetof(ParamSlot, paramFlags) == 0x30);
static_assert(offsetof(ParamSlot, u) == 0x38);
static_assert(offsetof(ParamSlot, u.world) == 0x38);
static_assert(offsetof(ParamSlot, u.layer.defaultLayer) == 0x80);
static_assert(offsetof(ParamSlot, u.intSlider.value) == 0x38);
static_assert(offsetof(ParamSlot, u.intSlider.text1) == 0x3c);
static_assert(offsetof(ParamSlot, u.intSlider.text2) == 0x5c);
static_assert(offsetof(ParamSlot, u.intSlider.validMin) == 0x7c);
static_assert(offsetof(ParamSlot, u.intSlider.validMax) == 0x80);
static_assert(offsetof(ParamSlot, u.intSlider.sliderMin) == 0x84);
static_assert(offsetof(ParamSlot, u.intSlider.sliderMax) == 0x88);
static_assert(offsetof(ParamSlot, u.intSlider.defaultValue) == 0x8c);
static_assert(offsetof(ParamSlot, u.fixedSlider.defaultValue) == 0x8c);
static_assert(offsetof(ParamSlot, u.fixedSlider.precision) == 0x90);
static_assert(offsetof(ParamSlot, u.fixedSlider.displayFlags) == 0x92);
static_assert(offsetof(ParamSlot, u.angle.value) == 0x38);
static_assert(offsetof(ParamSlot, u.angle.defaultValue) == 0x3c);
static_assert(offsetof(ParamSlot, u.checkbox.value) == 0x38);
static_assert(offsetof(ParamSlot, u.checkbox.defaultValue) == 0x3c);
static_assert(offsetof(ParamSlot, u.checkbox.label) == 0x40);
static_assert(offsetof(ParamSlot, u.color.value) == 0x38);
static_assert(offsetof(ParamSlot, u.color.defaultValue) == 0x3c);
static_assert(offsetof(ParamSlot, u.point.x) == 0x38);
static_assert(offsetof(ParamSlot, u.point.y) == 0x3c);
static_assert(offsetof(ParamSlot, u.point.byte43) == 0x43);
static_assert(offsetof(ParamSlot, u.point.defaultX) == 0x44);
static_assert(offsetof(ParamSlot, u.point.defaultY) == 0x48);
static_assert(offsetof(ParamSlot, u.popup.value) == 0x38);
static_assert(offsetof(ParamSlot, u.popup.choiceCount) == 0x3c);
static_assert(offsetof(ParamSlot, u.popup.defaultValue) == 0x3e);
static_assert(offsetof(ParamSlot, u.popup.choices) == 0x40);

// Sampler request.
struct SampleSpec {
  Fixed footprintWidth;
  Fixed footprintHeight;
  Fixed footprintArea;
  PixelWorld* world;
  uint8_t reserved10[68];
};
static_assert(sizeof(SampleSpec) == 84);
static_assert(offsetof(SampleSpec, world) == 0x0c);

// Request for control events (registerUi).
struct UiRegistration {
  uint32_t reserved00;
  uint32_t windowMask;
  uint8_t reserved08[12];
  int32_t word14;
  int32_t word18;
  uint8_t reserved1c[12];
};
static_assert(sizeof(UiRegistration) == 40);
static_assert(offsetof(UiRegistration, windowMask) == 0x04);
static_assert(offsetof(UiRegistration, word14) == 0x14);
static_assert(offsetof(UiRegistration, word18) == 0x18);

using CoordConvertFn = int32_t (*)(uint32_t convertRefcon, Handle context, int32_t time, uint32_t timeScale,
                                   FixedPoint* inPlace);
using WindowConvertFn = int32_t (*)(uint32_t convertRefcon, Handle context, FixedPoint* inPlace);

// The event record of CmdUiEvent. Several fields are unaligned, hence the 2-byte packing.
#pragma pack(push, 2)
struct UiEventRecord {
  Handle context;  // +4 window kind, +8 drawing port
  uint32_t eventKind;  // 0 new context, 2 click, 3 drag, 4 draw
  uint8_t reserved08[4];
  Point16 where;
  uint8_t reserved10[8];
  int32_t dragPart;
  uint8_t scratch[12];
  uint8_t wantDrag;
  uint8_t dragEnded;
  int32_t areaRef;
  int32_t areaKind;
  Rect16 areaRect;
  uint8_t reserved3a[12];
  uint32_t convertRefcon;
  CoordConvertFn layerToComp;
  CoordConvertFn compToLayer;
  uint8_t reserved52[8];
  WindowConvertFn sourceToWindow;
  WindowConvertFn windowToSource;
  uint8_t reserved62[12];
  uint8_t eventFlags;
  uint8_t reserved6f[3];
  uint32_t eventResult;
};
#pragma pack(pop)
static_assert(offsetof(UiEventRecord, eventKind) == 0x04);
static_assert(offsetof(UiEventRecord, where) == 0x0c);
static_assert(offsetof(UiEventRecord, dragPart) == 0x18);
static_assert(offsetof(UiEventRecord, scratch) == 0x1c);
static_assert(offsetof(UiEventRecord, wantDrag) == 0x28);
static_assert(offsetof(UiEventRecord, dragEnded) == 0x29);
static_assert(offsetof(UiEventRecord, areaRef) == 0x2a);
static_assert(offsetof(UiEventRecord, areaKind) == 0x2e);
static_assert(offsetof(UiEventRecord, areaRect) == 0x32);
static_assert(offsetof(UiEventRecord, convertRefcon) == 0x46);
static_assert(offsetof(UiEventRecord, layerToComp) == 0x4a);
static_assert(offsetof(UiEventRecord, compToLayer) == 0x4e);
static_assert(offsetof(UiEventRecord, sourceToWindow) == 0x5a);
static_assert(offsetof(UiEventRecord, windowToSource) == 0x5e);
static_assert(offsetof(UiEventRecord, eventFlags) == 0x6e);
static_assert(offsetof(UiEventRecord, eventResult) == 0x72);
static_assert(sizeof(UiEventRecord) == 0x76);

struct StringBall;  // the host's string container; opaque to effects
struct UtilityTable;
struct EffectInput;

// Callbacks of EffectInput. effectRef is the first argument of each but the ball routines.
using CheckoutParamFn = int32_t (*)(uint32_t effectRef, int32_t index, int32_t time, int32_t timeStep,
                                    uint32_t timeScale, ParamSlot* out);
using CheckinParamFn = int32_t (*)(uint32_t effectRef, ParamSlot* slot);
using AddParamFn = int32_t (*)(uint32_t effectRef, int32_t where, ParamSlot* definition);
using AbortCheckFn = int32_t (*)(uint32_t effectRef);
using ProgressFn = int32_t (*)(uint32_t effectRef, int32_t done, int32_t total);
using RegisterUiFn = int32_t (*)(uint32_t effectRef, UiRegistration* registration);
using NewBallFn = int32_t (*)(const char* const* table, int32_t id, const char* name, int32_t one, StringBall** out);
using BallStringFn = const char* (*)(StringBall* ball, int32_t index);
using DisposeBallFn = int32_t (*)(StringBall* ball);
using TrapFn = void (*)();

// What the host tells the effect on every call. The effect writes only `quality` (restoring it)
// and the downsample denominators (restoring them).
struct EffectInput {
  CheckoutParamFn checkoutParam;  // fills *out with a parameter at a time; a layer's world at +0x38
  CheckinParamFn checkinParam;    // releases what a check-out gave
  AddParamFn addParam;            // appends a copy of the definition (where = -1)
  AbortCheckFn abortCheck;        // non-zero: interrupted; the effect returns it
  ProgressFn progress;            // non-zero: stop; the effect returns it
  RegisterUiFn registerUi;
  TrapFn reserved18[3];
  NewBallFn newBall;
  BallStringFn ballString;
  DisposeBallFn disposeBall;
  TrapFn reserved30[10];
  UtilityTable* utils;
  uint32_t effectRef;
  int32_t quality;  // 1 best, 0 draft
  uint8_t reserved64[28];
  void* drawGlobals;
  int32_t currentTime;
  int32_t timeStep;
  uint8_t reserved8c[4];
  int32_t frameTimeStep;
  uint32_t timeScale;
  uint8_t reserved98[8];
  int32_t layerWidth;
  int32_t layerHeight;
  Rect16 extentRect;  // the part of the output that is needed
  int32_t originX;    // the layer's origin in the output (from prepare-frame)
  int32_t originY;
  int32_t downsampleXNum;
  uint32_t downsampleXDen;
  int32_t downsampleYNum;
  uint32_t downsampleYDen;
  int32_t aspectNum;
  uint32_t aspectDen;
  uint8_t reservedd0[4];
  Handle globalData;  // block: the StringBall* first
  Handle instanceData;
};
static_assert(offsetof(EffectInput, checkoutParam) == 0x00);
static_assert(offsetof(EffectInput, checkinParam) == 0x04);
static_assert(offsetof(EffectInput, addParam) == 0x08);
static_assert(offsetof(EffectInput, abortCheck) == 0x0c);
static_assert(offsetof(EffectInput, progress) == 0x10);
static_assert(offsetof(EffectInput, registerUi) == 0x14);
static_assert(offsetof(EffectInput, newBall) == 0x24);
static_assert(offsetof(EffectInput, ballString) == 0x28);
static_assert(offsetof(EffectInput, disposeBall) == 0x2c);
static_assert(offsetof(EffectInput, utils) == 0x58);
static_assert(offsetof(EffectInput, effectRef) == 0x5c);
static_assert(offsetof(EffectInput, quality) == 0x60);
static_assert(offsetof(EffectInput, drawGlobals) == 0x80);
static_assert(offsetof(EffectInput, currentTime) == 0x84);
static_assert(offsetof(EffectInput, timeStep) == 0x88);
static_assert(offsetof(EffectInput, frameTimeStep) == 0x90);
static_assert(offsetof(EffectInput, timeScale) == 0x94);
static_assert(offsetof(EffectInput, layerWidth) == 0xa0);
static_assert(offsetof(EffectInput, layerHeight) == 0xa4);
static_assert(offsetof(EffectInput, extentRect) == 0xa8);
static_assert(offsetof(EffectInput, originX) == 0xb0);
static_assert(offsetof(EffectInput, originY) == 0xb4);
static_assert(offsetof(EffectInput, downsampleXNum) == 0xb8);
static_assert(offsetof(EffectInput, downsampleXDen) == 0xbc);
static_assert(offsetof(EffectInput, downsampleYNum) == 0xc0);
static_assert(offsetof(EffectInput, downsampleYDen) == 0xc4);
static_assert(offsetof(EffectInput, aspectNum) == 0xc8);
static_assert(offsetof(EffectInput, aspectDen) == 0xcc);
static_assert(offsetof(EffectInput, globalData) == 0xd4);
static_assert(offsetof(EffectInput, instanceData) == 0xd8);
static_assert(sizeof(EffectInput) == 0xdc);

constexpr size_t kMessageCapacity = 256;

// What the effect tells the host.
struct EffectReply {
  uint32_t version;  // CmdStartup: the version word
  uint8_t reserved04[32];
  Handle globalData;      // CmdStartup stores it; CmdShutdown clears it
  int32_t paramCount;     // CmdDefineParams: parameters including the layer
  Handle instanceData;    // instance commands
  uint32_t instanceDataSize;
  uint8_t reserved34[4];
  int32_t outWidth;       // CmdPrepareFrame
  int32_t outHeight;
  int16_t outOriginY;     // minus the top of the chosen rectangle
  int16_t outOriginX;     // minus its left
  uint32_t outFlags;      // ReplyFlags
  char message[kMessageCapacity];
};
static_assert(offsetof(EffectReply, version) == 0x00);
static_assert(offsetof(EffectReply, globalData) == 0x24);
static_assert(offsetof(EffectReply, paramCount) == 0x28);
static_assert(offsetof(EffectReply, instanceData) == 0x2c);
static_assert(offsetof(EffectReply, instanceDataSize) == 0x30);
static_assert(offsetof(EffectReply, outWidth) == 0x38);
static_assert(offsetof(EffectReply, outHeight) == 0x3c);
static_assert(offsetof(EffectReply, outOriginY) == 0x40);
static_assert(offsetof(EffectReply, outOriginX) == 0x42);
static_assert(offsetof(EffectReply, outFlags) == 0x44);
static_assert(offsetof(EffectReply, message) == 0x48);

// The module's one export.
using EffectEntry = int32_t (*)(uint32_t cmd, EffectInput* input, EffectReply* reply, ParamSlot** params,
                                PixelWorld* output, UiEventRecord* event);

}  // namespace orv
