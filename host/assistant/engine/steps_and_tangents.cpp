// SPDX-License-Identifier: MIT
// Frame steps and counts on the composition's grid, layer durations, key tangents on stream
// copies, stream texts, list item writes and locks, handle locks and the cursor.
#include <cstdio>
#include <cstring>

#include "host_api_curves.h"
#include "host_state.h"

namespace orv::host::assist {
namespace {

// Does frame and duration arithmetic in whole numbers, edits key tangents, and serves stream
// texts, list items and cursors. Time results are a value and a scale, and those that do not fit
// 32 bits are refused with kHostErrTime. CopyKey guards both tangent setters: an unknown stream or
// key gives null, while a host-owned stream is reported but still edited. Apart from the two
// cursor functions, the exported calls stop when Enter returns non-zero. Cursors are handed out as
// pointers to static master pointers, and their addresses are their identity.
Stream* CopyKey(TDB_StreamH handle, int16_t key) {
  Stream* s = FindStream(handle);
  if (!s || key < 0 || key >= int32_t(s->value.keys.size())) return nullptr;
  if (s->owner == Owner::Host) Problem("key tangents set on a live stream (not undoable)");
  return s;
}

// Streams without a unit give an empty text, never null, because BEE_GetStreamText prints the
// result unchecked.
const char* UnitsOf(int16_t stream) {
  switch (stream) {
    case kAnchorStream:
    case kPositionStream: return "pixels";
    case kScaleStream: return "%";
    case kRotationStream: return "degrees";
    default: return "";
  }
}

gp::Cursor gWatch{};
// A cursor handle is the address of a pointer to the cursor, so that pointer needs static storage
// as well.
gp::Cursor* gWatchMaster = &gWatch;
gp::Cursor gCross{};  // cursor 2
gp::Cursor* gCrossMaster = &gCross;
// The host's own cursors (G_cursors), told apart by their addresses.
gp::Cursor gHostCursors[gp::kHostCursorCount] = {};
// Written out by hand for sixteen cursors, like G_cursors below. A larger kHostCursorCount would
// leave null entries at the end of both tables.
gp::Cursor* gHostCursorMasters[gp::kHostCursorCount] = {
    &gHostCursors[0], &gHostCursors[1], &gHostCursors[2], &gHostCursors[3], &gHostCursors[4], &gHostCursors[5],
    &gHostCursors[6], &gHostCursors[7], &gHostCursors[8], &gHostCursors[9], &gHostCursors[10], &gHostCursors[11],
    &gHostCursors[12], &gHostCursors[13], &gHostCursors[14], &gHostCursors[15]
};

// Compares addresses because the contents cannot tell these cursors apart: the host's own all
// start as zeros.
std::string CursorName(const gp::Cursor* cursor) {
  if (cursor == &gp::qd.arrow) return "arrow";
  if (cursor == &gWatch) return "watch";
  if (cursor == &gCross) return "cross";
  for (int i = 0; i < gp::kHostCursorCount; ++i)
    if (cursor == &gHostCursors[i]) return "G_cursors[" + std::to_string(i) + "]";
  return "other";
}

}  // namespace
}  // namespace orv::host::assist

using namespace orv::host::assist;

