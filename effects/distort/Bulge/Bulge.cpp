// SPDX-License-Identifier: MIT
// Bulge: the layer magnified or pinched inside an ellipse round a centre, along a sine profile,
// with a taper band at the rim and optional pinning of the layer edges.
#include "Bulge_control.h"
#include "Bulge_kernel.h"
#include "effect_frame.h"

namespace orv::bulge {
namespace {

// Gathers the parameters into one record, converts the radii to the pixels of the current
// resolution, and renders the output row by row through BulgeRow. The record also carries the
// host's falloff routine, a sine table and the chosen sampler, so a row needs nothing else but the
// output world. Settings that would leave the layer undistorted take a plain copy instead. Events
// for the on-screen control go to HandleBulgeEvent, which edits the same parameter slots.
constexpr EffectInfo kInfo{
    .name = "Bulge",
    .category = "Distort",
    .ballName = "Bulge",
    .matchName = "VORN Bulge",
    .ballId = 4061,
    .major = 2,
    .minor = 5,
    .globalFlags = OutCustomUi | OutFlagBit6,
    .order = kFlagsBeforeMatchNameOrder,
};

enum Str { StrAbout, StrAntialiasChoices, StrPinLabel, StrHRadius, StrVRadius, StrCenter, StrHeight, StrTaper,
           StrAntialias, StrPinning };
const char* const kStrings[] = {
    "Bulge, v%ld.%ld\r\rDistort the image around a point." ORVANE_ABOUT_BLANKS,
    "Low|High",
    "Pin All Edges",
    "Horizontal Radius",
    "Vertical Radius",
    "Bulge Center",
    "Bulge Height",
    "Taper Radius",
    "Antialiasing (Best Quality Only)",
    "Pinning",
    ORVANE_STRINGS_END,
};

// The on-screen control reaches the radii and the centre through its own indices 1, 2 and 3
// (ControlParam), so these three must keep their places.
enum Param { ParamInput, ParamHRadius, ParamVRadius, ParamCenter, ParamHeight, ParamTaper, ParamAntialias,
             ParamPinning };
constexpr ParamDef kParams[] = {
    FixedSliderParam(StrHRadius, 0, 8000 << 16, 0, 250 << 16, 50 << 16, 1, 0),
    FixedSliderParam(StrVRadius, 0, 8000 << 16, 0, 250 << 16, 50 << 16, 1, 0),
    PointParam(StrCenter, 50 << 16, 50 << 16),
    FixedSliderParam(StrHeight, -4 << 16, 4 << 16, -1 << 16, 1 << 16, 1 << 16, 1, 0),
    FixedSliderParam(StrTaper, 0, 8000 << 16, 0, 250 << 16, 0, 1, 0),
    PopupParam(StrAntialias, StrAntialiasChoices, 2, 1),
    CheckboxParam(StrPinning, 0, StrPinLabel),
};

// The control is drawn in the composition and layer windows.
int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  // The control is registered only once the parameters are in place; a failure in either call is
  // returned to the host.
  if (int32_t err = DefineParams(input, reply, kParams)) return err;
  UiRegistration registration{};
  registration.windowMask = 3;
  registration.word14 = 100;
  registration.word18 = 100;
  return input->registerUi(input->effectRef, &registration);
}

int32_t Render(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  HostRoutine routine = nullptr;
  if (int32_t err = u.getRoutine(input->effectRef, 1, 0, SelectFalloff, &routine)) return err;

  BulgeRecord b{};
  b.falloff = reinterpret_cast<FalloffFn>(routine);
  b.layer = &params[ParamInput]->u.world;
  const double hr = FixedToDouble(params[ParamHRadius]->u.fixedSlider.value);
  const double vr = FixedToDouble(params[ParamVRadius]->u.fixedSlider.value);
  // The horizontal radius is also corrected for pixel aspect: 50 at half resolution with an aspect
  // of 10/11 becomes 50 / 2 * 11 / 10 = 27.5. The vertical radius and the taper get only their
  // downsample factor.
  b.rx = hr * input->downsampleXNum / double(input->downsampleXDen) * double(input->aspectDen) / input->aspectNum;
  b.ry = vr * input->downsampleYNum / double(input->downsampleYDen);
  b.taper = FixedToDouble(params[ParamTaper]->u.fixedSlider.value) * input->downsampleXNum /
            double(input->downsampleXDen);
  b.cx = FixedToDouble(params[ParamCenter]->u.point.x);
  b.cy = FixedToDouble(params[ParamCenter]->u.point.y);
  b.h = FixedToDouble(params[ParamHeight]->u.fixedSlider.value);
  // Besides saving work, this return keeps a zero vertical radius away from the division rx / ry
  // below.
  if (b.rx == 0 || b.ry == 0 || b.h == 0) return u.copyWorld(input->effectRef, b.layer, output, nullptr, nullptr);

  // Steps of 0.0025 radians, so an angle of 0.5 belongs to index 200.
  for (int i = 0; i < kSineEntries; ++i) b.sine[i] = u.sin(0.0025 * i);
  b.k = b.rx / b.ry;
  b.width = output->width;
  b.height = output->height;
  b.qw = b.width / 4;
  b.qh = b.height / 4;
  b.pinning = params[ParamPinning]->u.checkbox.value != 0;
  b.high = params[ParamAntialias]->u.popup.value != 1;
  b.sqrt = u.sqrt;
  b.spec.world = b.layer;
  // Popup choice 1 (Low) takes the plain sampler, any other value the area sampler.
  b.sampler = b.high ? u.sampleArea : u.sample;
  b.effectRef = input->effectRef;

  // The first non-zero progress answer is the result; 517 (the user's interruption) stops at once.
  int32_t result = ErrNone;
  for (int32_t r = 0; r < b.height; ++r) {
    BulgeRow(b, *output, r);
    // Progress is reported after every second row: r = 1 reports 2 rows done, and with an odd
    // height the last row goes unreported.
    if ((r & 1) == 0) continue;
    const int32_t answer = input->progress(input->effectRef, r + 1, b.height);
    if (answer == ErrInterrupted) return answer;
    // Any other non-zero answer is remembered while the remaining rows are still rendered.
    if (result == ErrNone) result = answer;
  }
  return result;
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render, .uiEvent = HandleBulgeEvent},
};

}  // namespace
}  // namespace orv::bulge

ORVANE_EFFECT(orv::bulge::kModule)
