// SPDX-License-Identifier: MIT
// The tracker's model: the tracked layer, its settings and track type, the four track points, the
// streams a tracking run fills, the matcher's per-point state, and the operations on them (the
// model itself, feature matching, the tracking run, applying the motion, settings files).
//
// Coordinates are pixels of the tracked layer's source in 16.16 Fixed, x right and y down; during a
// run the matcher works in tracking resolution (full resolution divided by the composition's
// resolution divisors). Every operation answers an error code, the first error winning. Nothing
// here has a destructor: host failures may jump across these frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assistant_frame.h"
#include "host_api_tracker.h"

namespace orv::latchpoint {

using namespace orv::gp;

constexpr int32_t kAssistantId = 5004;
constexpr uint32_t kModuleCode = ModuleCode(kAssistantId);  // 0x8C000001: settings-file reports
constexpr uint32_t kLineOverflowCode = 0x8C000002;
constexpr uint32_t kBlurMessageCode = 0x8C000063;
// The module's own error answers (its high byte, like its report codes).
constexpr int32_t kErrNoQuadfit = int32_t(0x8C000004);      // Quadfit type without an installed Quadfit
constexpr int32_t kErrSettingsFile = int32_t(0x8C000005);   // a settings file that does not hold together
constexpr int32_t kErrWrongVersion = 7;                     // a settings file of another major version
constexpr int32_t kNoFrame = 517;

// The module's string table (StringBall 5004).
enum Str : int32_t {
  StrLatchpoint = 0, StrSteadypoint = 1, StrMenuLatchpoint = 2, StrMenuSteadypoint = 3, StrLabels = 4,
  StrOptions = 5, StrTrack = 6, StrStabilize = 7, StrCancel = 8, StrApply = 9, StrEffect = 10, StrFps = 11,
  StrSubpixel = 12, StrBlurPixels = 13, StrEffectUnused = 14, StrOff = 15, StrPointLine = 16, StrStop = 17,
  StrSettingKeys = 18, StrConfidence = 19, StrOptionsTitle = 20, StrOptionsTitleStabilizer = 21, StrGotoTime = 22,
  StrWrongVersion = 23, StrSizeMismatch = 24, StrSavePromptStabilizer = 25, StrSavePromptTracker = 26,
  StrUntitled = 27, StrBlurMemory = 28, StrLineOverflow = 29,
};
extern const char* const kStrings[];

// The module data the core reads: the string ball the entry made.
struct LatchpointData {
  gp::StringBall* ball = nullptr;
  uint32_t errorsShown = 0;  // errors the module has shown the user itself (alerts, messages)
};
LatchpointData& Module();
// The module's string `index` from its string ball.
const char* Text(int32_t index);

// A track point: its unit is that of the region stream's keys and so of settings files.
struct TrackPoint {
  Fixed featureRect[4];   // left, top, right, bottom (right and bottom exclusive)
  Fixed searchRect[4];
  Fixed attachOffset[2];  // relative to the feature's left and top
  double confidence;      // percent, 100 identical
};
static_assert(sizeof(TrackPoint) == 48 && offsetof(TrackPoint, searchRect) == 16 &&
              offsetof(TrackPoint, attachOffset) == 32 && offsetof(TrackPoint, confidence) == 40);

struct TrackRecord {
  TrackPoint point[4];  // with four points: upper-left, upper-right, lower-left, lower-right
};
static_assert(sizeof(TrackRecord) == 192);

using orv::FixedPoint;

enum TrackType : int32_t { TrackPosition = 0, TrackPositionAndRotation = 1, TrackRotation = 2, TrackQuadfit = 3 };

struct TrackerSettings {
  uint8_t isStabilizer;
  BEE_LayerH targetLayer;
  uint8_t applyToEffectPoint;
  int16_t effectPointStream;
  TDB_TimeRecord frameDuration;
  uint8_t trackFields;
  uint8_t blurBeforeMatch;
  int16_t blurRadius;
  int16_t subpixelShift;
  uint8_t trackObscured;
  int16_t tolerance;
  int32_t reservedWords[6];
};

using FetchFrameFn = int32_t (*)(void* refcon, const TDB_TimeRecord* time, int32_t zero, BM_WorldH world,
                                 uint8_t* gotFrame);
using FrameDoneFn = int32_t (*)(void* refcon, const TDB_TimeRecord* time, int16_t phase, const TrackRecord* record);
using PollAbortFn = void (*)(uint8_t* flag);

struct TrackerModel {
  int32_t trackType;
  int16_t pointCount;
  TDB_StreamH pointStreams[5];
  TDB_StreamH regionStream;
  BEE_LayerH trackedLayer;
  uint8_t isStabilizer;
  uint8_t abortRequested;
  BM_WorldH frameWorld;
  FetchFrameFn fetchFrame;
  FrameDoneFn frameDone;
  PollAbortFn pollAbort;
  void* callbackRefcon;
  TrackRecord points;
  Rect16 featureBox[4], searchBox[4], currentBox[4];
  BM_WorldH referenceWorld[4], sampleWorld[4], bestSampleWorld[4], blurWorld[4];
  int16_t divisorH, divisorV;
  FixedPoint velocity[4];
  int16_t quadfitEffectIndex;  // installed number of "VORN Quadfit"; 0: none
  int16_t quadfitEffectSlot;   // its index among the target layer's effects during an apply; kNoKey: none
  TDB_StreamH applyStreams[4];
  int16_t layerWidth, layerHeight;
  TrackerSettings settings;
};

// --- the model --------------------------------------------------------------------------------------
/// Starts a model on a cleared record.
int32_t InitTrackerModel(TrackerModel* m, BEE_LayerH layer, BM_WorldH frameWorld, bool isStabilizer);
int32_t SetCallbacks(TrackerModel* m, FetchFrameFn fetch, FrameDoneFn done, PollAbortFn poll, void* refcon);
int32_t GetSettings(const TrackerModel* m, TrackerSettings* out);
int32_t SetSettings(TrackerModel* m, const TrackerSettings* in);
int32_t SetTrackType(TrackerModel* m, int32_t type);
int32_t SetFrameDuration(TrackerModel* m, const TDB_TimeRecord* duration, const int32_t* fps);
int32_t GetTrackStep(const TrackerModel* m, TDB_TimeRecord* out);
int32_t GetPointsAt(const TrackerModel* m, const TDB_TimeRecord* t, TrackRecord* out, uint8_t* isKey);
int32_t SetPointsAt(TrackerModel* m, const TDB_TimeRecord* t, const TrackRecord* r);
int32_t HasRegionKeyAt(const TrackerModel* m, const TDB_TimeRecord* t, uint8_t* out);
int32_t HasKeyAt(const TrackerModel* m, const TDB_TimeRecord* t, uint8_t* out, int16_t point);
bool HasTrackedData(const TrackerModel* m, int16_t point);
void ScaleDownPoint(const TrackerModel* m, TrackPoint* p);
void ScaleUpPoint(const TrackerModel* m, TrackPoint* p);
int32_t CheckEffectPoint(const TrackerModel* m, int16_t id, uint8_t* ok);
int32_t FindLayerById(const TrackerModel* m, int32_t id, BEE_LayerH* out, uint8_t* found);
int32_t ClearTrackedRange(TrackerModel* m, const TDB_TimeRecord* from, const TDB_TimeRecord* to);
int32_t DisposeTrackerModel(TrackerModel* m);
/// Keys of a stream: none when it is constant, else its key list's count.
int32_t KeyCount(TDB_StreamH stream);

// --- feature matching ---------------------------------------------------------------------------------
/// T[i] = (i - 255)^2: the squared difference of bytes a and b is T[a - b + 255].
extern float gSquaredDiff[511];
void BuildSquaredDiffTable();
int32_t SetupTrackWorlds(TrackerModel* m);
int32_t ReleaseTrackWorlds(TrackerModel* m);
double MatchError(double threshold, const Rect16* rect, BM_WorldH searched, BM_WorldH reference);
int32_t SearchPoint(TrackerModel* m, int16_t point, double* confidence, Fixed prevFracX, Fixed prevFracY,
                    Fixed* fracX, Fixed* fracY);
int32_t SubpixelRefine(TrackerModel* m, int16_t point, double threshold, BM_WorldH searched, Fixed* fracX,
                       Fixed* fracY);
int32_t BlurWorld(Fixed radius, int32_t quality, BM_WorldH world);
void PointAngle(const double xy[4], double* degrees);

// --- the tracking run ---------------------------------------------------------------------------------
int32_t TrackRange(TrackerModel* m, const TDB_TimeRecord* start, const TDB_TimeRecord* end);

// --- applying tracked motion --------------------------------------------------------------------------
int32_t ApplyTrackedData(TrackerModel* m);
double NormalizeAngle(double x);
double UnwrapAngle(double prev, double next);

// --- settings files -------------------------------------------------------------------------------------
constexpr uint32_t kRifx = FourCC("RIFX"), kSluForm = FourCC("SLU "), kList = FourCC("LIST"),
                   kLpntForm = FourCC("Lpnt"), kLpdt = FourCC("lpdt");
constexpr int32_t kAtomSize = 60;
/// The 'lpdt' atom of the model as it lies in the file (little-endian).
void BuildSettingsAtom(const TrackerModel* m, uint8_t out[kAtomSize]);
int32_t WriteSettingsChunk(TrackerModel* m, SLU_H slu);
int32_t ReadSettingsChunk(TrackerModel* m, SLU_H slu, const SLU_Chunk* parent);

}  // namespace orv::latchpoint
