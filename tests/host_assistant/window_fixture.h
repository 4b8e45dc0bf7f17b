// SPDX-License-Identifier: MIT
// A director with a window of its own for the window tests, keeping the commands and keys that
// reach it, and comparisons of the toolbox's rectangles and points.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "assistant_host.h"
#include "classlib/window_host.h"
#include "toolbox.h"
#include "window_classes.h"

namespace orv {
inline bool operator==(const Rect16& a, const Rect16& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
inline bool operator==(const Point16& a, const Point16& b) { return a.v == b.v && a.h == b.h; }
}  // namespace orv

namespace orv::test {

class Recorder : public gp::CDirector {
 public:
  void DoCommand(int32_t command) override { commands.push_back(command); }
  void DoKeyDown(char, uint8_t keyCode, gp::EventRecord* event) override {
    keys.push_back(keyCode);
    mods.push_back(event->modifiers);
  }
  void Open(const Rect16& frame) {
    IDirector(nullptr);
    itsWindow = new gp::CWindowPlus;
    itsWindow->INewWindowPlus(&frame, 0, 5, 0, 0, gDesktop, this, 21, nullptr);
  }
  gp::CWindowPlus* window() const { return itsWindow; }
  std::vector<int32_t> commands;
  std::vector<uint8_t> keys;
  std::vector<uint16_t> mods;
};

// A fresh host with one recording director's window open; whatever is still open closes after.
class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    host::assist::ResetHost();
    orv::toolbox::Reset();
    director = new Recorder;
    director->Open({40, 40, 400, 530});
  }
  void TearDown() override {
    if (!host::assist::OpenWindows().empty()) director->Close(0);
    orv::toolbox::Reset();
  }
  Recorder* director = nullptr;
};

}  // namespace orv::test
