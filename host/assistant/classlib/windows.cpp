// SPDX-License-Identifier: MIT
// Modeless windows: the window object over a 32-bit port, its native side, its place and size on
// the fixed desktop, the update region, and the host's list of open windows, through which
// clicks and keys reach a window's panes and its director.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture.h"
#include "dialog_state.h"
#include "host_state.h"
#include "toolbox_dialogs.h"
#include "window_classes.h"
#include "window_host.h"

namespace orv::gp {
namespace {

// The desktop and the menu bar's keeper are the host's own objects.
CDesktop theDesktop;
CBartender theBartender;

// The open windows in opening order: INewWindowPlus appends, Dispose erases. A window opened
// through OpenForDialog never enters it, so GetWRefCon and OpenWindows do not see dialogs. Being a
// function static, the list exists from its first use on.
std::vector<CWindowPlus*>& OpenList() {
  static std::vector<CWindowPlus*> windows;
  return windows;
}

bool Empty(const Rect16& r) { return r.bottom <= r.top || r.right <= r.left; }

// An empty rectangle counts as nothing, not as a point to include. So a cleared update area joined
// with {10, 10, 20, 20} gives just that rectangle; plain minima and maxima would stretch it to {0,
// 0, 20, 20}.
Rect16 Union(const Rect16& a, const Rect16& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom), std::max(a.right, b.right)};
}

// Rectangles that do not meet give all zeros, whatever the crossed edges were, so the result can
// go straight into Union or Empty.
Rect16 Section(const Rect16& a, const Rect16& b) {
  const Rect16 r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                 std::min(a.right, b.right)};
  return Empty(r) ? Rect16{} : r;
}

int32_t ScreenWidth() { return GetSystemMetrics(0); }
int32_t ScreenHeight() { return GetSystemMetrics(1); }

// Draws a view and the views inside it that meet `area` (window coordinates).
void DrawTree(CView* view, const Rect16& area) {
  // A hidden view ends the walk here, so its subviews are not drawn either, even if they are
  // marked as shown.
  if (!view->IsShown()) return;
  const Rect16 part = Section(view->WindowFrame(), area);
  if (Empty(part)) return;
  view->Prepare();
  // Draw takes its area in the view's own coordinates: the corner is converted and the size
  // carried over. If the part {30, 40, 50, 90} has its corner at local (0, 5), the view is asked
  // to draw {0, 5, 20, 55}.
  const Point16 o = view->WindowToLocal({part.top, part.left});
  const Rect16 local{o.v, o.h, int16_t(o.v + part.bottom - part.top), int16_t(o.h + part.right - part.left)};
  view->Draw(&local);
  // Subviews come after their parent and in index order, so a later one paints over what lies
  // beneath it.
  for (size_t i = 0; i < view->SubviewCount(); ++i) DrawTree(view->Subview(i), area);
}

}  // namespace

void CBartender::UpdateAllMenus() { orv::host::assist::Log("CBartender::UpdateAllMenus", "%s", ""); }
void CBartender::RemoveWindowMenus() { orv::host::assist::Log("CBartender::RemoveWindowMenus", "%s", ""); }

using orv::host::assist::DestroyNativeWindow;
using orv::host::assist::Enter;
using orv::host::assist::Log;
using orv::host::assist::RaiseHostFailure;

void CWindowPlus::INewWindowPlus(const Rect16* frame, int16_t, int16_t procId, int16_t, int16_t, CDesktop* desktop,
                                 CDirector* supervisor, int16_t options, void*) {
  const int32_t failure = Enter("CWindowPlus::INewWindowPlus", "%d,%d,%d,%d, %d, %d", frame->top, frame->left,
                                frame->bottom, frame->right, procId, options);
  (void)desktop;
  Place(*frame, supervisor);
  // The failure from Enter is raised only after Place has filled the fields, but before the port
  // is made and the window joins the open list.
  if (failure != 0) RaiseHostFailure(failure);
  // Room for the largest window the desktop holds, so the port keeps its pixels when it grows.
  if (!MakePort(std::max<int32_t>(ScreenWidth(), Width()), std::max<int32_t>(ScreenHeight(), Height())))
    RaiseHostFailure(kHostErrMemory);
  // Needs the port from MakePort, since the width limit is read from its pixel map. It also cuts
  // the port, made for the whole screen, down to the content and marks all of it for drawing.
  ChangeSize(Width(), Height());
  OpenList().push_back(this);
}

// A modal dialog never changes size: its port holds just its content.
bool CWindowPlus::OpenForDialog(const Rect16& frame, CDirector* supervisor) {
  Place(frame, supervisor);
  if (!MakePort(Width(), Height())) return false;
  SizePort(Width(), Height());
  InvalidateRect(frame_);
  return true;
}

