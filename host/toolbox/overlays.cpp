// SPDX-License-Identifier: MIT
// Offscreen ports that follow a port's size (CreateOffscreen, UpdateGWorld) and the 1-bit overlay
// worlds (SU_) whose set pixels are inverted on a port: an overlay drawn off screen and XORed with
// the one shown gives the change to invert, so moving figures never redraw what lies below them.
#include "toolbox_state.h"

namespace orv::toolbox::detail {
namespace {

// Gives a GWorld the rectangle's coordinates; a new size brings new (garbage) pixels. False when
// there is no memory for them.
bool Reshape(GrafPort* world, const Rect16& r) {
  PortBox* box = FindPort(world);
  // Only a port made by NewGWorld owns its pixels through box->pixels. One laid over the host's
  // pixels is refused, as its block is not ours to replace.
  if (!box || !box->gworld) {
    RecordFault("UpdateGWorld", "not a live GWorld");
    return false;
  }
  PixMap& pm = box->pixmap;
  const int32_t width = int32_t{r.right} - r.left, height = int32_t{r.bottom} - r.top;
  if (width <= 0 || height <= 0) return false;
  // Only the sizes are compared, so a move keeps the pixels and just gives them new coordinates:
  // going from top 0, left 0, bottom 10, right 40 to 5, 5, 15, 45 allocates nothing.
  if (width != pm.bounds.right - pm.bounds.left || height != pm.bounds.bottom - pm.bounds.top) {
    // Rows at depth 1 are padded to whole 32-bit words: a width of 33 gives (33 + 31) / 32 * 4 = 8
    // bytes.
    const int32_t rowBytes = pm.pixelSize == 1 ? (width + 31) / 32 * 4 : width * 4;
    const int64_t bytes = int64_t{rowBytes} * height;
    // Nothing in the box has changed yet, so a refusal leaves the world with its old size and
    // pixels.
    if (bytes > kMaxWorldBytes) return false;
    auto pixels = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(bytes));
    std::memset(pixels.get(), kGarbage, static_cast<size_t>(bytes));
    // The old block is freed here, so baseAddr must follow at once, and a baseAddr read before the
    // call is stale.
    box->pixels = std::move(pixels);
    pm.baseAddr = box->pixels.get();
    pm.rowBytes = rowBytes;
  }
  // Both rectangles change together because CanvasOf draws only where they overlap.
  pm.bounds = r;
  world->portRect = r;
  return true;
}

// Counts whole rows with their padding. The world must be live, since the map is used unchecked.
size_t Bytes(const GrafPort* world) {
  const PixMap* pm = PortBits(world);
  return static_cast<size_t>(pm->rowBytes) * static_cast<size_t>(pm->bounds.bottom - pm->bounds.top);
}

// Writes the whole block directly, whatever the port's clip. In a 1-bit overlay a zero bit means
// "invert nothing here".
void Clear(GrafPort* world) { std::memset(PortBits(world)->baseAddr, 0, Bytes(world)); }

// A zeroed SU_World, as left by SU_DisposeWorld or a failed SU_NewWorld, is refused here; the
// fault is recorded under the caller's name.
bool LiveWorld(const SU_World* w, const char* name) {
  if (w && w->world && FindPort(w->world)) return true;
  RecordFault(name, "not a live overlay world");
  return false;
}

}  // namespace
}  // namespace orv::toolbox::detail

using namespace orv;
using namespace orv::toolbox::detail;

extern "C" {

// The last argument is ignored. Pixels start at zero instead of the garbage NewGWorld leaves.
GWorldPtr CreateOffscreen(const Rect16* bounds, int16_t depth, int32_t) {
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, depth, bounds, nullptr, nullptr, 0) != 0) return nullptr;
  Clear(world);
  return world;
}

// The depth goes only to the trace, as Reshape keeps the world's own pixel size. After a change of
// size the pixels are garbage until the caller draws or erases.
int32_t UpdateGWorld(GWorldPtr* world, int16_t depth, const Rect16* bounds, void*, GDHandle, uint32_t) {
  const bool fail = TraceFailable("UpdateGWorld", "%s %d %s", world ? PortName(*world).c_str() : "0", depth,
                                  RectText(bounds).c_str());
  if (fail || !world || !bounds || !Reshape(*world, *bounds)) return kQDErrMemory;
  return 0;
}

int16_t SU_NewWorld(const Rect16* rect, int16_t depth, SU_World* out) {
  if (!out) return kQDErrMemory;
  *out = SU_World{};
  if (int16_t e = NewGWorld(&out->world, depth == 1 ? 1 : depth, rect, nullptr, nullptr, 0)) return e;
  Clear(out->world);
  return 0;
}

