// SPDX-License-Identifier: MIT
// The settings summary and per-point texts, bounded by the caller's buffer.
#include "track_info.h"

#include <cstdarg>
#include <cstdio>

namespace orv::latchpoint {
namespace {

// A text filled piece by piece; what does not fit is cut, and the text stays terminated.
struct BoundedText {
  char* text;
  size_t size, used = 0;

  void Append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    // One byte stays reserved for the terminator: with size 8 and used 7, nothing more can be
    // added and the piece is dropped.
    if (size == 0 || used + 1 >= size) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text + used, size - used, format, args);
    va_end(args);
    // vsnprintf returns the length the whole piece would have had, so used is capped: with size
    // 10, used 6 and n 7 the sum 13 is too large, used becomes 9, and later calls return at once.
    if (n > 0) used = used + size_t(n) < size ? used + size_t(n) : size - 1;
  }
};

}  // namespace

void FormatTrackValues(const TrackerSettings& s, const char* applyTo, char* text, size_t size) {
  if (!text || size == 0) return;
  text[0] = 0;
  char rate[32], subpixel[32], blur[32], obscured[32];
  const TDB_TimeRecord& d = s.frameDuration;
  // The rate is the inverse of the frame duration: a value of 100 at scale 2997 gives 29.97. A
  // duration of zero or less shows 0 instead of dividing.
  std::snprintf(rate, sizeof rate, Text(StrFps), d.timeValue > 0 ? double(d.timeScale) / d.timeValue : 0.0);
  // The step is shown as a power of two, so a shift of 3 gives 8.
  if (s.subpixelShift > 0)
    std::snprintf(subpixel, sizeof subpixel, Text(StrSubpixel), 1 << (s.subpixelShift & 15));
  else
    std::snprintf(subpixel, sizeof subpixel, "%s", Text(StrOff));
  if (s.blurBeforeMatch)
    std::snprintf(blur, sizeof blur, Text(StrBlurPixels), int(s.blurRadius));
  else
    std::snprintf(blur, sizeof blur, "%s", Text(StrOff));
  if (s.trackObscured)
    std::snprintf(obscured, sizeof obscured, "%d%%", int(s.tolerance));
  else
    std::snprintf(obscured, sizeof obscured, "%s", Text(StrOff));
  BoundedText out{text, size};
  out.Append("%s\r%s\r%s\r%s\r%s", applyTo ? applyTo : "", rate, subpixel, blur, obscured);
}

void FormatTrackPoints(const TrackRecord& record, int16_t pointCount, char* text, size_t size) {
  if (!text || size == 0) return;
  text[0] = 0;
  // The count is held to 0 .. 4 before it indexes the record's points.
  const int16_t n = pointCount < 0 ? 0 : (pointCount > 4 ? 4 : pointCount);
  BoundedText out{text, size};
  for (int16_t i = 0; i < n; ++i) {
    // The coordinates are 16.16 fixed point, so 0x18000 divided by 65536.0 is 1.5.
    const Fixed* f = record.point[i].featureRect;
    out.Append(Text(StrPointLine), i + 1, f[0] / 65536.0, f[1] / 65536.0, f[2] / 65536.0, f[3] / 65536.0);
  }
  for (int16_t i = 0; i < n; ++i) out.Append(Text(StrConfidence), i + 1, record.point[i].confidence);
  out.Append("\r");
}

}  // namespace orv::latchpoint
