// SPDX-License-Identifier: MIT
// A tracking run: from the points at the start time, frame by frame up to (not including) the end
// time, keys of every point's attach point, of point 0 again, of the region record and, for the
// stabiliser, of per-frame changes of position and angle.
#include <algorithm>

#include "tracker_model.h"

namespace orv::latchpoint {
namespace {

// (featureBox.left << 16) + attach offset + fraction in tracking resolution, then to full
// resolution.
FixedPoint Position(const TrackerModel* m, int i, FixedPoint frac) {
  const TrackPoint& p = m->points.point[i];
  // The sum is made in 64 bits and clamped, so a large box edge plus offsets saturates instead of
  // wrapping. For example, left 10, offset 0.5 and fraction 0.25 make 10.75, which a divisorH of 2
  // turns into 21.5.
  const auto track = [](int64_t v) { return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  const Fixed x = track((int64_t{m->featureBox[i].left} << 16) + p.attachOffset[0] + frac.x);
  const Fixed y = track((int64_t{m->featureBox[i].top} << 16) + p.attachOffset[1] + frac.y);
  return {M_FixMul(x, Fixed(m->divisorH) << 16), M_FixMul(y, Fixed(m->divisorV) << 16)};
}

int32_t Key(TDB_StreamH stream, const TDB_TimeRecord* t, FixedPoint v) { return TDB_InsertKey(stream, t, 0, 1, &v, 3, 3); }

double Angle(FixedPoint a, FixedPoint b) {
  const double xy[4] = {a.x / 65536.0, a.y / 65536.0, b.x / 65536.0, b.y / 65536.0};
  double degrees = 0;
  PointAngle(xy, &degrees);
  return degrees;
}

}  // namespace

// Returns the first error, or 0. An abort or a missing frame also returns 0, and the keys written
// up to then stay.
int32_t TrackRange(TrackerModel* m, const TDB_TimeRecord* start, const TDB_TimeRecord* end) {
  m->abortRequested = 0;
  TDB_TimeRecord t = *start;
  TrackRecord record;
  int32_t err = GetPointsAt(m, &t, &m->points, nullptr);
  // The points are read twice because the two copies diverge: m->points holds the attach offsets
  // used for every frame, while record is rewritten after each search and stored.
  if (err == 0) err = GetPointsAt(m, &t, &record, nullptr);
  if (err != 0) return err;
  const int n = m->pointCount;
  if (m->trackType == TrackPositionAndRotation || m->trackType == TrackRotation)
    for (int i = 0; i < n; ++i) {
      TrackPoint& p = m->points.point[i];
      // The rotation types measure from the middle of the feature region: one 20 wide gets an x
      // offset of 10, replacing the stored offset.
      p.attachOffset[0] = (p.featureRect[2] - p.featureRect[0]) / 2;
      p.attachOffset[1] = (p.featureRect[3] - p.featureRect[1]) / 2;
    }
  for (int i = 0; i < n; ++i) m->points.point[i].confidence = record.point[i].confidence = 100;
  if ((*m->regionStream)->streamFlags & StreamConstant) err = TDB_SetConstant(m->regionStream, 0, 0);
  if (err == 0) err = SetPointsAt(m, &t, &m->points);
  if (err != 0) return err;

  // Without a start frame there is nothing to take references from: the run ends with the start's
  // region key.
  uint8_t gotFrame = 0;
  if (m->fetchFrame) err = m->fetchFrame(m->callbackRefcon, &t, 0, m->frameWorld, &gotFrame);
  if (err != 0 || !gotFrame) return err;

  // From here on failures only set err, so that control always reaches ReleaseTrackWorlds at the
  // end.
  err = SetupTrackWorlds(m);
  FixedPoint previous[4] = {}, frac[4] = {}, prevFrac[4] = {};
  double previousAngle = 0;
  uint8_t hasStart = 0;
  if (err == 0 && m->isStabilizer) err = HasKeyAt(m, &t, &hasStart, 0);
  for (int i = 0; i < n && err == 0; ++i) {
    const FixedPoint p = Position(m, i, {0, 0});
    if (!m->isStabilizer) err = Key(m->pointStreams[i], &t, p);
    else if (!hasStart) err = Key(m->pointStreams[i], &t, {0, 0});
    previous[i] = p;
  }
  if (err == 0) err = Key(m->pointStreams[4], &t, previous[0]);
  if (err == 0 && m->isStabilizer && n > 1) {
    uint8_t has = 0;
    err = HasKeyAt(m, &t, &has, 2);
    if (err == 0 && !has) err = Key(m->pointStreams[2], &t, {0, 0});
    previousAngle = Angle(previous[0], previous[1]);
  }
  TDB_TimeRecord step{};
  if (err == 0) err = GetTrackStep(m, &step);

  while (err == 0) {
    // A step that is not forward would never reach the end.
    if (step.timeValue <= 0 || step.timeScale == 0) break;
    int32_t order = 0;
    // Time advances before the comparison, so the end is excluded: start 0, step 1 and end 3
    // search frames 1 and 2.
    err = TDB_AddTime(&t, &step, 0, &t);
    if (err == 0) err = TDB_CompareTime(&t, end, &order);
    if (err != 0 || order >= 0) break;
    gotFrame = 0;
    err = m->fetchFrame ? m->fetchFrame(m->callbackRefcon, &t, 0, m->frameWorld, &gotFrame) : 0;
    // Phase 0 comes before the search, so record still holds the previous frame's regions.
    if (err == 0 && m->frameDone) err = m->frameDone(m->callbackRefcon, &t, 0, &record);
    // An abort takes the missing-frame exit: this frame gets no keys and err stays 0.
    if (m->abortRequested) {
      gotFrame = 0;
      m->abortRequested = 0;
    }
    if (err != 0 || !gotFrame) break;
    FixedPoint p[4] = {};
    for (int i = 0; i < n && err == 0; ++i) {
      err = SearchPoint(m, int16_t(i), &record.point[i].confidence, prevFrac[i].x, prevFrac[i].y, &frac[i].x,
                        &frac[i].y);
      // The fraction found here is handed to this point's search in the next frame.
      prevFrac[i] = frac[i];
      p[i] = Position(m, i, frac[i]);
      if (err == 0 && !m->isStabilizer) err = Key(m->pointStreams[i], &t, p[i]);
      if (err == 0 && m->isStabilizer) {
        // Each change is against the frame before, not the start: x going 100, 102.5, 101 gives
        // keys 2.5 and -1.5.
        err = Key(m->pointStreams[i], &t, {p[i].x - previous[i].x, p[i].y - previous[i].y});
        previous[i] = p[i];
      }
      if (err == 0 && i == 0) err = Key(m->pointStreams[4], &t, p[0]);
      if (err != 0) break;
      TrackPoint& r = record.point[i];
      M_Rect2FixedRect(&m->featureBox[i], r.featureRect);
      M_Rect2FixedRect(&m->searchBox[i], r.searchRect);
      r.attachOffset[0] = m->points.point[i].attachOffset[0];
      r.attachOffset[1] = m->points.point[i].attachOffset[1];
      // The boxes and offset are in tracking resolution, so all must be in place before this
      // scales them together.
      ScaleUpPoint(m, &r);
    }
    if (err == 0 && m->isStabilizer && n > 1) {
      const double angle = Angle(p[0], p[1]);
      const double change[4] = {angle - previousAngle, 0, 0, 0};
      err = TDB_InsertKeyF(m->pointStreams[2], &t, 0, 1, change, 3, 3);
      previousAngle = angle;
    }
    // The regions are stored before the phase 1 call, so the callback runs with this frame's key
    // already set.
    if (err == 0) err = SetPointsAt(m, &t, &record);
    if (err == 0 && m->frameDone) err = m->frameDone(m->callbackRefcon, &t, 1, &record);
  }
  const int32_t release = ReleaseTrackWorlds(m);
  // The run's own error takes precedence; a release failure is reported only when the run had
  // none.
  return err != 0 ? err : release;
}

}  // namespace orv::latchpoint