namespace orv::gp {
QDGlobals qd{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
             {},
             1,
             {0, 0, 0, 0, 0, 0, 0, 0},
             {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};  // black, the arrow, the seed, white, gray
CursHandle G_cursors[kHostCursorCount] = {
    &gHostCursorMasters[0], &gHostCursorMasters[1], &gHostCursorMasters[2], &gHostCursorMasters[3],
    &gHostCursorMasters[4], &gHostCursorMasters[5], &gHostCursorMasters[6], &gHostCursorMasters[7],
    &gHostCursorMasters[8], &gHostCursorMasters[9], &gHostCursorMasters[10], &gHostCursorMasters[11],
    &gHostCursorMasters[12], &gHostCursorMasters[13], &gHostCursorMasters[14], &gHostCursorMasters[15]
};
}

extern "C" {

// Durations scale by the layer's stretch; a reversed layer's durations stay positive.
int32_t BEE_CompToLayerDuration(BEE_LayerH layerH, const TDB_TimeRecord* in, TDB_TimeRecord* out) {
  if (int32_t e = Enter("BEE_CompToLayerDuration", "%p, %s", (void*)layerH, T(in).c_str())) return e;
  const Layer* layer = FindLayer(layerH);
  if (!layer || !in || !out) return kHostErrParam;
  // Widened before the sign is flipped, so the lowest int32 does not overflow. It is not 0, since
  // project validation refuses that.
  const int64_t num = layer->stretch.num < 0 ? -int64_t{layer->stretch.num} : layer->stretch.num;
  const TDB_TimeRecord x = *in;
  // x * den / num, in x's scale when exact there, else in the scale x.scale * num.
  const int64_t scaled = int64_t{x.timeValue} * layer->stretch.den;
  // With stretch 200/100, 10/600 scales to 1000, which 200 divides, giving 5/600. For 5/600 the
  // 500 does not divide, so the answer becomes 500/120000, the same length on a finer scale.
  if (scaled % num == 0 && scaled / num >= INT32_MIN && scaled / num <= INT32_MAX) {
    *out = {int32_t(scaled / num), x.timeScale};
    return 0;
  }
  const int64_t scale = int64_t{x.timeScale} * num;
  if (scaled < INT32_MIN || scaled > INT32_MAX || scale > int64_t{UINT32_MAX}) return kHostErrTime;
  *out = {int32_t(scaled), uint32_t(scale)};
  return 0;
}

int32_t BEE_GetItemStepTime(BEE_ItemH item, int32_t selector, const TDB_TimeRecord* in, TDB_TimeRecord* out) {
  if (int32_t e = Enter("BEE_GetItemStepTime", "%p, %d, %s", (void*)item, selector, T(in).c_str())) return e;
  const Comp* comp = FindComp(item);
  if (!comp || !in || !out || in->timeScale == 0 || (selector != 0 && selector != 1)) return kHostErrParam;
  const TDB_TimeRecord fd = comp->record.frameDuration;
  // frames = in / fd = (value * fd.scale) / (scale * fd.value), exactly.
  const int64_t num = int64_t{in->timeValue} * fd.timeScale, den = int64_t{in->timeScale} * fd.timeValue;
  // Rounds down for negative times as well, where plain division would round towards zero and pick
  // the wrong frame.
  const int64_t below = FloorDiv(num, den);
  // Selector 0 gives the next frame and 1 the previous one, never the time itself. At 1/30 s per
  // frame, 40/600 is exactly frame 2 and gives 3 or 1; 50/600 lies between frames 2 and 3 and
  // gives 3 or 2.
  const int64_t frame = selector == 0 ? below + 1 : (num % den == 0 ? below - 1 : below);
  int64_t value = 0;
  // The frame number can be far beyond 32 bits, so the product is checked for overflow before its
  // range.
  if (__builtin_mul_overflow(frame, int64_t{fd.timeValue}, &value) || value < INT32_MIN || value > INT32_MAX)
    return kHostErrTime;
  *out = {int32_t(value), fd.timeScale};
  return 0;
}

int32_t TDB_CountFrames(const TDB_TimeRecord* duration, const TDB_TimeRecord* frame, int32_t, int32_t* out) {
  if (int32_t e = Enter("TDB_CountFrames", "%s, %s", T(duration).c_str(), T(frame).c_str())) return e;
  if (!duration || !frame || !out || duration->timeScale == 0 || frame->timeScale == 0 || frame->timeValue <= 0 ||
      duration->timeValue < 0)
    return kHostErrParam;
  // Counts the frame starts from 0 up to and including the duration's end: 1 second at 1/30 gives
  // 30 + 1 = 31, and a duration of 0 gives 1. Negative input was refused above, so the division
  // rounds down.
  const int64_t count = int64_t{duration->timeValue} * frame->timeScale /
                            (int64_t{duration->timeScale} * frame->timeValue) + 1;
  if (count > INT32_MAX) return kHostErrTime;
  *out = int32_t(count);
  return 0;
}

// Per dimension, a handle x seconds and y value units from the key: the key's velocity is y / x.
int32_t TDB_SetKeyTangentsF(TDB_StreamH handle, int16_t key, int32_t, const double* inX, const double* inY,
                            const double* outX, const double* outY) {
  if (int32_t e = Enter("TDB_SetKeyTangentsF", "%p, %d", (void*)handle, key)) return e;
  Stream* s = CopyKey(handle, key);
  if (!s) return kHostErrParam;
  KeyShape& shape = s->value.keys[size_t(key)].EditShape();
  for (int d = 0; d < s->value.dimensions; ++d) {
    // A side changes only when both its arrays are given. A handle of 0.5 s and 10 units gives 20
    // per second, and so does -0.5 with -10, as the signs cancel. A handle with no width gives
    // velocity 0 instead of a division by zero.
    if (inX && inY) shape.inVelocity[d] = inX[d] != 0 ? inY[d] / inX[d] : 0;
    if (outX && outY) shape.outVelocity[d] = outX[d] != 0 ? outY[d] / outX[d] : 0;
  }
  return 0;
}

// Stores the offsets as given, for TDB_GetKeySpaceTangentsF to read back; a null array leaves its
// side unchanged.
int32_t TDB_SetKeySpaceTangentsF(TDB_StreamH handle, int16_t key, int32_t, const double* in, const double* out) {
  if (int32_t e = Enter("TDB_SetKeySpaceTangentsF", "%p, %d", (void*)handle, key)) return e;
  Stream* s = CopyKey(handle, key);
  if (!s) return kHostErrParam;
  KeyShape& shape = s->value.keys[size_t(key)].EditShape();
  for (int d = 0; d < s->value.dimensions; ++d) {
    if (in) shape.inTangent[d] = in[d];
    if (out) shape.outTangent[d] = out[d];
  }
  return 0;
}

int32_t BEE_GetStreamText(BEE_LayerH layerH, int16_t index, int32_t selector, orv::gp::StreamTextBlock* block) {
  if (int32_t e = Enter("BEE_GetStreamText", "%p, %d, %d", (void*)layerH, index, selector)) return e;
  Layer* layer = FindLayer(layerH);
  if (!layer || !block || !layer->streams.count(index)) return kHostErrParam;
  const Stream* s = layer->streams[index];
  // Clears the whole block so that names of dimensions the stream lacks read as empty.
  std::memset(block, 0, sizeof *block);
  std::snprintf(block->name, sizeof block->name, "%s", s->value.name.c_str());
  std::snprintf(block->units, sizeof block->units, "%s", UnitsOf(index));
  static const char* const kAxes[4] = {"X", "Y", "Z", "W"};
  // Project validation limits a stream to four dimensions, which matches the four axis names.
  for (int d = 0; d < s->value.dimensions; ++d)
    std::snprintf(block->dimensionNames[d], sizeof block->dimensionNames[d], "%s", kAxes[d]);
  return 0;
}

int32_t LIST_SetItem(const void* item, int32_t index, LIST_H handle, int32_t) {
  if (int32_t e = Enter("LIST_SetItem", "%p, %d", (void*)handle, index)) return e;
  List* list = FindList(handle);
  if (!list || !item) return kHostErrParam;
  // -1 means the last item. On an empty list it stays -1 and the range check refuses it.
  if (index == -1) index = list->count() - 1;
  if (index < 0 || index >= list->count()) return kHostErrParam;
  // The caller must supply itemSize bytes. The list's length stays the same, so no Sync follows.
  std::memcpy(list->at(index), item, list->itemSize);
  return 0;
}

int32_t LIST_Lock(int32_t, LIST_H handle) {
  if (int32_t e = Enter("LIST_Lock", "%p", (void*)handle)) return e;
  List* list = FindList(handle);
  if (!list) return kHostErrParam;
  // A count, so locks can nest; while it is above 0, BEE_SelectKeyframe refuses to add keys to the
  // list.
  ++list->locks;
  return 0;
}

// Every id other than 2 gets the watch, so the handle is never null.
orv::gp::CursHandle _GetCursor(int16_t id) {
  Log("_GetCursor", "%d", id);
  return id == 2 ? &gCrossMaster : &gWatchMaster;
}

// Only logs which cursor was asked for; nothing is drawn or remembered.
void _SetCursor(const orv::gp::Cursor* cursor) {
  Log("_SetCursor", "%s", CursorName(cursor).c_str());
}

}  // extern "C"
