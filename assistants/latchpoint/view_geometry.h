// SPDX-License-Identifier: MIT
// The tracker view's arithmetic, free of panes and host calls: zoom steps, image <-> view
// coordinates, the blit rectangles, hit tests on track regions, the drag and nudge rules that keep
// regions inside the layer, and the rotation link's end points.
//
// Image coordinates are 16.16 Fixed pixels of the layer's full-resolution source; view coordinates
// are the pane's whole pixels. A zoom z >= 1 shows a source pixel as z x z view pixels; z = -n
// shows the image reduced n times (0 and -1 never occur).
#pragma once

#include <cstdint>

#include "tracker_model.h"

namespace orv::latchpoint {

constexpr int16_t kMaxZoom = 64;
constexpr int32_t kMaxExtent = 32000;     // a zoomed image side must stay below this
constexpr Fixed kSearchMargin = 3 << 16;  // a search rectangle reaches this far beyond its feature
constexpr int16_t kHandleRadius = 4;      // PointToRect(handle, 4, 0)
constexpr int16_t kEdgeSlop = 3;          // a click this close to an edge hits the rectangle

enum Handle : int16_t { kNoHandle = -1, kHandleCentre = 4 };
enum HitKind : int16_t { kHitNothing = 0, kHitRect = 1, kHitAttach = 2 };

/// A rectangle of image coordinates in the order of a TrackPoint's rectangles.
struct FixRect {
  Fixed left, top, right, bottom;
};
FixRect ToFixRect(const Fixed r[4]);
void FromFixRect(const FixRect& r, Fixed out[4]);

// --- zoom ------------------------------------------------------------------------------------
int16_t ZoomInStep(int16_t z);
int16_t ZoomOutStep(int16_t z);
/// Whether a zoom may be set for an item of that size (an image side of 32000 pixels or more, or a
/// zoom beyond +-64, is refused).
bool ZoomAllowed(int16_t z, int16_t itemWidth, int16_t itemHeight);
/// 0 and -1 are no zooms: they become -2 coming from a magnified view, else 1.
int16_t NormalizeZoom(int16_t z, int16_t current);
/// The image's size on the screen: item x z, or item / n (integer division).
int16_t ExtentOf(int16_t itemSize, int16_t z);

// --- coordinates -----------------------------------------------------------------------------
/// Image to view, rounded to the nearest pixel.
int32_t ImageToView(Fixed v, int16_t z);
/// View to image: exact for z = 1 and reductions, truncated for magnifications.
Fixed ViewToImage(int32_t v, int16_t z);
/// Mouse motion: x n for reductions, integer division by z for magnifications (whole pixels).
Fixed ViewDeltaToImage(int32_t d, int16_t z);
/// A view point's image point, kept inside the item: [0, size x 65536 - 1] on each axis.
FixedPoint ClampedImagePoint(Point16 view, int16_t z, int16_t itemWidth, int16_t itemHeight);
Rect16 ImageRectToView(const FixRect& r, int16_t z);
Point16 ImagePointToView(Fixed x, Fixed y, int16_t z);

/// The rectangles of a blit of the frame under `update` (view coordinates): src in the world's
/// pixels, dst in view pixels covering whole source pixels. False when nothing is to be drawn.
struct BlitGeometry {
  int16_t z, itemWidth, itemHeight, extentWidth, extentHeight, worldWidth, worldHeight;
};
bool BlitRects(const BlitGeometry& g, const Rect16& update, Rect16* src, Rect16* dst);

/// One axis of the panorama's layout: where its bounds start and where it scrolls to. An image
/// smaller than the pane is centred (a negative start); else the position stays inside it.
struct AxisLayout {
  int32_t boundsStart, position;
};
AxisLayout LayOutAxis(int32_t extent, int32_t pane, int32_t position);
/// The scroll position that puts the view point at the middle of the pane.
int32_t CentredScroll(int32_t viewPoint, int32_t pane);

// --- hits ------------------------------------------------------------------------------------
/// The nine handle points of a view rectangle, in the order BEE_GetRectHandles gives them.
using Handles = Point16[9];
/// A handle (0..8) whose 9 x 9 square holds the click, the centre for a click inside or within 3
/// pixels of an edge, else kNoHandle.
int16_t HitTestRect(const Rect16& rect, const Handles& handles, Point16 click);

struct HitRecord {
  int16_t kind;  // HitKind
  Point16 where;
  int16_t modifiers;
  int16_t handle;  // kNoHandle, 0..8
  int16_t point;   // -1 none
  uint8_t isFeature;
};

/// The regions of the points in use, as the view shows them.
struct ViewRegions {
  int16_t count;
  bool attachHits;  // the attach points are targets (tracker with Position or Quadfit)
  Rect16 feature[4], search[4];
  Handles featureHandles[4], searchHandles[4];
  Point16 attach[4];
};
/// First hit wins: attach points, the selected point's feature and search rectangles, every
/// feature rectangle, every search rectangle.
HitRecord HitTestRegions(const ViewRegions& regions, int16_t selected, Point16 click, int16_t modifiers);

// --- edits -----------------------------------------------------------------------------------
/// Moves the rectangle (centre handle) or the edges a handle controls, none passing the opposite
/// edge; with shift the dragged edge makes the rectangle square.
void ApplyHandleDrag(int16_t handle, Fixed dx, Fixed dy, bool shift, FixRect* rect);
/// After a move: the feature back inside the item, then the search around it with 3 pixels to
/// spare (the right and bottom margins win when it is too small). True when anything moved.
bool ConstrainRegions(int16_t itemWidth, int16_t itemHeight, FixRect* feature, FixRect* search);
/// After a resize: the feature's edges inside the item, the search's at least 3 pixels beyond.
bool ConstrainResize(int16_t itemWidth, int16_t itemHeight, FixRect* feature, FixRect* search);

/// One pass of a region drag: the point as it was at the press, dragged by the image delta.
struct DragInput {
  int16_t handle;  // kNoHandle counts as the centre
  bool isFeature, shift, option;
  Fixed dx, dy;
  int16_t itemWidth, itemHeight;
};
TrackPoint DragPoint(const TrackPoint& pressed, const DragInput& in);

/// Moves the point's rectangles by delta. False, with the point unchanged, when the move would
/// take them past the layer; with option the attach point stays where it was in the image.
bool NudgePoint(TrackPoint* p, FixedPoint delta, bool option, int16_t itemWidth, int16_t itemHeight);

/// The ends of the link from feature a's centre to feature b's, each where the line leaves its
/// rectangle (image coordinates, rounded half away from zero). False when the centres coincide:
/// there is no direction, so no link.
bool RotationLinkEnds(const FixRect& a, const FixRect& b, FixedPoint* from, FixedPoint* to);
/// The chevron at the middle of a view line, pointing at its end: arms 4 pixels back and 4 to each
/// side. False for a line of no length.
bool LinkChevron(Point16 from, Point16 to, Point16* armA, Point16* tip, Point16* armB);

/// The 1:1 toggle: the zoom to go to, and whether anything is to be done.
struct ActualSizeStep {
  bool change;
  int16_t zoom;
  bool aboutSavedCentre;  // else about the pane's centre
};
ActualSizeStep NextActualSize(int16_t zoom, int16_t savedZoom);

}  // namespace orv::latchpoint
