// SPDX-License-Identifier: MIT
// The tracker model: defaults, settings, track type, the region and point streams, key tests,
// scaling to tracking resolution, the lookups a settings file needs, clearing and disposal.
#include <cstring>

#include "tracker_model.h"

namespace orv::latchpoint {
namespace {

constexpr Fixed kPixel = 0x10000;

struct StreamDescriptor {
  int16_t a, size;
  int32_t c, d;
  int32_t pad;  // the host reads 16 bytes
};
static_assert(sizeof(StreamDescriptor) == 16);

// Default features: four 32 x 32 squares around the centre with 22 pixels between them.
constexpr int32_t kDefaultFeature[4][4] = {
    {-43, -43, -11, -11}, {11, -43, 43, -11}, {-43, 11, -11, 43}, {11, 11, 43, 43}};

struct RangeWalk {
  int16_t first = kNoKey, last = kNoKey;
};

int32_t RecordIndex(void* refcon, TDB_StreamH, int16_t index, int32_t) {
  auto* w = static_cast<RangeWalk*>(refcon);
  if (w->first == kNoKey) w->first = index;
  w->last = index;
  return 0;
}

}  // namespace

LatchpointData& Module() {
  static LatchpointData data;
  return data;
}

int32_t KeyCount(TDB_StreamH stream) {
  if (!stream || ((*stream)->streamFlags & StreamConstant)) return 0;
  const LIST_H keys = (*stream)->keyList;
  return keys ? (*keys)->count : 0;
}

int32_t InitTrackerModel(TrackerModel* m, BEE_LayerH layer, BM_WorldH frameWorld, bool isStabilizer) {
  m->isStabilizer = isStabilizer;
  m->settings.isStabilizer = isStabilizer;
  m->settings.trackFields = m->settings.trackObscured = m->settings.blurBeforeMatch = 0;
  m->settings.subpixelShift = 1;
  m->settings.tolerance = 80;
  m->settings.blurRadius = 2;
  m->trackedLayer = layer;
  m->frameWorld = frameWorld;
  m->fetchFrame = nullptr;
  m->frameDone = nullptr;
  m->settings.targetLayer = nullptr;
  m->quadfitEffectIndex = 0;  // none until the director finds "VORN Quadfit"
  m->quadfitEffectSlot = kNoKey;
  const BEE_ItemH comp = (*layer)->compItem;
  m->divisorH = (*comp)->resolutionDivisors[0];
  m->divisorV = (*comp)->resolutionDivisors[1];
  SetTrackType(m, TrackPosition);

  int32_t err = 0;
  const TDB_StreamH position = (*layer)->positionStream;
  const uint32_t keyScale = position ? (*position)->keyTimeScale : 0;
  const TDB_TimeRecord thirtieth{1, 30};
  err = position ? TDB_ConvTime(&thirtieth, keyScale, &m->settings.frameDuration, 0) : kHostErrParam;
  if (err == 0) err = BEE_GetSourceDimensions(layer, &m->layerWidth, &m->layerHeight, 0);
  if (err == 0) {
    const Fixed cx = (m->layerWidth / 2) << 16, cy = (m->layerHeight / 2) << 16;
    for (int i = 0; i < 4; ++i) {
      TrackPoint& p = m->points.point[i];
      p.featureRect[0] = cx + kDefaultFeature[i][0] * kPixel;
      p.featureRect[1] = cy + kDefaultFeature[i][1] * kPixel;
      p.featureRect[2] = cx + kDefaultFeature[i][2] * kPixel;
      p.featureRect[3] = cy + kDefaultFeature[i][3] * kPixel;
      for (int k = 0; k < 4; ++k) p.searchRect[k] = p.featureRect[k] + (k < 2 ? -10 : 10) * kPixel;
      p.attachOffset[0] = (p.featureRect[2] - p.featureRect[0]) / 2;
      p.attachOffset[1] = (p.featureRect[3] - p.featureRect[1]) / 2;
      p.confidence = 100.0;
    }
  }
  if (err == 0) {
    const StreamDescriptor region{1, 192, 0, 0, 0};
    err = TDB_NewStream(1, keyScale, 1, 0, 0xFFFF, 0xFFFF, &region, &m->regionStream);
  }
  const StreamDescriptor point{0, 192, 6, 0, 0};
  for (int i = 0; i < 5 && err == 0; ++i)
    err = TDB_NewStream(2, keyScale, 0, 0, 0xFFFF, 0xFFFF, &point, &m->pointStreams[i]);
  if (err == 0) {
    const TDB_TimeRecord zero{0, 600};
    err = SetPointsAt(m, &zero, &m->points);
  }
  BuildSquaredDiffTable();
  return err;
}

int32_t SetCallbacks(TrackerModel* m, FetchFrameFn fetch, FrameDoneFn done, PollAbortFn poll, void* refcon) {
  m->fetchFrame = fetch;
  m->frameDone = done;
  m->pollAbort = poll;
  m->callbackRefcon = refcon;
  return 0;
}

int32_t GetSettings(const TrackerModel* m, TrackerSettings* out) {
  *out = m->settings;
  return 0;
}

int32_t SetSettings(TrackerModel* m, const TrackerSettings* in) {
  m->settings = *in;
  return 0;
}

int32_t SetTrackType(TrackerModel* m, int32_t type) {
  m->trackType = type;
  m->pointCount = type == TrackPosition ? 1 : (type == TrackPositionAndRotation || type == TrackRotation ? 2 : 4);
  return 0;
}

int32_t SetFrameDuration(TrackerModel* m, const TDB_TimeRecord* duration, const int32_t* fps) {
  if (duration) {
    m->settings.frameDuration = *duration;
    return 0;
  }
  return TDB_FrameRate2Duration(*fps, &m->settings.frameDuration);
}

int32_t GetTrackStep(const TrackerModel* m, TDB_TimeRecord* out) {
  if (!m->settings.trackFields) {
    *out = m->settings.frameDuration;
    return 0;
  }
  const TDB_Ratio half{1, 2};
  return TDB_MulTime(&m->settings.frameDuration, &half, 0, out);
}

int32_t GetPointsAt(const TrackerModel* m, const TDB_TimeRecord* t, TrackRecord* out, uint8_t* isKey) {
  const int32_t err = TDB_GetValue(m->regionStream, t, 0, 0, out, isKey);
  if (isKey && ((*m->regionStream)->streamFlags & StreamConstant)) *isKey = 0;
  return err;
}

int32_t SetPointsAt(TrackerModel* m, const TDB_TimeRecord* t, const TrackRecord* r) {
  return TDB_InsertKey(m->regionStream, t, 0, 1, r, 3, 3);
}

namespace {
int32_t StreamHasKeyAt(TDB_StreamH stream, const TDB_TimeRecord* t, uint8_t* out) {
  *out = 0;
  if (KeyCount(stream) <= 0) return 0;
  int16_t index = kNoKey;
  const int32_t err = TDB_TimeToIndex(stream, t, 0, &index);
  *out = index != kNoKey;
  return err;
}
}  // namespace

int32_t HasRegionKeyAt(const TrackerModel* m, const TDB_TimeRecord* t, uint8_t* out) {
  return StreamHasKeyAt(m->regionStream, t, out);
}

int32_t HasKeyAt(const TrackerModel* m, const TDB_TimeRecord* t, uint8_t* out, int16_t point) {
  return StreamHasKeyAt(m->pointStreams[point], t, out);
}

bool HasTrackedData(const TrackerModel* m, int16_t point) { return KeyCount(m->pointStreams[point]) > 0; }

void ScaleDownPoint(const TrackerModel* m, TrackPoint* p) {
  const Fixed h = Fixed(m->divisorH) << 16, v = Fixed(m->divisorV) << 16;
  for (Fixed* x : {&p->featureRect[0], &p->featureRect[2], &p->searchRect[0], &p->searchRect[2], &p->attachOffset[0]})
    *x = M_FixDiv(*x, h);
  for (Fixed* y : {&p->featureRect[1], &p->featureRect[3], &p->searchRect[1], &p->searchRect[3], &p->attachOffset[1]})
    *y = M_FixDiv(*y, v);
}

void ScaleUpPoint(const TrackerModel* m, TrackPoint* p) {
  const Fixed h = Fixed(m->divisorH) << 16, v = Fixed(m->divisorV) << 16;
  for (Fixed* x : {&p->featureRect[0], &p->featureRect[2], &p->searchRect[0], &p->searchRect[2], &p->attachOffset[0]})
    *x = M_FixMul(*x, h);
  for (Fixed* y : {&p->featureRect[1], &p->featureRect[3], &p->searchRect[1], &p->searchRect[3], &p->attachOffset[1]})
    *y = M_FixMul(*y, v);
}

// An effect's parameter stream names effect e from 0; codes below 64 name no effect, so only
// 0 <= e < count asks the host, and a sequence the host does not give is not read.
int32_t CheckEffectPoint(const TrackerModel* m, int16_t id, uint8_t* ok) {
  *ok = 0;
  if (m->isStabilizer) return 0;
  const int32_t e = (id >> 6) - 1, p = (id & 63) + 1;
  const LIST_H parade = (*m->trackedLayer)->effectParade;
  const int32_t count = parade ? (*parade)->count : 0;
  if (e < 0 || e >= count) return 0;
  FLT_SeqH seq = nullptr;
  if (int32_t err = FLT_GetParadeSeq(parade, e, &seq)) return err;
  if (!seq || p <= 0 || p >= (*seq)->paramCount) return 0;
  FLT_ParamInfo info{};
  const int32_t err = FLT_SeqInqParamInfo(seq, p, 0, &info);
  if (err == 0 && info.kind == 6) *ok = 1;
  return err;
}

int32_t FindLayerById(const TrackerModel* m, int32_t id, BEE_LayerH* out, uint8_t* found) {
  *found = 0;
  if (m->isStabilizer) return 0;
  const LIST_H layers = (*(*m->trackedLayer)->compItem)->layerList;
  int32_t count = 0;
  ORV_FAIL(LIST_GetNumItems(layers, &count));
  for (int32_t i = 0; i < count; ++i) {
    int32_t word = 0;
    ORV_FAIL(LIST_Get4Item(layers, i, &word));
    const auto layer = reinterpret_cast<BEE_LayerH>(word);
    if ((*layer)->layerId == id && layer != m->trackedLayer) {
      *out = layer;
      *found = 1;
      break;
    }
  }
  return 0;
}

// The region stream keeps one record: clearing its last key makes it constant at that record.
int32_t ClearTrackedRange(TrackerModel* m, const TDB_TimeRecord* from, const TDB_TimeRecord* to) {
  TDB_StreamH streams[6] = {m->regionStream, m->pointStreams[0], m->pointStreams[1], m->pointStreams[2],
                            m->pointStreams[3], m->pointStreams[4]};
  int32_t err = 0;
  for (int s = 0; s < 6 && err == 0; ++s) {
    TDB_StreamH stream = streams[s];
    if (KeyCount(stream) < 1) break;
    RangeWalk walk;
    err = TDB_ForRange(stream, from, to, &walk, RecordIndex, 0);
    if (err != 0 || walk.first == kNoKey || walk.last == kNoKey || walk.first > walk.last) continue;
    for (int32_t index = walk.last; index >= walk.first && err == 0; --index) {
      if (s == 0 && KeyCount(stream) == 1) {
        err = TDB_GetKey(stream, int16_t(index), &m->points, 0, 0);
        if (err == 0) err = TDB_SetConstant(stream, 1, 0);
        const TDB_TimeRecord zero{0, 1};
        if (err == 0) err = SetPointsAt(m, &zero, &m->points);
        break;
      }
      err = TDB_RemoveKey(stream, int16_t(index), 0);
    }
  }
  return err;
}

int32_t DisposeTrackerModel(TrackerModel* m) {
  int32_t err = 0;
  for (TDB_StreamH* s : {&m->pointStreams[0], &m->pointStreams[1], &m->pointStreams[2], &m->pointStreams[3],
                         &m->pointStreams[4], &m->regionStream}) {
    if (!*s) continue;
    const int32_t e = TDB_DisposeStream(*s);
    if (err == 0) err = e;
    *s = nullptr;
  }
  return err;
}

}  // namespace orv::latchpoint
