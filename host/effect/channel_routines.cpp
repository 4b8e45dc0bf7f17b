// SPDX-License-Identifier: MIT
// Routines the channel and matte effects use: blending, blur and colour conversions.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <emmintrin.h>

#include "numeric.h"
#include "pixel_services.h"
#include "routines.h"

namespace orv::host {
namespace {

int32_t BlendWorldsSlot(uint32_t ref, PixelWorld* a, PixelWorld* b, Fixed ratio, PixelWorld* dst) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineBlendWorlds, [&] { return "ratio " + std::to_string(ratio); })) return err;
  PixelsMayHaveChanged();
  if (a->width != b->width || a->height != b->height || a->width != dst->width || a->height != dst->height)
    return ErrBeyondLimits;
  const int32_t r = ClampInt(ratio, 0, 0x10000);
  // a + (b - a) * ratio, rounded half up in 16.16 so 0 gives a and 0x10000 gives b exactly.
  auto mix = [r](uint8_t x, uint8_t y) { return uint8_t(x + (((int32_t(y) - x) * r + 0x8000) >> 16)); };
  for (int32_t y = 0; y < dst->height; ++y) {
    const ArgbPixel* pa = PixelAt(*a, 0, y);
    const ArgbPixel* pb = PixelAt(*b, 0, y);
    ArgbPixel* pd = PixelAt(*dst, 0, y);
    for (int32_t x = 0; x < dst->width; ++x)
      pd[x] = ArgbPixel{mix(pa[x].alpha, pb[x].alpha), mix(pa[x].red, pb[x].red), mix(pa[x].green, pb[x].green),
                        mix(pa[x].blue, pb[x].blue)};
  }
  return ErrNone;
}

// --- blur (getRoutine selector -2) ---------------------------------------------------------------

// A gaussian whose standard deviation is half the radius: a hard edge blurred by r pixels ramps
// over about r pixels on each side. Weights are 16.16 integers summing to exactly 1.0, and the
// edges repeat the border pixel, so a uniform world stays exactly uniform. They are symmetric
// (i and -i give the same value, and only the centre takes the rounding's rest), so every weight
// but the centre's is below one half.
std::vector<int32_t> BlurWeights(double radius) {
  const double sigma = std::min(radius, 8192.0) / 2;
  const int32_t reach = std::max(1, TruncToInt32(std::ceil(3 * sigma)));
  std::vector<double> w(size_t(2 * reach + 1));
  double sum = 0;
  for (int32_t i = -reach; i <= reach; ++i) sum += w[size_t(i + reach)] = std::exp(-0.5 * (i / sigma) * (i / sigma));
  std::vector<int32_t> weights(w.size());
  int32_t total = 0;
  for (size_t i = 0; i < w.size(); ++i) total += weights[i] = RoundToInt32(w[i] / sum * 65536);
  weights[size_t(reach)] += 65536 - total;
  return weights;
}

// The weights as the convolution takes them: taps k and 2 reach - k share a weight, so their bytes
// are added first, and two such sums go into one multiply-add of 16-bit words with the weights of
// taps k and k + 1 side by side (each below 2^15; a missing k + 1 weighs 0). The centre's weight
// may reach 1.0, so it is split in two that fit: w / 4 on four times the byte, and w mod 4.
struct BlurKernel {
  int32_t reach;
  std::vector<uint32_t> pairWeights;  // taps k and k + 1 for k = 0, 2, 4, ... below reach
  uint32_t centreWeights;
};

BlurKernel KernelOf(const std::vector<int32_t>& weights) {
  BlurKernel kernel{int32_t(weights.size() / 2), {}, 0};
  const uint32_t centre = uint32_t(weights[size_t(kernel.reach)]);
  kernel.centreWeights = (centre >> 2) | (centre & 3) << 16;
  for (int32_t k = 0; k < kernel.reach; k += 2)
    kernel.pairWeights.push_back(uint32_t(weights[size_t(k)]) |
                                 (k + 1 < kernel.reach ? uint32_t(weights[size_t(k + 1)]) << 16 : 0));
  return kernel;
}

// Lines may be read up to this many bytes past their last value (what is read there is not kept).
constexpr size_t kLineSlack = 8;

