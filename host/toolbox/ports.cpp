// SPDX-License-Identifier: MIT
// Ports: offscreen GWorlds with their own pixels, ports over pixels the host keeps, the current
// port, and the pixel maps' locks.
#include "toolbox_state.h"

namespace orv::toolbox::detail {

// The address is only a key and is not followed, so a disposed port's pointer yields null.
PortBox* FindPort(const GrafPort* port) {
  if (!port) return nullptr;
  auto it = S().ports.find(port);
  return it != S().ports.end() ? it->second.get() : nullptr;
}

// The map is keyed by port, so finding a box by its pixel map means walking all of them.
PortBox* FindPixMap(const PixMap* pm) {
  if (!pm) return nullptr;
  for (auto& [port, box] : S().ports)
    if (&box->pixmap == pm) return box.get();
  return nullptr;
}

// Compares with the address of the box's own master pointer, so a copy of that pointer kept
// elsewhere is not accepted.
PortBox* FindPixMapHandle(PixMapHandle pm) {
  if (!pm) return nullptr;
  for (auto& [port, box] : S().ports)
    if (&box->master == pm) return box.get();
  return nullptr;
}

void FreePort(PortBox* box) {
  State& s = S();
  // Everything that refers to the port is cleared before the erase below destroys the box.
  // DrawingPort relies on the current port being live or null.
  if (s.current == &box->port) s.current = nullptr;
  // The polygon outlives its port. Without this, KillPoly would later follow recordingOn into
  // freed memory.
  for (auto& [handle, poly] : s.polygons)
    if (poly->recordingOn == &box->port) poly->recordingOn = nullptr;
  box->port.magic = 0;
  ForgetPortExtras(&box->port);
  // Frees a GWorld's pixels along with the box. For a port over the host's pixels box->pixels was
  // never set, so the host's block is untouched.
  s.ports.erase(&box->port);
}

// Does not check that the port is live, because SetGWorld admits only live ports and FreePort
// clears the one it frees.
GrafPort* DrawingPort(const char* name) {
  GrafPort* port = S().current;
  if (!port) RecordFault(name, "drawing with no current port");
  return port;
}

// Starts from the overlap of portRect and the map's bounds, since a pixel outside the bounds has
// no memory: with portRect.right at 100 and bounds.right at 80, drawing stops at 80.
Canvas CanvasOf(const GrafPort* port) {
  const PixMap* pm = *port->portPixMap;
  const Rect16& p = port->portRect;
  const Rect16& b = pm->bounds;
  Clip clip{std::max<int>(p.top, b.top), std::max<int>(p.left, b.left), std::min<int>(p.bottom, b.bottom),
            std::min<int>(p.right, b.right)};
  return Canvas{pm, ClipOf(port, clip)};
}

// Builds the box for both kinds of port. It only stores base; for a GWorld the caller must then
// hand the pixels over to the box.
static PortBox* NewPortBox(const Rect16& bounds, int16_t depth, int32_t rowBytes, uint8_t* base, int16_t alphaMode,
                           bool gworld) {
  State& s = S();
  auto box = std::make_unique<PortBox>();
  // Fields not set below start at zero, among them openPoly, so a new port records no polygon.
  std::memset(&box->port, 0, sizeof box->port);
  box->pixmap = PixMap{base, rowBytes, bounds, depth, alphaMode, 0};
  box->master = &box->pixmap;
  box->gworld = gworld;
  box->id = s.nextPort++;
  GrafPort& port = box->port;
  port.magic = kPortMagic;
  // Two steps lead to the map: portPixMap points to master, and master to pixmap. All three sit in
  // one heap box, so they stay put when the box is moved into the map.
  port.portPixMap = &box->master;
  port.portRect = bounds;
  port.pnLoc = Point16{0, 0};
  port.pnSize = Point16{1, 1};
  port.fgColor = 0xFF000000u;
  port.bkColor = 0xFFFFFFFFu;
  port.owner = gworld ? kOwnedGWorld : kOwnedWorld;
  port.pnMode = kPatCopy;
  // With every bit set the pen paints solid in the fore colour.
  std::memset(port.pnPat.pat, 0xFF, sizeof port.pnPat.pat);
  PortBox* raw = box.get();
  s.ports.emplace(&raw->port, std::move(box));
  return raw;
}

}  // namespace orv::toolbox::detail

using namespace orv;
using namespace orv::toolbox::detail;

