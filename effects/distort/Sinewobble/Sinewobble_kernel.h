// SPDX-License-Identifier: MIT
// Sinewobble's wave tables, noise generator, pinning ramps and the displacement of one sample.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "distort_kit.h"
#include "numeric.h"
#include "utility_table.h"

namespace orv::sinewobble {

using distort::FixMul;

enum WaveType { Sine = 1, Square, Triangle, Sawtooth, Circle, Semicircle, Uncircle, Noise, SmoothNoise };
enum Pinning { PinNone = 1, PinAllEdges, PinCenter, PinLeft = 5, PinTop, PinRight, PinBottom,
               PinHorizontalEdges = 10, PinVerticalEdges };

using WaveTable = Fixed[256];

/// The noise generator: a 0 .. 32767 value from an unsigned 32-bit state.
inline uint32_t NextRandom15(uint32_t& state) {
  uint32_t s = 48271u * (state % 44488u) + 3399u * (state / 44488u);
  if (s == 0) s = 0x7FFFFFFF;
  state = s;
  return (s >> 7) & 0x7FFF;
}

/// One period of the wave in 256 entries between -1.0 and +1.0.
inline void BuildWaveTable(int32_t type, Math1Fn sin, Math1Fn sqrt, WaveTable table) {
  switch (type) {
    case Square:
      for (int i = 0; i < 256; ++i) table[i] = i < 128 ? kFixedOne : -kFixedOne;
      break;
    case Triangle:
      for (int i = 0; i < 256; ++i) table[i] = DoubleToFixed((i < 128 ? i : 256 - i) / 64.0 - 1);
      break;
    case Sawtooth:
      for (int i = 0; i < 256; ++i) table[i] = DoubleToFixed(i / 128.0 - 1);
      break;
    case Circle:
    case Uncircle:
      for (int n = 0; n < 128; ++n) {
        const double x = -1 + n / 64.0, y = sqrt(1 - x * x);
        table[n] = DoubleToFixed(type == Circle ? y : 1 - y);
        table[n + 128] = DoubleToFixed(type == Circle ? -y : y - 1);
      }
      break;
    case Semicircle:
      for (int n = 0; n < 256; ++n) {
        const double x = -1 + n / 128.0;
        table[n] = DoubleToFixed(1 - 2 * sqrt(1 - x * x));
      }
      break;
    case Noise:
    case SmoothNoise: {
      uint32_t state = 17245;
      for (int i = 0; i < 256; ++i) table[i] = Fixed(NextRandom15(state)) * 4 - kFixedOne;
      if (type == Noise) break;
      Fixed pass[256];
      for (int round = 0; round < 10; ++round) {
        for (int j = 0; j < 256; ++j) pass[j] = (table[(j + 255) & 0xFF] + table[j] + table[(j + 1) & 0xFF]) / 3;
        for (int j = 0; j < 256; ++j) table[j] = (pass[(j + 255) & 0xFF] + pass[j] + pass[(j + 1) & 0xFF]) / 3;
      }
      break;
    }
    default:  // Sine: 2 pi / 255 per entry, so entry 255 is sin 2 pi
      for (int i = 0; i < 256; ++i) table[i] = DoubleToFixed(sin(i * 0.024639942381096416));
      break;
  }
}

// Which edges a "Pinning" choice pins.
struct PinSet {
  bool left, right, top, bottom, center;
};
inline PinSet PinsOf(int32_t pinning) {
  switch (pinning) {
    case PinAllEdges: return {true, true, true, true, false};
    case PinCenter: return {false, false, false, false, true};
    case PinLeft: return {true, false, false, false, false};
    case PinTop: return {false, false, true, false, false};
    case PinRight: return {false, true, false, false, false};
    case PinBottom: return {false, false, false, true, false};
    case PinHorizontalEdges: return {false, false, true, true, false};
    case PinVerticalEdges: return {true, true, false, false, false};
    default: return {false, false, false, false, false};
  }
}

// The frame's wave, for a grid of gridW x gridH samples.
struct WaveSetup {
  Fixed ampX, ampY;
  uint32_t rowStep, colStep, phase0;  // table positions in 16.16; they wrap round the table
  int64_t qw, qh;                     // quarters (squared for "Center")
  int32_t gridW, gridH;
  int32_t plainFrom, plainTo;  // the columns whose column ramp is 1.0 in every row
  bool plainPositions;         // every sample position fits 32 bits as it is
  PinSet pins;
  WaveTable table;
  Fixed waveX[256], waveY[256];  // the first products of the displacement, by table entry
};

/// The amplitudes times each table entry: the first of the displacement's three products, made
/// once per render instead of once per sample.
inline void ScaleWave(WaveSetup& w) {
  for (int i = 0; i < 256; ++i) w.waveX[i] = FixMul(w.ampX, w.table[i]), w.waveY[i] = FixMul(w.ampY, w.table[i]);
}

/// Whether a sample's position, within an output of width x height pixels plus its displacement
/// (no larger than the wave's, as the ramps are at most 1.0) and an offset below half a pixel,
/// stays within 32 bits without clamping.
inline bool PositionsFit(const WaveSetup& w, int32_t width, int32_t height) {
  int64_t widestX = 0, widestY = 0;
  for (int i = 0; i < 256; ++i) {
    widestX = std::max<int64_t>(widestX, w.waveX[i] < 0 ? -int64_t(w.waveX[i]) : w.waveX[i]);
    widestY = std::max<int64_t>(widestY, w.waveY[i] < 0 ? -int64_t(w.waveY[i]) : w.waveY[i]);
  }
  return int64_t(width) * 65536 + widestX + 0x8000 <= INT32_MAX &&
         int64_t(height) * 65536 + widestY + 0x8000 <= INT32_MAX;
}

/// The columns between the left and right pinned quarters, where the column ramp is 1.0 (none
/// with "Center", whose ramp depends on the row too).
inline void PlainColumns(WaveSetup& w) {
  if (w.pins.center) {
    w.plainFrom = w.plainTo = 0;
    return;
  }
  w.plainFrom = w.pins.left ? int32_t(std::min<int64_t>(w.qw, w.gridW)) : 0;
  w.plainTo = w.pins.right ? int32_t(std::clamp<int64_t>(w.gridW - w.qw - 1, w.plainFrom, w.gridW)) : w.gridW;
}

// pos / quarter toward an edge in 16.16; a quarter of 0 (a grid under 4 samples) gives 0.
inline Fixed Ramp(int64_t num, int64_t quarter) {
  return quarter == 0 ? 0 : TruncToInt32(double(num) / double(quarter) * 65536.0);
}

inline Fixed RowRamp(const WaveSetup& w, int32_t r) {
  if (w.pins.top && r < w.qh) return Ramp(r, w.qh);
  if (w.pins.bottom && r >= w.gridH - w.qh - 1) return Ramp(w.gridH - r - 1, w.qh);
  return kFixedOne;
}

inline Fixed ColumnRamp(const WaveSetup& w, int32_t c, int32_t r) {
  if (w.pins.center) {
    const int64_t dx = c - (w.gridW >> 1), dy = r - (w.gridH >> 1), d2 = dx * dx + dy * dy;
    return d2 < w.qw ? Ramp(d2, w.qw) : kFixedOne;
  }
  if (w.pins.left && c < w.qw) return Ramp(c, w.qw);
  if (w.pins.right && c >= w.gridW - w.qw - 1) return Ramp(w.gridW - c - 1, w.qw);
  return kFixedOne;
}

/// The displacement of a sample whose column phase is `colPhase`, with its column and row ramps.
inline void Displace(const WaveSetup& w, Fixed columnRamp, Fixed rowRamp, uint32_t colPhase, Fixed& dx, Fixed& dy) {
  const uint32_t i = ((w.phase0 + colPhase) >> 16) & 0xFF;
  dx = w.waveX[i], dy = w.waveY[i];
  // A ramp of 1.0 leaves a 16.16 product as it is: most samples are not pinned.
  if (columnRamp != kFixedOne) dx = FixMul(dx, columnRamp), dy = FixMul(dy, columnRamp);
  if (rowRamp != kFixedOne) dx = FixMul(dx, rowRamp), dy = FixMul(dy, rowRamp);
}

/// Walks one grid row, calling emit(c, dx, dy) for each sample; the columns between the pinned
/// quarters skip the column ramp.
template <class Emit>
void WalkRow(const WaveSetup& w, int32_t r, uint32_t rowPhase, Emit emit) {
  const Fixed rowRamp = RowRamp(w, r);
  uint32_t colPhase = rowPhase;
  auto next = [&](int32_t c, Fixed columnRamp) {
    colPhase += w.colStep;
    Fixed dx, dy;
    Displace(w, columnRamp, rowRamp, colPhase, dx, dy);
    emit(c, dx, dy);
  };
  int32_t c = 0;
  for (; c < w.plainFrom; ++c) next(c, ColumnRamp(w, c, r));
  for (; c < w.plainTo; ++c) next(c, kFixedOne);
  for (; c < w.gridW; ++c) next(c, ColumnRamp(w, c, r));
}

/// A sample's position: p + d, clamped to 32 bits unless the setup found that it always fits.
inline Fixed SamplePosition(const WaveSetup& w, int64_t p, int64_t d) {
  return w.plainPositions ? Fixed(p + d) : distort::AddSat(p, d);
}

}  // namespace orv::sinewobble