// Keeps two rectangles of one size: global_ is the content on the desktop, frame_ the same content
// from its own origin. A frame of {100, 50, 400, 650} gives a frame_ of {0, 0, 300, 600}.
void CWindowPlus::Place(const Rect16& frame, CDirector* supervisor) {
  supervisor_ = supervisor;
  enclosure_ = nullptr;
  window_ = this;
  global_ = frame;
  frame_ = {0, 0, int16_t(frame.bottom - frame.top), int16_t(frame.right - frame.left)};
  hSizing_ = vSizing_ = 5;
  // The limits are packed into a rectangle: top and left hold the least height and width, bottom
  // and right the greatest.
  sizeRect_ = {1, 1, int16_t(ScreenHeight()), int16_t(ScreenWidth())};
}

bool CWindowPlus::MakePort(int32_t w, int32_t h) {
  // Four bytes a pixel, zeroed. Sides below 1 count as 1, so an empty frame still gets a pixel
  // buffer.
  pixels_ = static_cast<uint8_t*>(std::calloc(size_t(std::max(w, 1)) * size_t(std::max(h, 1)), 4));
  if (pixels_) port_ = orv::toolbox::NewPortOverPixels(pixels_, std::max(w, 1) * 4, std::max(w, 1), std::max(h, 1), kAlphaIgnored);
  if (port_) return true;
  // Reached when either the pixels or the port could not be made; both pointers are null
  // afterwards, so Prepare and Dispose can test them.
  std::free(pixels_);
  pixels_ = nullptr;
  return false;
}

// The port's rectangle and its pixel map's bounds are the content's, {0, 0, height, width}.
void CWindowPlus::SizePort(int16_t width, int16_t height) {
  const Rect16 bounds{0, 0, height, width};
  port_->portRect = bounds;
  (*port_->portPixMap)->bounds = bounds;
}

void CWindowPlus::Dispose() {
  Log("CWindowPlus::Dispose", "\"%s\"", title_);
  // Leaves the list first, so no lookup finds a window that is half taken down. The loop below
  // ends only because each subview's Dispose removes it from this window.
  std::erase(OpenList(), this);
  while (SubviewCount() > 0) Subview(SubviewCount() - 1)->Dispose();
  if (hwnd_) DestroyNativeWindow(hwnd_);
  // The port goes before the pixels, which it still refers to.
  if (port_) orv::toolbox::DisposePort(port_);
  std::free(pixels_);
  port_ = nullptr;
  pixels_ = nullptr;
  CView::Dispose();
}

void CWindowPlus::Prepare() {
  if (!port_) return;
  SetGWorld(port_, nullptr);
  SetOrigin(0, 0);
}

void CWindowPlus::GetFrame(Rect16* out) const { *out = {0, 0, Height(), Width()}; }

void CWindowPlus::SetModal(uint8_t modal) {
  Log("CWindowPlus::SetModal", "%d", modal);
  modal_ = modal;
}

void CWindowPlus::SetTitleC(const char* title) {
  Log("CWindowPlus::SetTitleC", "\"%s\"", title ? title : "");
  // Titles longer than the field are cut. strncpy writes no terminator then, so the next line sets
  // it; the native window gets the same cut title.
  std::strncpy(title_, title ? title : "", sizeof title_ - 1);
  title_[sizeof title_ - 1] = 0;
  if (port_ && port_->nativeWindow) orv::host::assist::SetNativeTitle(port_->nativeWindow, title_);
}

void CWindowPlus::GetTitle(uint8_t* pascal) const { CopyC2P(title_, pascal); }

void CWindowPlus::GetInterior(Rect16* out) const { *out = global_; }

void CWindowPlus::SetSizeRect(const Rect16* limits) {
  Log("CWindowPlus::SetSizeRect", "%d,%d,%d,%d", limits->top, limits->left, limits->bottom, limits->right);
  sizeRect_ = *limits;
}

// The press is on the size box; the button's release gives the new size.
void CWindowPlus::Resize(const EventRecord* mouseDown) {
  Log("CWindowPlus::Resize", "%d,%d", mouseDown->where.h, mouseDown->where.v);
  Prepare();
  Point16 at{};
  while (Button()) GetMouse(&at);
  GetMouse(&at);
  // The event's point is on the desktop while GetMouse answers in the port's coordinates, so the
  // press is moved into the window first. For a window at top 100, left 50 and 400 wide, a press
  // at h 445 becomes 395; a release at 435 makes it 440 wide.
  const Point16 press{int16_t(mouseDown->where.v - global_.top), int16_t(mouseDown->where.h - global_.left)};
  // std::clamp needs its lower bound not to exceed the upper one; the inner max holds that even
  // for limits given the wrong way round.
  const int w = std::clamp<int>(Width() + at.h - press.h, sizeRect_.left, std::max(sizeRect_.left, sizeRect_.right));
  const int h = std::clamp<int>(Height() + at.v - press.v, sizeRect_.top, std::max(sizeRect_.top, sizeRect_.bottom));
  ChangeSize(int16_t(w), int16_t(h));
}

