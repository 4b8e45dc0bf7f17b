// SPDX-License-Identifier: MIT
// What the keyers that draw their own control share: the CmdUiEvent frame, offscreen worlds, the
// maker of their preview records, the thumbnail geometry and record of the two-thumbnail keyers,
// the placeholder cross, the tool buttons, the thumbnail drawing and the modal eyedropper loop.
// Drawing goes through the host's toolbox layer; the host makes the window's port current before
// each event.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect_records.h"
#include "toolbox.h"

namespace orv::preview {

constexpr uint32_t kEventNewContext = 0, kEventClick = 2, kEventDrag = 3, kEventDraw = 4;
constexpr int32_t kControlsWindow = 2, kOwnArea = 2;
constexpr int32_t kToolCount = 3;
constexpr int16_t kThumbnailGap = 36;  // between the thumbnails, where the buttons sit

/// Only the effect-controls window (kind 2 in the context record) and the control's own area.
bool InOwnArea(const UiEventRecord* ui);
/// The window's port, from the context record.
GWorldPtr WindowPort(const UiEventRecord* ui);

/// The CmdUiEvent frame: makes the instance record first for a click or a draw when there is none,
/// then hands kinds 2, 3 and 4 to the effect's handlers. Returns the creation's result (0 when it
/// did not run); the handlers' results are not returned.
struct ControlHandlers {
  int32_t (*create)(EffectInput*, EffectReply*, ParamSlot**, PixelWorld*);
  void (*click)(EffectInput*, EffectReply*, ParamSlot**, UiEventRecord*);
  void (*drag)(EffectInput*, EffectReply*, ParamSlot**, UiEventRecord*);
  void (*draw)(EffectInput*, EffectReply*, ParamSlot**, UiEventRecord*);
};
int32_t EffectUiEvent(const ControlHandlers& h, EffectInput* input, EffectReply* reply, ParamSlot** params,
                      PixelWorld* output, UiEventRecord* ui);

/// The CmdUiEvent handler of an effect whose control has these handlers.
template <const ControlHandlers& Handlers>
int32_t UiEventHandler(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output,
                       UiEventRecord* ui) {
  return EffectUiEvent(Handlers, input, reply, params, output, ui);
}

/// Registration of a control in the effect-controls window, after the last parameter.
int32_t RegisterControl(EffectInput* input);

/// An offscreen world of that depth, erased; false (and *out 0) when it cannot be made. The
/// current GWorld is kept.
bool NewErasedGWorld(GWorldPtr* out, int16_t depth, const Rect16* rect);
void ReleaseGWorld(GWorldPtr world);
/// Huewindow's form of the release, which keeps the current GWorld.
void ReleaseGWorldKeepingPort(GWorldPtr world);

/// The thumbnail size for the layer in a box: scaled to fit (enlarged only where allowed), each
/// side clamped to 1..box. A layer without pixels gets 1 x 1.
void FitThumbnail(const EffectInput* input, int32_t boxWidth, int32_t boxHeight, bool enlarge, int32_t* w,
                  int32_t* h);

// The head of the two-thumbnail keyers' instance records; each record goes on with its own fields.
struct ThumbnailPair {
  uint32_t magic;
  PixelWorld sourceThumb;
  GWorldPtr sourcePort;
  GDHandle sourceDevice;
  PixelWorld resultThumb;
  GWorldPtr resultPort;
  GDHandle resultDevice;
  GWorldPtr sheet;         // the 1-bit tool-button sheet
  int32_t thumbnailsMade;  // 1 once both worlds and ports exist
  int32_t sourceFilled;    // 1 once a render copied a frame into the source thumbnail
};
static_assert(offsetof(ThumbnailPair, sourceThumb) == 4);
static_assert(offsetof(ThumbnailPair, sourcePort) == 80);
static_assert(offsetof(ThumbnailPair, resultThumb) == 88);
static_assert(offsetof(ThumbnailPair, sheet) == 172);
static_assert(offsetof(ThumbnailPair, sourceFilled) == 180);
static_assert(sizeof(ThumbnailPair) == 184);

inline ThumbnailPair* PairOf(Handle record) { return static_cast<ThumbnailPair*>(*record); }

// ---- the preview record ---------------------------------------------------------------------------

/// Where a thumbnail world and its port sit in a keyer's record (byte offsets).
struct ThumbnailSlot {
  uint16_t world, port, device;
};
/// The two thumbnails of a record that begins with a ThumbnailPair.
inline constexpr ThumbnailSlot kPairSlots[2] = {
    {offsetof(ThumbnailPair, sourceThumb), offsetof(ThumbnailPair, sourcePort), offsetof(ThumbnailPair, sourceDevice)},
    {offsetof(ThumbnailPair, resultThumb), offsetof(ThumbnailPair, resultPort), offsetof(ThumbnailPair, resultDevice)}};

/// An erased 1-bit GWorld of the record (tool-button sheet, histogram) and where it sits.
struct GWorldSlot {
  uint16_t at;
  Rect16 bounds;
};

/// The step whose failure a keyer's message names.
enum class RecordFailure { Handle, Parts, Ports };

/// A keyer's preview record: its size, its parts and where they sit, and its messages.
struct PreviewRecipe {
  uint32_t size;
  bool clearedHandle;  // NewHandleClear; otherwise NewHandle, cleared here
  bool lockWhileMade;  // HLock while the parts are made
  uint32_t magic;      // written first in the record once it is whole; 0: none
  // Thumbnails: worlds of the layer fitted into the box (FitThumbnail), each with its port.
  int32_t thumbnailCount;  // 0 or 2
  int32_t boxWidth, boxHeight;
  bool enlarge;
  int32_t worldFlags;       // newWorld's flags
  bool portWithEachWorld;   // each world's port asked right after it; otherwise all after the GWorlds
  ThumbnailSlot thumbnails[2];
  uint32_t blockSize;  // a cleared block of the keyer's own (NewPtrClear, failure 4) after the thumbnails; 0: none
  uint16_t blockAt;
  int32_t gworldCount;  // 0 to 2
  GWorldSlot gworlds[2];
  bool keptOnFailure;  // a record not made whole stays, without its magic; otherwise it is freed
  /// The message for a failed step, or nullptr for none.
  const char* (*text)(EffectInput* input, RecordFailure step);
};

/// The recipe of the two-thumbnail keyers: a record that begins with a ThumbnailPair, thumbnails
/// fitted into 120 x 90 (small layers enlarged), the tool-button sheet, freed when not made whole.
constexpr PreviewRecipe ThumbnailPairRecipe(uint32_t size, bool clearedHandle, uint32_t magic, Rect16 sheet,
                                            const char* (*text)(EffectInput*, RecordFailure)) {
  return {.size = size,
          .clearedHandle = clearedHandle,
          .lockWhileMade = false,
          .magic = magic,
          .thumbnailCount = 2,
          .boxWidth = 120,
          .boxHeight = 90,
          .enlarge = true,
          .worldFlags = 0,
          .portWithEachWorld = false,
          .thumbnails = {kPairSlots[0], kPairSlots[1]},
          .blockSize = 0,
          .blockAt = 0,
          .gworldCount = 1,
          .gworlds = {{offsetof(ThumbnailPair, sheet), sheet}},
          .keptOnFailure = false,
          .text = text};
}

/// Makes the record into instanceData of the input and the reply: the handle; the thumbnail
/// worlds; the block; the GWorlds (each tried); the ports over the worlds; the worlds into the
/// record; the magic. The first failure stops; what was made is disposed (and the record freed
/// unless it is kept), the keyer's message is shown, and its error returned (-108 for the handle
/// or a GWorld).
int32_t MakePreviewRecord(EffectInput* input, EffectReply* reply, const PreviewRecipe& recipe);

/// The source thumbnail's width and the result thumbnail's height, or 0 x 0 before they exist.
void ThumbnailSize(Handle record, int32_t* w, int32_t* h);
void SourceThumbRect(Handle record, const UiEventRecord* ui, Rect16* out);
void ResultThumbRect(Handle record, const UiEventRecord* ui, Rect16* out);
/// Tool button i between the thumbnails.
Rect16 ToolButtonRect(Handle record, const UiEventRecord* ui, int32_t i);

/// Frees the record and everything in it; instanceData becomes 0 in the reply and the input.
int32_t DisposePreview(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output);

/// A framed, crossed-out rectangle in a port (the thumbnails before the first render).
void DrawPlaceholderX(GWorldPtr port, GDHandle device, const Rect16& r);

/// "Key Color" (parameter 3) := the pixel, alpha included; marked changed.
void PickKeyColor(EffectInput* input, ParamSlot** params, const ArgbPixel* pixel);

/// The three tool buttons with their icons from the sheet, the selected one inverted.
void DrawToolButtons(Handle record, const UiEventRecord* ui, const Rect16 icons[kToolCount], int32_t selected);
/// Three buttons at any rectangles (tool buttons, tabs) drawn the same way.
void DrawButtons(Handle record, const UiEventRecord* ui, const Rect16 icons[kToolCount], const Rect16 rects[kToolCount],
                 int32_t selected);

/// The first of the rectangles holding the mouse becomes *pick (both it and the old pick flip
/// their look, and are framed again unless `reframe` is off); false when none holds it.
bool SelectTool(const UiEventRecord* ui, const Rect16 rects[kToolCount], int32_t* pick, bool reframe = true);

/// Keys the result thumbnail from the source thumbnail with the current parameters.
using KeyThumbnailFn = int32_t (*)(EffectInput*, EffectReply*, ParamSlot**, Handle record);

/// Both thumbnails framed in the window, the result keyed first once a frame was seen. A record
/// with the wrong magic gives 516 and "Magic failed in Draw Event.".
int32_t DrawThumbnails(EffectInput* input, EffectReply* reply, ParamSlot** params, UiEventRecord* ui,
                       uint32_t magic, KeyThumbnailFn key, bool erase);

/// A tool applied to a colour sampled from the source thumbnail.
using ToolFn = void (*)(EffectInput* input, ParamSlot** params, const ArgbPixel* sample);

/// The modal eyedropper: while the button stays down over the thumbnail hit, samples the source
/// thumbnail under the mouse, applies the tool and redraws. True when the tool acted.
bool EyedropperLoop(EffectInput* input, EffectReply* reply, ParamSlot** params, UiEventRecord* ui, uint32_t magic,
                    KeyThumbnailFn key, ToolFn tool);

}  // namespace orv::preview