// One output line from `taps[i]`, the 2 reach + 1 lines of values under the kernel: each sum of
// weight times value plus 0x8000, taken back to a byte (>> 16), eight values at a time. The sums
// are whole numbers within 32 bits (weights total 1.0 in 16.16, values up to 255), so the order
// they are added in changes nothing.
void ConvolveLine(const BlurKernel& kernel, const uint8_t* const* taps, int32_t count, uint8_t* out,
                  int32_t outStep) {
  const int32_t reach = kernel.reach;
  const __m128i zero = _mm_setzero_si128();
  for (int32_t j = 0; j < count; j += 8) {
    auto words = [&](int32_t i) {
      return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(taps[i] + j)), zero);
    };
    __m128i low = _mm_set1_epi32(0x8000), high = low;
    auto add = [&](__m128i a, __m128i b, uint32_t weights) {  // a w1 + b w2, word by word
      const __m128i w = _mm_set1_epi32(int32_t(weights));
      low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
      high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
    };
    const __m128i centre = words(reach);
    add(_mm_slli_epi16(centre, 2), centre, kernel.centreWeights);
    for (int32_t k = 0; k < reach; k += 2)  // k + 1 = reach reads the centre twice, at weight 0
      add(_mm_add_epi16(words(k), words(2 * reach - k)), _mm_add_epi16(words(k + 1), words(2 * reach - k - 1)),
          kernel.pairWeights[size_t(k / 2)]);
    const __m128i sums = _mm_packs_epi32(_mm_srli_epi32(low, 16), _mm_srli_epi32(high, 16));
    alignas(8) uint8_t bytes[8];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(sums, sums));
    if (count - j < 8) {
      for (int32_t i = 0; i < count - j; ++i) out[(j + i) * outStep] = bytes[i];
    } else if (outStep == 1) {
      std::memcpy(out + j, bytes, 8);
    } else {
      for (int32_t i = 0; i < 8; ++i) out[(j + i) * outStep] = bytes[i];
    }
  }
}

// Blurs the first `Channels` bytes of every pixel (1: alpha alone, 4: all of it): along the rows
// into a plane of bytes, then down its columns a row at a time, so the walk stays in cache. Border
// pixels repeat beyond the edges. `poll` is asked `Channels` times, spread evenly over the work,
// and a non-zero answer stops the blur with it.
template <int32_t Channels, class Poll>
int32_t BlurWorld(const std::vector<int32_t>& weights, PixelWorld& world, Poll&& poll) {
  const BlurKernel kernel = KernelOf(weights);
  const int32_t w = world.width, h = world.height, reach = kernel.reach;
  const int32_t count = w * Channels;
  std::vector<uint8_t> padded(size_t(w + 2 * reach) * Channels + kLineSlack);
  std::vector<uint8_t> plane(size_t(count) * size_t(h) + kLineSlack);
  std::vector<const uint8_t*> taps(size_t(2 * reach + 1));
  int32_t polled = 0;
  auto pollAt = [&](int32_t step) {  // of 2 h steps, a row along or down each
    for (; polled < Channels && step >= polled * 2 * h / Channels; ++polled)
      if (int32_t err = poll()) return err;
    return int32_t(ErrNone);
  };
  auto planeRow = [&](int32_t y) { return &plane[size_t(std::clamp(y, 0, h - 1)) * size_t(count)]; };
  for (int32_t i = 0; i <= 2 * reach; ++i) taps[size_t(i)] = &padded[size_t(i) * Channels];
  for (int32_t y = 0; y < h; ++y) {
    if (int32_t err = pollAt(y)) return err;
    const uint8_t* row = reinterpret_cast<const uint8_t*>(PixelAt(world, 0, y));
    uint8_t* inside = &padded[size_t(reach) * Channels];
    if (Channels == 4) {
      std::memcpy(inside, row, size_t(count));
    } else {
      for (int32_t x = 0; x < w; ++x) inside[x] = row[4 * x];
    }
    for (int32_t i = 1; i <= reach; ++i) {
      std::memcpy(inside - i * Channels, inside, Channels);
      std::memcpy(inside + count + (i - 1) * Channels, inside + count - Channels, Channels);
    }
    ConvolveLine(kernel, taps.data(), count, planeRow(y), 1);
  }
  for (int32_t y = 0; y < h; ++y) {
    if (int32_t err = pollAt(h + y)) return err;
    for (int32_t i = 0; i <= 2 * reach; ++i) taps[size_t(i)] = planeRow(y + i - reach);
    ConvolveLine(kernel, taps.data(), count, reinterpret_cast<uint8_t*>(PixelAt(world, 0, y)), 4 / Channels);
  }
  return ErrNone;
}