int16_t SU_UpdateWorld(SU_World* w, const Rect16* rect) {
  const bool fail = TraceFailable("SU_UpdateWorld", "%s %s", w ? PortName(w->world).c_str() : "0",
                                  RectText(rect).c_str());
  if (!LiveWorld(w, "SU_UpdateWorld") || !rect) return kQDErrMemory;
  // Copied before Reshape overwrites portRect, or the test for a new size would compare the
  // rectangle with itself.
  const Rect16 old = w->world->portRect;
  const bool resized = (old.right - old.left) != (rect->right - rect->left) ||
                       (old.bottom - old.top) != (rect->bottom - rect->top);
  // A mere move needs no memory, so a failure asked for by the trace counts only when the size
  // changes.
  if (resized && fail) return kQDErrMemory;
  if (!Reshape(w->world, *rect)) return kQDErrMemory;
  // Reshape leaves garbage in new pixels, which would show as stray inverted dots. A moved world
  // keeps its drawing.
  if (resized) Clear(w->world);
  return 0;
}

void SU_EraseWorld(SU_World* w) {
  TRACE("SU_EraseWorld", "%s", w ? PortName(w->world).c_str() : "0");
  if (LiveWorld(w, "SU_EraseWorld")) Clear(w->world);
}

// Makes the world current until SU_StopDrawingOffscreen. The record has room for one saved port,
// so each start needs its stop before the next start on the same world.
void SU_StartDrawingOffscreen(SU_World* w, int16_t erase, const Rect16* rect) {
  TRACE("SU_StartDrawingOffscreen", "%s %d %s", w ? PortName(w->world).c_str() : "0", erase, RectText(rect).c_str());
  if (!LiveWorld(w, "SU_StartDrawingOffscreen")) return;
  // Must come before SetGWorld, which replaces the current port that is being saved.
  GetGWorld(&w->savedPort, &w->savedDevice);
  if (rect) Reshape(w->world, *rect);
  SetGWorld(w->world, nullptr);
  // Done after Reshape so that new pixels are cleared too. With erase 0 the old drawing stays, or
  // garbage if the size changed.
  if (erase) Clear(w->world);
}

void SU_StopDrawingOffscreen(SU_World* w) {
  TRACE("SU_StopDrawingOffscreen", "%s", w ? PortName(w->world).c_str() : "0");
  if (!LiveWorld(w, "SU_StopDrawingOffscreen")) return;
  // The saved port may have been disposed of while the world was current. Then no port becomes
  // current, and SetGWorld has no dead pointer to report.
  SetGWorld(w->savedPort && FindPort(w->savedPort) ? w->savedPort : nullptr, w->savedDevice);
  w->savedPort = nullptr;
}

void SU_XorWorlds(const SU_World* a, const SU_World* b, SU_World* out) {
  TRACE("SU_XorWorlds", "%s %s %s", a ? PortName(a->world).c_str() : "0", b ? PortName(b->world).c_str() : "0",
        out ? PortName(out->world).c_str() : "0");
  if (!LiveWorld(a, "SU_XorWorlds") || !LiveWorld(b, "SU_XorWorlds") || !LiveWorld(out, "SU_XorWorlds")) return;
  const size_t n = Bytes(out->world);
  // Byte counts are compared, not coordinates; the result keeps the bounds that out already has.
  if (Bytes(a->world) != n || Bytes(b->world) != n || PortBits(out->world)->pixelSize != 1) {
    RecordFault("SU_XorWorlds", "overlay worlds of different sizes");
    return;
  }
  const uint8_t* pa = PortBits(a->world)->baseAddr;
  const uint8_t* pb = PortBits(b->world)->baseAddr;
  uint8_t* po = PortBits(out->world)->baseAddr;
  // A bit ends up set where the two worlds differ: 1100 and 0110 give 1010. Each byte is read
  // before it is written, so out may be a or b itself.
  for (size_t i = 0; i < n; ++i) po[i] = static_cast<uint8_t>(pa[i] ^ pb[i]);
}

// The overlay's coordinates are the port's: its pixel (h, v) inverts the port's pixel (h, v).
void SU_InvertWorldOnscreen(const SU_World* w, int16_t mode, GrafPort* port) {
  TRACE("SU_InvertWorldOnscreen", "%s %d %s", w ? PortName(w->world).c_str() : "0", mode, PortName(port).c_str());
  if (!LiveWorld(w, "SU_InvertWorldOnscreen")) return;
  if (!port || !FindPort(port)) {
    RecordFault("SU_InvertWorldOnscreen", "not a live port");
    return;
  }
  const PixMap* pm = PortBits(w->world);
  const Canvas c = CanvasOf(port);
  for (int v = pm->bounds.top; v < pm->bounds.bottom; ++v) {
    const uint8_t* row = pm->baseAddr + static_cast<ptrdiff_t>(v - pm->bounds.top) * pm->rowBytes;
    for (int h = pm->bounds.left; h < pm->bounds.right; ++h) {
      const int x = h - pm->bounds.left;
      // The highest bit of a byte is its leftmost pixel: x = 10 reads byte 1 and shifts it by 7 -
      // 2 = 5.
      if ((row[x >> 3] >> (7 - (x & 7))) & 1) Plot(c, h, v, Ink::Invert);
    }
  }
}

void SU_DisposeWorld(SU_World* w) {
  TRACE("SU_DisposeWorld", "%s", w ? PortName(w->world).c_str() : "0");
  // A second call on the same record stops here, because the first one resets it.
  if (!w || !w->world) return;
  DisposeGWorld(w->world);
  *w = SU_World{};
}

}  // extern "C"
