// SPDX-License-Identifier: MIT
// Further host operations (liborvane.so) that the mouse-capturing assistant calls: the work area,
// a layer's source size and transform, matrices, frame rates and time texts, the composition
// window with its view and timeline, preferences and sound. Errors as in host_api.h.
#pragma once

#include <cstdint>

#include "effect_records.h"
#include "host_api.h"

namespace orv::gp {

/// A 3 x 3 matrix on row vectors: (x, y, 1) x m.
struct M_Matrix {
  double m[3][3];
};
struct M_Point {
  double x, y;
};
static_assert(sizeof(M_Matrix) == 72 && sizeof(M_Point) == 16);

/// A sound format as the preferences store it (big-endian there; SwapSNDSampleInfo turns it).
struct SND_SampleInfo {
  int32_t sampleRate;  // 16.16
  int16_t channels;
  int16_t sampleSize;
  int32_t reserved;
};
static_assert(sizeof(SND_SampleInfo) == 12);

#pragma pack(push, 2)
struct SND_World {
  int16_t hostReserved0;
  SND_SampleInfo info;  // at byte 2
  int32_t frameCount;   // +0x0E
  int16_t** samples;    // +0x12: frameCount frames of two signed 16-bit samples (first, second channel)
};
#pragma pack(pop)
static_assert(sizeof(SND_World) == 0x16 && offsetof(SND_World, info) == 2 && offsetof(SND_World, frameCount) == 0x0E &&
              offsetof(SND_World, samples) == 0x12);
using SND_WorldH = SND_World**;
using SND_PlaySpec = void*;

class CCompWindow;
class CPanoProjItem;
class CPanoSequencer;

/// The composition's object: its window, its view and (maybe) its timeline.
class ORV_HOST_EXPORT CComp {
 public:
  virtual void Show(int32_t what);  // the host's slot 13: 2136 brings the window forward
  CCompWindow* Window() const { return window_; }
  CPanoProjItem* View() const { return view_; }
  CPanoSequencer* Sequencer() const { return sequencer_; }

