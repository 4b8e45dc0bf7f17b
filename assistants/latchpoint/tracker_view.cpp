// SPDX-License-Identifier: MIT
#include "tracker_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "assistant_frame.h"
#include "capture.h"
#include "failure_frame.h"
#include "host_api_curves.h"
#include "host_api_timeline.h"

namespace orv::latchpoint {
namespace {

constexpr int32_t kViewClassId = int32_t(FourCC("TkVw"));
constexpr int16_t kScrollBarWidth = 16;
constexpr int16_t kBusyCursor = 10, kHandCursor = 9, kZoomInCursor = 1, kZoomOutCursor = 2;
constexpr int32_t kBlitMode = 15;
constexpr int32_t kMaxBudget = 60;
constexpr Rect16 kNoClip{-32768, -32768, 32767, 32767};

ViewCommands gCommands{};
GWorldPtr gSharedOffscreen = nullptr;
int16_t gSavedZoom = 1;
FixedPoint gSavedCentre{};

int32_t CompareTimes(const TDB_TimeRecord& a, const TDB_TimeRecord& b) {
  int32_t sign = 0;
  ORV_FAIL(TDB_CompareTime(&a, &b, &sign));
  return sign;
}

TDB_TimeRecord AddTimes(const TDB_TimeRecord& a, const TDB_TimeRecord& b) {
  TDB_TimeRecord out{};
  ORV_FAIL(TDB_AddTime(&a, &b, 0, &out));
  return out;
}

Rect16 Sect(const Rect16& a, const Rect16& b) {
  return Rect16{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                std::min(a.right, b.right)};
}
bool IsEmpty(const Rect16& r) { return r.top >= r.bottom || r.left >= r.right; }

void Line(Point16 from, Point16 to) {
  _MoveTo(from.h, from.v);
  _LineTo(to.h, to.v);
}

const Cursor* HostCursor(int16_t entry) { return *G_cursors[entry]; }

FixRect Feature(const TrackPoint& p) { return ToFixRect(p.featureRect); }

bool SameRects(const TrackPoint& a, const TrackPoint& b) {
  return std::memcmp(a.featureRect, b.featureRect, sizeof a.featureRect) == 0 &&
         std::memcmp(a.searchRect, b.searchRect, sizeof a.searchRect) == 0;
}

}  // namespace

void TrackerView::SetCommands(const ViewCommands& commands) { gCommands = commands; }

GWorldPtr SharedOffscreen() { return gSharedOffscreen; }

void DisposeSharedOffscreen() {
  if (gSharedOffscreen) DisposeGWorld(gSharedOffscreen);
  gSharedOffscreen = nullptr;
  gSavedZoom = 1;
  gSavedCentre = FixedPoint{};
}

// ---- building and ending ------------------------------------------------------------------------

void TrackerView::ITrackerView(gp::CView* enclosure, gp::CBureaucrat* supervisor, BEE_LayerH layer,
                               bool isStabilizer) {
  director = dynamic_cast<TrackerViewOwner*>(supervisor);
  trackedLayer = layer;
  zoom = 1;
  sourceItem = (*layer)->sourceItem;
  IPanorama(enclosure, supervisor, 0, 0, 0, 0, 5, 5);

  GWorldPtr saved = nullptr;
  GetGWorld(&saved, nullptr);
  SetGWorld(Port(), nullptr);
  SetFontSizeStyleFromSheet(1);
  TextMode(0);
  SetGWorld(saved, nullptr);

  UpdateExtent();
  ORV_FAIL(BM_NewWorld(Port(), 7, nullptr, 0, 0, 0, &portWorld));
  const Rect16 tiny{0, 0, 1, 2};
  ORV_FAIL(BM_NewWorld(nullptr, 0x108, &tiny, 32, 0, 0, &workWorld));
  ResizeWorld();
  ORV_FAIL(BM_LockPixels(1, workWorld, 0));

  if (!gSharedOffscreen) {
    const Rect16 hundred{0, 0, 100, 100};
    gSharedOffscreen = CreateOffscreen(&hundred, 1, 0);
    if (!gSharedOffscreen) ORV_FAIL(kHostErrMemory);
  }
  overlayScratch = overlayShown = SU_World{};
  const Rect16 portRect = PortRect();
  ORV_FAIL(SU_NewWorld(&portRect, 1, &overlayScratch));
  ORV_FAIL(SU_NewWorld(&portRect, 1, &overlayShown));

  tool = kArrowTool;
  interactive = 1;
  selectedPoint = -1;

  model = static_cast<TrackerModel*>(std::calloc(1, sizeof(TrackerModel)));
  if (!model) ORV_FAIL(kHostErrMemory);
  ORV_FAIL(InitTrackerModel(model, layer, workWorld, isStabilizer));
  ORV_FAIL(SetCallbacks(model, ViewFetchFrame, ViewFrameDone, ViewPollAbort, this));
}

int32_t TrackerView::MemberOf(int32_t classId) {
  return classId == kViewClassId ? 1 : CPane::MemberOf(classId);
}

// A view half built by a failed opening is disposed as well: everything is checked.
void TrackerView::Dispose() {
  ++G_inCoDE;
  if (portWorld) BM_DisposeWorld(portWorld);
  if (workWorld) BM_DisposeWorld(workWorld);
  portWorld = workWorld = nullptr;
  SU_DisposeWorld(&overlayShown);
  SU_DisposeWorld(&overlayScratch);
  if (model) {
    DisposeTrackerModel(model);
    std::free(model);
    model = nullptr;
  }
  --G_inCoDE;
  CPanorama::Dispose();
}

// ---- small helpers --------------------------------------------------------------------------------

GrafPort* TrackerView::Port() const { return Window()->Port(); }

Rect16 TrackerView::PortRect() const { return Port()->portRect; }

TrackRecord TrackerView::PointsNow() {
  const TDB_TimeRecord t = timeControls->RulerCurrentTime();
  TrackRecord record{};
  ORV_FAIL(GetPointsAt(model, &t, &record, nullptr));
  return record;
}

bool TrackerView::AtInPoint() {
  return CompareTimes(timeControls->RulerCurrentTime(), timeControls->RulerInPoint()) == 0;
}

Point16 TrackerView::MouseNow() {
  Point16 m{};
  GetMouse(&m);
  return m;
}

void TrackerView::UpdateWindow() {
  if (gp::CWindowPlus* w = GetWRefCon(Port())) w->Update();
}

bool TrackerView::IsViewVisible() {
  Rect16 frame{};
  GetFrame(&frame);
  return forceDraw || (shown_ && !IsEmpty(frame));
}

// ---- zoom and layout ------------------------------------------------------------------------------

void TrackerView::UpdateExtent() {
  ORV_FAIL(BEE_GetItemDimensions(sourceItem, &itemWidth, &itemHeight));
  extentWidth = ExtentOf(itemWidth, zoom);
  extentHeight = ExtentOf(itemHeight, zoom);
}

int16_t TrackerView::GetZoom() { return zoom; }

void TrackerView::ZoomIn(Point16 anchor) { SetZoom(ZoomInStep(zoom), anchor); }

void TrackerView::ZoomOut(Point16 anchor) { SetZoom(ZoomOutStep(zoom), anchor); }

void TrackerView::SetZoom(int16_t z, Point16 anchor) {
  if (!ZoomAllowed(z, itemWidth, itemHeight)) return;
  const FixedPoint image = ClampedImagePoint(anchor, zoom, itemWidth, itemHeight);
  zoom = NormalizeZoom(z, zoom);
  UpdateExtent();
  const Point16 v = ImagePointToView(image.x, image.y, zoom);
  const AxisLayout h = LayOutAxis(extentWidth, Width(), CentredScroll(v.h, Width()));
  const AxisLayout vv = LayOutAxis(extentHeight, Height(), CentredScroll(v.v, Height()));
  const Rect16 bounds{int16_t(vv.boundsStart), int16_t(h.boundsStart),
                      int16_t(vv.boundsStart + std::max<int32_t>(extentHeight, Height())),
                      int16_t(h.boundsStart + std::max<int32_t>(extentWidth, Width()))};
  SetBounds(&bounds);
  ScrollTo(Point16{int16_t(vv.position), int16_t(h.position)}, 0);
  Refresh();
}

void TrackerView::ChangeSize(const Rect16* delta, uint8_t redraw) {
  CPanorama::ChangeSize(delta, redraw);
  const Rect16 zero{};
  ResizeFrame(&zero);
}

void TrackerView::ResizeFrame(const Rect16*) {
  const Rect16 portRect = PortRect();
  ORV_FAIL(SU_UpdateWorld(&overlayShown, &portRect));
  ORV_FAIL(SU_UpdateWorld(&overlayScratch, &portRect));
  Point16 position{};
  GetPosition(&position);
  const AxisLayout h = LayOutAxis(extentWidth, Width(), position.h);
  const AxisLayout v = LayOutAxis(extentHeight, Height(), position.v);
  const Rect16 bounds{int16_t(v.boundsStart), int16_t(h.boundsStart),
                      int16_t(v.boundsStart + std::max<int32_t>(extentHeight, Height())),
                      int16_t(h.boundsStart + std::max<int32_t>(extentWidth, Width()))};
  SetBounds(&bounds);
  ScrollTo(Point16{int16_t(v.position), int16_t(h.position)}, 0);
}

void TrackerView::ResetView() {
  UpdateExtent();
  const Rect16 zero{};
  ResizeFrame(&zero);
  if (workWorld) ResizeWorld();
}

void TrackerView::GetCenteredOrigin(Point16* out) {
  Point16 position{};
  GetPosition(&position);
  const Rect16 r = PortRect();
  *out = Point16{int16_t(position.v + (r.bottom - r.top - kScrollBarWidth) / 2),
                 int16_t(position.h + (r.right - r.left - kScrollBarWidth) / 2)};
}

// ---- frames ---------------------------------------------------------------------------------------

bool TrackerView::GetViewTime(TDB_TimeRecord* out) {
  const TDB_TimeRecord t = timeControls->RulerCurrentTime();
  TDB_TimeRecord duration{};
  ORV_FAIL(BEE_GetItemDuration(sourceItem, &duration));
  if (duration.timeValue == 0) {  // a still shows its one frame at every time
    *out = TDB_TimeRecord{0, 1};
    return true;
  }
  *out = t;
  return t.timeValue >= 0 && CompareTimes(t, duration) < 0;
}

bool TrackerView::DrawSourceFrame(const TDB_TimeRecord* time) {
  _SetCursor(HostCursor(kBusyCursor));
  const int32_t err = ORV_RETURN(BEE_DrawMattedSourceFrame(trackedLayer, time, workWorld));
  if (err != kNoFrame) NoteFrameDrawn();
  return err == 0;
}

bool TrackerView::FetchCurrentFrame() {
  TDB_TimeRecord t{};
  GetViewTime(&t);
  return DrawSourceFrame(&t);
}

bool TrackerView::GetFrameStamp(uint32_t* stamp, TDB_TimeRecord* time) {
  *stamp = BEE_Now();
  return GetViewTime(time);
}

bool TrackerView::IsSourceNewer(uint32_t stamp) { return BEE_IsItemNewerThan(sourceItem, stamp); }

void TrackerView::GetSourceSize(int16_t* w, int16_t* h, Rect16* bounds) {
  ORV_FAIL(BEE_GetSourceDimensionsDSF(trackedLayer, w, h, bounds));
}

void TrackerView::ResizeWorld() {
  int16_t w = 0, h = 0;
  Rect16 bounds{};
  GetSourceSize(&w, &h, &bounds);
  if ((*workWorld)->width == w && (*workWorld)->height == h) return;
  ORV_FAIL(BM_UpdateWorld(nullptr, &bounds, 0, 0, 0, workWorld));
  ORV_FAIL(BM_ClearWorldToZeros(workWorld));
}

bool TrackerView::FrameIsStale() {
  if (frameTime.timeScale == 0) return true;
  TDB_TimeRecord t{};
  GetViewTime(&t);
  if (CompareTimes(t, frameTime) != 0) return true;
  const uint32_t now = BEE_Now();
  if (frameStamp == now) return false;
  if (IsSourceNewer(frameStamp)) return true;
  frameStamp = now;
  return false;
}

void TrackerView::NoteFrameDrawn() {
  Rect16 frame{};
  GetFrame(&frame);
  const Rect16 visible = Sect(frame, Rect16{0, 0, extentHeight, extentWidth});
  if (!IsEmpty(visible)) {
    Prepare();
    ValidRect(&visible);
  }
  GetFrameStamp(&frameStamp, &frameTime);
}

void TrackerView::ForgetFrame() { frameStamp = 0; }

namespace {

struct RefreshFrame {
  TrackerView* view;
  bool locked, got;
};

void RefreshStep(void* context) {
  auto* c = static_cast<RefreshFrame*>(context);
  TrackerView* v = c->view;
  v->ResizeWorld();
  uint8_t purged = 0;
  ORV_FAIL(BM_LoadLockPixels(1, v->workWorld, 0, &purged));
  c->locked = true;
  c->got = v->FetchCurrentFrame();
  BM_UnlockPixels(v->workWorld);
  c->locked = false;
  if (c->got) {
    v->Prepare();
    v->Refresh();
    if (gp::CWindowPlus* w = GetWRefCon(v->Window()->Port())) w->Update();
  } else if (purged) {
    ORV_FAIL(BM_ClearWorldToZeros(v->workWorld));
  }
}

void RefreshCleanup(void* context, int32_t) {
  auto* c = static_cast<RefreshFrame*>(context);
  TrackerView* v = c->view;
  if (c->locked) BM_UnlockPixels(v->workWorld);
  v->Prepare();
  if (gp::CWindowPlus* w = GetWRefCon(v->Window()->Port())) w->Update();
  v->NoteFrameDrawn();
}

}  // namespace

bool TrackerView::RefreshImage(int32_t* budget) {
  if (budget && *budget > kMaxBudget) *budget = kMaxBudget;
  if (!FrameIsStale()) return true;
  timeControls->RefreshRuler();
  if (!workWorld) {
    NoteFrameDrawn();
    return true;
  }
  RefreshFrame frame{this, false, false};
  if (gp::RunFailureFrame(RefreshStep, RefreshCleanup, &frame) != 0) return false;
  return frame.got;
}

void TrackerView::GotoTime(const TDB_TimeRecord* t) {
  timeControls->SetRulerTime(3, t);
  if (director) director->FormatTrackInfo();
  RefreshImage(nullptr);
  timeControls->DrawScrub(nullptr);
  if (director) director->UpdateInfoPane();
}

// Plays from the ruler's time to the end of the source. Any drawing error stops the play (517,
// no frame, quietly); another one is raised once the ruler is back.
void TrackerView::PlayFrames() {
  TDB_TimeRecord duration{};
  ORV_FAIL(BEE_GetSourceDuration(trackedLayer, &duration));
  int32_t err = 0;
  for (;;) {
    const TDB_TimeRecord current = timeControls->RulerCurrentTime();
    const bool last = CompareTimes(current, duration) >= 0;
    const TDB_TimeRecord t = AddTimes(current, timeControls->RulerFrameDuration());
    timeControls->SetRulerTime(3, &t);
    if (AbortInQueue()) break;
    err = ORV_RETURN(BEE_DrawMattedSourceFrame(trackedLayer, &t, workWorld));
    if (err != 0) break;
    Prepare();
    Rect16 frame{};
    GetFrame(&frame);
    Draw(&frame);
    timeControls->DrawScrub(nullptr);
    UpdateWindow();
    if (last) break;
  }
  FlushEvents(0xFFFF, 0);
  const TDB_TimeRecord current = timeControls->RulerCurrentTime();
  GotoTime(&current);
  if (err != 0 && err != kNoFrame) ORV_FAIL(err);
}

void TrackerView::RedrawAll(const Rect16* area, bool force) {
  forceDraw = force;
  Prepare();
  RefreshImage(nullptr);
  Rect16 frame{};
  GetFrame(&frame);
  Draw(area ? area : &frame);
  forceDraw = 0;
}

// ---- drawing --------------------------------------------------------------------------------------

const Pattern* TrackerView::GetBackgroundPattern(RGBColor* colour, bool* usePattern) {
  if (colour) *colour = RGBColor{0x8000, 0x8000, 0x8000};
  *usePattern = false;
  return reinterpret_cast<const Pattern*>(qd.gray);
}

void TrackerView::DrawBackground(bool all) {
  RGBColor grey{};
  bool usePattern = false;
  const Pattern* pattern = GetBackgroundPattern(&grey, &usePattern);
  if (!usePattern) {
    Rect16 global{};
    const Rect16 frame = WindowFrame();
    Window()->FrameToGlobalR(&frame, &global);
    GDHandle device = GetMaxDevice(&global);
    usePattern = !device || (*(*reinterpret_cast<GDevice**>(device))->gdPMap)->pixelSize <= 4;
  }
  PenState pen{};
  GetPenState(&pen);
  RGBColor fore{};
  GetForeColor(&fore);
  PenMode(kPatCopy);
  if (usePattern) {
    PenPat(pattern);
  } else {
    PenPat(reinterpret_cast<const Pattern*>(qd.black));
    RGBForeColor(&grey);
  }
  Rect16 b{};
  GetBounds(&b);
  if (all) {
    PaintRect(&b);
  } else {
    const Rect16 bands[4] = {{b.top, b.left, 0, b.right},
                             {0, b.left, extentHeight, 0},
                             {0, extentWidth, extentHeight, b.right},
                             {extentHeight, b.left, b.bottom, b.right}};
    for (const Rect16& band : bands)
      if (!IsEmpty(band)) PaintRect(&band);
  }
  SetPenState(&pen);
  RGBForeColor(&fore);
}

void TrackerView::DrawWorld(Rect16 update) { BlitWorld(workWorld, update); }

void TrackerView::BlitWorld(BM_WorldH world, Rect16 update) {
  const BlitGeometry g{zoom, itemWidth, itemHeight, extentWidth, extentHeight, (*world)->width, (*world)->height};
  Rect16 src{}, dst{};
  if (!BlitRects(g, update, &src, &dst)) return;
  Prepare();
  ORV_FAIL(BM_Blit(world, portWorld, &src, &dst, kBlitMode));
}

namespace {

struct DrawFrame {
  TrackerView* view;
  Rect16 update;
};

void DrawStep(void* context) {
  auto* c = static_cast<DrawFrame*>(context);
  TrackerView* v = c->view;
  v->DrawWorld(c->update);
  if (v->interactive) {
    const Rect16 portRect = v->Window()->Port()->portRect;
    ORV_FAIL(SU_UpdateWorld(&v->overlayShown, &portRect));
    SU_EraseWorld(&v->overlayShown);
    v->DrawRegions(true, nullptr);
  } else {
    SU_EraseWorld(&v->overlayShown);
  }
}

void DrawCleanup(void* context, int32_t) { BM_UnlockPixels(static_cast<DrawFrame*>(context)->view->workWorld); }

}  // namespace

void TrackerView::DrawImage(const Rect16& update) {
  const Rect16 portRect = PortRect();
  UpdateGWorld(&gSharedOffscreen, 1, &portRect, nullptr, nullptr, 0);
  TDB_TimeRecord t{};
  const bool valid = GetViewTime(&t);
  DrawBackground(!valid);
  if (!valid || !workWorld) return;
  int16_t w = 0, h = 0;
  GetSourceSize(&w, &h, nullptr);
  const bool sized = (*workWorld)->width == w && (*workWorld)->height == h;
  const int32_t lock = sized ? BM_LockPixels(1, workWorld, 0) : 0;
  if (lock < 0) ORV_FAIL(lock);
  if (!sized || lock == kBMPurged) {
    if (lock == kBMPurged) BM_UnlockPixels(workWorld);
    const Rect16 lost = Sect(update, Rect16{0, 0, extentHeight, extentWidth});
    if (!IsEmpty(lost)) PaintRect(&lost);
    ForgetFrame();
  } else {
    DrawFrame context{this, update};
    if (gp::RunFailureFrame(DrawStep, DrawCleanup, &context) == 0) BM_UnlockPixels(workWorld);
  }
}

namespace {

void DrawClipped(void* context) {
  auto* c = static_cast<DrawFrame*>(context);
  c->view->DrawImage(c->update);
}

// The window's other panes draw unclipped: the clip goes on every way out.
void LiftClip(void* context, int32_t) {
  TrackerView* v = static_cast<DrawFrame*>(context)->view;
  v->Prepare();
  ClipRect(&kNoClip);
  v->forceDraw = 0;
}

}  // namespace

void TrackerView::Draw(const Rect16* area) {
  if (!IsViewVisible()) return;
  Prepare();
  Rect16 frame{};
  GetFrame(&frame);
  ClipRect(&frame);  // the image and its overlay stay inside the pane
  DrawFrame context{this, area ? *area : frame};
  if (gp::RunFailureFrame(DrawClipped, LiftClip, &context) == 0) LiftClip(&context, 0);
}

void TrackerView::DrawRegions(bool full, const TrackRecord* given) {
  const bool atIn = AtInPoint();
  const TrackRecord record = given ? *given : PointsNow();
  Prepare();
  const Rect16 portRect = PortRect();
  Rect16 frame{};
  GetFrame(&frame);
  // The handles show the points as they stand now; read before drawing off screen, so that no
  // failure can leave the overlay the current port.
  const bool handles = atIn && full && selectedPoint >= 0;
  const TrackRecord now = handles ? PointsNow() : record;
  SU_StartDrawingOffscreen(&overlayScratch, 1, &portRect);
  PenMode(kPatCopy);
  DrawRegionOverlay(record, full, atIn);
  if (handles) DrawSelectionHandles(selectedPoint, now);
  // Nothing of the overlay may reach beyond the pane.
  const Rect16 outside[4] = {{portRect.top, portRect.left, frame.top, portRect.right},
                             {frame.bottom, portRect.left, portRect.bottom, portRect.right},
                             {frame.top, portRect.left, frame.bottom, frame.left},
                             {frame.top, frame.right, frame.bottom, portRect.right}};
  for (const Rect16& band : outside)
    if (!IsEmpty(band)) EraseRect(&band);
  SU_StopDrawingOffscreen(&overlayScratch);
  Prepare();
  ORV_FAIL(SU_UpdateWorld(&overlayShown, &portRect));
  SU_XorWorlds(&overlayScratch, &overlayShown, &overlayShown);
  SU_InvertWorldOnscreen(&overlayShown, 1, Port());
  std::swap(overlayShown, overlayScratch);
}

void TrackerView::DrawRegionOverlay(const TrackRecord& record, bool full, bool atIn) {
  const bool crosses = !model->isStabilizer && (model->trackType == TrackPosition || model->trackType == TrackQuadfit);
  Point16 attach[4]{};
  for (int16_t i = 0; i < model->pointCount; ++i) {
    const TrackPoint& p = record.point[i];
    const Rect16 f = ImageRectToView(Feature(p), zoom);
    const Rect16 s = ImageRectToView(ToFixRect(p.searchRect), zoom);
    if (full) _FrameRect(&f);
    if (atIn) {
      _FrameRect(&s);
    } else if (s.right > s.left && s.bottom > s.top) {
      const int16_t aw = int16_t((s.right - s.left) >> 3), ah = int16_t((s.bottom - s.top) >> 3);
      const int16_t l = s.left, t = s.top, r = int16_t(s.right - 1), b = int16_t(s.bottom - 1);
      Line({t, l}, {t, int16_t(l + aw)});
      Line({t, l}, {int16_t(t + ah), l});
      Line({t, r}, {t, int16_t(r - aw)});
      Line({t, r}, {int16_t(t + ah), r});
      Line({b, l}, {b, int16_t(l + aw)});
      Line({b, l}, {int16_t(b - ah), l});
      Line({b, r}, {b, int16_t(r - aw)});
      Line({b, r}, {int16_t(b - ah), r});
    }
    attach[i] = ImagePointToView(p.featureRect[0] + p.attachOffset[0], p.featureRect[1] + p.attachOffset[1], zoom);
    if (full && crosses) {
      Line({attach[i].v, int16_t(attach[i].h - 3)}, {attach[i].v, int16_t(attach[i].h + 3)});
      Line({int16_t(attach[i].v - 3), attach[i].h}, {int16_t(attach[i].v + 3), attach[i].h});
    }
  }
  if (!full) return;
  if (model->trackType == TrackPositionAndRotation || model->trackType == TrackRotation) {
    DrawRotationLink(1, record);
  } else if (model->trackType == TrackQuadfit && model->pointCount == 4) {
    const int order[5] = {0, 1, 3, 2, 0};
    _MoveTo(attach[0].h, attach[0].v);
    for (int k = 1; k < 5; ++k) _LineTo(attach[order[k]].h, attach[order[k]].v);
  }
}

// Coincident feature centres give the line no direction: no link is drawn then.
void TrackerView::DrawRotationLink(int16_t count, const TrackRecord& record) {
  for (int16_t k = 0; k < count && k + 1 < model->pointCount; ++k) {
    FixedPoint from{}, to{};
    if (!RotationLinkEnds(Feature(record.point[k]), Feature(record.point[k + 1]), &from, &to)) continue;
    const Point16 a = ImagePointToView(from.x, from.y, zoom), b = ImagePointToView(to.x, to.y, zoom);
    PenSize(2, 2);
    Line(a, b);
    Point16 armA{}, tip{}, armB{};
    if (LinkChevron(a, b, &armA, &tip, &armB)) {
      Line(armA, tip);
      _LineTo(armB.h, armB.v);
    }
    PenSize(1, 1);
  }
}

void TrackerView::DrawSelectionHandles(int16_t i, const TrackRecord& now) {
  const TrackPoint& p = now.point[i];
  const Rect16 rects[2] = {ImageRectToView(Feature(p), zoom), ImageRectToView(ToFixRect(p.searchRect), zoom)};
  for (const Rect16& r : rects) {
    Point16 handles[9]{};
    BEE_GetRectHandles(&r, handles);
    for (int k = 0; k < 9; ++k) {
      if (k == kHandleCentre) continue;
      const Rect16 square{int16_t(handles[k].v - 2), int16_t(handles[k].h - 2), int16_t(handles[k].v + 2),
                          int16_t(handles[k].h + 2)};
      if (k % 2 == 0) _InvertRect(&square);  // corners
      else _FrameRect(&square);
    }
  }
}

// ---- mouse ----------------------------------------------------------------------------------------

void TrackerView::AdjustCursor(Point16, int16_t) {
  if (tool == kHandTool) _SetCursor(HostCursor(kHandCursor));
  else if (tool == kZoomTool) _SetCursor(HostCursor(U_ModKeyDown(kOptionKey) ? kZoomOutCursor : kZoomInCursor));
  else _SetCursor(&qd.arrow);
}

void TrackerView::DoClick(Point16 where, int16_t modifiers, int32_t) {
  if (tool == kHandTool) {
    HandScroll();
  } else if (tool == kZoomTool) {
    if (U_ModKeyDown(kOptionKey)) ZoomOut(where);
    else ZoomIn(where);
    if (director) director->UpdateInfoPane();
  } else {
    ClickAt(where, modifiers);
  }
}

void TrackerView::HandScroll() {
  Prepare();
  Point16 origin{};
  GetPosition(&origin);
  // Window coordinates do not move with the scroll: the mouse is followed in them.
  const auto windowMouse = [this] {
    Point16 position{};
    GetPosition(&position);
    const Point16 m = MouseNow();
    return Point16{int16_t(m.v - position.v), int16_t(m.h - position.h)};
  };
  const Point16 start = windowMouse();
  Rect16 bounds{};
  GetBounds(&bounds);
  while (StillDown()) {
    Prepare();
    const Point16 m = windowMouse();
    const auto follow = [](int32_t from, int32_t moved, int32_t lo, int32_t hi) {
      return int16_t(std::clamp<int32_t>(from - moved, lo, std::max(lo, hi)));
    };
    const Point16 want{follow(origin.v, m.v - start.v, bounds.top, bounds.bottom - Height()),
                       follow(origin.h, m.h - start.h, bounds.left, bounds.right - Width())};
    Point16 now{};
    GetPosition(&now);
    if (want.v != now.v || want.h != now.h) ScrollTo(want, 1);
  }
}

ViewRegions TrackerView::RegionsOf(const TrackRecord& record) {
  ViewRegions g{};
  g.count = model->pointCount;
  g.attachHits = !model->isStabilizer && (model->trackType == TrackPosition || model->trackType == TrackQuadfit);
  for (int16_t i = 0; i < g.count; ++i) {
    const TrackPoint& p = record.point[i];
    g.feature[i] = ImageRectToView(Feature(p), zoom);
    g.search[i] = ImageRectToView(ToFixRect(p.searchRect), zoom);
    BEE_GetRectHandles(&g.feature[i], g.featureHandles[i]);
    BEE_GetRectHandles(&g.search[i], g.searchHandles[i]);
    g.attach[i] = ImagePointToView(p.featureRect[0] + p.attachOffset[0], p.featureRect[1] + p.attachOffset[1], zoom);
  }
  return g;
}

void TrackerView::ClickAt(Point16 where, int16_t modifiers) {
  const HitRecord hit = HitTestRegions(RegionsOf(PointsNow()), selectedPoint, where, modifiers);
  HandleHit(hit);
}

// The points are edited only at the in point, where a run starts from them.
void TrackerView::HandleHit(const HitRecord& hit) {
  if (!AtInPoint()) return;
  if (hit.kind == kHitNothing) {
    selectedPoint = -1;
    DrawRegions(true, nullptr);
  } else if (hit.kind == kHitAttach) {
    DragAttachPoint(hit);
  } else {
    if (hit.point != selectedPoint) {
      selectedPoint = hit.point;
      DrawRegions(true, nullptr);
    }
    DragRegionAndUpdate(hit);
  }
}

void TrackerView::DragRegionAndUpdate(const HitRecord& hit) {
  const TDB_TimeRecord t = timeControls->RulerCurrentTime();
  uint8_t had = 0, has = 0;
  ORV_FAIL(HasRegionKeyAt(model, &t, &had));
  DragRegion(hit);
  if (director) director->PreferTrackButton();
  ORV_FAIL(HasRegionKeyAt(model, &t, &has));
  if (!had && has) timeControls->RefreshRuler();
  if (director) director->FormatTrackInfo();
}

void TrackerView::DragRegion(const HitRecord& hit) {
  const TDB_TimeRecord t = timeControls->RulerCurrentTime();
  TrackRecord record = PointsNow();
  const TrackPoint pressed = record.point[hit.point];
  TrackPoint last = pressed;
  while (StillDown()) {
    Prepare();
    const Point16 m = MouseNow();
    const DragInput in{hit.handle,
                       hit.isFeature != 0,
                       U_ModKeyDown(kShiftKey) != 0,
                       U_ModKeyDown(kOptionKey) != 0,
                       ViewDeltaToImage(m.h - hit.where.h, zoom),
                       ViewDeltaToImage(m.v - hit.where.v, zoom),
                       itemWidth,
                       itemHeight};
    const TrackPoint p = DragPoint(pressed, in);
    if (SameRects(p, last)) continue;
    last = p;
    record.point[hit.point] = p;
    ORV_FAIL(SetPointsAt(model, &t, &record));
    DrawRegions(true, nullptr);
    if (director) {
      director->FormatTrackInfo();
      director->DrawPointInfoNow();
    }
    Prepare();
  }
}

void TrackerView::DragAttachPoint(const HitRecord& hit) {
  const TDB_TimeRecord t = timeControls->RulerCurrentTime();
  TrackRecord record = PointsNow();
  TrackPoint& p = record.point[hit.point];
  Point16 last = hit.where;
  while (StillDown()) {
    Prepare();
    const Point16 m = MouseNow();
    if (m.h == last.h && m.v == last.v) continue;
    last = m;
    p.attachOffset[0] = ViewToImage(m.h, zoom) - p.featureRect[0];
    p.attachOffset[1] = ViewToImage(m.v, zoom) - p.featureRect[1];
    ORV_FAIL(SetPointsAt(model, &t, &record));
    DrawRegions(true, nullptr);
    Prepare();
  }
}

// ---- keys and commands ----------------------------------------------------------------------------

bool TrackerView::ViewCommand(int32_t command) {
  if (command == 0) return false;
  Point16 centre{};
  if (command == gCommands.zoomIn) {
    GetCenteredOrigin(&centre);
    ZoomIn(centre);
  } else if (command == gCommands.zoomOut) {
    GetCenteredOrigin(&centre);
    ZoomOut(centre);
  } else if (command == gCommands.handTool) {
    tool = kHandTool;
  } else if (command == gCommands.zoomTool) {
    tool = kZoomTool;
  } else if (command == gCommands.arrowTool) {
    tool = kArrowTool;
  } else if (command == gCommands.refreshRegions) {
    selectedPoint = -1;
    DrawRegions(true, nullptr);
  } else if (command == gCommands.actualSize) {
    const ActualSizeStep step = NextActualSize(zoom, gSavedZoom);
    if (!step.change) return true;
    GetCenteredOrigin(&centre);
    const FixedPoint centreImage = ClampedImagePoint(centre, zoom, itemWidth, itemHeight);
    const Point16 anchor = step.aboutSavedCentre
                               ? ImagePointToView(gSavedCentre.x, gSavedCentre.y, zoom)
                               : centre;
    gSavedZoom = zoom;
    gSavedCentre = centreImage;
    SetZoom(step.zoom, anchor);
  } else {
    return false;
  }
  return true;
}

// What the view does not take (the frame steps among them) goes up to its director.
void TrackerView::DoCommand(int32_t command) {
  if (ViewCommand(command)) return;
  if (supervisor_) supervisor_->DoCommand(command);
  else CBureaucrat::DoCommand(command);
}

// Not limited to the in point: a nudge may key the regions at any time.
bool TrackerView::NudgeSelectedPoint(const FixedPoint* delta) {
  if (selectedPoint < 0) return false;
  const TDB_TimeRecord t = timeControls->RulerCurrentTime();
  TrackRecord record = PointsNow();
  if (!NudgePoint(&record.point[selectedPoint], *delta, U_ModKeyDown(kOptionKey) != 0, itemWidth, itemHeight))
    return false;
  ORV_FAIL(SetPointsAt(model, &t, &record));
  if (director) director->FormatTrackInfo();
  return true;
}

// ---- the model's callbacks --------------------------------------------------------------------------

namespace {

struct FetchContext {
  TrackerView* view;
  const TDB_TimeRecord* t;
  uint8_t* gotFrame;
  int32_t err;
};

void FetchStep(void* context) {
  auto* c = static_cast<FetchContext*>(context);
  TrackerView* v = c->view;
  v->timeControls->SetRulerTime(3, c->t);
  if (AbortInQueue()) {
    *c->gotFrame = 0;
    return;
  }
  c->err = ORV_RETURN(BEE_DrawMattedSourceFrame(v->trackedLayer, c->t, v->workWorld));
  if (c->err == kNoFrame) {
    c->err = 0;
    *c->gotFrame = 0;
    return;
  }
  *c->gotFrame = 1;
  if (c->err != 0) return;  // the run stops on it; nothing new to show
  v->Prepare();
  Rect16 frame{};
  v->GetFrame(&frame);
  v->Draw(&frame);
  v->timeControls->RefreshRuler();
  if (gp::CWindowPlus* w = GetWRefCon(v->Window()->Port())) w->Update();
}

struct DoneContext {
  TrackerView* view;
  const TrackRecord* record;
};

void DoneStep(void* context) {
  auto* c = static_cast<DoneContext*>(context);
  c->view->Prepare();
  c->view->DrawRegions(true, c->record);
}

// A failure caught in a callback: shown once (not when the host's last error is 1, which has been
// shown already), and answered.
int32_t Caught() {
  if (gLastError != 1) {
    ErrorAlert(gLastError, gLastMessage);
    ++Module().errorsShown;
  }
  return gLastError != 0 ? gLastError : 1;
}

}  // namespace

int32_t ViewFetchFrame(void* view, const TDB_TimeRecord* t, int32_t, BM_WorldH, uint8_t* gotFrame) {
  ++G_inCoDE;
  FetchContext context{static_cast<TrackerView*>(view), t, gotFrame, 0};
  const int32_t code = gp::CatchFailure(FetchStep, &context);
  --G_inCoDE;
  return code != 0 ? Caught() : context.err;
}

int32_t ViewFrameDone(void* view, const TDB_TimeRecord*, int16_t, const TrackRecord* record) {
  ++G_inCoDE;
  DoneContext context{static_cast<TrackerView*>(view), record};
  const int32_t code = gp::CatchFailure(DoneStep, &context);
  --G_inCoDE;
  return code != 0 ? Caught() : 0;
}

void ViewPollAbort(uint8_t* flag) {
  if (AbortInQueue()) *flag = 1;
}

}  // namespace orv::latchpoint
