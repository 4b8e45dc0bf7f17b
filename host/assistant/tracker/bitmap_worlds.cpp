// SPDX-License-Identifier: MIT
// Bitmap worlds of 32-bit ArgbPixel pixels, the effect routines the tracker borrows on them (copy,
// sampler, blur) and the Fixed and rectangle maths.
#include <algorithm>
#include <cstring>

#include "host_api_tracker.h"
#include "host_state.h"
#include "numeric.h"
#include "toolbox.h"

namespace orv::host::assist {
namespace {

// Handles are looked up as map keys and not dereferenced, so a disposed or foreign one gives null.
BitmapWorld* FindWorld(const void* handle) {
  const auto it = H().worlds.find(handle);
  return it == H().worlds.end() ? nullptr : it->second.get();
}

// A world over a port has its pixels in the port, and its own vector stays empty. A world of zero
// size has no pixels, so callers must expect null.
uint8_t* PixelsOf(BitmapWorld& w) {
  if (w.port) return PortBits(w.port)->baseAddr;
  return w.pixels.empty() ? nullptr : w.pixels.data();
}

// The pixel map CopyBits reads or writes: the port's own, or one over the world's pixels.
PixMap PixMapOf(BitmapWorld& w) {
  if (w.port) return *PortBits(w.port);
  PixMap pm{};
  pm.baseAddr = PixelsOf(w);
  pm.rowBytes = w.record.rowBytes;
  // The bounds start at 0, 0 whatever rectangle the world was made from, because only its width
  // and height are kept. Rectangles given to BM_Blit are therefore relative to the world's own
  // corner.
  pm.bounds = Rect16{0, 0, w.record.height, w.record.width};
  pm.pixelSize = 32;
  pm.alphaMode = kAlphaOverBlack;
  return pm;
}

void SetSize(BitmapWorld& w, int32_t width, int32_t height) {
  w.record.width = int16_t(width);
  w.record.height = int16_t(height);
  // Four bytes a pixel in a 16-bit field is why the callers refuse widths above 8191: 8191 * 4 is
  // 32764, while 8192 * 4 would be 32768 and no longer fit.
  w.record.rowBytes = int16_t(width * 4);
}

// Locks are counted, and the base address is published in the record on each one. The purged mark
// is told once: a reporting lock hands it over and clears it, while a lock that does not report
// leaves it for a later one.
int32_t Lock(BitmapWorld& w, bool report, bool* purged) {
  ++w.locks;
  w.record.baseAddr = PixelsOf(w);
  *purged = report && w.purged;
  if (report) w.purged = false;
  return 0;
}

int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

int32_t LiveBitmapWorlds() { return int32_t(H().worlds.size()); }

bool PurgeWorldPixels(BM_WorldH handle) {
  BitmapWorld* w = FindWorld(handle);
  // Locked pixels may be in use through the published address, and a port's pixels are not the
  // world's to discard, so both are refused.
  if (!w || w->locks > 0 || w->port) return false;
  // The buffer keeps its size and address, but the old picture is overwritten. The next reporting
  // lock tells the module that it must draw again.
  std::fill(w->pixels.begin(), w->pixels.end(), uint8_t(0xA5));
  w->purged = true;
  return true;
}

void SetPixelServices(const PixelServices& services) { H().pixels = services; }

}  // namespace orv::host::assist

using namespace orv::host::assist;
using namespace orv;

extern "C" {

// A cleared world of the rectangle's size, or a world over a port; its base address shows while its
// pixels are locked.
int32_t BM_NewWorld(void* port, int32_t flags, const Rect16* rect, int32_t depth, int32_t, int32_t, BM_WorldH* out) {
  if (int32_t e = Enter("BM_NewWorld", "%p, %d, {%d, %d, %d, %d}, %d", port, flags, rect ? rect->top : 0,
                        rect ? rect->left : 0, rect ? rect->bottom : 0, rect ? rect->right : 0, depth))
    return e;
  if (!out) return kHostErrParam;
  auto world = std::make_unique<BitmapWorld>();
  if (port) {
    auto* p = static_cast<GrafPort*>(port);
    // The mark is checked before anything else in the port is used, since the argument arrives as
    // an untyped pointer.
    if (p->magic != kPortMagic) return kHostErrParam;
    // The port is borrowed, not copied: PixelsOf goes through this pointer each time, so the port
    // has to outlive the world.
    world->port = p;
    const PixMap* pm = PortBits(p);
    world->record.width = int16_t(pm->bounds.right - pm->bounds.left);
    world->record.height = int16_t(pm->bounds.bottom - pm->bounds.top);
    world->record.rowBytes = int16_t(pm->rowBytes);
  } else {
    if (!rect || depth != 32) return kHostErrParam;
    // The edges are widened before the subtraction, so a rectangle from -20000 to 20000 gives
    // 40000 instead of overflowing 16 bits.
    const int32_t w = int32_t(rect->right) - rect->left, h = int32_t(rect->bottom) - rect->top;
    if (w < 0 || h < 0 || w > 8191) return kHostErrParam;
    // Pixels the process cannot give (8191 x 65535 take 2 GB) are the routine's failure.
    if (int32_t e = WithinMemory([&] {
          // The product is taken in size_t, as the largest size accepted does not fit a signed
          // 32-bit byte count.
          world->pixels.assign(size_t(w) * size_t(h) * 4, 0);
          return 0;
        }))
      return e;
    SetSize(*world, w, h);
  }
  *out = world->handle();
  // std::move is only a cast, so the handle is still read from a live world before the assignment
  // takes the pointer over.
  H().worlds[world->handle()] = std::move(world);
  return 0;
}

int32_t BM_LockPixels(int32_t report, BM_WorldH handle, int32_t) {
  if (int32_t e = Enter("BM_LockPixels", "%d, %p", report, (void*)handle)) return e;
  BitmapWorld* w = FindWorld(handle);
  if (!w) return kHostErrParam;
  bool purged = false;
  Lock(*w, report == 1, &purged);
  // The pixels are locked even when the answer is kBMPurged, so the caller owes a BM_UnlockPixels
  // in that case too.
  return purged ? kBMPurged : 0;
}

int32_t BM_LoadLockPixels(int32_t report, BM_WorldH handle, int32_t, uint8_t* purged) {
  if (int32_t e = Enter("BM_LoadLockPixels", "%d, %p", report, (void*)handle)) return e;
  BitmapWorld* w = FindWorld(handle);
  if (!w || !purged) return kHostErrParam;
  bool was = false;
  // Same lock as in BM_LockPixels, but the purged state comes back through the out parameter and
  // the result stays 0.
  Lock(*w, report == 1, &was);
  *purged = was;
  return 0;
}

int32_t BM_UpdateWorld(void*, const Rect16* rect, int32_t, int32_t, int32_t, BM_WorldH handle) {
  if (int32_t e = Enter("BM_UpdateWorld", "{%d, %d, %d, %d}, %p", rect ? rect->top : 0, rect ? rect->left : 0,
                        rect ? rect->bottom : 0, rect ? rect->right : 0, (void*)handle))
    return e;
  BitmapWorld* w = FindWorld(handle);
  if (!w || w->port || !rect) return kHostErrParam;
  const int32_t width = int32_t(rect->right) - rect->left, height = int32_t(rect->bottom) - rect->top;
  if (width < 0 || height < 0 || width > 8191) return kHostErrParam;
  // Pixels the process cannot give leave the world as it was.
  if (int32_t e = WithinMemory([&] {
        // The old picture is not carried over. Every byte becomes 0xA5, unlike the zeros of
        // BM_NewWorld, so the caller has to draw or clear the whole world before using it.
        w->pixels.assign(size_t(width) * size_t(height) * 4, uint8_t(0xA5));
        return 0;
      }))
    return e;
  SetSize(*w, width, height);
  // The new size may have moved the buffer, so a locked world needs its published address renewed.
  // An address the module read earlier must be read again.
  if (w->locks > 0) w->record.baseAddr = PixelsOf(*w);
  return 0;
}

int32_t BM_ClearWorldToZeros(BM_WorldH handle) {
  if (int32_t e = Enter("BM_ClearWorldToZeros", "%p", (void*)handle)) return e;
  BitmapWorld* w = FindWorld(handle);
  if (!w) return kHostErrParam;
  // Going through the pixel map clears a port's pixels as well as the world's own. A world without
  // pixels has a null address and counts as cleared.
  const PixMap pm = PixMapOf(*w);
  if (pm.baseAddr)
    for (int32_t y = 0; y < w->record.height; ++y)
      std::memset(pm.baseAddr + size_t(y) * size_t(pm.rowBytes), 0, size_t(pm.rowBytes));
  return 0;
}

// Every mode copies: the frame is the only thing blitted.
int32_t BM_Blit(BM_WorldH source, BM_WorldH destination, const Rect16* sourceRect, const Rect16* destinationRect,
                int32_t mode) {
  if (int32_t e = Enter("BM_Blit", "%p, %p, {%d, %d, %d, %d}, {%d, %d, %d, %d}, %d", (void*)source,
                        (void*)destination, sourceRect ? sourceRect->top : 0, sourceRect ? sourceRect->left : 0,
                        sourceRect ? sourceRect->bottom : 0, sourceRect ? sourceRect->right : 0,
                        destinationRect ? destinationRect->top : 0, destinationRect ? destinationRect->left : 0,
                        destinationRect ? destinationRect->bottom : 0, destinationRect ? destinationRect->right : 0,
                        mode))
    return e;
  BitmapWorld* s = FindWorld(source);
  BitmapWorld* d = FindWorld(destination);
  if (!s || !d || !sourceRect || !destinationRect) return kHostErrParam;
  const PixMap from = PixMapOf(*s);
  if (d->port) {
    CopyBits(&from, PortBits(d->port), sourceRect, destinationRect, kSrcCopy, nullptr);
  } else {
    const PixMap to = PixMapOf(*d);
    // The map is a local copy, but its base address is the world's own, so the copy lands in the
    // destination's pixels.
    CopyBits(&from, &to, sourceRect, destinationRect, kSrcCopy, nullptr);
  }
  return 0;
}

int32_t BM_UnlockPixels(BM_WorldH handle) {
  const int32_t e = Enter("BM_UnlockPixels", "%p", (void*)handle);
  BitmapWorld* w = FindWorld(handle);
  // A failure code from Enter does not stop the unlock; it is only returned afterwards. The lock
  // count stays balanced even then. Unlocking a world that is not locked is refused, so the count
  // cannot go below zero.
  if (!w || w->locks == 0) return e ? e : kHostErrParam;
  // The address disappears with the last lock only: after two locks, the first unlock leaves it in
  // place.
  if (--w->locks == 0) w->record.baseAddr = nullptr;
  return e;
}

int32_t BM_DisposeWorld(BM_WorldH handle) {
  const int32_t e = Enter("BM_DisposeWorld", "%p", (void*)handle);
  if (!FindWorld(handle)) return e ? e : kHostErrParam;
  // The world goes whatever its lock count and even when Enter gave a failure code, so a module
  // that only passes the error on leaves nothing in the ledger.
  H().worlds.erase(handle);
  return e;
}

uint8_t* BMp_GetPixBaseAddr(BM_WorldH handle) {
  Log("BMp_GetPixBaseAddr", "%p", (void*)handle);
  BitmapWorld* w = FindWorld(handle);
  // The address is given whether or not the pixels are locked, unlike the one in the record.
  return w ? PixelsOf(*w) : nullptr;
}

// The source rectangle (the whole source when null) into the whole destination, which must have
// its size; what lies outside the source becomes transparent black.
int32_t PF_WorldCopy(int32_t, BM_WorldH source, BM_WorldH destination, const Rect16* rect, int32_t) {
  if (int32_t e = Enter("PF_WorldCopy", "%p, %p, %s", (void*)source, (void*)destination,
                        rect ? (std::to_string(rect->top) + "," + std::to_string(rect->left) + "," +
                                std::to_string(rect->bottom) + "," + std::to_string(rect->right)).c_str()
                             : "whole"))
    return e;
  BitmapWorld* s = FindWorld(source);
  BitmapWorld* d = FindWorld(destination);
  if (!s || !d) return kHostErrParam;
  const Rect16 r = rect ? *rect : Rect16{0, 0, s->record.height, s->record.width};
  const int32_t w = int32_t(r.right) - r.left, h = int32_t(r.bottom) - r.top;
  // Nothing is scaled, so the rectangle must match the destination exactly. It may still reach
  // past the source's edges.
  if (w != d->record.width || h != d->record.height) return kHostErrParam;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Source coordinates can be negative: with left at -1, the first column reads sx = -1 and is
      // cleared, and the second reads source column 0.
      const int32_t sx = r.left + x, sy = r.top + y;
      uint8_t* out = &d->pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
      if (sx < 0 || sy < 0 || sx >= s->record.width || sy >= s->record.height) std::memset(out, 0, 4);
      else if (s != d) std::memcpy(out, &s->pixels[(size_t(sy) * size_t(s->record.width) + size_t(sx)) * 4], 4);
    }
  return 0;
}

int32_t PF_MakeBMIntoPF(BM_WorldH handle, int32_t, PixelWorld* out) {
  if (int32_t e = Enter("PF_MakeBMIntoPF", "%p", (void*)handle)) return e;
  BitmapWorld* w = FindWorld(handle);
  if (!w || !out) return kHostErrParam;
  std::memset(out, 0, sizeof *out);
  // The PixelWorld only borrows the pixels, and no lock is taken. Resizing or disposing of the
  // world leaves this pointer stale.
  out->data = reinterpret_cast<ArgbPixel*>(PixelsOf(*w));
  out->rowBytes = w->record.rowBytes;
  out->width = w->record.width;
  out->height = w->record.height;
  out->extent = Rect16{0, 0, w->record.height, w->record.width};
  return 0;
}

// The effect host's sampler. Called for every pixel of every sub-pixel candidate, so it is
// neither logged nor counted among the calls that can fail.
int32_t PF_SubpixelSample_Premul(int32_t, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
  const PixelServices& p = H().pixels;
  // The sampler comes from SetPixelServices; until one is set, each call is refused and the output
  // pixel stays untouched.
  if (!p.sample || !spec || !spec->world || !out) return kHostErrParam;
  *out = p.sample(*spec->world, x, y);
  return 0;
}

int32_t PF_GetCallbackBlock(int32_t quality, int32_t, UtilityTable* out) {
  if (int32_t e = Enter("PF_GetCallbackBlock", "%d", quality)) return e;
  if (!out) return kHostErrParam;
  // The table is handed back all zero, with no entry filled in.
  std::memset(out, 0, sizeof *out);
  return 0;
}

// Mode 111: the effect host's blur on all four channels, in place. Running out of memory (an
// injected -108) is shown as the effects show it: OutShowMessage in the reply.
int32_t PF_FastBlur_Premul(EffectInput* input, EffectReply* reply, double radius, void* progress, int32_t mode,
                           PixelWorld* world) {
  if (int32_t e = Enter("PF_FastBlur_Premul", "%g, %d", radius, mode)) {
    // Only the memory error raises the flag; other codes from Enter are returned without touching
    // the reply.
    if (e == kHostErrMemory && reply) reply->outFlags |= OutShowMessage;
    return e;
  }
  const PixelServices& p = H().pixels;
  if (!input || !reply || !progress || !world || mode != 111 || !p.blur) return kHostErrParam;
  // A radius of zero or an empty world is a success that leaves the pixels alone.
  if (radius > 0 && world->width > 0 && world->height > 0 && world->data) p.blur(*world, radius);
  return 0;
}

// Rounded to the nearest, saturating.
Fixed M_FixMul(Fixed a, Fixed b) {
  Log("M_FixMul", "0x%08X, 0x%08X", uint32_t(a), uint32_t(b));
  // The 64-bit product has 32 fraction bits. Adding 0x8000, half of the last place kept, before
  // the shift does the rounding: 0x18000 * 0x18000 (1.5 squared) gives 0x24000, or 2.25. Exact
  // halves go upward, so 1 * 0x8000 gives 1 and -1 * 0x8000 gives 0.
  return Saturate((int64_t{a} * int64_t{b} + 0x8000) >> 16);
}

// Truncated toward zero; a division by zero saturates with the sign of the dividend.
Fixed M_FixDiv(Fixed a, Fixed b) {
  Log("M_FixDiv", "0x%08X, 0x%08X", uint32_t(a), uint32_t(b));
  // Zero divided by zero counts as positive and gives INT32_MAX.
  if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
  // Widening before the shift keeps the upper bits of the dividend. 1.0 / 3.0 is 0x100000000 /
  // 0x30000, which gives 0x5555.
  return Saturate((int64_t{a} << 16) / int64_t{b});
}

void M_Rect2FixedRect(const Rect16* rect, Fixed* out) {
  Log("M_Rect2FixedRect", "%s", "");
  // The output order is left, top, right, bottom, unlike Rect16, which starts with top. Each
  // coordinate becomes 16.16, so 3 turns into 0x30000.
  out[0] = int32_t(rect->left) << 16;
  out[1] = int32_t(rect->top) << 16;
  out[2] = int32_t(rect->right) << 16;
  out[3] = int32_t(rect->bottom) << 16;
}

// The intersection; an empty one is {0, 0, 0, 0} and answers 0.
uint8_t M_SectRect(const Rect16* a, const Rect16* b, Rect16* out) {
  Log("M_SectRect", "%s", "");
  // The result is built in a local first, so out may be the same rectangle as a or b.
  Rect16 r{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
           std::min(a->right, b->right)};
  // Rectangles that only touch do not intersect: columns 0 to 10 and 10 to 20 give left 10 and
  // right 10, which is empty.
  const bool some = r.left < r.right && r.top < r.bottom;
  *out = some ? r : Rect16{0, 0, 0, 0};
  return some;
}

void M_OffsetRect(Rect16* rect, int16_t dh, int16_t dv) {
  Log("M_OffsetRect", "%d, %d", dh, dv);
  // Opposite edges move by the same amount, dh across and dv down, so the size is kept.
  rect->left = int16_t(rect->left + dh);
  rect->right = int16_t(rect->right + dh);
  rect->top = int16_t(rect->top + dv);
  rect->bottom = int16_t(rect->bottom + dv);
}

}  // extern "C"