int32_t Blur(EffectInput* input, EffectReply*, double radius, int32_t* progressDone, int32_t mode, PixelWorld* world) {
  EffectSession& s = EffectSession::FromInput(input);
  if (int32_t err = s.Enter(RoutineBlur, [&] {
        char args[96];
        std::snprintf(args, sizeof args, "radius %g mode %d progress %d", radius, mode, *progressDone);
        return std::string(args);
      }))
    return err;
  if (mode != BlurAlphaOnly && mode != BlurAllChannels) return ErrBeyondLimits;
  PixelsMayHaveChanged();
  if (!(radius > 0) || world->width <= 0 || world->height <= 0) return s.Poll();
  // The user may interrupt as often as there are channels to blur; progress is the caller's to count.
  const std::vector<int32_t> weights = BlurWeights(radius);
  auto poll = [&] { return s.Poll(); };
  return mode == BlurAlphaOnly ? BlurWorld<1>(weights, *world, poll) : BlurWorld<4>(weights, *world, poll);
}

// --- colours -------------------------------------------------------------------------------------
// Hue in Fixed degrees [0, 360.0), lightness and saturation in Fixed 0 to 1.0. Called per pixel
// with any effect reference (Blend passes 0), so they neither fail nor look up the session.

constexpr int32_t kFullTurn = 360 << 16;

// round(numerator * 65536 / denominator), halves up; the numerator times 2^17 stays in 32 bits.
constexpr int32_t FixedRatio(uint32_t numerator, uint32_t denominator) {
  return int32_t((numerator * 131072 + denominator) / (2 * denominator));
}

// The two ratios of bytes the model takes, in Fixed, rounded halves up and looked up rather than
// worked out per pixel: the saturation d / n at [n][d] and the hue's way into its sixth, 60 t / d
// degrees, at [d][t], for d and t up to n and d. Neither ever ends in a half (n lacks the powers of
// two that would take).
struct ByteRatios {
  std::array<std::array<int32_t, 256>, 256> saturation, hueInSixth;
};
constexpr ByteRatios kByteRatios = [] {
  ByteRatios r{};
  for (int32_t n = 1; n < 256; ++n)
    for (int32_t a = 0; a <= n; ++a) {
      r.saturation[size_t(n)][size_t(a)] = FixedRatio(uint32_t(a), uint32_t(n));
      r.hueInSixth[size_t(n)][size_t(a)] = int32_t((uint32_t(a) * (120u * 65536u) + uint32_t(n)) / (2u * uint32_t(n)));
    }
  return r;
}();

// Which of two values is the larger or smaller in arithmetic, not branches: colours are not sorted
// in any way a branch predictor could learn.
constexpr int32_t Below(int32_t a, int32_t b) { return (a - b) >> 31; }  // -1 when a < b, else 0
constexpr int32_t Larger(int32_t a, int32_t b, int32_t below) { return a - ((a - b) & below); }
constexpr int32_t Larger(int32_t a, int32_t b) { return Larger(a, b, Below(a, b)); }
constexpr int32_t Smaller(int32_t a, int32_t b, int32_t below) { return b + ((a - b) & below); }
constexpr int32_t Smaller(int32_t a, int32_t b) { return Smaller(a, b, Below(a, b)); }

// The sixth of a turn a hue starts from, and whether it runs back, by red < green, green < blue and
// red < blue (bits 0, 1, 2; two orders cannot happen). It keeps the hue below 360 degrees.
struct SixthOfHue {
  int32_t k, sign;
};
constexpr SixthOfHue kSixths[8] = {{0, 1}, {2, -1}, {6, -1}, {0, 0}, {0, 0}, {2, 1}, {4, 1}, {4, -1}};

// The double-hexcone model on the bytes: each result is the exact ratio rounded to nearest, and
// none of these ratios ever ends in a half (their denominators, at most 510, lack the powers of
// two that would take), so the rounding is that of the exact value.
int32_t RgbToHls(uint32_t, const ArgbPixel* in, Fixed hls[3]) {
  const int32_t r = in->red, g = in->green, b = in->blue;
  const int32_t rg = Below(r, g), mx = Larger(Larger(r, g, rg), b), mn = Smaller(Smaller(r, g, rg), b);
  const int32_t sum = mx + mn, d = mx - mn;
  hls[1] = FixedRatio(uint32_t(sum), 510);
  if (d == 0) {
    hls[0] = hls[2] = 0;
    return ErrNone;
  }
  hls[2] = kByteRatios.saturation[size_t(sum <= 255 ? sum : 510 - sum)][size_t(d)];
  // The hue is 60 p / d degrees with p = k d +- t, t the middle channel less the smallest: k and
  // the sign follow from the order of the channels (k = 0 for red largest, 2 green, 4 blue, ties
  // going to the earlier channel; 6 and minus where red is largest and blue above green). 60 k
  // degrees are whole in Fixed and 60 t / d never ends in a half, so the rounding may come first.
  const int32_t t = r + g + b - mx - 2 * mn;
  const SixthOfHue& sixth = kSixths[size_t((r < g) | (g < b) << 1 | (r < b) << 2)];
  hls[0] = sixth.k * (60 << 16) + sixth.sign * kByteRatios.hueInSixth[size_t(d)][size_t(t)];
  return ErrNone;
}

