// SPDX-License-Identifier: MIT
// Progress of long work: one line on standard error, rewritten in place, while it is a terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace orv::cli {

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

  /// Frame k (from 1) of n begins.
  void Frame(int32_t k, int32_t n);
  /// The module's own progress within the frame: done of total.
  void Within(int32_t done, int32_t total);
  /// Takes the line off the terminal (before other output); the next update writes it again.
  void Clear();

  /// "orvane render: frame 3 of 50, 42%" (no percentage before the module reports any).
  std::string Text() const;

  static double SteadySeconds();
  /// Whether standard error is a terminal.
  static bool OnTerminal();

 private:
  void Update();

  std::string command_;
  bool shown_;
  std::FILE* to_;
  Clock clock_;
  double start_;
  double drawnAt_ = -1;
  bool onScreen_ = false;
  int32_t frame_ = 0, frames_ = 0;
  int32_t percent_ = -1;
};

}  // namespace orv::cli
