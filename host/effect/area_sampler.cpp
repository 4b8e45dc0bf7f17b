// SPDX-License-Identifier: MIT
// The area sampler: the mean over a box of up to 33 x 33 pixels, read from summed-area tables of
// the world sampled last, in exact integers.
#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "numeric.h"
#include "pixel_services.h"
#include "routines.h"

namespace orv::host {
namespace {

// Alpha and alpha times red, green and blue, summed over the pixels above and to the left of a
// corner and kept modulo 2^32: every box the sampler reads sums below 2^32 (33 x 33 x 255 x 255),
// so the difference of its corners gives it exactly.
struct alignas(16) Sums {
  uint32_t c[4];
};

// What the sums lose modulo 2^32, on the anchor rows: the bits above 32 of each sum in full
// (a world holds below 2^30 pixels, so every sum stays below 2^46).
struct HighWords {
  uint16_t c[4];
};

// Anchor rows are kept this many steps apart; the sums in full between them are walked to.
constexpr int32_t kStepsPerAnchor = 8;

// One row of the table, from the row above and the world's row: written, or compared with what the
// table holds. True when every entry is (or was already) as the pixels make it.
template <bool Write>
bool TableRow(const ArgbPixel* row, const Sums* above, std::conditional_t<Write, Sums*, const Sums*> sums,
              int32_t width) {
  uint32_t run[4] = {}, differ = 0;
  for (int32_t x = 0; x < width; ++x) {
    const ArgbPixel p = row[x];
    run[0] += p.alpha, run[1] += p.alpha * p.red, run[2] += p.alpha * p.green, run[3] += p.alpha * p.blue;
    for (int k = 0; k < 4; ++k) {
      const uint32_t sum = above[x + 1].c[k] + run[k];
      if constexpr (Write) sums[x + 1].c[k] = sum;
      else differ |= sums[x + 1].c[k] ^ sum;
    }
  }
  return differ == 0;
}

// A box edge in pixel-edge coordinates (pixel i spans [i, i + 1)): the whole pixels before it
// and the 16-bit fraction of the next.
struct Edge {
  int32_t whole;
  uint32_t frac;
};

// The edge at v / 2^16, clamped to [0, limit / 2^16], v and limit in 16.16.
template <class Value>
inline Edge EdgeAt(Value v, Value limit) {
  const int32_t clamped = int32_t(std::clamp(v, Value(0), limit));
  return Edge{clamped >> 16, uint32_t(clamped) & 0xFFFF};
}

struct BoxEdges {
  Edge u0, v0, u1, v1;
};

// Four channels in 64-bit lanes, modulo 2^64: the even channels (alpha, green) in one register,
// the odd ones (red, blue) in the other.
struct Wide {
  __m128i even, odd;
  Wide operator+(const Wide& o) const { return Wide{_mm_add_epi64(even, o.even), _mm_add_epi64(odd, o.odd)}; }
  Wide operator-(const Wide& o) const { return Wide{_mm_sub_epi64(even, o.even), _mm_sub_epi64(odd, o.odd)}; }
  Wide ShiftedUp16() const { return Wide{_mm_slli_epi64(even, 16), _mm_slli_epi64(odd, 16)}; }
};

// Four 32-bit channels times a 32-bit weight, each product in full.
inline Wide Times(__m128i v, uint32_t weight) {
  const __m128i w = _mm_set1_epi32(int32_t(weight));
  return Wide{_mm_mul_epu32(v, w), _mm_mul_epu32(_mm_srli_epi64(v, 32), w)};
}

// Two uint64 lanes as doubles, each correctly rounded: the halves placed in the mantissas of
// 2^84 and 2^52, which then subtract away exactly.
inline __m128d ToDoubles(__m128i v) {
  const __m128i low = _mm_or_si128(_mm_and_si128(v, _mm_set_epi32(0, -1, 0, -1)), _mm_set1_epi64x(0x4330000000000000));
  const __m128i high = _mm_or_si128(_mm_srli_epi64(v, 32), _mm_set1_epi64x(0x4530000000000000));
  return _mm_add_pd(_mm_sub_pd(_mm_castsi128_pd(high), _mm_set1_pd(0x1p84 + 0x1p52)), _mm_castsi128_pd(low));
}

// floor(n / d + 1/2) for n / d at most 255, exactly; `half` tells whether n / d lies exactly on
// a half step.
struct Rounded {
  uint32_t q;
  bool half;
};

Rounded RoundedQuotient(uint64_t n, uint64_t d) {
  int32_t q = int32_t(Uint64ToDouble(n) / Uint64ToDouble(d) + 0.5);
  const uint64_t twiceN = 2 * n + d, twiceD = 2 * d;
  int64_t rest = int64_t(twiceN - uint64_t(q) * twiceD);
  if (rest < 0)
    --q, rest += int64_t(twiceD);
  else if (uint64_t(rest) >= twiceD)
    ++q, rest -= int64_t(twiceD);
  return Rounded{uint32_t(q), rest == 0};
}

// Summed-area tables of one world (alpha and alpha-weighted colour), so that a box of any size
// costs the same. Kept for the world last sampled, and checked against its pixels once after
// anything that may have changed pixels: the table holds each pixel's alpha and alpha-weighted
// colour, all a box's mean depends on, so a picture that differs there in a single pixel, even at
// the same address, gets tables of its own, and no copy of the pixels is needed to tell.
class AreaTables {
 public:
  // The box centred on (x, y) + half a pixel with half-widths hx and hy, all in 16.16 (the
  // half-widths at most 16 pixels): alpha the mean over the box, colour the alpha-weighted mean.
  // False when there is no memory for the world's tables.
  [[gnu::always_inline]] bool Box(const PixelWorld& w, Fixed x, Fixed y, int32_t hx, int32_t hy, ArgbPixel* out) {
    const bool sameWorld = w.data == data_ && w.width == width_ && w.height == height_ && w.rowBytes == rowBytes_;
    if ((!sameWorld || !checked_) && !Check(w, sameWorld)) return false;
    *out = Mean(x, y, hx, hy);
    return true;
  }

