// SPDX-License-Identifier: MIT
// The frames of a sequence read one at a time as they are asked for, the last few kept.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orv::host {

/// Frames 0 to count - 1 of footage too long to hold: each is read when asked for, and the last
/// kKept asked for stay, so frames asked for in order (or one frame again and again) are read once
/// and memory holds at most kKept frames besides those the callers still hold.
template <class Frame>
class FrameCache {
 public:
  /// Reads frame `index`; throws a std::exception naming the file when it cannot.
  using Read = std::function<Frame(int32_t index)>;
  static constexpr size_t kKept = 4;

  FrameCache(int32_t count, Read read) : count_(count), read_(std::move(read)) {}
  int32_t count() const { return count_; }

  /// Frame `index` (0 to count - 1); throws what the reader throws.
  std::shared_ptr<const Frame> Get(int32_t index) {
    const auto kept = Find(index);
    if (kept != kept_.end()) {
      std::rotate(kept, kept + 1, kept_.end());  // the last asked for goes last
      return kept_.back().frame;
    }
    if (kept_.size() == kKept) kept_.erase(kept_.begin());  // before reading: one frame fewer at the peak
    kept_.push_back({index, std::make_shared<Frame>(read_(index))});
    return kept_.back().frame;
  }

  /// Frame `index` for a caller that keeps frames itself: taken out when kept, else read and not kept.
  Frame Take(int32_t index) {
    const auto kept = Find(index);
    if (kept == kept_.end()) return read_(index);
    std::shared_ptr<Frame> frame = std::move(kept->frame);
    kept_.erase(kept);
    return frame.use_count() == 1 ? std::move(*frame) : *frame;
  }

 private:
  struct Kept {
    int32_t index;
    std::shared_ptr<Frame> frame;
  };
  typename std::vector<Kept>::iterator Find(int32_t index) {
    return std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.index == index; });
  }

  int32_t count_;
  Read read_;
  std::vector<Kept> kept_;  // least recently asked for first
};

}  // namespace orv::host
