// SPDX-License-Identifier: MIT
// The host's UtilityTable: the routines an effect reaches through `utils`. A slot this host does
// not provide traps with a message naming it, so a module never runs on into garbage.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "effect_host.h"
#include "iterate.h"
#include "routines.h"

namespace orv::host {
namespace {

// Builds the table of function pointers that an effect calls through. FillUtilityTable points
// slots at small adapters or at traps, then calls the Install functions, which may replace a trap
// with a working routine. The adapters find their session from an argument or through
// EffectSession::Current(), and where they call Enter, a nonzero result goes straight back to the
// effect. Both iterate slots lead to IteratePixels, which clips the area to the destination and
// leaves the pixel loop to WalkRows. A nonzero result from a progress report or a kernel ends that
// loop and is returned unchanged.
const char* SlotName(int offset) {
  switch (offset) {
    case 0x04: return "sample";
    case 0x08: return "sampleArea";
    case 0x18: return "blendWorlds";
    case 0x20: return "copyWorld";
    case 0x24: return "fillWorld";
    case 0x30: return "convertWorld";
    case 0x38: return "newWorld";
    case 0x3c: return "worldPort";
    case 0x40: return "disposeWorld";
    case 0x4c: return "transferWorld";
    case 0x58: return "lockHandle";
    case 0x5c: return "unlockHandle";
    case 0x64: return "getRoutine";
    case 0x68: return "hostTable";
    case 0xbc: return "rgbToHls";
    case 0xc0: return "hlsToRgb";
    case 0xc4: return "rgbToYiq";
    case 0xcc: return "luminance";
    case 0xd0: return "hue";
    case 0xd4: return "lightness";
    case 0xd8: return "saturation";
    default: return "an unused slot";
  }
}

// The offset is a template argument, so each slot gets a function of its own that knows which slot
// was called without being passed anything.
template <int Offset>
void Trap() {
  std::fprintf(stderr, "orvane host: the effect called %s (utility slot 0x%02x), which this host does not provide\n",
               SlotName(Offset), Offset);
  std::abort();
}

template <int Offset, class Fn>
void SetTrap(Fn& slot) {
  // The cast lets one parameterless function fill slots of differing signatures: Trap reads no
  // arguments and ends in abort, so it never has to produce a result.
  slot = reinterpret_cast<Fn>(&Trap<Offset>);
}

Handle NewHandleSlot(uint32_t size) { return EffectSession::Current()->NewHandle(size); }

int32_t DisposeHandleSlot(Handle h) {
  EffectSession::Current()->DisposeHandle(h);
  return 0;
}

// Blocks never move in this host, so a lock only needs to be a handle the host gave.
int32_t LockHandleSlot(Handle h) {
  EffectSession& s = *EffectSession::Current();
  if (int32_t err = s.Enter(RoutineLockHandle)) return err;
  // A foreign handle is recorded as a fault, but the call still returns 0 and the effect runs on.
  if (!s.OwnsHandle(h)) s.instrumentation().faults.push_back("lockHandle of a handle the host did not give");
  return 0;
}

// Unlike the lock, this does not go through Enter, so the effect always gets 0 back.
int32_t UnlockHandleSlot(Handle h) {
  EffectSession& s = *EffectSession::Current();
  if (!s.OwnsHandle(h)) s.instrumentation().faults.push_back("unlockHandle of a handle the host did not give");
  return 0;
}

// The std functions are overloaded; these wrappers each have one fixed double signature whose
// address can go in a slot.
double Atan2(double y, double x) { return std::atan2(y, x); }
double Cos(double v) { return std::cos(v); }
double Exp(double v) { return std::exp(v); }
double Fmod(double a, double b) { return std::fmod(a, b); }
double Hypot(double a, double b) { return std::hypot(a, b); }
double Log(double v) { return std::log(v); }
double Pow(double a, double b) { return std::pow(a, b); }
double Sin(double v) { return std::sin(v); }
double Sqrt(double v) { return std::sqrt(v); }

int32_t Sprintf(char* dst, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The variable arguments can only be passed on as a va_list. The result is the number of
  // characters written without the terminator, or negative on failure.
  const int n = std::vsprintf(dst, format, args);
  va_end(args);
  return n;
}

char* Strcpy(char* dst, const char* src) { return std::strcpy(dst, src); }

int32_t IterateSlot(EffectInput* input, int32_t base, int32_t total, PixelWorld* src, const Rect16* area,
                    void* refcon, PixelKernel kernel, PixelWorld* dst) {
  EffectSession& s = EffectSession::FromInput(input);
  if (int32_t err = s.Enter(RoutineIterate, [&] { return "progress " + std::to_string(base) + "/" + std::to_string(total); }))
    return err;
  // A zero origin pairs destination pixel (x, y) with source pixel (x, y).
  return IteratePixels(s, base, total, src, area, Point16{0, 0}, refcon, kernel, dst);
}

int32_t IterateOriginSlot(EffectInput* input, int32_t base, int32_t total, PixelWorld* src, const Rect16* area,
                          const Point16* origin, void* refcon, PixelKernel kernel, PixelWorld* dst) {
  EffectSession& s = EffectSession::FromInput(input);
  // A null origin counts as (0, 0), which gives the same pairing as the plain iterate slot.
  const Point16 o = origin != nullptr ? *origin : Point16{0, 0};
  if (int32_t err = s.Enter(RoutineIterateOrigin, [&] {
        return "progress " + std::to_string(base) + "/" + std::to_string(total) + " origin v=" + std::to_string(o.v) +
               " h=" + std::to_string(o.h);
      }))
    return err;
  return IteratePixels(s, base, total, src, area, o, refcon, kernel, dst);
}

// Only the selector chooses the routine; a and b just appear in the call's description. When Enter
// refuses the call, *out is left unwritten.
int32_t GetRoutineSlot(uint32_t ref, int32_t a, int32_t b, int32_t selector, HostRoutine* out) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineGetRoutine, [&] {
        return std::to_string(a) + ", " + std::to_string(b) + ", selector " + std::to_string(selector);
      }))
    return err;
  const HostRoutine r = s.Routine(selector);
  if (r == nullptr) {
    std::fprintf(stderr, "orvane host: the effect asked getRoutine for selector %d, which this host does not provide\n",
                 selector);
    std::abort();
  }
  *out = r;
  return 0;
}

