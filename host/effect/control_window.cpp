// SPDX-License-Identifier: MIT
// Control events: the session's delivery of one CmdUiEvent, and the windows that send them.
#include "control_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "numeric.h"
#include "toolbox.h"

namespace orv::host {

// Carries events from a window to an effect's control and brings the parameter changes back.
// ControlWindow keeps one event record, pixel buffer and port; Draw and Press go through Deliver,
// which checks the session's window mask and hands the record to DeliverEvent. That method builds
// the parameter slots, calls the module with the window's port current, then stores the slots
// marked changed. While the module runs, the free callbacks lead from the record's refcon back to
// the window's coordinate conversions. The first event let through is preceded by a new-context
// event, and a press runs as click, drags, then draw.
int32_t EffectSession::DeliverEvent(UiEventRecord& event, double seconds, void* windowPort,
                                    std::set<int32_t>* changed) {
  if (!open_) Open();
  PrepareInput(RenderRequest{seconds});
  std::vector<ParamSlot> slots(static_cast<size_t>(paramCount_));
  std::vector<ParamSlot*> params(static_cast<size_t>(paramCount_));
  std::map<int32_t, World> keep;
  for (int32_t i = 0; i < paramCount_; ++i) {
    FillParam(i, seconds, slots[size_t(i)], keep[i]);
    // These pointers lead into slots, so that vector must not be resized before the call and the
    // read-back are done.
    params[size_t(i)] = &slots[size_t(i)];
  }
  World output(context_.input.layerWidth, context_.input.layerHeight, rowPad_);

  GrafPort* savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(static_cast<GrafPort*>(windowPort), nullptr);
  const int32_t err = Call(CmdUiEvent, params.data(), &output.record(), &event);
  SetGWorld(savedPort, savedDevice);

  // Slot 0 is the effect's own layer and has no ParamState, so slot i is kept in params_[i - 1].
  // Changes are stored whatever err holds.
  for (int32_t i = 1; i < paramCount_; ++i) {
    ParamSlot value = slots[size_t(i)];
    if (value.changeFlags != 1 || value.kind == ParamLayer) continue;
    value.changeFlags = 0;
    ParamState& p = params_[size_t(i) - 1];
    if (value.kind == ParamPoint) {
      if (!p.keys.empty() && p.pointInPercent) {  // keys in percent stay in percent
        // The slot is in pixels: x = 50 on a layer 200 wide becomes a key of 25 percent. The max
        // with 1 keeps an empty layer from dividing by zero.
        value.u.point.x = DoubleToFixed(FixedToDouble(value.u.point.x) * 100.0 / std::max(context_.input.layerWidth, 1));
        value.u.point.y = DoubleToFixed(FixedToDouble(value.u.point.y) * 100.0 / std::max(context_.input.layerHeight, 1));
      } else {
        p.pointInPercent = false;
      }
    }
    if (p.keys.empty())
      p.value = value;
    else
      p.SetKey(seconds, value);
    if (changed != nullptr) changed->insert(i);
  }
  return err;
}

namespace {

// The refcon is the window's own address, put into the record by the constructor.
ControlWindow& WindowOf(uint32_t refcon) { return *reinterpret_cast<ControlWindow*>(static_cast<uintptr_t>(refcon)); }

int32_t LayerToCompCallback(uint32_t refcon, Handle, int32_t, uint32_t, FixedPoint* p) {
  *p = WindowOf(refcon).LayerToComp(*p);
  return ErrNone;
}
int32_t CompToLayerCallback(uint32_t refcon, Handle, int32_t, uint32_t, FixedPoint* p) {
  *p = WindowOf(refcon).CompToLayer(*p);
  return ErrNone;
}
int32_t SourceToWindowCallback(uint32_t refcon, Handle, FixedPoint* p) {
  *p = WindowOf(refcon).SourceToWindow(*p);
  return ErrNone;
}
int32_t WindowToSourceCallback(uint32_t refcon, Handle, FixedPoint* p) {
  *p = WindowOf(refcon).WindowToSource(*p);
  return ErrNone;
}

FixedPoint ToFixed(double x, double y) { return FixedPoint{DoubleToFixed(x), DoubleToFixed(y)}; }

}  // namespace

ControlWindow::ControlWindow(EffectSession& session, WindowKind kind, int32_t width, int32_t height, WindowView view)
    : session_(session), kind_(kind), view_(view), pixels_(width, height), background_(width, height) {
  std::fill(background_.pixels.begin(), background_.pixels.end(), ArgbPixel{255, 255, 255, 255});
  pixels_ = background_;
  // The port draws straight into this buffer, so pixels_ must keep its storage for as long as the
  // port lives; Repaint therefore copies in place.
  port_ = toolbox::NewPortOverPixels(reinterpret_cast<uint8_t*>(pixels_.pixels.data()), width * 4, width, height,
                                     kAlphaIgnored);
  context_.windowKind = kind;
  context_.port = port_;
  // The record gets a pointer to a pointer to the context, both members of this window.
  event_.context = &contextMaster_;
  event_.convertRefcon = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
  event_.layerToComp = LayerToCompCallback;
  event_.compToLayer = CompToLayerCallback;
  event_.sourceToWindow = SourceToWindowCallback;
  event_.windowToSource = WindowToSourceCallback;
  event_.areaRef = 1;
}

ControlWindow::~ControlWindow() { toolbox::DisposePort(port_); }

void ControlWindow::PlaceArea(int16_t left, int16_t top, int32_t areaRef) {
  int32_t height = 0;
  for (const ParamState& p : session_.params())
    if (p.definition.kind == ParamCustomUi) height = p.definition.uiHeight;
  event_.areaKind = 2;
  event_.areaRef = areaRef;
  event_.areaRect = Rect16{top, left, int16_t(top + height), int16_t(left + kPanelWidth)};
}

void ControlWindow::SetBackground(const Image& background) {
  std::fill(background_.pixels.begin(), background_.pixels.end(), ArgbPixel{255, 255, 255, 255});
  // Only the overlap is copied: a larger picture is cropped, and a smaller one leaves white around
  // it.
  for (int32_t y = 0; y < std::min(background.height, background_.height); ++y)
    for (int32_t x = 0; x < std::min(background.width, background_.width); ++x) {
      const ArgbPixel& p = background.at(x, y);
      // Shown over black by its alpha, as a window shows a layer.
      background_.at(x, y) = ArgbPixel{255, uint8_t((p.red * p.alpha + 127) / 255),
                                       uint8_t((p.green * p.alpha + 127) / 255), uint8_t((p.blue * p.alpha + 127) / 255)};
    }
  Repaint();
}

void ControlWindow::Repaint() { std::copy(background_.pixels.begin(), background_.pixels.end(), pixels_.pixels.begin()); }

int32_t ControlWindow::Deliver(uint32_t kind) {
  // A mask of 5 admits kinds 0 and 2 and refuses kind 1. A refusal returns ErrNone and leaves the
  // event record untouched, so only refused_ shows it.
  if ((session_.windowMask() & (1u << kind_)) == 0) {
    ++refused_;
    return ErrNone;
  }
  if (!contextSent_ && kind != 0) {  // a context starts with its new-context event
    // Set before the nested call, which then goes straight to delivery. That event's result is
    // dropped, but it counts in delivered_: a first Draw adds 2.
    contextSent_ = true;
    Deliver(0);
  }
  contextSent_ = true;
  ++delivered_;
  event_.eventKind = kind;
  event_.eventResult = 0;
  if (kind == 2) event_.wantDrag = 0;  // a click starts a gesture: drags come only if it asks again
  return session_.DeliverEvent(event_, seconds_, port_, &changed_);
}

int32_t ControlWindow::Draw() {
  Repaint();
  return Deliver(4);
}

int32_t ControlWindow::Press(const std::vector<Point16>& path) {
  if (path.empty()) return ErrNone;
  event_.where = path.front();
  event_.dragEnded = 0;
  toolbox::SetMousePath(path.data(), path.size());
  int32_t err = Deliver(2);
  // Kept apart because each later delivery, the closing draw included, clears eventResult.
  pressResult_ = event_.eventResult;
  // At least 1, since the click itself used the first point.
  const size_t reached = std::max<size_t>(toolbox::MousePointsReached(), 1);
  toolbox::SetMousePath(nullptr, 0);
  if (err == ErrNone && event_.wantDrag != 0) {
    Repaint();  // the controls drawn in XOR come off before the gesture draws its own outlines
    // If the effect's own loop reached 3 of 5 points, drags go out for indices 3 and 4. If it
    // reached all 5, the min still sends index 4, so the gesture gets its ending event. The effect
    // can stop earlier by clearing wantDrag.
    for (size_t i = std::min(reached, path.size() - 1); i < path.size() && event_.wantDrag != 0; ++i) {
      event_.where = path[i];
      event_.dragEnded = i + 1 == path.size() ? 1 : 0;
      err = Deliver(3);
      pressResult_ |= event_.eventResult;
      if (err != ErrNone) break;
    }
    event_.dragEnded = 0;
  }
  // The draw follows even a failed click or drag, whose error takes precedence over the draw's.
  const int32_t drawn = Draw();
  return err != ErrNone ? err : drawn;
}

// With anchor (50, 50), position (100, 100), scale 1 and rotation 90, layer point (60, 50) is (10,
// 0) from the anchor, turns to (0, 10) and lands on (100, 110).
FixedPoint ControlWindow::LayerToComp(FixedPoint p) const {
  const double a = view_.rotation * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
  const double x = (FixedToDouble(p.x) - view_.anchorX) * view_.scaleX;
  const double y = (FixedToDouble(p.y) - view_.anchorY) * view_.scaleY;
  return ToFixed(x * c - y * s + view_.positionX, x * s + y * c + view_.positionY);
}

// Undoes LayerToComp in reverse order: position, rotation, scale, anchor. A zero scale is taken as
// 1 to avoid dividing by zero, so such a view does not round-trip.
FixedPoint ControlWindow::CompToLayer(FixedPoint p) const {
  const double a = view_.rotation * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
  const double x = FixedToDouble(p.x) - view_.positionX, y = FixedToDouble(p.y) - view_.positionY;
  const double sx = view_.scaleX != 0 ? view_.scaleX : 1, sy = view_.scaleY != 0 ? view_.scaleY : 1;
  return ToFixed((x * c + y * s) / sx + view_.anchorX, (-x * s + y * c) / sy + view_.anchorY);
}

FixedPoint ControlWindow::SourceToWindow(FixedPoint p) const {
  return ToFixed(FixedToDouble(p.x) * view_.zoom + view_.offsetX, FixedToDouble(p.y) * view_.zoom + view_.offsetY);
}

// Inverse of SourceToWindow: with zoom 2 and offset 10, window 70 gives source 30. A zero zoom
// counts as 1.
FixedPoint ControlWindow::WindowToSource(FixedPoint p) const {
  const double z = view_.zoom != 0 ? view_.zoom : 1;
  return ToFixed((FixedToDouble(p.x) - view_.offsetX) / z, (FixedToDouble(p.y) - view_.offsetY) / z);
}

}  // namespace orv::host
