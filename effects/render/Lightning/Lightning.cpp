// SPDX-License-Identifier: MIT
// Lightning: an animated bolt between two points, simulated from frame to frame in the instance
// record, drawn with additive glow brushes and composited with the layer by the host.
#include <cstring>

#include "Lightning_draw.h"
#include "effect_frame.h"

namespace orv::lightning {
namespace {

constexpr EffectInfo kInfo{
    .name = "Lightning",
    .category = "Synthesize",
    .ballName = "Lightning",
    .matchName = "VORN Lightning",
    .ballId = 4093,
    .major = 1,
    .minor = 3,
    .globalFlags = OutFlagBit4 | OutOtherTimes | OutTimeVarying | OutFlagBit10,
};

#define LIGHTNING_ABOUT_BLANKS "                                        "
static_assert(sizeof(LIGHTNING_ABOUT_BLANKS) == 41);

enum Str {
  StrAbout,
  StrStart, StrEnd, StrSegments, StrAmplitude, StrDetailLevel, StrDetailAmplitude, StrBranching, StrRebranching,
  StrBranchAngle, StrBranchSegLength, StrBranchSegments, StrBranchWidth, StrSpeed, StrStability, StrFixedEndpoint,
  StrWidth, StrWidthVariation, StrCoreWidth, StrOutsideColor, StrInsideColor, StrPullForce, StrPullDirection,
  StrRandomSeed, StrBlendingMode, StrBlendingChoices, StrSimulation, StrRerun,
};
// Indexed through Str, so the order of both lists has to agree.
const char* const kStrings[] = {
    "Lightning, v%ld.%ld\r\rDraws an animated lightning bolt between two points." LIGHTNING_ABOUT_BLANKS,
    "Start point", "End point", "Segments", "Amplitude", "Detail Level", "Detail Amplitude", "Branching",
    "Rebranching", "Branch Angle", "Branch Seg. Length", "Branch segments", "Branch Width", "Speed", "Stability",
    "Fixed Endpoint", "Width", "Width Variation", "Core Width", "Outside Color", "Inside Color", "Pull Force",
    "Pull Direction", "Random Seed", "Blending Mode", "Normal|Add|Screen", "Simulation", "Rerun At Each Frame",
    ORVANE_STRINGS_END,
};

// Every definition writes its flag word; sliders and angles write only their defaults, so their
// `value` is what the previous definition left in the slot.
constexpr ParamDef Def(ParamDef d, int64_t flags) {
  d.paramFlags = flags;
  d.keepValue = true;
  d.setAlpha = true;
  return d;
}
// ColorParam takes no alpha, so it is set afterwards. ArgbPixel lists alpha first, which makes {0,
// 0, 0, 255} blue with alpha 0.
constexpr ParamDef Colour(int32_t name, ArgbPixel c) {
  ParamDef d = ColorParam(name, c.red, c.green, c.blue);
  d.colour.alpha = c.alpha;
  return d;
}
constexpr Fixed F(int32_t v) { return v << 16; }

// The order has to follow the Param indices by which the handlers address params. The input layer
// has an index too but is not defined here, hence the + 1 in the assertion below. Fractions are
// 16.16 values: 0x8000 is 0.5 and 0x4CCC about 0.3.
constexpr ParamDef kParams[] = {
    Def(PointParam(StrStart, F(25), F(50)), 0x20),
    Def(PointParam(StrEnd, F(75), F(50)), 0x20),
    Def(IntSliderParam(StrSegments, 3, 25, 3, 25, 7), 0x24),
    Def(FixedSliderParam(StrAmplitude, 0, F(50), 0, F(50), F(10), 3, 0), 0x20),
    Def(IntSliderParam(StrDetailLevel, 0, 8, 0, 8, 2), 0x20),
    Def(FixedSliderParam(StrDetailAmplitude, 0, F(1), 0, F(1), 0x4CCC, 3, 0), 0x20),
    Def(FixedSliderParam(StrBranching, 0, F(1), 0, F(1), 0x3333, 3, 0), 0x20),
    Def(FixedSliderParam(StrRebranching, 0, F(1), 0, F(1), 0x1999, 3, 0), 0x20),
    Def(FixedSliderParam(StrBranchAngle, 0, F(60), 0, F(60), F(20), 3, 0), 0x20),
    Def(FixedSliderParam(StrBranchSegLength, 0, F(10), 0, F(1), 0x8000, 3, 0), 0x20),
    Def(IntSliderParam(StrBranchSegments, 0, 40, 0, 10, 4), 0x20),
    Def(FixedSliderParam(StrBranchWidth, 0, F(10), 0, F(1), 0xB333, 3, 0), 0x20),
    Def(IntSliderParam(StrSpeed, 1, 20, 1, 20, 10), 0x30),
    Def(FixedSliderParam(StrStability, 0, F(10), 0, F(1), 0x4CCC, 3, 0), 0x20),
    Def(CheckboxParam(StrFixedEndpoint, 1, StrFixedEndpoint), 0x20),
    Def(FixedSliderParam(StrWidth, F(1), F(100), F(1), F(100), F(10), 3, 0), 0x30),
    Def(FixedSliderParam(StrWidthVariation, 0, F(1), 0, F(1), 0, 3, 0), 0x20),
    Def(FixedSliderParam(StrCoreWidth, 0, F(1), 0, F(1), 0x6666, 3, 0), 0x20),
    Def(Colour(StrOutsideColor, {0, 0, 0, 255}), 0x20),
    Def(Colour(StrInsideColor, {255, 255, 255, 255}), 0x20),
    Def(FixedSliderParam(StrPullForce, 0, F(1000), 0, F(100), 0, 3, 0), 0x20),
    Def(AngleParam(StrPullDirection, 0), 0x20),
    Def(IntSliderParam(StrRandomSeed, 0, 100, 0, 100, 1), 0x24),
    Def(PopupParam(StrBlendingMode, StrBlendingChoices, 3, 2), 0x24),
    Def(CheckboxParam(StrSimulation, 0, StrRerun), 0x24),
};
static_assert(std::size(kParams) + 1 == ParamCount);

constexpr uint32_t kStateSize = sizeof(LightningState);
constexpr float kCreateCoreWidth = 0.4f;

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

float FixedToFloat(Fixed v) { return float(v / 65536.0); }

// --- instance commands ---------------------------------------------------------------------------

int32_t CreateInstance(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  const UtilityTable& u = *input->utils;
  reply->instanceData = nullptr;
  Handle h = u.newHandle(kStateSize);
  if (h == nullptr) return ErrOutOfMemory;
  if (int32_t err = u.lockHandle(h)) {
    u.disposeHandle(h);
    return err;
  }
  auto& st = *static_cast<LightningState*>(*h);
  std::memset(&st, 0, sizeof st);  // the caches the first render compares start defined
  st.vertexCount = 7;
  st.springConstant = 2.0f;
  st.restartPending = 1;
  BuildGlowTable(input, ArgbPixel{0, 0, 0, 255}, ArgbPixel{255, 255, 255, 255}, kCreateCoreWidth, st.glow);
  st.lastTime = input->timeScale != 0 ? double(input->currentTime) / input->timeScale : 0.0;
  st.cachedOutside.alpha = 127;  // differs from the default colour, so the first render builds the glow
  u.unlockHandle(h);
  reply->instanceData = h;
  reply->instanceDataSize = kStateSize;
  return ErrNone;
}

// The brushes are freed before the handle, because the record inside it leads to them. If the lock
// fails, the instance is kept and the error returned; having no instance counts as success.
int32_t DisposeInstance(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  const UtilityTable& u = *input->utils;
  Handle h = reply->instanceData;
  if (h == nullptr) return ErrNone;
  if (int32_t err = u.lockHandle(h)) return err;
  FreeBrushes(input, *static_cast<LightningState*>(*h));
  u.unlockHandle(h);
  u.disposeHandle(h);
  reply->instanceData = nullptr;
  return ErrNone;
}

// Starts afresh instead of carrying state over, so the next render simulates again from time 0. If
// the old instance cannot be disposed of, no new one is made.
int32_t RecreateInstance(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  if (int32_t err = DisposeInstance(input, reply, params, output)) return err;
  return CreateInstance(input, reply, params, output);
}

// The stored form: everything but the brushes, which are built again on demand.
int32_t FlattenInstance(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  const UtilityTable& u = *input->utils;
  Handle h = reply->instanceData;
  if (h == nullptr) return ErrNone;
  if (int32_t err = u.lockHandle(h)) return err;
  FreeBrushes(input, *static_cast<LightningState*>(*h));
  u.unlockHandle(h);
  return ErrNone;
}

// --- simulation ------------------------------------------------------------------------------------

// Parameters checked out at one time, checked in together in the order of their check-out.
struct Checkouts {
  ParamSlot slots[12];
  int32_t count = 0;