  void Recheck() { checked_ = false; }

 private:
  [[gnu::always_inline]] ArgbPixel Mean(Fixed x, Fixed y, int32_t hx, int32_t hy) const {
    const BoxEdges box = EdgesAt(x, y, hx, hy);
    const Wide sums = BoxSums(box);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_unpacklo_epi64(sums.even, sums.even), _mm_setzero_si128())) == 0xFFFF)
      return ArgbPixel{0, 0, 0, 0};  // no alpha at all
    // Sums and area in units of 2^-32 pixel; the area counts the part outside the world too.
    const uint64_t area = uint64_t(2 * hx) * uint64_t(2 * hy);
    // The four means in doubles, off by far less than 2^-32: where each lies clearly between two
    // half steps that settles its rounding; otherwise the exact sums decide.
    const __m128d even = ToDoubles(sums.even), odd = ToDoubles(sums.odd);
    const __m128d alpha = _mm_unpacklo_pd(even, even);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d tEven = _mm_add_pd(_mm_div_pd(even, _mm_move_sd(alpha, _mm_set_sd(Uint64ToDouble(area)))), half);
    const __m128d tOdd = _mm_add_pd(_mm_div_pd(odd, alpha), half);
    const __m128i qEven = _mm_cvttpd_epi32(tEven), qOdd = _mm_cvttpd_epi32(tOdd);
    const __m128d aboveEven = _mm_sub_pd(tEven, _mm_cvtepi32_pd(qEven));
    const __m128d aboveOdd = _mm_sub_pd(tOdd, _mm_cvtepi32_pd(qOdd));
    const __m128d low = _mm_set1_pd(0x1p-32), high = _mm_set1_pd(1 - 0x1p-32);
    const __m128d clear = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(aboveEven, low), _mm_cmplt_pd(aboveEven, high)),
                                     _mm_and_pd(_mm_cmpgt_pd(aboveOdd, low), _mm_cmplt_pd(aboveOdd, high)));
    if (_mm_movemask_pd(clear) != 3) return NearHalfSteps(box, sums, area);
    const uint32_t a = uint32_t(_mm_cvtsi128_si32(qEven));
    if (a == 0) return ArgbPixel{0, 0, 0, 0};
    return ArgbPixel{uint8_t(a), uint8_t(_mm_cvtsi128_si32(qOdd)), uint8_t(_mm_cvtsi128_si32(_mm_srli_si128(qEven, 4))),
                     uint8_t(_mm_cvtsi128_si32(_mm_srli_si128(qOdd, 4)))};
  }

  // The box's edges: the centre + half a pixel less and plus the half-widths, clamped to the
  // world. Within 2^30 of the origin they stay in 32 bits; farther out doubles hold them exactly.
  BoxEdges EdgesAt(Fixed x, Fixed y, int32_t hx, int32_t hy) const {
    if (uint32_t(x) + 0x40000000u < 0x80000000u && uint32_t(y) + 0x40000000u < 0x80000000u) [[likely]] {
      const int32_t cx = x + 32768, cy = y + 32768;
      return BoxEdges{EdgeAt(cx - hx, right_), EdgeAt(cy - hy, bottom_), EdgeAt(cx + hx, right_),
                      EdgeAt(cy + hy, bottom_)};
    }
    const double cx = x + 32768.0, cy = y + 32768.0, right = width_ * 65536.0, bottom = height_ * 65536.0;
    return BoxEdges{EdgeAt(cx - hx, right), EdgeAt(cy - hy, bottom), EdgeAt(cx + hx, right), EdgeAt(cy + hy, bottom)};
  }

  [[gnu::noinline]] bool Check(const PixelWorld& w, bool sameWorld) {
    if (!(sameWorld && Holds(w)) && !Build(w)) return false;
    checked_ = true;
    return true;
  }

  const Sums& At(int32_t u, int32_t v) const { return table_[size_t(v) * stride_ + size_t(u)]; }

  // The four channels' sums over the box, each pixel weighted by the part of it inside, in units
  // of 2^-32 pixel. Over [0, U) x [0, V) with U = u + fu / 2^16 and V likewise the integral is
  //   2^32 S(u, v) + 2^16 fu C(u, v) + 2^16 fv R(u, v) + fu fv P(u, v),
  // S the table, C the column u above v, R the row v before u, P pixel (u, v); the box is the
  // usual four-corner difference of that, taken so that every difference is of at most 33 x 33
  // pixels (exact modulo 2^32) before it is weighted.
  Wide BoxSums(const BoxEdges& box) const {
    const Edge u0 = box.u0, v0 = box.v0, u1 = box.u1, v1 = box.v1;
    const Corner k00 = CornerAt(u0, v0), k10 = CornerAt(u1, v0), k01 = CornerAt(u0, v1), k11 = CornerAt(u1, v1);
    const __m128i whole = _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(k11.s, k01.s), k10.s), k00.s);
    const Wide edges = Times(_mm_sub_epi32(k11.column, k10.column), u1.frac) -
                       Times(_mm_sub_epi32(k01.column, k00.column), u0.frac) +
                       Times(_mm_sub_epi32(k11.row, k01.row), v1.frac) -
                       Times(_mm_sub_epi32(k10.row, k00.row), v0.frac);
    const Wide corners = Times(k11.pixel, u1.frac * v1.frac) - Times(k01.pixel, u0.frac * v1.frac) -
                         Times(k10.pixel, u1.frac * v0.frac) + Times(k00.pixel, u0.frac * v0.frac);
    // Whole sums times 2^32: the even channels' shifted up, the odd ones already in place.
    const Wide shiftedWhole{_mm_slli_epi64(whole, 32), _mm_and_si128(whole, _mm_set_epi32(-1, 0, -1, 0))};
    return shiftedWhole + edges.ShiftedUp16() + corners;
  }

  // The rounding settled by the exact sums. A mean exactly on a half step rounds the way the
  // table read in doubles sends it, as it always has (renders made before depend on it).
  [[gnu::noinline]] ArgbPixel NearHalfSteps(const BoxEdges& box, const Wide& sums, uint64_t area) const {
    alignas(16) uint64_t even[2], odd[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(even), sums.even);
    _mm_store_si128(reinterpret_cast<__m128i*>(odd), sums.odd);
    const uint64_t s[4] = {even[0], odd[0], even[1], odd[1]};
    double inDoubles[4];
    bool haveDoubles = false;
    auto settle = [&](int c) {
      const Rounded r = c == 0 ? RoundedQuotient(s[0], area) : RoundedQuotient(s[c], s[0]);
      if (!r.half) return r.q;
      if (!haveDoubles) DoubleSums(box, inDoubles), haveDoubles = true;
      const double mean = c == 0 ? inDoubles[0] / (Uint64ToDouble(area) * 0x1p-32) : inDoubles[c] / inDoubles[0];
      return RoundToInt32(mean) < int32_t(r.q) ? r.q - 1 : r.q;
    };
    const uint32_t alpha = settle(0);
    if (alpha == 0) return ArgbPixel{0, 0, 0, 0};
    return ArgbPixel{uint8_t(alpha), uint8_t(settle(1)), uint8_t(settle(2)), uint8_t(settle(3))};
  }

  // At a corner (u, v), for the four channels: S(u, v), C(u, v), R(u, v) and P(u, v), from the
  // table at (u, v), (u + 1, v), (u, v + 1) and (u + 1, v + 1).
  struct Corner {
    __m128i s, column, row, pixel;
  };

  Corner CornerAt(Edge u, Edge v) const {
    const Sums* a = &At(u.whole, v.whole);
    auto load = [](const Sums* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i s00 = load(a), s10 = load(a + 1), s01 = load(a + stride_), s11 = load(a + stride_ + 1);
    const __m128i column = _mm_sub_epi32(s10, s00), row = _mm_sub_epi32(s01, s00);
    return Corner{s00, column, row, _mm_sub_epi32(_mm_sub_epi32(s11, s10), row)};
  }

  // The four channels' sums over the box as the double-precision reading of the table gives
  // them: the whole-number sums at each corner's cell, interpolated across the cell in doubles.
  void DoubleSums(const BoxEdges& box, double out[4]) const {
    auto integral = [this](Edge u, Edge v, int k) {
      const int32_t iu = std::min(u.whole, width_ - 1), iv = std::min(v.whole, height_ - 1);
      const double fu = (u.whole * 65536.0 + u.frac) / 65536.0 - iu, fv = (v.whole * 65536.0 + v.frac) / 65536.0 - iv;
      const double s00 = Whole(iu, iv, k), s10 = Whole(iu + 1, iv, k);
      const double s01 = Whole(iu, iv + 1, k), s11 = Whole(iu + 1, iv + 1, k);
      const double top = s00 + (s10 - s00) * fu;
      const double bottom = s01 + (s11 - s01) * fu;
      return top + (bottom - top) * fv;
    };
    for (int k = 0; k < 4; ++k)
      out[k] = integral(box.u1, box.v1, k) - integral(box.u0, box.v1, k) - integral(box.u1, box.v0, k) +
               integral(box.u0, box.v0, k);
  }

  // S(u, v) of channel k in full: the anchor row at or above v plus the rows between, which sum
  // below 2^32.
  double Whole(int32_t u, int32_t v, int k) const { return Uint64ToDouble(Full(u, v, k)); }

  // The anchor row at or above v, then steps of anchorRows_ rows down to v, each summing below 2^32.
  uint64_t Full(int32_t u, int32_t v, int k) const {
    const int32_t apart = anchorRows_ * kStepsPerAnchor, anchor = v / apart;
    uint32_t low = At(u, anchor * apart).c[k];
    uint64_t full = uint64_t(anchors_[size_t(anchor) * stride_ + size_t(u)].c[k]) << 32 | low;
    for (int32_t row = anchor * apart + anchorRows_; row <= v; row += anchorRows_) {
      full += At(u, row).c[k] - low;
      low = At(u, row).c[k];
    }
    return full + (At(u, v).c[k] - low);
  }

  // Whether the table is as the world's pixels make it (the world has its size).
  bool Holds(const PixelWorld& w) const {
    for (int32_t y = 0; y < height_; ++y)
      if (!TableRow<false>(PixelAt(w, 0, y), &table_[size_t(y) * stride_], &table_[size_t(y + 1) * stride_], width_))
        return false;
    return true;
  }

  // The table has a column and a row past the world's far corner, repeating the last ones (the
  // pixels there are transparent), so that every corner can read its right and lower neighbour.
  // False, holding no tables, when there is no memory for them.
  bool Build(const PixelWorld& w) {
    data_ = nullptr;  // tables of no world until they are whole
    const size_t stride = size_t(w.width) + 2;
    const int32_t anchorRows = int32_t(std::max<int64_t>(1, 0xFFFFFFFFll / (int64_t(w.width) * 255 * 255)));
    try {
      table_.resize(stride * (size_t(w.height) + 2));
      anchors_.resize(size_t((w.height + 1) / (anchorRows * kStepsPerAnchor) + 1) * stride);
    } catch (const std::exception&) {  // bad_alloc, or length_error past what a vector holds
      // The effect's own failure path, not an exception through its code.
      table_ = {}, anchors_ = {};
      return false;
    }
    data_ = w.data, width_ = w.width, height_ = w.height, rowBytes_ = w.rowBytes;
    right_ = LimitOf(width_), bottom_ = LimitOf(height_);
    stride_ = stride, anchorRows_ = anchorRows;
    std::fill_n(table_.begin(), stride_, Sums{});
    for (int32_t y = 0; y < height_; ++y) {
      Sums* sums = &table_[size_t(y + 1) * stride_];
      sums[0] = Sums{};
      TableRow<true>(PixelAt(w, 0, y), &table_[size_t(y) * stride_], sums, width_);
      sums[width_ + 1] = sums[width_];
    }
    std::copy_n(&table_[size_t(height_) * stride_], stride_, &table_[size_t(height_ + 1) * stride_]);
    BuildAnchors();
    return true;
  }

  // The high words of S on anchor rows kStepsPerAnchor steps apart, a step being as many rows as
  // sum below 2^32 (a world is at most 32767 pixels wide, its extent being a Rect16, so at least
  // two).
  void BuildAnchors() {
    const size_t anchors = anchors_.size() / stride_;
    const int32_t apart = anchorRows_ * kStepsPerAnchor;
    std::fill_n(anchors_.begin(), stride_, HighWords{});
    for (size_t a = 1; a < anchors; ++a)
      for (size_t u = 0; u < stride_; ++u)
        for (int k = 0; k < 4; ++k) {
          const int32_t row = int32_t(a) * apart;
          const uint64_t full = Full(int32_t(u), row - anchorRows_, k) +
                                (At(int32_t(u), row).c[k] - At(int32_t(u), row - anchorRows_).c[k]);
          anchors_[a * stride_ + u].c[k] = uint16_t(full >> 32);
        }
  }

  // An extent in 16.16 for the edges in 32 bits, which stay below 2^30 + 2^21: a larger one than
  // 32 bits hold clamps nothing there.
  static int32_t LimitOf(int32_t extent) { return int32_t(std::min<int64_t>(int64_t(extent) << 16, INT32_MAX)); }

  const ArgbPixel* data_ = nullptr;
  int32_t right_ = 0, bottom_ = 0;  // the world's width and height in 16.16
  int32_t width_ = 0, height_ = 0, rowBytes_ = 0;
  size_t stride_ = 0;
  bool checked_ = false;
  std::vector<Sums> table_;
  int32_t anchorRows_ = 1;
  std::vector<HighWords> anchors_;
};

