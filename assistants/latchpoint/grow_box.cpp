// SPDX-License-Identifier: MIT
// The grow box: a press resizes the window.
#include "grow_box.h"

#include "tracker_director.h"

namespace orv::latchpoint {

void GrowBoxPane::IGrowBoxPane(CView* enclosure, TrackerDirector* supervisor, int16_t h, int16_t v) {
  IPane(enclosure, supervisor, 16, 16, h, v, 1, 3);
  window = Window();
}

int32_t GrowBoxPane::MemberOf(int32_t classId) {
  return classId == kGrowBoxPaneClass ? 1 : CPane::MemberOf(classId);
}

void GrowBoxPane::DoClick(Point16 where, int16_t modifiers, int32_t when) {
  // The press in window coordinates, then global ones.
  const Rect16 frame = WindowFrame();
  const Point16 origin = Origin();
  const int16_t h = int16_t(frame.left + where.h - origin.h), v = int16_t(frame.top + where.v - origin.v);
  const Rect16 local{v, h, v, h};
  Rect16 global;
  window->FrameToGlobalR(&local, &global);
  const EventRecord down{kMouseDown, 0, uint32_t(when), {global.top, global.left}, uint16_t(modifiers)};
  window->Resize(&down);
  static_cast<TrackerDirector*>(Supervisor())->EraseContent();
}

}  // namespace orv::latchpoint
