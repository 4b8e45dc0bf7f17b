// SPDX-License-Identifier: MIT
// Chronoshift: each pixel of the layer shown at another moment, chosen by the brightness of a map
// layer at that pixel; map levels that snap to the same frame share one check-out of the layer.
#include <emmintrin.h>

#include <bit>
#include <cstring>

#include "Chronoshift_kernel.h"
#include "effect_frame.h"

namespace orv::chronoshift {
namespace {

constexpr EffectInfo kInfo{
    .name = "Chronoshift",
    .category = "Time",
    .ballName = "Chronoshift",
    .matchName = "VORN Chronoshift",
    .ballId = 4074,
    .major = 1,
    .minor = 5,
    .globalFlags = OutOtherTimes | OutFlagBit6,
};

enum Str { StrAbout, StrStretchLabel, StrMapLayer, StrMaxTime, StrResolution, StrSizesDiffer };
const char* const kStrings[] = {
    "Chronoshift, v%ld.%ld\r\rUse another layer to displace the time of pixels in current layer."
    ORVANE_ABOUT_BLANKS,
    "Stretch Map to Fit",
    "Chronoshift Layer",
    "Max Displacement Time [sec]",
    "Time Resolution [fps]",
    "If Layer Sizes Differ",
    ORVANE_STRINGS_END,
};
constexpr char kNoMemory[] = "Not enough memory to run Chronoshift.";

enum Param { ParamInput, ParamMap, ParamMaxTime, ParamResolution, ParamSizesDiffer };
constexpr ParamDef kParams[] = {
    LayerParam(StrMapLayer, -1),
    FixedSliderParam(StrMaxTime, -3600 << 16, 3600 << 16, -4 << 16, 4 << 16, 1 << 16, 1, 0),
    FixedSliderParam(StrResolution, kMinResolution, 3600 << 16, 1 << 16, 127 << 16, 60 << 16, 1, 0),
    CheckboxParam(StrSizesDiffer, 1, StrStretchLabel),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

constexpr ArgbPixel kGrey{255, 127, 127, 127};

// The map at the current time, placed over the output (grey where there is none).
int32_t PlaceTimeMap(EffectInput* input, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  const uint32_t ref = input->effectRef;
  ParamSlot map{};
  if (int32_t err = input->checkoutParam(ref, ParamMap, input->currentTime, input->timeStep, input->timeScale, &map))
    return err;
  PixelWorld& m = map.u.world;
  int32_t err = ErrNone;
  if (m.data == nullptr) {
    err = u.fillWorld(ref, &kGrey, &output->extent, output);
  } else if (params[ParamSizesDiffer]->u.checkbox.value) {
    err = u.copyWorld(ref, &m, output, nullptr, nullptr);
  } else {
    err = u.fillWorld(ref, &kGrey, &output->extent, output);
    Rect16 src, dst;
    CentreSpan(output->width, m.width, dst.left, dst.right, src.left, src.right);
    CentreSpan(output->height, m.height, dst.top, dst.bottom, src.top, src.bottom);
    if (err == ErrNone) err = u.copyWorld(ref, &m, output, &src, &dst);
  }
  const int32_t checkin = input->checkinParam(ref, &map);
  if (err == ErrNone) err = checkin;
  return err != ErrNone ? err : u.convertWorld(ref, 1, output);
}

// Every pixel's red byte becomes its group; counts per group. The mask keeps the group too: groups
// are copied in increasing order, so a pixel's mask byte names the one group that copies it.
int32_t ClassifyPixels(EffectInput* input, const TimeTable& table, uint32_t* counts, uint8_t* mask,
                       PixelWorld* output) {
  for (int32_t y = 0; y < output->height; ++y) {
    ArgbPixel* row = PixelAt(*output, 0, y);
    uint8_t* group = mask + size_t(y) * size_t(output->width);
    for (int32_t x = 0; x < output->width; ++x) {
      const int16_t g = table.levelToGroup[keying::LumaOf(row[x])];
      ++counts[g];
      row[x].red = uint8_t(g);
      group[x] = uint8_t(g);
    }
    if (y % 16 == 0)
      if (int32_t err = input->abortCheck(input->effectRef)) return err;
  }
  return ErrNone;
}

// The group's pixels take the frame's pixel; a frame smaller than the output (or with no pixels)
// gives transparent black where it does not reach. The mask is searched 64 bytes at a time, as
// most of a row belongs to other groups.
int32_t CopyGroupPixels(EffectInput* input, const PixelWorld& frame, int32_t group, const uint8_t* mask,
                        PixelWorld* output) {
  const __m128i wanted = _mm_set1_epi8(char(group));
  auto hitsAt = [&](const uint8_t* bytes) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), wanted);
  };
  const int32_t width = output->width;
  for (int32_t y = 0; y < output->height; ++y) {
    ArgbPixel* row = PixelAt(*output, 0, y);
    const uint8_t* groups = mask + size_t(y) * size_t(width);
    // Where the frame covers the whole row its pixels are read directly.
    const bool covered = frame.data != nullptr && y < frame.height && frame.width >= width;
    const ArgbPixel* source = covered ? PixelAt(frame, 0, y) : nullptr;
    auto copy = [&](int32_t x) { row[x] = covered ? source[x] : FramePixel(frame, x, y); };
    auto copyHits = [&](uint32_t hits, int32_t x) {
      for (; hits != 0; hits &= hits - 1) copy(x + std::countr_zero(hits));
    };
    int32_t x = 0;
    for (; x + 64 <= width; x += 64) {
      const __m128i h0 = hitsAt(groups + x), h1 = hitsAt(groups + x + 16);
      const __m128i h2 = hitsAt(groups + x + 32), h3 = hitsAt(groups + x + 48);
      if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3))) == 0) continue;
      copyHits(uint32_t(_mm_movemask_epi8(h0)) | uint32_t(_mm_movemask_epi8(h1)) << 16, x);
      copyHits(uint32_t(_mm_movemask_epi8(h2)) | uint32_t(_mm_movemask_epi8(h3)) << 16, x + 32);
    }
    for (; x + 16 <= width; x += 16) copyHits(uint32_t(_mm_movemask_epi8(hitsAt(groups + x))), x);
    for (; x < width; ++x)
      if (groups[x] == group) copy(x);
    if (y % 16 == 0)
      if (int32_t err = input->abortCheck(input->effectRef)) return err;
  }
  return ErrNone;
}