AreaTables& Tables() {
  static AreaTables tables;  // the host runs one call at a time
  return tables;
}

// The box centred on (x, y) with the request's half-widths (at most 16 pixels), each pixel
// covering [i - 0.5, i + 0.5) and counted by the part of it inside the box.
[[gnu::always_inline]] inline int32_t SampleAreaChecked(const SampleSpec* spec, Fixed x, Fixed y, ArgbPixel* out) {
  if (spec == nullptr || spec->world == nullptr) return ErrBeyondLimits;
  const PixelWorld& w = *spec->world;
  const int32_t hx = int32_t(std::min<int64_t>(std::abs(int64_t(spec->footprintWidth)), 16 << 16));
  const int32_t hy = int32_t(std::min<int64_t>(std::abs(int64_t(spec->footprintHeight)), 16 << 16));
  if (hx == 0 || hy == 0 || w.data == nullptr || w.width <= 0 || w.height <= 0) {
    *out = SampleAt(w, x, y);
    return ErrNone;
  }
  return Tables().Box(w, x, y, hx, hy, out) ? ErrNone : ErrOutOfMemory;
}

}  // namespace

void InstallAreaSampler(UtilityTable& u) { u.sampleArea = &SamplerSlot<RoutineSampleArea, SampleAreaChecked>; }

void PixelsMayHaveChanged() { Tables().Recheck(); }

}  // namespace orv::host
