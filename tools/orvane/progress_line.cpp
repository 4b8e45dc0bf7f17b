// SPDX-License-Identifier: MIT
#include "progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace orv::cli {
namespace {

// "12 s", "2 min 5 s", "3 h 20 min": whole seconds, as a person reads a clock.
std::string Duration(double seconds) {
  const int64_t s = std::max<int64_t>(0, int64_t(seconds));
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

}  // namespace

ProgressLine::ProgressLine(std::string command, bool shown, std::FILE* to, Clock clock)
    : command_(std::move(command)), shown_(shown), to_(to), clock_(std::move(clock)), start_(clock_()) {}

ProgressLine::~ProgressLine() { Clear(); }

double ProgressLine::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ProgressLine::OnTerminal() { return isatty(STDERR_FILENO) == 1; }

void ProgressLine::Frame(int32_t k, int32_t n) {
  const std::lock_guard<std::mutex> lock(mutex_);
  frame_ = k, frames_ = n, percent_ = -1, cleared_ = false;
  Update();
}

void ProgressLine::Within(int32_t done, int32_t total) {
  if (total <= 0) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  percent_ = int32_t(std::clamp<int64_t>(int64_t(done) * 100 / total, 0, 100));
  cleared_ = false;
  Update();
}

// A line that would read as it does already is left; a percentage line has no time to change.
void ProgressLine::Tick() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (cleared_ || frame_ == 0 || (onScreen_ && TextAt(clock_()) == drawn_)) return;
  Update();
}

std::string ProgressLine::Text() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return TextAt(clock_());
}

std::string ProgressLine::TextAt(double now) const {
  std::string text = "orvane " + command_ + ": frame " + std::to_string(frame_) + " of " + std::to_string(frames_);
  if (percent_ >= 0) return text + ", " + std::to_string(percent_) + "%";
  return text + ", " + Duration(now - start_);
}

// Nothing before kDelay, then at most every kInterval. "\x1b[K" erases what a longer line left to
// the right. On a terminal narrower than the text it is cut to the width less a column, so that it
// never wraps onto a line of its own.
void ProgressLine::Update() {
  if (!shown_) return;
  const double now = clock_();
  if (now - start_ < kDelay) return;
  if (drawnAt_ >= 0 && now - drawnAt_ < kInterval) return;
  drawn_ = TextAt(now);
  winsize size{};
  const bool narrow = ioctl(fileno(to_), TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && drawn_.size() >= size.ws_col;
  std::fprintf(to_, "\r%s\x1b[K", (narrow ? drawn_.substr(0, size.ws_col - 1u) : drawn_).c_str());
  std::fflush(to_);
  drawnAt_ = now;
  onScreen_ = true;
}

void ProgressLine::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  cleared_ = true;
  if (!onScreen_) return;
  std::fputs("\r\x1b[K", to_);
  std::fflush(to_);
  onScreen_ = false;
}

ProgressTicker::ProgressTicker(ProgressLine& line) : line_(line) {
  if (!line_.shown()) return;
  thread_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_.wait_for(lock, std::chrono::duration<double>(kPeriod), [this] { return stopping_; })) line_.Tick();
  });
}

ProgressTicker::~ProgressTicker() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_one();
  thread_.join();
}

}  // namespace orv::cli
