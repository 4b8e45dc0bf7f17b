// SPDX-License-Identifier: MIT
// `orvane render` over frames with one instance, and instance data saved and loaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "png_io.h"
#include "run_orvane.h"

namespace orv {
namespace {

using test::Orvane;
using test::Outcome;
using test::Slurp;

namespace fs = std::filesystem;

// Runs the command line tool on a small generated image and judges it by exit status, error text
// and the files it leaves. One test renders a numbered sequence, saves the instance data and loads
// it into a second run; the other feeds in bad requests and expects no output. Paths carry the
// process id, which keeps test processes running side by side apart, but tests within one process
// share names.
std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "orvane_frames_" + std::to_string(getpid()) + "_" + name;
}

class RenderFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Image img(40, 30);
    // The largest values are 39 * 6 = 234 and 29 * 8 = 232, so the gradients never wrap around a
    // byte.
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) img.at(x, y) = {255, uint8_t(x * 6), uint8_t(y * 8), 90};
    input = Temp("in.png");
    cli::WritePng(input, img);
  }
  std::string input;
};

TEST_F(RenderFrames, FramesWithOneInstanceAndItsDataSavedAndLoaded) {
  const std::string frames = Temp("bolt-%03d.png"), saved = Temp("state.bin");
  Outcome o = Orvane("render Lightning '" + input + "' '" + frames + "' --fps 8 --frames 3 --time 0.5 --save-instance '" +
                     saved + "'");
  ASSERT_EQ(o.status, 0) << o.err;
  // Numbering starts at 0, so three frames end at 002 and a 003 would be one too many.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(fs::exists(Temp("bolt-00" + std::to_string(k) + ".png"))) << k;
  EXPECT_FALSE(fs::exists(Temp("bolt-003.png")));
  EXPECT_EQ(fs::file_size(saved), 2936u);

  // Loaded data re-creates the instance: the frame is the one a fresh instance renders.
  const std::string fresh = Temp("fresh.png"), loaded = Temp("loaded.png");
  // The data was saved by a run starting at 0.5 seconds, while both frames here are at 1, so
  // anything carried over from the saved run's own frames could show up as a difference.
  ASSERT_EQ(Orvane("render Lightning '" + input + "' '" + fresh + "' --fps 8 --time 1").status, 0);
  o = Orvane("render Lightning '" + input + "' '" + loaded + "' --fps 8 --time 1 --load-instance '" + saved + "'");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Slurp(fresh), Slurp(loaded));
}

TEST_F(RenderFrames, RefusalsWriteNothing) {
  const std::string out = Temp("refused-%02d.png"), still = Temp("refused.png");
  const std::string shortFile = Temp("short.bin"), damaged = Temp("damaged.bin");
  {
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // tool reads it.
    std::ofstream(shortFile, std::ios::binary) << std::string(100, '\0');
    std::string bad(2936, '\0');
    // This file has the full 2936 bytes, the size a real save has, so its length alone cannot get
    // it refused; only the 404 bytes filled here differ from zero.
    for (size_t i = 2436; i < 2840; ++i) bad[i] = char(0xEF);
    std::ofstream(damaged, std::ios::binary) << bad;
  }
  struct Case {
    const char* what;
    std::string args;
  };
  const Case cases[] = {
      {"frames without a rate", "render Lightning '" + input + "' '" + out + "' --frames 2"},
      {"frames without %0Nd", "render Lightning '" + input + "' '" + still + "' --frames 2 --fps 8"},
      {"no frames", "render Lightning '" + input + "' '" + out + "' --frames 0 --fps 8"},
      {"no instance data to save", "render Planeturn '" + input + "' '" + still + "' --save-instance '" + Temp("p.bin") + "'"},
      {"no instance data to load", "render Planeturn '" + input + "' '" + still + "' --load-instance '" + damaged + "'"},
      {"a missing file", "render Lightning '" + input + "' '" + still + "' --load-instance '" + Temp("none.bin") + "'"},
      {"a short file", "render Lightning '" + input + "' '" + still + "' --load-instance '" + shortFile + "'"},
      {"a damaged file", "render Lightning '" + input + "' '" + out + "' --fps 8 --frames 2 --load-instance '" + damaged + "'"},
  };
  // Each refusal must exit with 2 and print exactly one line. The cases share output names, so a
  // file left by one would also fail those after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = Orvane(c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_FALSE(fs::exists(still));
    EXPECT_FALSE(fs::exists(Temp("refused-00.png")));
    EXPECT_FALSE(fs::exists(Temp("p.bin")));
  }
}

}  // namespace
}  // namespace orv
