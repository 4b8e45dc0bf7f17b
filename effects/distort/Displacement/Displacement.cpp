// SPDX-License-Identifier: MIT
// Displacement Map: every pixel moved by amounts read from channels of a second layer, the map,
// centred on, stretched over or tiled across the output.
#include "Displacement_kernel.h"
#include "effect_frame.h"
#include "numeric.h"

namespace orv::displacement {
namespace {

constexpr EffectInfo kInfo{
    .name = "Displacement Map",
    .category = "Distort",
    .ballName = "Displacement Map",
    .matchName = "VORN Displacement Map",
    .ballId = 4034,
    .major = 2,
    .minor = 5,
    .globalFlags = OutFlagBit6,
};

// Each value is the index of its text in kStrings, so both lists must keep the same order.
enum Str { StrAbout, StrMapLayer, StrUseH, StrMaxH, StrUseV, StrMaxV, StrBehavior, StrEdge, StrChannels,
           StrBehaviors, StrWrapLabel };
const char* const kStrings[] = {
    "Displacement Map, v%ld.%ld\r\rOffset pixels based on another layer's pixel values." ORVANE_ABOUT_BLANKS,
    "Displacement Map Layer",
    "Use For Horizontal Displacement",
    "Max Horizontal Displacement",
    "Use For Vertical Displacement",
    "Max Vertical Displacement",
    "Displacement Map Behavior",
    "Edge Behavior",
    "Red|Green|Blue|Alpha|Luminance|Hue|Lightness|Saturation|Full|Half|Off",
    "Center Map|Stretch Map to Fit|Tile Map",
    "Wrap Pixels Around",
    ORVANE_STRINGS_END,
};

// kParams has no entry for ParamInput, so its first entry is slot 1; a reordered entry needs the
// same move here, because Render reads params by these values.
enum Param { ParamInput, ParamMap, ParamUseH, ParamMaxH, ParamUseV, ParamMaxV, ParamBehavior, ParamEdge };
constexpr ParamDef kParams[] = {
    LayerParam(StrMapLayer, -1),
    PopupParam(StrUseH, StrChannels, 11, ChannelRed),
    FixedSliderParam(StrMaxH, -32000 << 16, 32000 << 16, -100 << 16, 100 << 16, 5 << 16, 1, 0),
    PopupParam(StrUseV, StrChannels, 11, ChannelGreen),
    FixedSliderParam(StrMaxV, -32000 << 16, 32000 << 16, -100 << 16, 100 << 16, 5 << 16, 1, 0),
    PopupParam(StrBehavior, StrBehaviors, 3, StretchMap),
    CheckboxParam(StrEdge, 1, StrWrapLabel),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

bool SameRect(const Rect16& a, const Rect16& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Where the map lies over the output and how it is read.
void PlaceMap(DisplaceRecord& d, int32_t behavior, const PixelWorld& map, const PixelWorld& output) {
  d.scaleX = d.scaleY = kFixedOne;
  d.mapSampler = d.input->utils->sample;
  switch (behavior) {
    case CenterMap:
      // Half the size difference in 16.16, hence 32768 rather than 65536. An output 100 wide over
      // a map 60 wide gives 20.0, so output column 20 reads map column 0; a larger map gives a
      // negative offset.
      d.offsetX = Fixed((int64_t(output.width) - map.width) * 32768);
      d.offsetY = Fixed((int64_t(output.height) - map.height) * 32768);
      break;
    case StretchMap:
      // Map pixels per output pixel in 16.16: a map 50 wide over an output 200 wide gives 16384,
      // so column 100 reads map column 25. An empty axis keeps scale 1 instead of dividing by
      // zero.
      if (output.width > 0) d.scaleX = Fixed((int64_t(map.width) << 16) / output.width);
      if (output.height > 0) d.scaleY = Fixed((int64_t(map.height) << 16) / output.height);
      break;
    default:  // TileMap
      d.tile = true;
      d.tileWidth = Fixed(int64_t(map.width) << 16);
      d.tileHeight = Fixed(int64_t(map.height) << 16);
      // Wrapping lets the bilinear neighbours at a tile's last column or row come from its
      // opposite edge, so the tiles join.
      d.mapSampler = WrapSampleBilinear;
      break;
  }
}

int32_t Render(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  if (!SameRect(input->extentRect, output->extent))
    if (int32_t err = u.fillWorld(input->effectRef, nullptr, &output->extent, output)) return err;

  // PlaceMap relies on this zeroing: it leaves the offsets or the tile flag unset where a behavior
  // does not use them.
  DisplaceRecord d{};
  if (int32_t err = input->checkoutParam(input->effectRef, ParamMap, input->currentTime, input->timeStep,
                                         input->timeScale, &d.mapSlot))
    return err;
  d.layerWorld = params[ParamInput]->u.world;
  d.noMap = d.mapSlot.u.world.data == nullptr;
  // Without a map the layer only lends its size to the placement; the kernel then skips the map
  // and takes 127 on both axes, a shift of -1/128 of each maximum.
  const PixelWorld& map = d.noMap ? d.layerWorld : d.mapSlot.u.world;
  d.mapSpec.world = const_cast<PixelWorld*>(&map);
  d.layerSpec.world = &d.layerWorld;
  // Must be set before PlaceMap, which takes the host's sampler through it.
  d.input = input;
  PlaceMap(d, params[ParamBehavior]->u.popup.value, map, *output);
  d.layerSampler = params[ParamEdge]->u.checkbox.value ? WrapSampleBilinear : u.sample;
  d.horizontal = int16_t(params[ParamUseH]->u.popup.value);
  d.vertical = int16_t(params[ParamUseV]->u.popup.value);
  const double maxH = params[ParamMaxH]->u.fixedSlider.value;
  const double maxV = params[ParamMaxV]->u.fixedSlider.value;
  // The slider's 16.16 value, scaled for resolution and pixel aspect, then divided by 128 because
  // channel values run from -128 to 127 about the middle. With 5 pixels, a downsampleXDen of 2 and
  // square pixels this is 327680 / 2 / 128 = 1280, so value 0 shifts by -2.5 pixels and 255 by
  // about 2.48.
  d.maxX = TruncToInt32(TruncToInt32(maxH / double(input->downsampleXDen)) * double(input->aspectDen) /
                        input->aspectNum) / 128;
  d.maxY = TruncToInt32(maxV / double(input->downsampleYDen)) / 128;
  // Needs maxX and maxY, and marks the cached map row as unset; a row left at 0 would make output
  // row 0 use a mapY that was never computed.
  PrepareShifts(d);

  int32_t err = u.iterate(input, 0, input->extentRect.bottom - input->extentRect.top, &d.layerWorld,
                          &input->extentRect, &d, DisplaceKernel, output);
  // The map is checked in even when the iteration failed, and the iteration's error takes
  // precedence.
  const int32_t checkin = input->checkinParam(input->effectRef, &d.mapSlot);
  return err != ErrNone ? err : checkin;
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::displacement

ORVANE_EFFECT(orv::displacement::kModule)