// One channel's value at a hue in [0, 360) degrees.
double HueChannel(double m1, double m2, double h) {
  if (h < 60) return m1 + (m2 - m1) * h / 60;
  if (h < 180) return m2;
  if (h < 240) return m1 + (m2 - m1) * (240 - h) / 60;
  return m1;
}

// The hue in [0, 360) degrees, Fixed, for any hue a caller hands over.
int32_t HueInTurn(Fixed hue) {
  if (uint32_t(hue) < uint32_t(kFullTurn)) return hue;  // as the callers mostly hand them
  const int32_t h = hue % kFullTurn;
  return h < 0 ? h + kFullTurn : h;
}

// The hue turned by `degrees` (below a full turn) into [0, 360), exactly, in Fixed.
int32_t HueTurned(int32_t hueInTurn, int32_t degrees) {
  const int32_t h = hueInTurn + (degrees << 16);
  return h >= kFullTurn ? h - kFullTurn : h;
}

// The double-hexcone model in doubles: the reference whose bytes the whole-number form gives. Out
// of line, so the common path below needs none of its constants.
[[gnu::noinline]] void HlsToRgbInDoubles(const Fixed hls[3], ArgbPixel* out) {
  const double l = std::clamp(FixedToDouble(hls[1]), 0.0, 1.0), sat = std::clamp(FixedToDouble(hls[2]), 0.0, 1.0);
  auto byte = [](double v) { return uint8_t(ClampInt(RoundToInt32(v * 255), 0, 255)); };
  if (sat == 0) {
    out->red = out->green = out->blue = byte(l);
    return;
  }
  const double m2 = l <= 0.5 ? l * (1 + sat) : l + sat - l * sat, m1 = 2 * l - m2;
  const int32_t hue = HueInTurn(hls[0]);
  out->red = byte(HueChannel(m1, m2, FixedToDouble(HueTurned(hue, 120))));
  out->green = byte(HueChannel(m1, m2, FixedToDouble(hue)));
  out->blue = byte(HueChannel(m1, m2, FixedToDouble(HueTurned(hue, 240))));
}

// The same model in whole numbers. With L and S the lightness and saturation over 2^16 and
// half = S min(L, 2^16 - L), m1 = L / 2^16 - half / 2^32 and m2 = m1 + 2 half / 2^32. A channel is
// m1 + (m2 - m1) t / 60 with t = min(h, 240 - h) held to [0, 60]. For T, t in Fixed, 255 times it
// plus one half is exactly v / 2^49, v = 2^33 (255 L + 2^15) - 255 2^17 half + 17 T half, whose
// whole part is the byte. The doubles come within 2^-41 of that value, so they give the same byte
// unless it lies within 2^-17 of a whole number (v / 2^32 within 1 of a multiple of 2^17); there
// they decide themselves.
//
// Of the three channels one is m1, one m2 and one on a ramp; counting sixths of a turn from red,
// the ramp rises in the even ones and falls in the odd ones, and the sixth says which is which.
struct SixthPlaces {
  uint8_t red, green, blue;  // shifts of each channel's byte in low | ramp << 8 | high << 16
};
constexpr SixthPlaces kPlaces[6] = {{16, 8, 0}, {8, 16, 0}, {0, 16, 8}, {0, 8, 16}, {8, 0, 16}, {16, 0, 8}};

// One channel's shifts of all six sixths in two bits each (in bytes), so they sit in the code as
// constants rather than in a table.
constexpr uint32_t PlacesOf(uint8_t SixthPlaces::*channel) {
  uint32_t code = 0;
  for (uint32_t sixth = 0; sixth < 6; ++sixth) code |= uint32_t(kPlaces[sixth].*channel / 8) << (2 * sixth);
  return code;
}
constexpr uint32_t kRedPlaces = PlacesOf(&SixthPlaces::red), kGreenPlaces = PlacesOf(&SixthPlaces::green),
                   kBluePlaces = PlacesOf(&SixthPlaces::blue);

