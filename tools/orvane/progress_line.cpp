// SPDX-License-Identifier: MIT
#include "progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace orv::cli {

ProgressLine::ProgressLine(std::string command, bool shown, std::FILE* to, Clock clock)
    : command_(std::move(command)), shown_(shown), to_(to), clock_(std::move(clock)), start_(clock_()) {}

ProgressLine::~ProgressLine() { Clear(); }

double ProgressLine::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ProgressLine::OnTerminal() { return isatty(STDERR_FILENO) == 1; }

void ProgressLine::Frame(int32_t k, int32_t n) {
  frame_ = k, frames_ = n, percent_ = -1;
  Update();
}

void ProgressLine::Within(int32_t done, int32_t total) {
  if (total <= 0) return;
  percent_ = int32_t(std::clamp<int64_t>(int64_t(done) * 100 / total, 0, 100));
  Update();
}

std::string ProgressLine::Text() const {
  std::string text = "orvane " + command_ + ": frame " + std::to_string(frame_) + " of " + std::to_string(frames_);
  if (percent_ >= 0) text += ", " + std::to_string(percent_) + "%";
  return text;
}

// Nothing before kDelay, then at most every kInterval. "\x1b[K" erases what a longer line left to
// the right.
void ProgressLine::Update() {
  if (!shown_) return;
  const double now = clock_();
  if (now - start_ < kDelay) return;
  if (drawnAt_ >= 0 && now - drawnAt_ < kInterval) return;
  std::fprintf(to_, "\r%s\x1b[K", Text().c_str());
  std::fflush(to_);
  drawnAt_ = now;
  onScreen_ = true;
}

void ProgressLine::Clear() {
  if (!onScreen_) return;
  std::fputs("\r\x1b[K", to_);
  std::fflush(to_);
  onScreen_ = false;
}

}  // namespace orv::cli
