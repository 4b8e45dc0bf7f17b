// SPDX-License-Identifier: MIT
// Sinewobble: every pixel displaced across the direction of a travelling wave whose shape comes
// from a one-period table; best quality samples a finer grid and lets the host reduce it.
#include <cmath>
#include <cstring>

#include "Sinewobble_kernel.h"
#include "effect_frame.h"

namespace orv::sinewobble {
namespace {

constexpr EffectInfo kInfo{
    .name = "Sinewobble",
    .category = "Distort",
    .ballName = "Sinewobble",
    .matchName = "VORN Sinewobble",
    .ballId = 4048,
    .major = 2,
    .minor = 6,
    .globalFlags = OutTimeVarying,
};

enum Str { StrAbout, StrType, StrHeight, StrWidth, StrDirection, StrSpeed, StrPinning, StrPhase, StrAntialias,
           StrTypes, StrAntialiasChoices, StrPinnings, StrNoMemory };
const char* const kStrings[] = {
    "Sinewobble, v%ld.%ld\r\rUse a wave to distort a layer along an axis." ORVANE_ABOUT_BLANKS,
    "Wave Type",
    "Wave Height",
    "Wave Width",
    "Direction",
    "Wave Speed",
    "Pinning",
    "Phase",
    "Antialiasing (Best Quality Only)",
    "Sine|Square|Triangle|Sawtooth|Circle|Semicircle|Uncircle|Noise|Smooth Noise",
    "Low|Medium|High",
    "None|All Edges|Center|(-|Left Edge|Top Edge|Right Edge|Bottom Edge|(-|Horizontal Edges|Vertical Edges",
    "insufficient memory for Sinewobble.",
    ORVANE_STRINGS_END,
};

enum Param { ParamInput, ParamType, ParamHeight, ParamWidth, ParamDirection, ParamSpeed, ParamPinning, ParamPhase,
             ParamAntialias };
// The order must follow Param after ParamInput, which is the layer. The two separators in the
// pinning list take up choice numbers, so its count is 11 and "Left Edge" is choice 5.
constexpr ParamDef kParams[] = {
    PopupParam(StrType, StrTypes, 9, Sine),
    FixedSliderParam(StrHeight, -32000 << 16, 32000 << 16, 0, 100 << 16, 10 << 16, 0, 0),
    FixedSliderParam(StrWidth, 1 << 16, 32000 << 16, 1 << 16, 100 << 16, 40 << 16, 0, 0),
    AngleParam(StrDirection, 90 << 16),
    distort::WithParamFlags(FixedSliderParam(StrSpeed, -100 << 16, 100 << 16, 0, 5 << 16, 1 << 16, 1, 0), 4),
    distort::WithParamFlags(PopupParam(StrPinning, StrPinnings, 11, PinNone), 0),
    AngleParam(StrPhase, 0),
    PopupParam(StrAntialias, StrAntialiasChoices, 3, 1),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// The common set-up of both renders for a grid f times finer than the output.
void SetUpWave(EffectInput* input, ParamSlot** params, const PixelWorld& output, int32_t f, WaveSetup& w) {
  const UtilityTable& u = *input->utils;
  // Turning by 90 degrees makes the default direction theta = 0. The phase then advances along the
  // columns only, and the displacement is purely vertical.
  const double theta = (FixedToDouble(params[ParamDirection]->u.angle.value) - 90) * M_PI / 180.0;
  // A period is 256 table entries, so the width slider sets half a wave: 40 gives 3.2 entries per
  // pixel and a full wave every 80 pixels.
  const double cw = 128.0 / FixedToDouble(params[ParamWidth]->u.fixedSlider.value);
  const double xNum = input->downsampleXNum, xDen = input->downsampleXDen;
  const double yNum = input->downsampleYNum, yDen = input->downsampleYDen;
  const Fixed height = params[ParamHeight]->u.fixedSlider.value;
  // The downsample ratios shrink the displacement with the output, so a reduced preview keeps the
  // proportions of the full frame.
  const Fixed kxs = DoubleToFixed(xNum / xDen * u.sin(theta)), kyc = DoubleToFixed(yNum / yDen * u.cos(theta));
  w.ampX = FixMul(kxs, height);
  w.ampY = FixMul(-int64_t(kyc), height);
  // Steps are 16.16 table entries per grid row and column, divided by f because the grid is finer.
  // A negative step wraps as unsigned, which is harmless because 2^32 is a multiple of the table's
  // 2^24 period.
  w.rowStep = uint32_t(DoubleToFixed(cw / (f * yNum) * yDen * u.sin(theta)));
  w.colStep = uint32_t(TruncToInt32(double(input->aspectNum) / double(input->aspectDen) *
                                    DoubleToFixed(cw / (f * xNum) * xDen * u.cos(theta))));
  // The time phase only matters modulo the table (2^24 in 16.16), where it is reduced first.
  const double timePhase = double(input->currentTime) / double(input->timeScale) *
                           FixedToDouble(params[ParamSpeed]->u.fixedSlider.value) * -256.0 * 65536.0;
  // Halves round away from zero on both sides. At speed 1 and a quarter of a time unit the value
  // is -4194304, which is 64 entries back; after a whole unit the remainder is 0.
  const double rounded = timePhase < 0 ? -std::floor(-timePhase + 0.5) : std::floor(timePhase + 0.5);
  // One degree becomes 46603 / 65536, about 0.711 entries, so 360 degrees come to almost exactly
  // 256. The product needs 64 bits.
  const int64_t phase = int64_t(params[ParamPhase]->u.angle.value) * 46603 / 65536;
  w.phase0 = uint32_t(phase) + uint32_t(int64_t(std::fmod(rounded, 16777216.0)));
  w.gridW = output.width * f;
  w.gridH = output.height * f;
  w.pins = PinsOf(params[ParamPinning]->u.popup.value);
  w.qw = w.gridW / 4;
  w.qh = w.gridH / 4;
  // Pinning at the centre works with the squares of the quarter sizes: a grid 400 wide gives 100,
  // then 10000.
  if (w.pins.center) w.qw *= w.qw, w.qh *= w.qh;
  // The calls from here on work from the record, so they must stay after the assignments above.
  BuildWaveTable(params[ParamType]->u.popup.value, u.sin, u.sqrt, w.table);
  ScaleWave(w);
  PlainColumns(w);
  w.plainPositions = PositionsFit(w, output.width, output.height);
}

int32_t RenderWaveDraft(EffectInput* input, ParamSlot** params, PixelWorld* output, WaveSetup& w) {
  SampleSpec spec{};
  spec.world = &params[ParamInput]->u.world;
  const SampleFn sample = input->utils->sample;
  uint32_t rowPhase = 0;
  // The row phase may run past 32 bits on tall outputs; the wrap falls on a whole number of table
  // periods and leaves no seam.
  for (int32_t r = 0; r < output->height; ++r, rowPhase += w.rowStep) {
    ArgbPixel* row = PixelAt(*output, 0, r);
    // WalkRow hands back each column with its displacement. The grid is the output itself here,
    // since f is 1, so columns and rows index output pixels directly.
    WalkRow(w, r, rowPhase, [&](int32_t c, Fixed dx, Fixed dy) {
      sample(input->effectRef, SamplePosition(w, int64_t(c) << 16, dx), SamplePosition(w, int64_t(r) << 16, dy), &spec,
             &row[c]);
    });
    if (int32_t err = input->progress(input->effectRef, r + 1, output->height)) return err;
  }
  return ErrNone;
}

// The strip of f grid rows that the host's scaling copy reduces into one output row.
int32_t NewWorkBuffer(EffectInput* input, EffectReply* reply, int32_t width, int32_t height, PixelWorld& strip) {
  std::memset(&strip, 0, sizeof strip);
  int32_t err = ErrNone;
  Handle h = nullptr;
  // Sizes are tested before the unsigned casts below, where a negative one would turn into a huge
  // request.
  if (width <= 0 || height <= 0) {
    err = ErrBeyondLimits;
  } else if ((h = input->utils->newHandle(uint32_t(height) * uint32_t(width + 1) * 4)) == nullptr) {
    err = ErrToolboxMemory;
  }
  if (err != ErrNone) {
    input->utils->strcpy(reply->message, input->ballString(GlobalBall(input), StrNoMemory));
    reply->outFlags = OutShowMessage;
    return err;
  }
  // On failure the handle is disposed of here, so the caller returns without calling
  // DisposeWorkBuffer.
  if (int32_t lockErr = input->utils->lockHandle(h)) {
    input->utils->disposeHandle(h);
    return lockErr;
  }
  strip.worldFlags = 2;
  strip.data = static_cast<ArgbPixel*>(*h);
  // Each row is one pixel longer than the width, matching the allocation: a strip 1280 wide and 2
  // high has rows of 5124 bytes and takes 10248.
  strip.rowBytes = width * 4 + 4;
  strip.width = width;
  strip.height = height;
  strip.extent = Rect16{0, 0, int16_t(height), int16_t(width)};
  strip.dataHandle = h;
  strip.tag = 0xAAAABBBB;
  return ErrNone;
}

int32_t DisposeWorkBuffer(EffectInput* input, PixelWorld& strip) {
  input->utils->disposeHandle(strip.dataHandle);
  std::memset(&strip, 0, sizeof strip);
  return ErrNone;
}

int32_t RenderWaveSupersampled(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output,
                               int32_t f, WaveSetup& w) {
  const UtilityTable& u = *input->utils;
  HostRoutine routine = nullptr;
  // A null routine is what selects the point sampler below, so the variable has to start as null.
  u.getRoutine(input->effectRef, 0, 0, SelectSuperSample, &routine);  // its result is not examined
  // Without the host's supersampler the point sampler serves.
  const SampleFn sampler = routine != nullptr ? reinterpret_cast<SampleFn>(routine) : u.sample;
  PixelWorld strip;
  if (int32_t err = NewWorkBuffer(input, reply, output->width * f, f, strip)) return err;

  SampleSpec spec{};
  spec.world = &params[ParamInput]->u.world;
  // The distance between grid points in 16.16 source pixels: 32768, half a pixel, when f is 2.
  const int32_t step = 65536 / f;
  const Rect16 stripRect{0, 0, int16_t(f), int16_t(strip.width)};
  int64_t y = 0;
  uint32_t rowPhase = 0;
  int32_t err = ErrNone;
  // The strip is reused for every f grid rows. With f = 3, grid rows 0 to 2 fill it and output row
  // 0 is written at r = 2; rows 3 to 5 then overwrite it for output row 1. The grid height is a
  // multiple of f, so no partly filled strip remains at the end.
  for (int32_t r = 0; r < w.gridH && err == ErrNone; ++r, y += step, rowPhase += w.rowStep) {
    ArgbPixel* row = PixelAt(strip, 0, r % f);
    WalkRow(w, r, rowPhase, [&](int32_t c, Fixed dx, Fixed dy) {
      sampler(input->effectRef, SamplePosition(w, int64_t(c) * step + dx, -0x7FFF), SamplePosition(w, y + dy, -0x7FFF),
              &spec, &row[c]);
    });
    if (r % f == f - 1) {
      const int16_t outRow = int16_t(r / f);
      const Rect16 dst{outRow, 0, int16_t(outRow + 1), int16_t(output->width)};
      err = u.copyWorld(input->effectRef, &strip, output, &stripRect, &dst);
    }
    // Progress is reported only after a successful copy, so its result cannot replace a copy
    // error. Either error ends the loop and still reaches the disposal below.
    if (err == ErrNone) err = input->progress(input->effectRef, r + 1, w.gridH);
  }
  DisposeWorkBuffer(input, strip);
  return err;
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  if (params[ParamHeight]->u.fixedSlider.value == 0)
    return input->utils->copyWorld(input->effectRef, &params[ParamInput]->u.world, output, nullptr, nullptr);
  // The menu choices 1 to 3 give 2 to 4 samples along each axis, so "High" takes 16 per output
  // pixel.
  const int32_t f = input->quality != 0 ? params[ParamAntialias]->u.popup.value + 1 : 1;
  WaveSetup w{};
  // The phase steps and grid size depend on f, so the supersampled render must be given the same
  // value.
  SetUpWave(input, params, *output, f, w);
  if (input->quality != 0) return RenderWaveSupersampled(input, reply, params, output, f, w);
  return RenderWaveDraft(input, params, output, w);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::sinewobble

ORVANE_EFFECT(orv::sinewobble::kModule)
