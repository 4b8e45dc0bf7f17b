// SPDX-License-Identifier: MIT
// The host's routine table reached through EffectInput::utils. Each slot is a 32-bit function
// pointer at a fixed offset; slots no effect uses are `unusedXX` and trap in the host.
// Unless noted, the first argument is effectRef and the result an error code (0 success) that the
// caller passes on unchanged after its clean-up. Maths and handle routines take no effectRef.
#pragma once

#include "effect_records.h"

namespace orv {

// Called once per pixel (or once per row, see RowKernelTrick) by iterate and iterateOrigin.
// (x, y) is the position in the output world; `in` points at the source pixel, `out` at the output
// pixel, which holds what the output world held there. Non-zero stops the iteration.
using PixelKernel = int32_t (*)(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out);

// transferWorld's mode record.
struct TransferMode {
  int32_t mode;  // 1 normal, 4 add, 6 screen
  uint8_t reserved04[4];
  uint8_t opacity;  // 255 opaque
  uint8_t flag;
};
static_assert(offsetof(TransferMode, opacity) == 8);

using SampleFn = int32_t (*)(uint32_t ref, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out);
using BlendWorldsFn = int32_t (*)(uint32_t ref, PixelWorld* a, PixelWorld* b, Fixed ratio, PixelWorld* dst);
using CopyWorldFn = int32_t (*)(uint32_t ref, PixelWorld* src, PixelWorld* dst, const Rect16* srcRect,
                                const Rect16* dstRect);
using FillWorldFn = int32_t (*)(uint32_t ref, const ArgbPixel* colour, const Rect16* area, PixelWorld* world);
using IterateFn = int32_t (*)(EffectInput* input, int32_t progressBase, int32_t progressTotal, PixelWorld* src,
                              const Rect16* area, void* refcon, PixelKernel kernel, PixelWorld* dst);
using ConvertWorldFn = int32_t (*)(uint32_t ref, int32_t mode, PixelWorld* world);
using NewWorldFn = int32_t (*)(uint32_t ref, int32_t width, int32_t height, uint32_t flags, PixelWorld* out);
using WorldPortFn = int32_t (*)(uint32_t ref, PixelWorld* world, void** port, void** device);
using DisposeWorldFn = int32_t (*)(uint32_t ref, PixelWorld* world);
using IterateOriginFn = int32_t (*)(EffectInput* input, int32_t progressBase, int32_t progressTotal,
                                    PixelWorld* src, const Rect16* area, const Point16* origin, void* refcon,
                                    PixelKernel kernel, PixelWorld* dst);
using TransferWorldFn = int32_t (*)(uint32_t ref, int32_t quality, int32_t zero1, int32_t zero2,
                                    const Rect16* rect, PixelWorld* src, const TransferMode* mode, void* zero3,
                                    void* zero4, void* zero5, PixelWorld* dst);
using NewHandleFn = Handle (*)(uint32_t size);  // 0 when memory is short
using HandleFn = int32_t (*)(Handle h);
using HostRoutine = void (*)();
using GetRoutineFn = int32_t (*)(uint32_t ref, int32_t a, int32_t b, int32_t selector, HostRoutine* out);
// Called as (ref, 2, u8** out) and as (ref, 6): variadic so both call shapes are well defined.
// Selector 2 lends the 256 x 256 product table (entry a * 256 + b is a times b scaled to 0..255);
// selector 6 gives it back.
using HostTableFn = int32_t (*)(uint32_t ref, int32_t selector, ...);
enum HostTableSelector : int32_t { kHostTableProducts = 2, kHostTableRelease = 6 };
using Math1Fn = double (*)(double);
using Math2Fn = double (*)(double, double);
using SprintfFn = int32_t (*)(char* dst, const char* format, ...);
using StrcpyFn = char* (*)(char* dst, const char* src);
using RgbToHlsFn = int32_t (*)(uint32_t ref, const ArgbPixel* in, Fixed hls[3]);
using HlsToRgbFn = int32_t (*)(uint32_t ref, const Fixed hls[3], ArgbPixel* out);
using RgbToYiqFn = int32_t (*)(uint32_t ref, const ArgbPixel* in, int32_t out[3]);
using PixelMeasureFn = int32_t (*)(uint32_t ref, const ArgbPixel* in, int32_t* out);

// getRoutine selectors and the routines they give.
enum RoutineSelector : int32_t {
  SelectBlur = -2,        // BlurFn
  SelectFalloff = -5,     // FalloffFn
  SelectSuperSample = 2,  // SampleFn
};
enum BlurMode : int32_t {
  BlurAlphaOnly = 113,
  BlurAllChannels = 127,
};
// Blurs world in place by radius pixels. Callers add width + height to *progressDone after a call.
using BlurFn = int32_t (*)(EffectInput* input, EffectReply* reply, double radius, int32_t* progressDone,
                           int32_t mode, PixelWorld* world);
// A weight for t >= 0: 1 at 0, 0 at 1.
using FalloffFn = double (*)(double t);

struct UtilityTable {
  HostRoutine unused00;
  SampleFn sample;
  SampleFn sampleArea;
  HostRoutine unused0c, unused10, unused14;
  BlendWorldsFn blendWorlds;
  HostRoutine unused1c;
  CopyWorldFn copyWorld;
  FillWorldFn fillWorld;
  HostRoutine unused28;
  IterateFn iterate;
  ConvertWorldFn convertWorld;
  HostRoutine unused34;
  NewWorldFn newWorld;
  WorldPortFn worldPort;
  DisposeWorldFn disposeWorld;
  IterateOriginFn iterateOrigin;
  HostRoutine unused48;
  TransferWorldFn transferWorld;
  HostRoutine unused50;
  NewHandleFn newHandle;
  HandleFn lockHandle;
  HandleFn unlockHandle;
  HandleFn disposeHandle;
  GetRoutineFn getRoutine;
  HostTableFn hostTable;
  HostRoutine unused6c;
  Math2Fn atan2;
  HostRoutine unused74;
  Math1Fn cos;
  Math1Fn exp;
  HostRoutine unused80, unused84;
  Math2Fn fmod;
  Math2Fn hypot;
  Math1Fn log;
  HostRoutine unused94;
  Math2Fn pow;
  Math1Fn sin;
  Math1Fn sqrt;
  HostRoutine unuseda4;
  SprintfFn sprintf;
  StrcpyFn strcpy;
  HostRoutine unusedb0, unusedb4, unusedb8;
  RgbToHlsFn rgbToHls;
  HlsToRgbFn hlsToRgb;
  RgbToYiqFn rgbToYiq;
  HostRoutine unusedc8;
  PixelMeasureFn luminance;
  PixelMeasureFn hue;
  PixelMeasureFn lightness;
  PixelMeasureFn saturation;
};
static_assert(offsetof(UtilityTable, sample) == 0x04);
static_assert(offsetof(UtilityTable, sampleArea) == 0x08);
static_assert(offsetof(UtilityTable, blendWorlds) == 0x18);
static_assert(offsetof(UtilityTable, copyWorld) == 0x20);
static_assert(offsetof(UtilityTable, fillWorld) == 0x24);
static_assert(offsetof(UtilityTable, iterate) == 0x2c);
static_assert(offsetof(UtilityTable, convertWorld) == 0x30);
static_assert(offsetof(UtilityTable, newWorld) == 0x38);
static_assert(offsetof(UtilityTable, worldPort) == 0x3c);
static_assert(offsetof(UtilityTable, disposeWorld) == 0x40);
static_assert(offsetof(UtilityTable, iterateOrigin) == 0x44);
static_assert(offsetof(UtilityTable, transferWorld) == 0x4c);
static_assert(offsetof(UtilityTable, newHandle) == 0x54);
static_assert(offsetof(UtilityTable, lockHandle) == 0x58);
static_assert(offsetof(UtilityTable, unlockHandle) == 0x5c);
static_assert(offsetof(UtilityTable, disposeHandle) == 0x60);
static_assert(offsetof(UtilityTable, getRoutine) == 0x64);
static_assert(offsetof(UtilityTable, hostTable) == 0x68);
static_assert(offsetof(UtilityTable, atan2) == 0x70);
static_assert(offsetof(UtilityTable, cos) == 0x78);
static_assert(offsetof(UtilityTable, exp) == 0x7c);
static_assert(offsetof(UtilityTable, fmod) == 0x88);
static_assert(offsetof(UtilityTable, hypot) == 0x8c);
static_assert(offsetof(UtilityTable, log) == 0x90);
static_assert(offsetof(UtilityTable, pow) == 0x98);
static_assert(offsetof(UtilityTable, sin) == 0x9c);
static_assert(offsetof(UtilityTable, sqrt) == 0xa0);
static_assert(offsetof(UtilityTable, sprintf) == 0xa8);
static_assert(offsetof(UtilityTable, strcpy) == 0xac);
static_assert(offsetof(UtilityTable, rgbToHls) == 0xbc);
static_assert(offsetof(UtilityTable, hlsToRgb) == 0xc0);
static_assert(offsetof(UtilityTable, rgbToYiq) == 0xc4);
static_assert(offsetof(UtilityTable, luminance) == 0xcc);
static_assert(offsetof(UtilityTable, hue) == 0xd0);
static_assert(offsetof(UtilityTable, lightness) == 0xd4);
static_assert(offsetof(UtilityTable, saturation) == 0xd8);
static_assert(sizeof(UtilityTable) == 0xdc);

}  // namespace orv