int32_t HlsToRgb(uint32_t, const Fixed hls[3], ArgbPixel* out) {
  const uint32_t lightness = uint32_t(ClampInt(hls[1], 0, 1 << 16)), saturation = uint32_t(ClampInt(hls[2], 0, 1 << 16));
  const uint32_t half = saturation * std::min(lightness, (1u << 16) - lightness);
  // The lowest and highest channel lie the same distance below and above 255 L + 2^15.
  const uint64_t middle = uint64_t(255 * lightness + (1 << 15)) << 33, spread = uint64_t(half) * (255u << 17);
  const uint64_t low = middle - spread;
  const uint32_t hue = uint32_t(HueInTurn(hls[0])), sixth = hue / (60 << 16), f = hue - sixth * (60 << 16);
  const uint32_t ramp = sixth & 1 ? (60 << 16) - f : f;
  const uint32_t v[3] = {uint32_t(low >> 32), uint32_t((low + uint64_t(half) * (17 * ramp)) >> 32),
                         uint32_t((middle + spread) >> 32)};  // v / 2^32
  if ((((v[0] + 1) & 0x1FFFF) < 2) | (((v[1] + 1) & 0x1FFFF) < 2) | (((v[2] + 1) & 0x1FFFF) < 2)) {
    HlsToRgbInDoubles(hls, out);
    return ErrNone;
  }
  const uint32_t bytes = (v[0] >> 17) | (v[1] >> 17) << 8 | (v[2] >> 17) << 16;
  auto place = [bytes, sixth](uint32_t places) { return uint8_t(bytes >> (((places >> (2 * sixth)) & 3) * 8)); };
  out->red = place(kRedPlaces), out->green = place(kGreenPlaces), out->blue = place(kBluePlaces);
  return ErrNone;
}

// Luma, I and Q on a scale of 65536 per unit (I and Q of the primaries per byte of channel), each
// the sum of its three channel terms trunc(channel * c / 255). The keyers build their chroma tables
// from the same terms, so a key colour lies at chroma distance 0 from itself.
constexpr int32_t kYiqTerms[3][3] = {{19595, 38470, 7471}, {39053, -17963, -21089}, {13848, -34256, 20401}};

int32_t RgbToYiq(uint32_t, const ArgbPixel* in, int32_t out[3]) {
  for (int k = 0; k < 3; ++k)
    out[k] = in->red * kYiqTerms[k][0] / 255 + in->green * kYiqTerms[k][1] / 255 + in->blue * kYiqTerms[k][2] / 255;
  return ErrNone;
}

// --- the product table (hostTable) ----------------------------------------------------------------

// Entry a * 256 + b is a * b / 255 rounded to nearest (a * b / 255 never ends in exactly a half).
const std::array<uint8_t, 65536>& ProductTable() {
  static const std::array<uint8_t, 65536> table = [] {
    std::array<uint8_t, 65536> t{};
    for (int32_t a = 0; a < 256; ++a)
      for (int32_t b = 0; b < 256; ++b) t[size_t(a * 256 + b)] = uint8_t((a * b + 127) / 255);
    return t;
  }();
  return table;
}

// Selector 2 lends the table (*out), selector 6 gives it back; the session counts what is lent.
int32_t HostTableSlot(uint32_t ref, int32_t selector, ...) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (selector == kHostTableRelease) {
    if (s.instrumentation().logCalls) s.instrumentation().log.push_back({"hostTable", "release"});  // cannot fail
    s.ReleaseTable();
    return ErrNone;
  }
  if (selector != kHostTableProducts) {
    s.instrumentation().faults.push_back("hostTable with selector " + std::to_string(selector));
    return ErrBeyondLimits;
  }
  va_list args;
  va_start(args, selector);
  const uint8_t** out = va_arg(args, const uint8_t**);
  va_end(args);
  if (int32_t err = s.Enter(RoutineHostTable, [] { return "products"; })) return err;
  *out = ProductTable().data();
  s.HoldTable();
  return ErrNone;
}

}  // namespace

void InstallChannelRoutines(EffectSession& s, UtilityTable& u) {
  u.hostTable = HostTableSlot;
  u.rgbToYiq = RgbToYiq;
  u.blendWorlds = BlendWorldsSlot;
  u.rgbToHls = RgbToHls;
  u.hlsToRgb = HlsToRgb;
  s.RegisterRoutine(SelectBlur, reinterpret_cast<HostRoutine>(&Blur));
}

// The blur of four channels for hosts that lend it (the assistant host's PF_FastBlur_Premul).
void BlurFourChannels(PixelWorld& world, double radius) {
  if (!(radius > 0) || world.width <= 0 || world.height <= 0) return;
  BlurWorld<4>(BlurWeights(radius), world, [] { return int32_t(ErrNone); });
}

}  // namespace orv::host
