// SPDX-License-Identifier: MIT
// Applying tracked motion: the model's streams become keys of the target layer's position or
// rotation, of an effect point, of a Quadfit effect's corners, or (stabiliser) of the tracked
// layer's anchor point and rotation, as one undo group.
#include <cmath>
#include <cstring>

#include "tracker_model.h"

namespace orv::latchpoint {
namespace {

// Turns the tracker's recorded streams into keys on the streams of a layer or effect.
// ApplyTrackedData opens an undo group and picks drivers by track type; a driver makes its target
// stream variable, then walks the keys of a model stream with a callback. At index 0 the callback
// duplicates the target stream into m->applyStreams, and at each key it inserts a value into that
// duplicate. HandOver then replaces the real stream with the duplicate or frees it after an error.
// Times pass from the tracked layer through composition time to the target layer.
constexpr int16_t kQuadfitCorners = 4;

// Passed to the key callbacks as refcon. The running values carry over from key to key, so the
// keys must be visited in order from index 0.
struct Apply {
  TrackerModel* m;
  BEE_LayerH layer;      // the layer whose stream is keyed
  int16_t stream;        // its stream (position drivers)
  double anchor[4];      // the stabiliser's running anchor point
  double angle;          // the running rotation
};

// A stream that already varies is left alone. A constant one is made variable at the composition
// time of the region stream's first key, where tracking began.
int32_t MakeKeyable(TrackerModel* m, BEE_LayerH layer, int16_t stream) {
  const StreamRef ref{layer, stream};
  TDB_StreamH s = nullptr;
  int32_t err = BEE_StreamLookup(&ref, &s);
  if (err != 0 || !((*s)->streamFlags & StreamConstant)) return err;
  TDB_TimeRecord t{}, compT{};
  err = TDB_IndexToTime(m->regionStream, 0, &t);
  if (err == 0) err = BEE_LayerToCompTime(m->trackedLayer, &t, &compT);
  if (err == 0) err = BEE_CmdSetStreamVary(layer, stream, &compT, 1);
  return err;
}

int32_t Duplicate(BEE_LayerH layer, int16_t stream, TDB_StreamH* out) {
  const StreamRef ref{layer, stream};
  TDB_StreamH s = nullptr;
  int32_t err = BEE_StreamLookup(&ref, &s);
  if (err == 0) err = TDB_DuplicateStream(s, out);
  return err;
}

int32_t ValueOf(TDB_StreamH stream, const TDB_TimeRecord* t, double* v) {
  // Clearing all four elements first leaves zeros in those that a stream with fewer dimensions
  // does not fill.
  std::memset(v, 0, sizeof(double) * 4);
  return TDB_GetValueF(stream, t, 0, 0, v, nullptr);
}

void Times(const TrackerModel* m, TDB_StreamH stream, int32_t timeValue, TDB_TimeRecord* t, TDB_TimeRecord* compT,
           int32_t* err) {
  *t = {timeValue, (*stream)->keyTimeScale};
  *err = BEE_LayerToCompTime(m->trackedLayer, t, compT);
}

// Hands a duplicate to the host, or frees it when the driver failed.
int32_t HandOver(BEE_LayerH layer, int16_t stream, TDB_StreamH* copy, int32_t err) {
  // No duplicate means the walk never got as far as making one, so the driver's own result passes
  // through.
  if (!*copy) return err;
  if (err == 0) {
    StreamReplaceRecord record{layer, stream, *copy};
    CommandRecordBlock block{&record, int32_t(sizeof record)};
    err = BEE_DoCommand(ReplaceStream, &block);
  }
  // When the command fails the copy still belongs to us. Clearing the slot afterwards lets the
  // rotation driver reuse it after the position driver.
  if (err != 0) TDB_DisposeStream(*copy);
  *copy = nullptr;
  return err;
}

// Index 0 does the one-time setup; each key then yields one value. The stabiliser adds up changes,
// an effect point keeps layer coordinates, and a target layer's position is converted to
// composition space.
int32_t ApplyPositionKey(void* refcon, TDB_StreamH stream, int16_t index, int32_t timeValue) {
  auto* a = static_cast<Apply*>(refcon);
  TrackerModel* m = a->m;
  TDB_TimeRecord t{}, compT{};
  int32_t err = 0;
  Times(m, stream, timeValue, &t, &compT, &err);
  BEE_LayerH tracked = m->trackedLayer;
  if (err == 0 && index == 0) {
    if (m->isStabilizer && m->trackType == TrackPositionAndRotation) {
      // The anchor moves onto point 0 and the position makes up for it: the picture stays put.
      double v[4], anchor[4], position[4], d[4] = {};
      err = ValueOf(m->pointStreams[4], &t, v);
      if (err == 0) err = BEE_GetStreamFPV(tracked, kAnchorStream, &compT, 0, anchor);
      double A[4] = {v[0], v[1], 0, 0}, B[4] = {anchor[0], anchor[1], 0, 0};
      // Both points are transformed before the anchor is set, since setting it would change the
      // very transform being measured.
      if (err == 0) err = BEE_TransformFloatPointSourceToComp(tracked, &t, A);
      if (err == 0) err = BEE_TransformFloatPointSourceToComp(tracked, &t, B);
      if (err == 0) err = BEE_GetStreamFPV(tracked, kPositionStream, &compT, 0, position);
      // If the anchor shows at (100, 50), point 0 at (130, 70) and the position is (100, 50), the
      // new position is (130, 70).
      for (int k = 0; k < 2; ++k) d[k] = A[k] - B[k] + position[k];
      if (err == 0) err = BEE_CmdSetStreamFPV(tracked, kAnchorStream, &compT, 0, v);
      if (err == 0) err = BEE_CmdSetStreamFPV(tracked, kPositionStream, &compT, 0, d);
      const StreamRef ref{tracked, kPositionStream};
      TDB_StreamH position3 = nullptr;
      int16_t key = kNoKey;
      if (err == 0) err = BEE_StreamLookup(&ref, &position3);
      if (err == 0) err = TDB_TimeToIndex(position3, &t, 0, &key);
      if (err == 0 && key != kNoKey) {
        KeyInterpRecord record{tracked, kPositionStream, key, 0, 1};
        CommandRecordBlock block{&record, int32_t(sizeof record)};
        err = BEE_DoCommand(ChangeKeyInterpolation, &block);
      }
    }
    // Read after any move above, so the running sum starts from the anchor now in force; the
    // duplicate below is likewise made after the move.
    if (err == 0 && m->isStabilizer) err = BEE_GetStreamFPV(tracked, kAnchorStream, &compT, 0, a->anchor);
    if (err == 0) err = Duplicate(a->layer, a->stream, &m->applyStreams[0]);
  }
  double v[4];
  if (err == 0) err = ValueOf(m->pointStreams[0], &t, v);
  if (err != 0) return err;
  if (m->isStabilizer) {
    // From an anchor at x = 50, changes of 0, 2 and -1 give keys at 50, 52 and 51.
    for (int k = 0; k < 2; ++k) a->anchor[k] = v[k] = a->anchor[k] + v[k];
  } else if (!m->settings.applyToEffectPoint) {
    err = BEE_TransformFloatPointSourceToComp(tracked, &t, v);
  }
  if (err == 0) err = BEE_ConvertStreamFPV(tracked, a->stream, 0, v);
  TDB_TimeRecord target{};
  // The target layer may start at another time or run at another speed, so the key's time is
  // expressed in that layer's own time.
  if (err == 0) err = BEE_CompToLayerTime(a->layer, &compT, &target);
  if (err == 0) err = TDB_InsertKeyF(m->applyStreams[0], &target, 0, 1, v, 0, 1);
  return err;
}

int32_t ApplyPosition(TrackerModel* m) {
  Apply a{m, nullptr, 0, {}, 0};
  if (m->isStabilizer) a = {m, m->trackedLayer, kAnchorStream, {}, 0};
  else if (m->settings.applyToEffectPoint) a = {m, m->trackedLayer, m->settings.effectPointStream, {}, 0};
  else a = {m, m->settings.targetLayer, kPositionStream, {}, 0};
  int32_t err = 0;
  // The combined stabiliser also sets the position at the first key, so that stream has to be
  // variable too.
  if (m->isStabilizer && m->trackType == TrackPositionAndRotation)
    err = MakeKeyable(m, m->trackedLayer, kPositionStream);
  if (err == 0) err = MakeKeyable(m, a.layer, a.stream);
  // The stabiliser sums point 0's per-frame changes, so it walks point 0's own keys: a region key
  // where point 0 was not tracked would add one change twice.
  const TDB_StreamH walked = m->isStabilizer ? m->pointStreams[0] : m->regionStream;
  if (err == 0) err = TDB_ForIndexRange(walked, 0, -1, &a, ApplyPositionKey, 0);
  // Called on success and failure alike, as this is where the duplicate is either given away or
  // freed.
  return HandOver(a.layer, a.stream, &m->applyStreams[0], err);
}

// Without the stabiliser the angle is that of the line from point 0 to point 1; with it, the
// recorded change is subtracted from the running angle to cancel the turn.
int32_t ApplyRotationKey(void* refcon, TDB_StreamH stream, int16_t index, int32_t timeValue) {
  auto* a = static_cast<Apply*>(refcon);
  TrackerModel* m = a->m;
  TDB_TimeRecord t{}, compT{};
  int32_t err = 0;
  Times(m, stream, timeValue, &t, &compT, &err);
  if (err == 0 && index == 0) {
    // The stabiliser continues from the layer's present rotation, while the other case starts from
    // 0.
    double r[4] = {};
    if (m->isStabilizer) err = BEE_GetStreamFPV(a->layer, kRotationStream, &compT, 0, r);
    a->angle = r[0];
    if (err == 0) err = Duplicate(a->layer, kRotationStream, &m->applyStreams[0]);
  }
  double angle = 0;
  if (!m->isStabilizer) {
    double p0[4], p1[4];
    if (err == 0) err = ValueOf(m->pointStreams[0], &t, p0);
    if (err == 0) err = ValueOf(m->pointStreams[1], &t, p1);
    const double xy[4] = {p0[0], p0[1], p1[0], p1[1]};
    PointAngle(xy, &angle);
  } else {
    double change[4];
    if (err == 0) err = ValueOf(m->pointStreams[2], &t, change);
    angle = a->angle - change[0];
  }
  if (err != 0) return err;
  // Unwrapping lets the keys run past a half turn; a jump from 179 to -179 would otherwise spin
  // the layer nearly all the way round.
  a->angle = UnwrapAngle(a->angle, angle);
  TDB_TimeRecord target{};
  const double value[4] = {a->angle, 0, 0, 0};
  err = BEE_CompToLayerTime(a->layer, &compT, &target);
  if (err == 0) err = TDB_InsertKeyF(m->applyStreams[0], &target, 0, 1, value, 0, 1);
  return err;
}

int32_t ApplyRotation(TrackerModel* m) {
  Apply a{m, m->isStabilizer ? m->trackedLayer : m->settings.targetLayer, kRotationStream, {}, 0};
  int32_t err = MakeKeyable(m, a.layer, kRotationStream);
  const TDB_StreamH walked = m->isStabilizer ? m->pointStreams[2] : m->regionStream;
  if (err == 0) err = TDB_ForIndexRange(walked, 0, -1, &a, ApplyRotationKey, 0);
  return HandOver(a.layer, kRotationStream, &m->applyStreams[0], err);
}

// Builds the stream code of a corner parameter: slot 0 with corner 1 gives 64, and slot 2 with
// corner 3 gives 3 * 64 + 2 = 194.
int16_t CornerStream(const TrackerModel* m, int p) { return int16_t((m->quadfitEffectSlot + 1) * 64 + (p - 1)); }

// Moves the target layer to the middle of the four tracked points, then expresses each point in
// that layer's coordinates as a corner key.
int32_t ApplyQuadfitKey(void* refcon, TDB_StreamH stream, int16_t index, int32_t timeValue) {
  auto* a = static_cast<Apply*>(refcon);
  TrackerModel* m = a->m;
  const BEE_LayerH target = m->settings.targetLayer;
  TDB_TimeRecord t{}, compT{};
  int32_t err = 0;
  Times(m, stream, timeValue, &t, &compT, &err);
  for (int p = 1; p <= kQuadfitCorners && err == 0 && index == 0; ++p)
    err = Duplicate(target, CornerStream(m, p), &m->applyStreams[p - 1]);
  double corners[4][4], mean[4] = {};
  for (int p = 0; p < 4 && err == 0; ++p) {
    err = ValueOf(m->pointStreams[p], &t, corners[p]);
    for (int k = 0; k < 2; ++k) mean[k] += corners[p][k];
  }
  // Rounds to a whole pixel, halves going up: x values of 10, 21, 20 and 11 average 15.5 and give
  // 16.
  for (int k = 0; k < 2; ++k) mean[k] = std::floor(mean[k] * 0.25 + 0.5);
  if (err == 0) err = BEE_TransformFloatPointSourceToComp(m->trackedLayer, &t, mean);
  // The position is set before the corners are converted, because the composition-to-source step
  // below depends on where the layer now stands.
  if (err == 0) err = BEE_CmdSetStreamFPV(target, kPositionStream, &compT, 0, mean);
  TDB_TimeRecord targetT{};
  if (err == 0) err = BEE_CompToLayerTime(target, &compT, &targetT);
  for (int p = 1; p <= kQuadfitCorners && err == 0; ++p) {
    double* v = corners[p - 1];
    err = BEE_TransformFloatPointSourceToComp(m->trackedLayer, &t, v);
    if (err == 0) err = BEE_TransformFloatPointCompToSource(target, &targetT, v, 0);
    if (err == 0) err = BEE_ConvertStreamFPV(target, CornerStream(m, p), 0, v);
    if (err == 0) err = TDB_InsertKeyF(m->applyStreams[p - 1], &targetT, 0, 1, v, 0, 1);
  }
  return err;
}

// Without an installed Quadfit (a settings file can ask for the type regardless) nothing is
// edited and the apply fails.
int32_t ApplyQuadfit(TrackerModel* m) {
  // The check comes before any edit, so a refusal leaves the target layer untouched.
  if (m->quadfitEffectIndex <= 0) return kErrNoQuadfit;
  const BEE_LayerH target = m->settings.targetLayer;
  m->quadfitEffectSlot = kNoKey;
  int32_t err = 0;
  LIST_H parade = (*target)->effectParade;
  const int32_t count = parade ? (*parade)->count : 0;
  if (count > 0) {
    void* items = nullptr;
    err = LIST_GetAddress(parade, 0, 1, &items);
    for (int32_t i = 0; i < count && err == 0; ++i) {
      EffectParadeEntry entry;
      std::memcpy(&entry, static_cast<uint8_t*>(items) + i * sizeof entry, sizeof entry);
      // The first matching effect in the parade is reused, so applying again does not stack up
      // another one.
      if ((*entry.effect)->installedNumber == m->quadfitEffectIndex) {
        m->quadfitEffectSlot = int16_t(i);
        break;
      }
    }
    // The list is unlocked even after an error, and an earlier error is kept in preference to the
    // unlocking one.
    const int32_t unlock = LIST_Unlock(parade);
    if (err == 0) err = unlock;
  }
  if (err == 0 && m->quadfitEffectSlot == kNoKey) {
    err = BEE_CmdApplyEffect(target, m->quadfitEffectIndex);
    // The parade is read again because it may have been null before the effect was applied. The
    // new effect is taken to be the last entry.
    parade = (*target)->effectParade;
    if (err == 0) m->quadfitEffectSlot = int16_t((*parade)->count - 1);
  }
  // The largest corner code must fit in 16 bits. Slot 510 gives 511 * 64 + 3 = 32707, while slot
  // 511 would give 32771.
  if (err == 0 && (m->quadfitEffectSlot + 1) * 64 + 3 > INT16_MAX) err = kHostErrParam;
  if (err == 0) err = MakeKeyable(m, target, kPositionStream);
  for (int p = 1; p <= kQuadfitCorners && err == 0; ++p) err = MakeKeyable(m, target, CornerStream(m, p));
  Apply a{m, target, 0, {}, 0};
  if (err == 0) err = TDB_ForIndexRange(m->pointStreams[3], 0, -1, &a, ApplyQuadfitKey, 0);
  // The loop does not stop on an error: once one hand-over fails, the remaining duplicates are
  // passed on with that error and freed.
  for (int p = 1; p <= kQuadfitCorners; ++p) err = HandOver(target, CornerStream(m, p), &m->applyStreams[p - 1], err);
  return err;
}

bool Tracked(const TrackerModel* m, int point) {
  // A stream still flagged constant is taken as a point that recorded no motion.
  return !((*m->pointStreams[point])->streamFlags & StreamConstant);
}

}  // namespace

// Brings an angle into the range from -180 up to but not including 180: 190 becomes -170, -190
// becomes 170 and 180 becomes -180. fmod keeps the sign of x, hence the two corrections.
double NormalizeAngle(double x) {
  double r = std::fmod(x, 360.0);
  if (r >= 180) r -= 360;
  else if (r < -180) r += 360;
  return r;
}

// Returns the angle equivalent to next that lies nearest to prev. From 350 to 10 the difference is
// 10 - (-10) = 20, so the result is 370. Two normalised angles differ by less than 360, so one
// correction is enough.
double UnwrapAngle(double prev, double next) {
  double d = NormalizeAngle(next) - NormalizeAngle(prev);
  if (d >= 180) d -= 360;
  else if (d < -180) d += 360;
  return prev + d;
}

// Drivers run only while nothing has failed, a duplicate is handed over only when a key made
// one, and everything not handed over is freed.
int32_t ApplyTrackedData(TrackerModel* m) {
  const BEE_ItemH comp = (*m->trackedLayer)->compItem;
  LIST_H saved = nullptr;
  // The key selection is saved before the edits, so that it can be put back once the streams have
  // been replaced.
  if ((*comp)->keySelection)
    if (int32_t err = BEE_DuplicateSelection((*comp)->keySelection, &saved)) return err;
  for (TDB_StreamH& s : m->applyStreams) s = nullptr;
  int32_t err = BEE_StartGroup(STR_BallStringLookup(Module().ball, m->isStabilizer ? StrSteadypoint : StrLatchpoint), 0);
  // A group that failed to start is not ended; only the saved selection has to be freed.
  if (err != 0) {
    if (saved) BEE_DisposeSelection(saved);
    return err;
  }
  switch (m->trackType) {
    case TrackPosition:
      // Each type tests the highest-numbered point it needs. If that point has no motion, nothing
      // is applied and the result is still success.
      if (Tracked(m, 0)) err = ApplyPosition(m);
      break;
    case TrackPositionAndRotation:
      if (Tracked(m, 1)) {
        err = ApplyPosition(m);
        if (err == 0) err = ApplyRotation(m);
      }
      break;
    case TrackRotation:
      if (Tracked(m, 1)) err = ApplyRotation(m);
      break;
    case TrackQuadfit:
      if (Tracked(m, 3)) err = ApplyQuadfit(m);
      break;
    default: break;
  }
  if (err == 0) {
    SetSelectionBlock block{saved, comp};
    err = BEE_DoCommand(SetSelection, &block);
    // After a successful command the selection belongs to the host, so clearing the pointer keeps
    // it from being disposed of below.
    if (err == 0) saved = nullptr;
  }
  if (saved) BEE_DisposeSelection(saved);
  // The group is closed on failure too, and the first error is the one reported.
  const int32_t end = BEE_EndGroup();
  return err != 0 ? err : end;
}

}  // namespace orv::latchpoint
