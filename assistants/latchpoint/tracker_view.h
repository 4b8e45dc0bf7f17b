// SPDX-License-Identifier: MIT
// The tracking window's image pane: the tracked layer's frame at the ruler's time, zoomed and
// scrolled, with the track points XORed over it; the arrow tool edits regions at the in point, the
// hand scrolls, the zoom tool zooms. The view owns the model and the world every frame is drawn
// into, which is also the image a tracking run matches.
//
// Host failures raise through FailMirnErr: no object with a destructor lives in these frames.
#pragma once

#include <cstdint>

#include "toolbox.h"
#include "tracker_model.h"
#include "view_geometry.h"
#include "window_classes.h"

namespace orv::latchpoint {

/// What the view asks of the window's director.
class TrackerViewOwner {
 public:
  virtual void FormatTrackInfo() = 0;
  virtual void UpdateInfoPane() = 0;
  virtual void PreferTrackButton() = 0;
  virtual void DrawPointInfoNow() = 0;

 protected:
  ~TrackerViewOwner() = default;
};

/// The time ruler as the view uses it (the window's time controls).
class ViewTimeRuler {
 public:
  virtual TDB_TimeRecord RulerCurrentTime() const = 0;
  virtual TDB_TimeRecord RulerInPoint() const = 0;
  virtual TDB_TimeRecord RulerFrameDuration() const = 0;
  /// mode 3: the ruler follows the time (the needle is kept within the source).
  virtual void SetRulerTime(int16_t mode, const TDB_TimeRecord* time) = 0;
  /// Prepare and Refresh of the ruler's pane.
  virtual void RefreshRuler() = 0;
  virtual void DrawScrub(const Rect16* area) = 0;

 protected:
  ~ViewTimeRuler() = default;
};

enum ViewTool : int32_t { kArrowTool = 1, kHandTool = 7, kZoomTool = 8 };

// The commands the view takes (the director's numbers are given to it at opening).
struct ViewCommands {
  int32_t zoomIn, zoomOut, handTool, zoomTool, arrowTool, refreshRegions, actualSize;
};

class TrackerView : public gp::CPanorama {
 public:
  void ITrackerView(gp::CView* enclosure, gp::CBureaucrat* supervisor, BEE_LayerH layer, bool isStabilizer);

  int32_t MemberOf(int32_t classId) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void DoClick(Point16 where, int16_t modifiers, int32_t when) override;
  void AdjustCursor(Point16 where, int16_t modifiers) override;
  void Draw(const Rect16* area) override;
  void ChangeSize(const Rect16* delta, uint8_t redraw) override;  // then ResizeFrame
  virtual void ResizeFrame(const Rect16* rect);

  virtual bool RefreshImage(int32_t* budget);
  virtual void GetCenteredOrigin(Point16* out);
  virtual bool GetViewTime(TDB_TimeRecord* out);
  virtual bool DrawSourceFrame(const TDB_TimeRecord* time);
  virtual bool FetchCurrentFrame();
  virtual void ResetView();
  virtual void SetZoom(int16_t z, Point16 anchor);
  virtual int16_t GetZoom();
  virtual void ZoomIn(Point16 anchor);
  virtual void ZoomOut(Point16 anchor);
  virtual void DrawBackground(bool all);
  virtual const Pattern* GetBackgroundPattern(RGBColor* colour, bool* usePattern);
  virtual void DrawWorld(Rect16 update);
  virtual void BlitWorld(BM_WorldH world, Rect16 update);
  virtual bool GetFrameStamp(uint32_t* stamp, TDB_TimeRecord* time);
  virtual bool IsSourceNewer(uint32_t stamp);
  virtual void GetSourceSize(int16_t* w, int16_t* h, Rect16* bounds);
  virtual void ResizeWorld();
  virtual bool FrameIsStale();
  virtual void NoteFrameDrawn();
  virtual void ForgetFrame();
  virtual void UpdateExtent();

  // Offered to the director.
  void RedrawAll(const Rect16* area, bool force);
  void DrawRegions(bool full, const TrackRecord* record);
  void GotoTime(const TDB_TimeRecord* t);
  void PlayFrames();
  bool NudgeSelectedPoint(const FixedPoint* delta);
  /// True for the commands the view takes.
  bool ViewCommand(int32_t command);

  static void SetCommands(const ViewCommands& commands);
  /// Draw's work inside the pane's clip.
  void DrawImage(const Rect16& update);

  ViewTimeRuler* timeControls = nullptr;
  TrackerViewOwner* director = nullptr;
  BM_WorldH portWorld = nullptr;
  BM_WorldH workWorld = nullptr;
  int16_t selectedPoint = -1;
  int16_t zoom = 1;
  int16_t itemWidth = 0, itemHeight = 0;
  int16_t extentWidth = 0, extentHeight = 0;
  uint32_t frameStamp = 0;
  TDB_TimeRecord frameTime{};
  BEE_ItemH sourceItem = nullptr;
  BEE_LayerH trackedLayer = nullptr;
  TrackerModel* model = nullptr;
  uint8_t interactive = 1;
  uint8_t forceDraw = 0;
  int32_t tool = kArrowTool;
  SU_World overlayShown{}, overlayScratch{};

 private:
  GrafPort* Port() const;
  Rect16 PortRect() const;
  TrackRecord PointsNow();
  bool AtInPoint();
  ViewRegions RegionsOf(const TrackRecord& record);
  void ClickAt(Point16 where, int16_t modifiers);
  void HandleHit(const HitRecord& hit);
  void DragRegionAndUpdate(const HitRecord& hit);
  void DragRegion(const HitRecord& hit);
  void DragAttachPoint(const HitRecord& hit);
  void HandScroll();
  void DrawRegionOverlay(const TrackRecord& record, bool full, bool atIn);
  void DrawRotationLink(int16_t count, const TrackRecord& record);
  void DrawSelectionHandles(int16_t point, const TrackRecord& now);
  void UpdateWindow();
  bool IsViewVisible();
  Point16 MouseNow();
};

/// The model's callbacks: a run's frames come through the view, and its regions are drawn over
/// them. A failure inside is shown with ErrorAlert (unless the host's last error is 1) and
/// answered; it goes no further.
int32_t ViewFetchFrame(void* view, const TDB_TimeRecord* t, int32_t zero, BM_WorldH world, uint8_t* gotFrame);
int32_t ViewFrameDone(void* view, const TDB_TimeRecord* t, int16_t phase, const TrackRecord* record);
void ViewPollAbort(uint8_t* flag);

/// The offscreen port shared by every view (made by the first one); for the host's disposal at the
/// module's end.
GWorldPtr SharedOffscreen();
void DisposeSharedOffscreen();

}  // namespace orv::latchpoint
