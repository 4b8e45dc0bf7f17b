// SPDX-License-Identifier: MIT
// Progress of long work: one line on standard error, rewritten in place, while it is a terminal.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orv::cli {

/// Safe to update from one thread while a ProgressTicker ticks it from another.
class ProgressLine {
 public:
  using Clock = std::function<double()>;  // seconds from any fixed point
  static constexpr double kDelay = 1.0;     // work shorter than this shows nothing
  static constexpr double kInterval = 0.1;  // the line is rewritten at most this often

  /// `shown` false keeps the line silent throughout. The clock starts now.
  ProgressLine(std::string command, bool shown, std::FILE* to = stderr, Clock clock = SteadySeconds);
  /// Clears the line.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool shown() const { return shown_; }
  /// Frame k (from 1) of n begins.
  void Frame(int32_t k, int32_t n);
  /// The module's own progress within the frame: done of total.
  void Within(int32_t done, int32_t total);
  /// Time went on: the line shows the time spent once it has changed (a module reporting nothing).
  void Tick();
  /// Takes the line off the terminal (before other output); the next Frame or Within writes it
  /// again, not Tick.
  void Clear();

  /// "orvane render: frame 3 of 50, 42%", or with the time spent while the module has reported no
  /// progress in this frame: "orvane render: frame 1 of 1, 12 s".
  std::string Text() const;

  static double SteadySeconds();
  /// Whether standard error is a terminal.
  static bool OnTerminal();

 private:
  void Update();  // with mutex_ held
  std::string TextAt(double now) const;

  std::string command_;
  bool shown_;
  std::FILE* to_;
  Clock clock_;
  double start_;
  double drawnAt_ = -1;
  std::string drawn_;  // the text on the terminal
  bool onScreen_ = false, cleared_ = false;
  int32_t frame_ = 0, frames_ = 0;
  int32_t percent_ = -1;
  mutable std::mutex mutex_;
};

/// Ticks a shown line from a thread of its own while it lives, so that the time spent goes on
/// while a module works without reporting progress.
class ProgressTicker {
 public:
  static constexpr double kPeriod = 0.25;  // seconds between ticks

  explicit ProgressTicker(ProgressLine& line);
  ~ProgressTicker();
  ProgressTicker(const ProgressTicker&) = delete;
  ProgressTicker& operator=(const ProgressTicker&) = delete;

 private:
  ProgressLine& line_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orv::cli
