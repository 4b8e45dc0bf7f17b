// SPDX-License-Identifier: MIT
// Feature matching: an exhaustive search of each point's reference patch over its search area by
// the sum of squared colour differences, an optional sub-pixel refinement by resampling, the
// confidence of the match, and coasting on the velocity for points matched too poorly.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "numeric.h"
#include "tracker_model.h"

namespace orv::latchpoint {

// Follows feature points from frame to frame by comparing pixel patches. SetupTrackWorlds cuts a
// reference patch for each point, SearchPoint then finds the best place for it in a new frame and
// moves the point's boxes, and ReleaseTrackWorlds frees the images. MatchError scores a placement,
// and SubpixelRefine narrows the winner down to fractions of a pixel. After a good match the
// reference is replaced by the patch just found, so it follows gradual changes of appearance.
// BuildSquaredDiffTable must run before any matching, since the scores are read from this table.
float gSquaredDiff[511];

namespace {

// A world's pixels as the matcher reads them.
struct Pixels {
  const uint8_t* base;
  int32_t rowBytes, width, height;
};

Pixels PixelsOf(BM_WorldH w) {
  const BM_WorldRecord& r = **w;
  // The record's own base address is used when it is set; otherwise the host is asked for one.
  const uint8_t* base = r.baseAddr ? r.baseAddr : BMp_GetPixBaseAddr(w);
  return {base, r.rowBytes, r.width, r.height};
}

// Colour only; alpha plays no part.
inline double PixelError(const uint8_t* a, const uint8_t* b) {
  // Differences run from -255 to 255, and adding 255 turns them into table indices 0 to 510.
  // Values 10 and 13 read entry 252, which holds 9.
  return double(gSquaredDiff[a[1] - b[1] + 255]) + double(gSquaredDiff[a[2] - b[2] + 255]) +
         double(gSquaredDiff[a[3] - b[3] + 255]);
}

// Whole pixels nearest a Fixed coordinate, (v + 0.5) >> 16, kept within int16.
int16_t RoundToPixel(Fixed v) {
  // 1.5 rounds to 2 and -1.5 to -1. The sum is made in 64 bits so that adding the half can't
  // overflow near the top of the range.
  return int16_t(std::clamp<int64_t>((int64_t{v} + 0x8000) >> 16, INT16_MIN, INT16_MAX));
}

// The source array runs left, top, right, bottom, while Rect16 runs top, left, bottom, right,
// hence the swapped indices.
Rect16 RoundRect(const Fixed r[4]) { return {RoundToPixel(r[1]), RoundToPixel(r[0]), RoundToPixel(r[3]), RoundToPixel(r[2])}; }

Rect16 Moved(Rect16 r, int32_t dx, int32_t dy) {
  return {int16_t(r.top + dy), int16_t(r.left + dx), int16_t(r.bottom + dy), int16_t(r.right + dx)};
}

Rect16 Grown(Rect16 r, int32_t by) {
  return {int16_t(r.top - by), int16_t(r.left - by), int16_t(r.bottom + by), int16_t(r.right + by)};
}

bool InsideImage(const Rect16& r, int32_t width, int32_t height) {
  // Right and bottom are exclusive, so they may equal the image's width and height.
  return r.left >= 0 && r.right <= width && r.top >= 0 && r.bottom <= height;
}

// These two stand in for the host's abort and progress callbacks in BlurWorld, so a blur runs
// through without interruption.
int32_t NeverStop(uint32_t) { return 0; }
int32_t NoProgress(uint32_t, int32_t, int32_t) { return 0; }

}  // namespace

void BuildSquaredDiffTable() {
  // The largest entry, 255 * 255 = 65025, is held exactly by a float.
  for (int i = 0; i < 511; ++i) gSquaredDiff[i] = float((i - 255) * (i - 255));
}

// Row by row from the top; after a row whose running sum passes the threshold the sum so far is
// the answer. Rows inside the image are summed with pointer steps alone.
double MatchError(double threshold, const Rect16* rect, BM_WorldH searched, BM_WorldH reference) {
  // The reference is read from its own top left corner, so rect must have the size of the
  // reference patch.
  const Pixels img = PixelsOf(searched), ref = PixelsOf(reference);
  const int32_t w = rect->right - rect->left, h = rect->bottom - rect->top;
  double sum = 0;
  if (InsideImage(*rect, img.width, img.height)) {
    for (int32_t r = 0; r < h; ++r) {
      const uint8_t* a = img.base + (rect->top + r) * img.rowBytes + rect->left * 4;
      const uint8_t* b = ref.base + r * ref.rowBytes;
      for (const uint8_t* end = a + w * 4; a != end; a += 4, b += 4) sum += PixelError(a, b);
      // A sum returned early is already above the threshold, so a caller looking for a smaller
      // error rejects it without needing the full total.
      if (sum > threshold) return sum;
    }
    return sum;
  }
  // Pixels beyond the image's edge are compared as black.
  static const uint8_t kBlack[4] = {0, 0, 0, 0};
  for (int32_t r = 0; r < h; ++r) {
    const int32_t y = rect->top + r;
    for (int32_t c = 0; c < w; ++c) {
      const int32_t x = rect->left + c;
      const bool in = x >= 0 && y >= 0 && x < img.width && y < img.height;
      sum += PixelError(in ? img.base + y * img.rowBytes + x * 4 : kBlack, ref.base + r * ref.rowBytes + c * 4);
    }
    if (sum > threshold) return sum;
  }
  return sum;
}

// Points are scaled down first, because the boxes are rounded from the scaled rectangles. After an
// error the worlds made so far remain, so ReleaseTrackWorlds is needed then as well to free them
// and scale the points back.
int32_t SetupTrackWorlds(TrackerModel* m) {
  for (TrackPoint& p : m->points.point) ScaleDownPoint(m, &p);
  // All the slots are cleared before the first allocation, so a release after a partial setup can
  // tell which worlds exist.
  for (int i = 0; i < 4; ++i)
    m->referenceWorld[i] = m->sampleWorld[i] = m->bestSampleWorld[i] = m->blurWorld[i] = nullptr;
  const TrackerSettings& s = m->settings;
  int32_t err = 0;
  for (int i = 0; i < m->pointCount; ++i) {
    m->velocity[i] = {0, 0};
    m->featureBox[i] = RoundRect(m->points.point[i].featureRect);
    m->searchBox[i] = RoundRect(m->points.point[i].searchRect);
    m->currentBox[i] = m->featureBox[i];
  }
  for (int i = 0; i < m->pointCount && err == 0; ++i) {
    for (BM_WorldH* w : {&m->referenceWorld[i], &m->sampleWorld[i], &m->bestSampleWorld[i]}) {
      if (err == 0) err = BM_NewWorld(nullptr, 8, &m->featureBox[i], 32, 0, 0, w);
      if (err == 0) err = BM_LockPixels(1, *w, 0);
    }
    if (err == 0) err = BM_LockPixels(0, m->frameWorld, 0);
    if (err != 0) break;
    if (!s.blurBeforeMatch) {
      err = PF_WorldCopy(0, m->frameWorld, m->referenceWorld[i], &m->featureBox[i], 0);
    } else {
      // The reference comes from the blurred copy at the copy's own origin, where the host's
      // blur leaves the pixels, so reference and drawn feature rectangle coincide.
      const Rect16 blurRect = Grown(m->searchBox[i], s.blurRadius);
      err = BM_NewWorld(nullptr, 8, &blurRect, 32, 0, 0, &m->blurWorld[i]);
      if (err == 0) err = BM_LockPixels(1, m->blurWorld[i], 0);
      if (err == 0) err = PF_WorldCopy(0, m->frameWorld, m->blurWorld[i], &blurRect, 0);
      if (err == 0) err = BlurWorld(Fixed(s.blurRadius) << 16, 0, m->blurWorld[i]);
      // Converts from frame to copy coordinates: a feature at x = 60 with the copy starting at 40
      // is found at 20.
      const Rect16 inCopy = Moved(m->featureBox[i], -blurRect.left, -blurRect.top);
      if (err == 0) err = PF_WorldCopy(0, m->blurWorld[i], m->referenceWorld[i], &inCopy, 0);
    }
    const int32_t unlock = BM_UnlockPixels(m->frameWorld);
    if (err == 0) err = unlock;
  }
  return err;
}

int32_t ReleaseTrackWorlds(TrackerModel* m) {
  // Disposal goes on after an error so that the other worlds are still freed; the first error is
  // returned.
  int32_t err = 0;
  for (int i = 0; i < m->pointCount; ++i)
    for (BM_WorldH* w : {&m->referenceWorld[i], &m->sampleWorld[i], &m->bestSampleWorld[i], &m->blurWorld[i]}) {
      if (!*w) continue;
      const int32_t e = BM_DisposeWorld(*w);
      if (err == 0) err = e;
      *w = nullptr;
    }
  for (TrackPoint& p : m->points.point) ScaleUpPoint(m, &p);
  return err;
}

// Scans the whole search area for one point, then either moves its boxes to the match or lets it
// coast. The velocity is an average that each accepted match updates. *confidence is not written
// when the area is empty or when locking or blurring fails.
int32_t SearchPoint(TrackerModel* m, int16_t point, double* confidence, Fixed prevFracX, Fixed prevFracY,
                    Fixed* fracX, Fixed* fracY) {
  *fracX = *fracY = 0;
  const TrackerSettings& s = m->settings;
  Rect16& search = m->searchBox[point];
  Rect16& feature = m->featureBox[point];
  Rect16& current = m->currentBox[point];
  const FixedPoint velocity = m->velocity[point];
  // The feature box placed in the top left corner of the search area, used as the seed when the
  // prediction is not suitable.
  const Rect16 first = Moved(current, search.left - current.left, search.top - current.top);
  // The prediction seeds the scan only when it lies strictly inside the search area; an obscured
  // point coasts on it wherever it lies.
  Rect16 predicted = Moved(current, velocity.x >> 16, velocity.y >> 16);
  const bool strictlyInside = predicted.left > search.left && predicted.right < search.right &&
                              predicted.top > search.top && predicted.bottom < search.bottom;
  Rect16 best = strictlyInside ? predicted : first;
  const int32_t area = int32_t(first.right - first.left) * int32_t(first.bottom - first.top);
  if (area == 0) return 0;
  // Amounts to an error of 255 * 255 per pixel, which the confidence formula below maps to 0.
  double bestError = double(area) * 65025.0;
  int32_t err = BM_LockPixels(0, m->frameWorld, 0);
  if (err != 0) return err;

  BM_WorldH searched = m->frameWorld;
  int32_t ox = 0, oy = 0;  // frame to searched-image offset
  if (s.blurBeforeMatch) {
    const Rect16 blurRect = Grown(search, s.blurRadius);
    err = PF_WorldCopy(0, m->frameWorld, m->blurWorld[point], &blurRect, 0);
    if (err == 0) err = BlurWorld(Fixed(s.blurRadius) << 16, 0, m->blurWorld[point]);
    if (err != 0) {
      BM_UnlockPixels(m->frameWorld);
      return err;
    }
    searched = m->blurWorld[point];
    // In blurred mode the scan runs in the copy's coordinates, and these offsets lead there from
    // the frame; without blur they stay 0.
    ox = -blurRect.left;
    oy = -blurRect.top;
  }
  const Rect16 searchIn = Moved(search, ox, oy);
  best = Moved(best, ox, oy);
  const Pixels img = PixelsOf(searched);
  const BM_WorldH reference = m->referenceWorld[point];
  bestError = MatchError(bestError, &best, searched, reference);
  const int32_t fw = first.right - first.left, fh = first.bottom - first.top;
  // Both ends are included: a search width of 30 and a feature width of 10 give 21 columns.
  for (int32_t dy = 0; dy <= int32_t(searchIn.bottom - searchIn.top) - fh; ++dy)
    for (int32_t dx = 0; dx <= int32_t(searchIn.right - searchIn.left) - fw; ++dx) {
      const Rect16 place{int16_t(searchIn.top + dy), int16_t(searchIn.left + dx), int16_t(searchIn.top + dy + fh),
                         int16_t(searchIn.left + dx + fw)};
      if (!InsideImage(place, img.width, img.height)) continue;
      const double e = MatchError(bestError, &place, searched, reference);
      // The strict comparison lets the earlier candidate win a tie, so on a flat area the seed is
      // kept rather than drifting.
      if (e < bestError) {
        bestError = e;
        best = place;
      }
    }
  // Back to frame coordinates, in which the boxes are kept. A mean squared error of 650.25 per
  // pixel has the root 25.5, a tenth of 255, and so gives a confidence of 90.
  best = Moved(best, -ox, -oy);
  *confidence = 100.0 - std::sqrt(bestError / area) * 100.0 / 255.0;

  const bool obscured = s.trackObscured && s.tolerance > *confidence;
  FixedPoint d{0, 0};
  if (obscured) {
    best = predicted;
    *fracX = prevFracX + (velocity.x & 0xFFFF);
    *fracY = prevFracY + (velocity.y & 0xFFFF);
    // Carries whole pixels out of the added fractions: 0.75 + 0.5 = 1.25 moves the box one pixel
    // and leaves 0.25.
    best = Moved(best, *fracX >> 16, *fracY >> 16);
    *fracX &= 0xFFFF;
    *fracY &= 0xFFFF;
  } else {
    // Shifting as unsigned avoids shifting a negative number to the left.
    d = {Fixed(uint32_t(best.left - current.left) << 16), Fixed(uint32_t(best.top - current.top) << 16)};
  }
  const Pixels frame = PixelsOf(m->frameWorld);
  // A match or prediction that leaves the frame is not accepted: the boxes, the velocity and the
  // reference stay as they were.
  if (!InsideImage(best, frame.width, frame.height)) {
    *fracX = *fracY = 0;
  } else {
    // The search area moves by the same distance as the feature, so this must come before feature
    // is overwritten.
    search = Moved(search, best.left - feature.left, best.top - feature.top);
    feature = current = best;
    if (!obscured) {
      const Rect16 currentIn = Moved(current, ox, oy);
      if (s.subpixelShift != 0) {
        // SubpixelRefine takes its box from the model and needs it in the coordinates of the
        // searched image; the frame position is restored right after.
        m->currentBox[point] = currentIn;
        err = SubpixelRefine(m, point, bestError, searched, fracX, fracY);
        m->currentBox[point] = best;
        // Adds the change of the fraction to the whole-pixel move: 3 pixels with the fraction
        // going from 0.25 to 0.5 makes 3.25.
        d.x += *fracX - prevFracX;
        d.y += *fracY - prevFracY;
      } else {
        err = PF_WorldCopy(0, searched, reference, &currentIn, 0);
      }
      // Averages the old velocity with the new move, so 4 followed by 2 gives 3. An obscured point
      // skips this and keeps its velocity and reference.
      m->velocity[point] = {Fixed((int64_t{velocity.x} + d.x) >> 1), Fixed((int64_t{velocity.y} + d.y) >> 1)};
    }
  }
  const int32_t unlock = BM_UnlockPixels(m->frameWorld);
  return err != 0 ? err : unlock;
}

// Resamples the patch at a grid of small offsets and keeps the one with the least error. The
// threshold is the error of the whole-pixel match, so if no offset beats it the fractions stay 0.
int32_t SubpixelRefine(TrackerModel* m, int16_t point, double threshold, BM_WorldH searched, Fixed* fracX,
                       Fixed* fracY) {
  *fracX = *fracY = 0;
  const Rect16 box = m->currentBox[point];
  // Starting from the whole-pixel patch means the final copy is valid even when no offset wins.
  int32_t err = PF_WorldCopy(0, searched, m->bestSampleWorld[point], &box, 0);
  PixelWorld world{};
  if (err == 0) err = PF_MakeBMIntoPF(searched, 0, &world);
  SampleSpec spec{};
  spec.world = &world;
  const int32_t shift = m->settings.subpixelShift;
  // A shift of 2 gives steps of a quarter pixel. A shift out of range gives 0, and the test for
  // step > 0 then skips a loop that would not advance.
  const Fixed step = shift >= 0 && shift < 17 ? Fixed(0x10000 >> shift) : 0;
  const Pixels ref = PixelsOf(m->referenceWorld[point]);
  const Pixels sample = PixelsOf(m->sampleWorld[point]);
  auto* samples = const_cast<uint8_t*>(sample.base);
  // Offsets run from -0.5 to 1.0 on both axes, so quarter steps make 7 by 7 tries. An abort
  // request ends the search without an error, and the best patch so far is still used.
  for (Fixed ox = -0x8000; err == 0 && step > 0 && ox <= 0x10000 && !m->abortRequested; ox += step)
    for (Fixed oy = -0x8000; err == 0 && oy <= 0x10000 && !m->abortRequested; oy += step) {
      double sum = 0;
      int32_t rowsUnder = 0;
      bool over = false;
      for (int32_t r = box.top; r < box.bottom && !over && err == 0; ++r) {
        for (int32_t c = box.left; c < box.right; ++c) {
          uint8_t* out = samples + (r - box.top) * sample.rowBytes + (c - box.left) * 4;
          const Fixed x = Fixed(uint32_t(c) << 16) + ox, y = Fixed(uint32_t(r) << 16) + oy;
          err = PF_SubpixelSample_Premul(0, x, y, &spec, reinterpret_cast<ArgbPixel*>(out));
          if (err != 0) break;
          sum += PixelError(out, ref.base + (r - box.top) * ref.rowBytes + (c - box.left) * 4);
        }
        // Rows stop being sampled once the sum exceeds the best one, since further rows can't
        // lower it.
        if (sum > threshold) over = true;
        else ++rowsUnder;
      }
      if (err != 0) break;
      if (sum < threshold) {
        threshold = sum;
        // Keeps the resampled pixels of the best offset, so they need not be computed again at the
        // end.
        err = PF_WorldCopy(0, m->sampleWorld[point], m->bestSampleWorld[point], nullptr, 0);
        *fracX = ox;
        *fracY = oy;
      }
      const int32_t y = int32_t((uint32_t(box.top) << 16) + uint32_t(oy) + uint32_t(rowsUnder) * 0x10000u);
      if (y % 10 == 0 && m->pollAbort) m->pollAbort(&m->abortRequested);
    }
  // The next frame is matched against the patch as resampled at the chosen fraction.
  if (err == 0) err = PF_WorldCopy(0, m->bestSampleWorld[point], m->referenceWorld[point], nullptr, 0);
  return err;
}

// Runs the host's fast blur in place on a world, with just enough of an effect call set up around
// it.
int32_t BlurWorld(Fixed radius, int32_t quality, BM_WorldH world) {
  UtilityTable block;
  if (int32_t err = PF_GetCallbackBlock(quality, 0, &block)) return err;
  EffectInput input{};
  input.abortCheck = NeverStop;
  input.progress = NoProgress;
  input.utils = &block;
  input.quality = quality;
  EffectReply reply{};
  uint8_t progress[12] = {};
  PixelWorld pixels{};
  if (int32_t err = PF_MakeBMIntoPF(world, 0, &pixels)) return err;
  const int32_t err = PF_FastBlur_Premul(&input, &reply, radius / 65536.0, progress, 111, &pixels);
  // A message requested by the blur is shown and counted here; the function's result still comes
  // from the blur's own return value.
  if (reply.outFlags & OutShowMessage) {
    Up_ReportErrString(int32_t(kBlurMessageCode), 8, STR_BallStringLookup(Module().ball, StrBlurMemory));
    ++Module().errorsShown;
  }
  return err;
}

// Takes x0, y0, x1, y1 and gives the direction from the first point to the second in degrees. From
// (0, 0) to (0, 10) it is 90, and two equal points give 0.
void PointAngle(const double xy[4], double* degrees) {
  *degrees = std::atan2(xy[3] - xy[1], xy[2] - xy[0]) * 57.29577951308232;
}

}  // namespace orv::latchpoint
