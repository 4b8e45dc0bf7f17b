// SPDX-License-Identifier: MIT
// A window in which an effect's control receives events: the composition window (kind 0), the
// layer window (kind 1) or the effect-controls area (kind 2). The window is a 32-bit port whose
// pixels the tests and the front end read back; the host keeps the event record between the
// events of one gesture, as the controls expect.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "effect_host.h"

namespace orv {
struct GrafPort;
}

namespace orv::host {

enum WindowKind : int32_t { CompositionWindow = 0, LayerWindow = 1, EffectControlsWindow = 2 };

// Where the layer appears in a window. Layer window: window = zoom * layer + offset. Composition
// window: the layer is scaled about its anchor, rotated (degrees, clockwise on screen) and moved so
// that the anchor lands on the position; then window = zoom * composition + offset.
struct WindowView {
  double zoom = 1.0, offsetX = 0, offsetY = 0;
  double anchorX = 0, anchorY = 0, positionX = 0, positionY = 0;
  double scaleX = 1.0, scaleY = 1.0, rotation = 0;
};

class ControlWindow {
 public:
  static constexpr int32_t kPanelWidth = 300;  // the effect-controls panel's width
  static constexpr int32_t kCompactLayout = -1723;

  /// A window of that kind and size showing `background` (scaled to nothing: drawn at 0,0).
  ControlWindow(EffectSession& session, WindowKind kind, int32_t width, int32_t height, WindowView view = {});
  ~ControlWindow();
  ControlWindow(const ControlWindow&) = delete;
  ControlWindow& operator=(const ControlWindow&) = delete;

  /// The effect-controls area at (left, top): the panel's width and the control's declared height.
  void PlaceArea(int16_t left, int16_t top, int32_t areaRef = 1);
  /// What the window shows under the controls; the window is repainted from it before each draw.
  void SetBackground(const Image& background);
  void SetTime(double seconds) { seconds_ = seconds; }

  int32_t Draw();
  /// A press along a path (its first point the click). The toolbox's mouse follows the path for
  /// the effect's modal loops; when the click asks for a drag, the points it did not reach become
  /// drag events, the last one ending the gesture. A draw follows.
  int32_t Press(const std::vector<Point16>& path);
  /// One event of a kind, as the host would send it.
  int32_t Deliver(uint32_t kind);

  UiEventRecord& event() { return event_; }
  /// The eventResult words of the last press's click and drags, ORed.
  uint32_t pressResult() const { return pressResult_; }
  GrafPort* port() const { return port_; }
  Image Pixels() const { return pixels_; }
  /// The parameters the effect changed since the window was made.
  const std::set<int32_t>& changed() const { return changed_; }
  /// Events the window delivered (the effect's registration allows them) and those it did not.
  int32_t delivered() const { return delivered_; }
  int32_t refused() const { return refused_; }

  // Coordinate conversion of the window, as the event record's callbacks give it.
  FixedPoint LayerToComp(FixedPoint p) const;
  FixedPoint CompToLayer(FixedPoint p) const;
  FixedPoint SourceToWindow(FixedPoint p) const;
  FixedPoint WindowToSource(FixedPoint p) const;

 private:
  void Repaint();

  EffectSession& session_;
  WindowKind kind_;
  WindowView view_;
  Image pixels_;
  Image background_;
  GrafPort* port_ = nullptr;
  struct Context {
    uint32_t reserved00;
    int32_t windowKind;
    GrafPort* port;
    uint32_t reserved0c;
  } context_{};
  void* contextMaster_ = &context_;
  UiEventRecord event_{};
  bool contextSent_ = false;
  double seconds_ = 0;
  std::set<int32_t> changed_;
  int32_t delivered_ = 0, refused_ = 0;
  uint32_t pressResult_ = 0;
};

}  // namespace orv::host