// The rows top..bottom of dst, columns left..right, with the source pixel at (x - origin.h,
// y - origin.v) where there is one.
int32_t WalkRows(EffectSession& s, int32_t base, int32_t total, const PixelWorld* src, int32_t top, int32_t left,
                 int32_t bottom, int32_t right, Point16 origin, void* refcon, PixelKernel kernel, PixelWorld* dst) {
  // This is the divisor of the progress step below, so callers must pass bottom > top;
  // IteratePixels returns early on an empty area.
  const int64_t rows = bottom - top;
  const bool haveSrc = src != nullptr && src->data != nullptr;
  ArgbPixel outside{};
  for (int32_t y = top; y < bottom; ++y) {
    // Progress moves evenly from base towards total: with base 10, total 20 and four rows it
    // reports 10, 12, 15 and 17. The product is taken in 64 bits so that a large range times the
    // row number does not overflow.
    const int32_t done = int32_t(base + (int64_t(total) - base) * (y - top) / rows);
    // The report comes before the row is drawn, so a nonzero result leaves this row and those
    // below untouched while the rows above keep their new pixels.
    if (int32_t err = s.ReportProgress(done, total)) return err;
    // Points at column 0, not at left, because the loops index it with the absolute x.
    ArgbPixel* out = PixelAt(*dst, 0, y);
    const int32_t sy = y - origin.v;
    // The part of the row that has source pixels under it; the rest sees a transparent pixel.
    int32_t inLeft = right, inRight = right;
    // If this test fails, both bounds stay at right: the first loop covers the whole row and the
    // other two do nothing.
    if (haveSrc && sy >= 0 && sy < src->height) {
      // With left 0, right 10, origin.h 3 and a source 4 wide, inLeft is 3 and inRight 7: columns
      // 3 to 6 read source columns 0 to 3, and the rest see the transparent pixel.
      inLeft = std::clamp<int32_t>(origin.h, left, right);
      // Using inLeft as the lower bound keeps the span from going negative when the source lies
      // wholly to the left: origin.h -5 and width 4 give -1, which is raised to inLeft.
      inRight = std::clamp<int32_t>(origin.h + src->width, inLeft, right);
    }
    for (int32_t x = left; x < inLeft; ++x) {
      // The kernel gets the address of this one shared pixel, so it is cleared before each call in
      // case the last one wrote to it.
      outside = ArgbPixel{};
      if (int32_t err = kernel(refcon, x, y, &outside, out + x)) return err;
    }
    // Without this test a null src would be dereferenced on rows that have no source pixels.
    if (inLeft < inRight) {
      ArgbPixel* in = PixelAt(*src, inLeft - origin.h, sy);
      for (int32_t x = inLeft; x < inRight; ++x, ++in)
        if (int32_t err = kernel(refcon, x, y, in, out + x)) return err;
    }
    for (int32_t x = inRight; x < right; ++x) {
      outside = ArgbPixel{};
      if (int32_t err = kernel(refcon, x, y, &outside, out + x)) return err;
    }
  }
  return 0;
}

}  // namespace