// Every group's frame, checked out at the group's time (in 1/65536 s) and in again.
int32_t CopyGroups(EffectInput* input, const TimeTable& table, const uint32_t* counts, const uint8_t* mask,
                   PixelWorld* output) {
  const Fixed step = RoundToInt32(double(input->timeStep) / double(input->timeScale) * 65536.0);
  for (int32_t g = 0; g <= table.lastGroup; ++g) {
    if (counts[g] > 0) {
      ParamSlot frame{};
      if (int32_t err = input->checkoutParam(input->effectRef, ParamInput, table.groupTimes[g], step, 65536, &frame))
        return err;
      const int32_t err = CopyGroupPixels(input, frame.u.world, g, mask, output);
      const int32_t checkin = input->checkinParam(input->effectRef, &frame);
      if (err != ErrNone) return err;
      if (checkin != ErrNone) return checkin;
    }
    if (int32_t err = input->progress(input->effectRef, g, table.lastGroup)) return err;
  }
  return ErrNone;
}

int32_t ClearHandle(EffectInput* input, Handle h, uint32_t length) {
  if (int32_t err = input->utils->lockHandle(h)) return err;
  std::memset(*h, 0, length);
  return input->utils->unlockHandle(h);
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  const uint32_t size = uint32_t(output->width) * uint32_t(output->height);
  Handle maskHandle = u.newHandle(size);
  if (maskHandle == nullptr) {
    reply->outFlags |= OutShowMessage;
    u.sprintf(reply->message, kNoMemory);
    return ErrToolboxMemory;
  }
  uint32_t counts[256] = {};
  int32_t err = ClearHandle(input, maskHandle, size);
  if (err == ErrNone) err = u.lockHandle(maskHandle);
  auto* mask = static_cast<uint8_t*>(*maskHandle);

  TimeTable table{};
  if (err == ErrNone) err = PlaceTimeMap(input, params, output);
  if (err == ErrNone) {
    BuildTimeTable(input, params[ParamMaxTime]->u.fixedSlider.value, params[ParamResolution]->u.fixedSlider.value,
                   table);
    err = ClassifyPixels(input, table, counts, mask, output);
  }
  if (err == ErrNone) err = CopyGroups(input, table, counts, mask, output);
  u.disposeHandle(maskHandle);
  return err;
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::chronoshift

ORVANE_EFFECT(orv::chronoshift::kModule)