void CWindowPlus::ChangeSize(int16_t width, int16_t height) {
  Log("CWindowPlus::ChangeSize", "%d, %d", width, height);
  // The width the pixels were allocated for, which no later size may pass.
  const int32_t maxW = (*port_->portPixMap)->rowBytes / 4;
  width = int16_t(std::clamp<int32_t>(width, 1, maxW));
  // A window taller than the screen may keep its height but not grow. On a screen 768 high, one of
  // 900 may stay at 900; once shrunk to 700, it can only return to 768.
  height = int16_t(std::clamp<int32_t>(height, 1, std::max(ScreenHeight(), int32_t(Height()))));
  // Holds changes, not a place: going from 300 by 400 to 330 by 440 (height by width) gives {0, 0,
  // 30, 40}. Worked out before the old size is overwritten.
  const Rect16 delta{0, 0, int16_t(height - Height()), int16_t(width - Width())};
  global_.right = int16_t(global_.left + width);
  global_.bottom = int16_t(global_.top + height);
  SizePort(width, height);  // before the views follow: they size their worlds by the port
  CView::ChangeSize(&delta, 0);
  InvalidateRect(frame_);
}

void CWindowPlus::Move(int16_t h, int16_t v) {
  Log("CWindowPlus::Move", "%d, %d", h, v);
  // Only the place on the desktop changes; the content keeps its own coordinates, so nothing is
  // marked for drawing.
  global_ = {v, h, int16_t(v + Height()), int16_t(h + Width())};
}

void CWindowPlus::Select() { Log("CWindowPlus::Select", "%s", ""); }

// The update region is one bounding rectangle: {0, 0, 10, 10} and {50, 50, 60, 60} together redraw
// {0, 0, 60, 60}. Parts outside the content are dropped.
void CWindowPlus::InvalidateRect(const Rect16& area) { update_ = Union(update_, Section(area, frame_)); }

void CWindowPlus::Update() {
  Log("CWindowPlus::Update", "%s", "");
  const Rect16 area = update_;
  // Cleared before drawing, so an area a view invalidates while it draws is kept for the next
  // Update.
  update_ = {};
  if (Empty(area)) return;
  Prepare();
  EraseRect(&area);
  for (size_t i = 0; i < SubviewCount(); ++i) DrawTree(Subview(i), area);
}

void CWindowPlus::FrameToGlobalR(const Rect16* frame, Rect16* global) const {
  *global = {int16_t(frame->top + global_.top), int16_t(frame->left + global_.left),
             int16_t(frame->bottom + global_.top), int16_t(frame->right + global_.left)};
}

}  // namespace orv::gp

using namespace orv::gp;

extern "C" {

CDesktop* gDesktop = &theDesktop;
CBartender* gBartender = &theBartender;

// The handle refers to statics: each call returns the same one and fills the region anew from the
// screen size.
RgnHandle GetGrayRgn() {
  static Region gray;
  static Region* master = &gray;
  gray = {sizeof(Region), {0, 0, int16_t(ScreenHeight()), int16_t(ScreenWidth())}};
  orv::host::assist::Log("GetGrayRgn", "%s", "");
  return &master;
}

void U_CenterRectOnScreen(orv::Rect16* r) {
  const int w = r->right - r->left, h = r->bottom - r->top;
  // A rectangle larger than the screen gets a negative corner: 900 wide on a screen of 800 starts
  // at -50.
  const int left = (ScreenWidth() - w) / 2, top = (ScreenHeight() - h) / 2;
  *r = {int16_t(top), int16_t(left), int16_t(top + h), int16_t(left + w)};
  orv::host::assist::Log("U_CenterRectOnScreen", "%d,%d,%d,%d", r->top, r->left, r->bottom, r->right);
}

CWindowPlus* GetWRefCon(const orv::GrafPort* port) {
  for (CWindowPlus* w : OpenList())
    if (w->Port() == port) return w;
  return nullptr;
}

}  // extern "C"

namespace orv::host::assist {

// Returns a copy, so a caller can close windows while going through it.
std::vector<gp::CWindowPlus*> OpenWindows() { return gp::OpenList(); }

}  // namespace orv::host::assist