HostRoutine EffectSession::Routine(int32_t selector) const {
  // Uses find because operator[] would add an entry for an unknown selector. GetRoutineSlot turns
  // the null result into a message and an abort.
  const auto it = routines_.find(selector);
  return it == routines_.end() ? nullptr : it->second;
}

int32_t IteratePixels(EffectSession& s, int32_t base, int32_t total, const PixelWorld* src, const Rect16* area,
                      Point16 origin, void* refcon, PixelKernel kernel, PixelWorld* dst) {
  // A null area means the whole destination. Otherwise the area is cut to it, with right and
  // bottom exclusive: left -5 and right 20 on a world 10 wide become 0 and 10.
  int32_t top = 0, left = 0, bottom = dst->height, right = dst->width;
  if (area != nullptr) {
    top = std::max<int32_t>(top, area->top);
    left = std::max<int32_t>(left, area->left);
    bottom = std::min<int32_t>(bottom, area->bottom);
    right = std::min<int32_t>(right, area->right);
  }
  // An empty area succeeds without a progress report or a kernel call.
  if (right <= left || bottom <= top) return 0;
  // The kernels write pixels, and may sample the worlds they write.
  PixelsMayHaveChanged();
  const int32_t err = WalkRows(s, base, total, src, top, left, bottom, right, origin, refcon, kernel, dst);
  // Runs even when err is set, since rows finished before the stop have already changed.
  PixelsMayHaveChanged();
  return err;
}

void EffectSession::FillUtilityTable() {
  UtilityTable& u = utils_;
  // The template argument must be the slot's own byte offset, as it is what the trap prints and
  // looks up; the compiler does not check it against the member.
  SetTrap<0x00>(u.unused00);
  SetTrap<0x04>(u.sample);
  SetTrap<0x08>(u.sampleArea);
  SetTrap<0x0c>(u.unused0c);
  SetTrap<0x10>(u.unused10);
  SetTrap<0x14>(u.unused14);
  SetTrap<0x18>(u.blendWorlds);
  SetTrap<0x1c>(u.unused1c);
  SetTrap<0x20>(u.copyWorld);
  SetTrap<0x24>(u.fillWorld);
  SetTrap<0x28>(u.unused28);
  u.iterate = IterateSlot;
  SetTrap<0x30>(u.convertWorld);
  SetTrap<0x34>(u.unused34);
  SetTrap<0x38>(u.newWorld);
  SetTrap<0x3c>(u.worldPort);
  SetTrap<0x40>(u.disposeWorld);
  u.iterateOrigin = IterateOriginSlot;
  SetTrap<0x48>(u.unused48);
  SetTrap<0x4c>(u.transferWorld);
  SetTrap<0x50>(u.unused50);
  u.newHandle = NewHandleSlot;
  u.lockHandle = LockHandleSlot;
  u.unlockHandle = UnlockHandleSlot;
  u.disposeHandle = DisposeHandleSlot;
  u.getRoutine = GetRoutineSlot;
  SetTrap<0x6c>(u.unused6c);
  u.atan2 = Atan2;
  SetTrap<0x74>(u.unused74);
  u.cos = Cos;
  u.exp = Exp;
  SetTrap<0x80>(u.unused80);
  SetTrap<0x84>(u.unused84);
  u.fmod = Fmod;
  u.hypot = Hypot;
  u.log = Log;
  SetTrap<0x94>(u.unused94);
  u.pow = Pow;
  u.sin = Sin;
  u.sqrt = Sqrt;
  SetTrap<0xa4>(u.unuseda4);
  u.sprintf = Sprintf;
  u.strcpy = Strcpy;
  SetTrap<0xb0>(u.unusedb0);
  SetTrap<0xb4>(u.unusedb4);
  SetTrap<0xb8>(u.unusedb8);
  SetTrap<0xbc>(u.rgbToHls);
  SetTrap<0xc0>(u.hlsToRgb);
  SetTrap<0xc4>(u.rgbToYiq);
  SetTrap<0xc8>(u.unusedc8);
  SetTrap<0xcc>(u.luminance);
  SetTrap<0xd0>(u.hue);
  SetTrap<0xd4>(u.lightness);
  SetTrap<0xd8>(u.saturation);
  // These calls must follow the traps because the last assignment wins: copyWorld holds the trap
  // for 0x20 until InstallWorldRoutines replaces it, and the reverse order would bring the trap
  // back.
  InstallWorldRoutines(u);
  InstallChannelRoutines(*this, u);
  InstallDistortRoutines(*this, u);
  InstallRenderRoutines(u);
  InstallAreaSampler(u);
}

}  // namespace orv::host