 protected:
  CCompWindow* window_ = nullptr;
  CPanoProjItem* view_ = nullptr;
  CPanoSequencer* sequencer_ = nullptr;
};

class ORV_HOST_EXPORT CCompWindow {
 public:
  virtual void Select();  // the host's slot 75: to the front
  virtual void Update();  // slot 88: redrawn
};

/// The composition's view: frame coordinates are those of the window's port once Prepare made
/// it current (its origin on the composition's origin), source coordinates the composition's.
class ORV_HOST_EXPORT CPanoProjItem {
 public:
  virtual void Prepare();  // slot 59: the window's port current, ready for drawing
  void PointFloatFrameToFloatSource(const M_Point* frame, M_Point* source);
  void PointFixedSourceToFixedFrame(const Fixed* source, Fixed* frame);  // (x, y)
  void RectSourceToFrame(const Rect16* source, Rect16* frame);
};

class ORV_HOST_EXPORT CPanoSequencer {
 public:
  /// Draws the time needle at the time in XOR: a second call at the same time takes it off.
  void InvertTimeNeedleAtTime(const TDB_TimeRecord* time);
};

extern "C" {

/// Selector 1: the start of the composition's work area, 2: its end, in the frame duration's scale.
ORV_HOST_EXPORT int32_t BEE_GetItemTime(BEE_ItemH composition, int32_t selector, TDB_TimeRecord* out);
/// The layer's source size and rectangle; each output may be null (host_api_tracker.h).
ORV_HOST_EXPORT int32_t BEE_GetSourceDimensions(BEE_LayerH layer, int16_t* width, int16_t* height, Rect16* bounds);
/// Composition point = position + rotate(rotation degrees, scale x (source point - anchor)).
ORV_HOST_EXPORT int32_t BEE_GetLayerToCompMatrix(BEE_LayerH layer, const TDB_TimeRecord* layerTime, M_Matrix* out);
ORV_HOST_EXPORT int32_t M_TranslateMatrix(M_Matrix* m, double dx, double dy);
ORV_HOST_EXPORT int32_t M_ScaleMatrix(M_Matrix* m, double kx, double ky, double zero1, double zero2, double zero3,
                                      double zero4);
ORV_HOST_EXPORT int32_t M_TransformPoints(const M_Matrix* m, int32_t count, M_Point* points);

ORV_HOST_EXPORT int32_t GetLayerUnderlyingFPS(BEE_LayerH layer, int32_t one);
/// "HH:MM:SS:FF" at fps frames a second (a time, or a duration).
ORV_HOST_EXPORT void FormatTime(const TDB_TimeRecord* time, int32_t fps, char* text);
ORV_HOST_EXPORT void FormatDuration(const TDB_TimeRecord* time, int32_t fps, char* text);
ORV_HOST_EXPORT void FormatItemTime(const TDB_TimeRecord* time, BEE_ItemH composition, char* text);
ORV_HOST_EXPORT void FormatItemDuration(const TDB_TimeRecord* time, BEE_ItemH composition, char* text);

/// The composition's object with its window and view, or 0.
ORV_HOST_EXPORT CComp* GetCComp(BEE_ItemH composition);

ORV_HOST_EXPORT int32_t PREF_ReadData(uint32_t type, int32_t id, int32_t offset, int32_t size, int32_t zero,
                                      void* out);
ORV_HOST_EXPORT void SwapSNDSampleInfo(SND_SampleInfo* info);
ORV_HOST_EXPORT int32_t BEE_RenderItemSound(BEE_ItemH composition, const TDB_TimeRecord* start,
                                            const TDB_TimeRecord* duration, const SND_SampleInfo* info,
                                            SND_WorldH* world);
ORV_HOST_EXPORT int32_t SND_Stretch(Fixed ratio, const int16_t* stretch, SND_WorldH world);
ORV_HOST_EXPORT int32_t SND_UpdateWorld(const SND_SampleInfo* info, SND_WorldH world);
ORV_HOST_EXPORT int32_t SND_Extend(const TDB_TimeRecord* start, const TDB_TimeRecord* duration, SND_WorldH world);
ORV_HOST_EXPORT int32_t SND_NewPlaySpec(SND_WorldH world, int32_t zero1, int32_t zero2, SND_PlaySpec* play);
ORV_HOST_EXPORT int32_t SND_Play(SND_PlaySpec* play);
ORV_HOST_EXPORT int32_t SND_ClearPlaySpec(SND_PlaySpec* play, int32_t one);
ORV_HOST_EXPORT int32_t SND_DisposeWorld(SND_WorldH world);

/// Whether a composition (any of its layers) or a layer's source item has sound.
ORV_HOST_EXPORT uint8_t BEEp_ItemHasAudio(BEE_ItemH item);
/// The sound from a composition time over a duration, in the format {44100 in 16.16, 2, 2, 2}: a
/// new world of stereo frames (silence where no file sounds). The layer's own, or the saturated sum
/// of the composition's layers whose audio is on.
ORV_HOST_EXPORT int32_t BEE_RenderLayerSound(BEE_LayerH layer, const TDB_TimeRecord* time,
                                             const TDB_TimeRecord* duration, const SND_SampleInfo* format,
                                             SND_WorldH* world);
ORV_HOST_EXPORT int32_t BEE_RenderCompSound(BEE_ItemH composition, const TDB_TimeRecord* time,
                                            const TDB_TimeRecord* duration, const SND_SampleInfo* format,
                                            SND_WorldH* world);
/// Makes a world's samples readable through its samples handle.
ORV_HOST_EXPORT int32_t SND_LockBuffer(int32_t zero, SND_WorldH world);

}  // extern "C"

}  // namespace orv::gp
