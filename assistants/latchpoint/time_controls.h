// SPDX-License-Identifier: MIT
// The tracking window's time ruler: the current time, in point, out point and frame step that the
// rest of the window reads, shown as a needle, in and out markers, a tick for every tracked frame
// and three labels; the needle and markers are dragged, the in and out buttons set the range.
#pragma once

#include <cstdint>

#include "host_api_timeline.h"
#include "item_controls.h"
#include "time_geometry.h"
#include "tracker_model.h"
#include "tracker_view.h"

namespace orv::latchpoint {

class TrackerDirector;

// Whether a and b are the same time; a failed comparison goes to the outer failure frame.
bool SameTime(const TDB_TimeRecord& a, const TDB_TimeRecord& b);

class TrackTimeControls : public CPaneItemControls, public ViewTimeRuler {
 public:
  /// A 48-pixel ruler across the bottom of the enclosure; the step is one frame of the layer's
  /// rate, the range the layer's in and out times, the current time its in point. Host failures
  /// raise.
  void ITrackTimeControls(CView* enclosure, TrackerDirector* supervisor);

  void DoClick(Point16 where, int16_t modifiers, int32_t when) override;
  void Draw(const Rect16* area) override;
  int16_t GetControlsKind() override;  // 2: the host calls DrawParts after the needle
  void DrawParts() override;
  void GetPartRect(int16_t part, Rect16* out) override;
  int16_t FindPart(Point16 where, Rect16* rect) override;

  /// Sets the time of a part (MoveRulerTime); the needle also updates the director's info pane
  /// and texts. Host failures raise.
  void SetRulerTime(int16_t part, const TDB_TimeRecord* time) override;
  /// The strip and needle again, in the ruler's own coordinates whatever port was current.
  void DrawScrub(const Rect16* area) override;
  TDB_TimeRecord RulerCurrentTime() const override { return currentTime; }
  TDB_TimeRecord RulerInPoint() const override { return inPoint; }
  TDB_TimeRecord RulerFrameDuration() const override { return frameDuration; }
  void RefreshRuler() override;

  BEE_ItemH compItem = nullptr;
  BEE_LayerH layer = nullptr;
  TrackerDirector* director = nullptr;
  TDB_TimeRecord currentTime{}, inPoint{}, outPoint{}, frameDuration{};

 private:
  FEE_RulerSpec RulerSpec();
  RulerXs Xs();
  int16_t RulerX(const TDB_TimeRecord& t);
  void DrawKeyTicks();
  void DrawStrip(const Rect16& whole, int32_t fps);
  void DragPart(int16_t part);
  void PressButton(int16_t part, const Rect16& rect);
};

}  // namespace orv::latchpoint