extern "C" {

// The device is always reported as null; SetGWorld only traces the one it is given.
void GetGWorld(GWorldPtr* port, GDHandle* device) {
  TRACE("GetGWorld");
  if (port) *port = S().current;
  if (device) *device = nullptr;
}

void SetGWorld(GWorldPtr port, GDHandle device) {
  TRACE("SetGWorld", "%s %s", PortName(port).c_str(), device ? "device" : "0");
  if (port && !FindPort(port)) {
    // Dropping the current port makes later drawing record a fault instead of landing on whichever
    // port was current before.
    RecordFault("SetGWorld", "not a live port; no port is current now");
    port = nullptr;
  }
  S().current = port;
}

int16_t NewGWorld(GWorldPtr* out, int16_t depth, const Rect16* bounds, void* ctab, GDHandle device, uint32_t flags) {
  const bool fail = TraceFailable("NewGWorld", "%d %s", depth, RectText(bounds).c_str());
  // Cleared before any check, so every failure leaves the caller with null.
  if (out) *out = nullptr;
  if (fail || !out || !bounds) return kQDErrMemory;
  // Widened first, as the difference of two 16-bit edges can reach 65535.
  const int32_t width = int32_t{bounds->right} - bounds->left, height = int32_t{bounds->bottom} - bounds->top;
  if (width <= 0 || height <= 0 || (depth != 1 && depth != 32)) return kQDErrMemory;
  // Must agree with the row size in Reshape: a width of 100 takes 16 bytes at depth 1 and 400 at
  // depth 32.
  const int32_t rowBytes = depth == 1 ? (width + 31) / 32 * 4 : width * 4;
  const int64_t bytes = int64_t{rowBytes} * height;
  if (bytes > kMaxWorldBytes) return kQDErrMemory;
  auto pixels = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(bytes));  // every byte written next
  // Garbage until erased, varying so that a picture read before erasing shows as one. The bytes
  // repeat every 256: the first 256 are copied on in doubling runs, far faster than byte by byte.
  const size_t size = static_cast<size_t>(bytes), period = std::min<size_t>(size, 256);
  // 7 is odd, so i * 7 passes through all 256 byte values before repeating.
  for (size_t i = 0; i < period; ++i) pixels[i] = static_cast<uint8_t>(kGarbage ^ (i * 7));
  for (size_t done = period; done < size;) {
    // A run is never longer than what is already filled, so source and target cannot overlap. For
    // 1000 bytes, done goes 256, 512, 1000.
    const size_t run = std::min(done, size - done);
    std::memcpy(&pixels[done], &pixels[0], run);
    done += run;
  }
  PortBox* box = NewPortBox(*bounds, depth, rowBytes, pixels.get(), kAlphaIgnored, true);
  // Moving the pointer leaves the block where it is, so the baseAddr stored just before stays
  // right.
  box->pixels = std::move(pixels);
  *out = &box->port;
  return 0;
}

void DisposeGWorld(GWorldPtr world) {
  TRACE("DisposeGWorld", "%s", PortName(world).c_str());
  if (!world) return;
  PortBox* box = FindPort(world);
  if (!box || !box->gworld) {
    RecordFault("DisposeGWorld", box ? "a port over pixels, not a GWorld" : "not a live GWorld");
    return;
  }
  FreePort(box);
}

// A null world returns null quietly; only a pointer that is not a live port is a fault.
PixMapHandle GetGWorldPixMap(GWorldPtr world) {
  TRACE("GetGWorldPixMap", "%s", PortName(world).c_str());
  PortBox* box = FindPort(world);
  if (world && !box) RecordFault("GetGWorldPixMap", "not a live port");
  return box ? &box->master : nullptr;
}

uint8_t LockPixels(PixMapHandle pm) {
  const bool fail = TraceFailable("LockPixels", "%s", PixMapHandleName(pm).c_str());
  if (!pm) return 0;
  PortBox* box = FindPixMapHandle(pm);
  if (!box) {
    RecordFault("LockPixels", "not a live pixel map");
    return 0;
  }
  // Tested after the lookup, so a bad handle is still reported when the trace asks for a failure.
  if (fail) return 0;
  ++box->pixmap.lockCount;
  return 1;
}

void UnlockPixels(PixMapHandle pm) {
  TRACE("UnlockPixels", "%s", PixMapHandleName(pm).c_str());
  if (!pm) return;
  PortBox* box = FindPixMapHandle(pm);
  if (!box) {
    RecordFault("UnlockPixels", "not a live pixel map");
    return;
  }
  // An unlock without a lock is ignored and the count never drops below zero.
  if (box->pixmap.lockCount > 0) --box->pixmap.lockCount;
}

}  // extern "C"

namespace orv::toolbox {

GrafPort* NewPortOverPixels(uint8_t* base, int32_t rowBytes, int32_t width, int32_t height, int16_t alphaMode) {
  TRACE("NewPortOverPixels", "%d %d %d %d", rowBytes, width, height, alphaMode);
  // The bounds start at 0 and are 16 bits wide, hence 0x7FFF. That limit is tested before width *
  // 4, which therefore cannot overflow. Rows may be longer than their pixels, and the host must
  // keep the block alive as long as the port.
  if (!base || width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF || rowBytes < width * 4) {
    RecordFault("NewPortOverPixels", "no pixels, or a size a port cannot have");
    return nullptr;
  }
  const Rect16 bounds{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
  return &NewPortBox(bounds, 32, rowBytes, base, alphaMode, false)->port;
}

void DisposePort(GrafPort* port) {
  TRACE("DisposePort", "%s", PortName(port).c_str());
  if (!port) return;
  PortBox* box = FindPort(port);
  // Each kind of port has its own call to free it: GWorlds are refused here, and DisposeGWorld
  // refuses ports over pixels.
  if (!box || box->gworld) {
    RecordFault("DisposePort", box ? "a GWorld (DisposeGWorld frees it)" : "not a live port");
    return;
  }
  FreePort(box);
}

}  // namespace orv::toolbox