  // count grows only after success, so Release does not check in a slot whose check-out failed. A
  // slot's place follows the order of the Take calls, which is how the callers find each value.
  int32_t Take(EffectInput* input, int32_t index, int32_t tick) {
    ParamSlot& slot = slots[count];
    if (int32_t err = input->checkoutParam(input->effectRef, index, tick, 1, 65536, &slot)) return err;
    ++count;
    return ErrNone;
  }
  // Goes on after a failed check-in so the remaining slots are still returned, and keeps the first
  // error, with the one passed in taking precedence. Resetting count leaves a second call nothing
  // to do, which matters when Release itself failed and fail calls it again.
  int32_t Release(EffectInput* input, int32_t err) {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t e = input->checkinParam(input->effectRef, &slots[i]);
      if (err == ErrNone) err = e;
    }
    count = 0;
    return err;
  }
};

// A checked-out point is a 16.16 fraction of the frame.
Vec2f PointInFrame(const ParamSlot& p, double W, double H) {
  // On a frame 720 wide, x = 32768 is 0.5 and gives 360.
  return Vec2f{float(p.u.point.x / 65536.0 * W), float(p.u.point.y / 65536.0 * H)};
}

// The slider is a percentage of the layer width: 10 on a layer 720 wide gives 72.
float StrikeAmplitude(const EffectInput* input, const ParamSlot& amplitude) {
  return float(amplitude.u.fixedSlider.value / 65536.0 * input->layerWidth * 0.01);
}

// A step's time in 16.16 seconds, saturated where an int32 cannot hold it.
int32_t Tick(double seconds) { return TruncToInt32(seconds * 65536); }

// Brings the record to the current time: from time 0 after a restart, else from the last
// simulated time, one step per frame step. A failed check-out or check-in stops it with that
// error (what was checked out is checked in) and makes the next render restart.
int32_t RunSimulation(EffectInput* input, LightningState& st, const PixelWorld& output) {
  if (input->timeScale == 0) return ErrNone;  // no time to simulate to
  const double now = double(input->currentTime) / input->timeScale;
  const double dt = double(input->frameTimeStep) / input->timeScale;
  // Undoes the downsampling, so the simulation works in full-size pixels whatever the preview
  // resolution: an output 360 wide at one half gives 360 * 2 / 1 = 720. Render passes dsX and dsY
  // to the drawing to scale back down.
  const double W = output.width * double(input->downsampleXDen) / double(input->downsampleXNum);
  const double H = output.height * double(input->downsampleYDen) / double(input->downsampleYNum);
  const int32_t n = VertexCount(st);
  Checkouts c;
  // After a failure the record may be half advanced, so it is marked for a restart rather than
  // continued from where it stopped.
  auto fail = [&](int32_t err) {
    st.restartPending = 1;
    return c.Release(input, err);
  };

  // Going back in time needs a restart because steps cannot be undone. The slack of 1/65536 second
  // keeps rounding alone from causing one.
  if (st.restartPending != 0 || st.lastTime - now > 1.0 / 65536) {
    st.restartPending = 0;
    for (int32_t index : {ParamStart, ParamEnd, ParamAmplitude, ParamRandomSeed})
      if (int32_t err = c.Take(input, index, 0)) return fail(err);
    // Slots follow the list above: 0 start, 1 end, 2 amplitude, 3 random seed. Seeding before the
    // strike makes it repeatable.
    SeedRandom(uint32_t(c.slots[3].u.intSlider.value));
    // Both ends are set before StrikeBolt, which is not passed them and has to find them in the
    // record.
    st.vertexPos[0] = PointInFrame(c.slots[0], W, H);
    st.vertexPos[n - 1] = PointInFrame(c.slots[1], W, H);
    StrikeBolt(input, st, StrikeAmplitude(input, c.slots[2]));
    for (int32_t i = 0; i < n; ++i) st.branches[i].active = 0;
    st.lastTime = 0;
    if (int32_t err = c.Release(input, ErrNone)) return fail(err);
  }

  if (dt <= 0) return ErrNone;  // a step that never advances would never end
  static constexpr int32_t kStepParams[] = {ParamStart,     ParamEnd,       ParamWidth,           ParamWidthVariation,
                                            ParamBranching, ParamBranchSegLength, ParamBranchWidth, ParamStability,
                                            ParamSpeed,     ParamRandomSeed, ParamPullForce,      ParamPullDirection};
  // Names the slots by their place in kStepParams, so the two lists must keep the same order.
  enum { Start, End, Width, WidthVariation, Branching, SegLength, BranchWidth, Stability, Speed, Seed, Pull, Direction };
  // The last step may pass now: with dt 0.04 and now 0.1 the steps land on 0.04, 0.08 and 0.12.
  // Render sets lastTime back to now afterwards.
  while (st.lastTime < now) {
    const double t = st.lastTime + dt;
    // A dt too small to change lastTime at its present size would keep the loop running forever.
    if (!(t > st.lastTime)) break;
    st.lastTime = t;
    const int32_t tick = Tick(t);
    for (int32_t index : kStepParams)
      if (int32_t err = c.Take(input, index, tick)) return fail(err);
    const ParamSlot* p = c.slots;
    // Each step is seeded from its own time and the Random Seed, so its numbers do not depend on
    // how many were drawn before. Going through 64 bits keeps the value whole until the cast takes
    // its low 32 bits.
    SeedRandom(uint32_t(TruncToInt64(t * 65536 + p[Seed].u.intSlider.value)));
    st.vertexPos[0] = PointInFrame(p[Start], W, H);
    st.vertexPos[n - 1] = PointInFrame(p[End], W, H);
    const float pull = FixedToFloat(p[Pull].u.fixedSlider.value);
    StepSprings(input, st, pull, FixedToFloat(p[Direction].u.angle.value), p[Speed].u.intSlider.value);
    StepBranches(input, st, FixedToFloat(p[Branching].u.fixedSlider.value), FixedToFloat(p[SegLength].u.fixedSlider.value),
                 FixedToFloat(p[BranchWidth].u.fixedSlider.value), FixedToFloat(p[Width].u.fixedSlider.value),
                 FixedToFloat(p[WidthVariation].u.fixedSlider.value), p[Speed].u.intSlider.value);
    const double x = MeasureInstability(input, st, pull);
    const double u = UniformUnit();
    // The bolt strikes anew when the draw times the instability exceeds Stability: at 0.3 with x =
    // 0.5, a draw of 0.8 gives 0.4 and strikes, while 0.5 gives 0.25 and does not. The negated
    // test also strikes when the product is not a number.
    if (!(FixedToFloat(p[Stability].u.fixedSlider.value) >= u * x)) {
      // Checked out just for a strike and kept outside c, so Release does not cover it and it is
      // checked in right here.
      ParamSlot amplitude;
      if (int32_t err = input->checkoutParam(input->effectRef, ParamAmplitude, tick, 1, 65536, &amplitude))
        return fail(err);
      StrikeBolt(input, st, StrikeAmplitude(input, amplitude));
      if (int32_t err = input->checkinParam(input->effectRef, &amplitude)) return fail(err);
    }
    if (int32_t err = c.Release(input, ErrNone)) return fail(err);
  }
  return ErrNone;
}

// --- render ----------------------------------------------------------------------------------------

bool SameColour(ArgbPixel a, ArgbPixel b) {
  return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Whether a parameter the simulation depends on differs from the last render's.
bool ParamsChanged(const LightningState& st, ParamSlot** params, float amp) {
  // Exact comparison works for these floats because CacheParams stored them through the same
  // conversion. Settings used only in drawing, such as the colours and the detail level, are not
  // compared, so changing them does not restart the simulation.
  auto fixed = [&](int32_t index) { return FixedToFloat(params[index]->u.fixedSlider.value); };
  Fixed cached[4];
  std::memcpy(&cached[0], st.cachedStart, 8);
  std::memcpy(&cached[2], st.cachedEnd, 8);
  return params[ParamSegments]->u.intSlider.value != st.cachedSegments ||
         params[ParamRandomSeed]->u.intSlider.value != st.cachedSeed || amp != st.strikeAmplitude ||
         fixed(ParamBranching) != st.cachedBranching || fixed(ParamWidth) != st.cachedWidth ||
         fixed(ParamWidthVariation) != st.cachedWidthVariation || fixed(ParamBranchWidth) != st.cachedBranchWidth ||
         fixed(ParamPullForce) != st.cachedPullForce ||
         FixedToFloat(params[ParamPullDirection]->u.angle.value) != st.cachedPullDirection ||
         params[ParamStart]->u.point.x != cached[0] || params[ParamStart]->u.point.y != cached[1] ||
         params[ParamEnd]->u.point.x != cached[2] || params[ParamEnd]->u.point.y != cached[3];
}

// Render calls this after drawing, so a render that fails in the simulation leaves the old values
// in place. The colours and the core width stored here decide whether the next render rebuilds the
// glow table.
void CacheParams(LightningState& st, ParamSlot** params) {
  auto fixed = [&](int32_t index) { return FixedToFloat(params[index]->u.fixedSlider.value); };
  st.cachedSeed = params[ParamRandomSeed]->u.intSlider.value;
  st.cachedSegments = params[ParamSegments]->u.intSlider.value;
  st.cachedBranching = fixed(ParamBranching);
  st.cachedBranchWidth = fixed(ParamBranchWidth);
  st.cachedWidth = fixed(ParamWidth);
  st.cachedWidthVariation = fixed(ParamWidthVariation);
  st.cachedPullForce = fixed(ParamPullForce);
  st.cachedPullDirection = FixedToFloat(params[ParamPullDirection]->u.angle.value);
  st.cachedCoreWidth = fixed(ParamCoreWidth);
  std::memcpy(st.cachedStart, &params[ParamStart]->u.point.x, sizeof st.cachedStart);
  std::memcpy(st.cachedEnd, &params[ParamEnd]->u.point.x, sizeof st.cachedEnd);
  st.cachedOutside = params[ParamOutsideColor]->u.color.value;
  st.cachedInside = params[ParamInsideColor]->u.color.value;
}

int32_t TransferModeOf(int32_t blendingMode) {
  switch (blendingMode) {
    case 1: return 1;  // Normal
    case 3: return 6;  // Screen
    default: return 4;  // Add
  }
}

// The record stays locked while st points into it, so each early return after the lock has to
// unlock it. The order matters: parameters are compared, the simulation catches up, the glow table
// is renewed, the bolt is drawn into the freshly filled output, and the layer is transferred last.
int32_t Render(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  Handle h = input->instanceData;
  if (h == nullptr) return ErrDamagedInstance;
  const double now = input->timeScale != 0 ? double(input->currentTime) / input->timeScale : 0.0;
  if (int32_t err = u.lockHandle(h)) return err;
  LightningState& st = *static_cast<LightningState*>(*h);
  const float dsX = float(double(input->downsampleXNum) / double(input->downsampleXDen));
  const float dsY = float(double(input->downsampleYNum) / double(input->downsampleYDen));
  if (int32_t err = u.fillWorld(input->effectRef, nullptr, nullptr, output)) {
    u.unlockHandle(h);
    return err;
  }
  const double amp = params[ParamAmplitude]->u.fixedSlider.value / 65536.0 * input->layerWidth * 0.01;
  if (ParamsChanged(st, params, float(amp))) {
    // The new vertex count has to be in the record before RunSimulation, which places the end
    // point by VertexCount.
    st.vertexCount = params[ParamSegments]->u.intSlider.value;
    st.strikeAmplitude = float(amp);
    st.restartPending = 1;
  }
  // Rerunning costs one step per frame step since time 0, so frame 300 takes about 300 steps.
  if (params[ParamSimulation]->u.checkbox.value != 0) st.restartPending = 1;
  if (int32_t err = RunSimulation(input, st, *output)) {
    u.unlockHandle(h);
    return err;
  }

  const ArgbPixel outside = params[ParamOutsideColor]->u.color.value, inside = params[ParamInsideColor]->u.color.value;
  const float coreWidth = FixedToFloat(params[ParamCoreWidth]->u.fixedSlider.value);
  // Brushes come from the glow table, so those of the old colours are freed before it is rebuilt.
  if (!SameColour(outside, st.cachedOutside) || !SameColour(inside, st.cachedInside) || coreWidth != st.cachedCoreWidth) {
    FreeBrushes(input, st);
    BuildGlowTable(input, outside, inside, coreWidth, st.glow);
  }

  // The drawing gets its own seed from the Random Seed and the frame's time, so its random numbers
  // do not depend on how many simulation steps ran just before.
  SeedRandom(uint32_t(TruncToInt64(params[ParamRandomSeed]->u.intSlider.value + now * 65536 + 157.0)));
  const int32_t n = VertexCount(st);
  const Vec2f end = st.vertexPos[n - 1];
  const bool wander = params[ParamFixedEndpoint]->u.checkbox.value == 0;
  if (wander) {
    // An end point that is not fixed is moved for the drawing alone: with amp 72, a Gaussian draw
    // of 1 shifts it by 24 pixels. The true end is put back after DrawBolt, or a second render of
    // the same frame would start from the shifted one.
    st.vertexPos[n - 1].x = float(st.vertexPos[n - 1].x + NextGaussian(input) * amp * 0.3333333333333333);
    st.vertexPos[n - 1].y = float(st.vertexPos[n - 1].y + NextGaussian(input) * amp * 0.3333333333333333);
  }
  // The detail amplitude is scaled to the output: 0.3 of a strike amplitude of 72 at half
  // resolution is 0.3 * 72 * 0.5 = 10.8.
  const BranchStyle style{
      .rebranching = FixedToFloat(params[ParamRebranching]->u.fixedSlider.value),
      .branchAngle = FixedToFloat(params[ParamBranchAngle]->u.fixedSlider.value),
      .detailLevel = params[ParamDetailLevel]->u.intSlider.value,
      .detailAmplitude =
          float(FixedToFloat(params[ParamDetailAmplitude]->u.fixedSlider.value) * double(st.strikeAmplitude) * dsX),
      .dsX = dsX,
      .dsY = dsY,
  };
  const int32_t err = DrawBolt(input, st, FixedToFloat(params[ParamWidth]->u.fixedSlider.value),
                               FixedToFloat(params[ParamWidthVariation]->u.fixedSlider.value), style,
                               params[ParamBranchSegments]->u.intSlider.value, *output);
  if (wander) st.vertexPos[n - 1] = end;
  // Replaces the time of the last step, which may lie past now, so the next frame counts its steps
  // from here.
  st.lastTime = now;
  if (err != ErrNone) st.restartPending = 1;
  CacheParams(st, params);
  u.unlockHandle(h);
  if (err != ErrNone) return err;

  // Runs after the unlock, since nothing in the record is needed any more; its result becomes the
  // answer of the whole render.
  TransferMode mode{};
  mode.mode = TransferModeOf(params[ParamBlendingMode]->u.popup.value);
  mode.opacity = 255;
  const Rect16 rect{0, 0, int16_t(output->height), int16_t(output->width)};
  return u.transferWorld(input->effectRef, input->quality, 0, 0, &rect, &params[ParamInput]->u.world, &mode, nullptr,
                         nullptr, nullptr, output);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler,
                 .render = Render,
                 .instanceCreate = CreateInstance,
                 .instanceRecreate = RecreateInstance,
                 .instanceFlatten = FlattenInstance,
                 .instanceDispose = DisposeInstance},
};

}  // namespace
}  // namespace orv::lightning

ORVANE_EFFECT(orv::lightning::kModule)
