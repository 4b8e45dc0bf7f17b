// SPDX-License-Identifier: MIT
// Compositing for the rendering effects: transferWorld puts a drawn world onto a layer.
#include <algorithm>

#include "effect_host.h"
#include "numeric.h"
#include "routines.h"

namespace orv::host {
namespace {

enum TransferKind : int32_t { TransferNormal = 1, TransferAdd = 4, TransferScreen = 6 };

// Rounded half up and clamped in plain arithmetic: no library call per channel.
uint8_t Byte(double v) { return uint8_t(ClampInt(RoundToInt32(v), 0, 255)); }

// One pixel: the drawn pixel d (weighted by its alpha and the opacity) onto the layer pixel l.
ArgbPixel Transfer(int32_t kind, ArgbPixel l, ArgbPixel d, double opacity) {
  const double da = d.alpha / 255.0 * opacity;
  if (da <= 0) return l;  // nothing drawn: the layer exactly
  const double la = l.alpha / 255.0;
  const double alpha = da + la * (1 - da);
  auto channel = [&](uint8_t lc, uint8_t dc) {
    switch (kind) {
      case TransferNormal: return (dc * da + lc * la * (1 - da)) / alpha;
      case TransferAdd: return lc + dc * da;
      default: return lc + (dc - lc * dc / 255.0) * da;  // screen
    }
  };
  return ArgbPixel{Byte(alpha * 255), Byte(channel(l.red, d.red)), Byte(channel(l.green, d.green)),
                   Byte(channel(l.blue, d.blue))};
}

int32_t TransferWorldSlot(uint32_t ref, int32_t quality, int32_t, int32_t, const Rect16* rect, PixelWorld* src,
                          const TransferMode* mode, void*, void*, void*, PixelWorld* dst) {
  EffectSession& s = EffectSession::FromRef(ref);
  const int32_t kind = mode != nullptr ? mode->mode : 0;
  if (int32_t err = s.Enter(RoutineTransferWorld,
                            [&] { return "mode " + std::to_string(kind) + " quality " + std::to_string(quality); }))
    return err;
  if (kind != TransferNormal && kind != TransferAdd && kind != TransferScreen) return ErrBeyondLimits;
  PixelsMayHaveChanged();
  const double opacity = mode->opacity / 255.0;
  int32_t top = 0, left = 0, bottom = dst->height, right = dst->width;
  if (rect != nullptr) {
    top = std::max<int32_t>(top, rect->top), left = std::max<int32_t>(left, rect->left);
    bottom = std::min<int32_t>(bottom, rect->bottom), right = std::min<int32_t>(right, rect->right);
  }
  const bool haveSrc = src != nullptr && src->data != nullptr;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) {
      const ArgbPixel l =
          haveSrc && x < src->width && y < src->height ? *PixelAt(*src, x, y) : ArgbPixel{0, 0, 0, 0};
      ArgbPixel* d = PixelAt(*dst, x, y);
      *d = Transfer(kind, l, *d, opacity);
    }
  return ErrNone;
}

}  // namespace

void InstallRenderRoutines(UtilityTable& u) { u.transferWorld = TransferWorldSlot; }

}  // namespace orv::host
