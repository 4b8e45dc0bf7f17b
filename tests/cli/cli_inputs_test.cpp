// SPDX-License-Identifier: MIT
// `orvane` reading only regular files: a FIFO or a device named as any input is refused before
// any work, without waiting on it, and every output stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "png_io.h"
#include "run_orvane.h"
#include "scratch_dir.h"

namespace orv {
namespace {

using test::ExpectRefused;
using test::FreshDir;
using test::Outcome;
using test::Slurp;

host::Image Picture() {
  host::Image img(4, 3);
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x) img.at(x, y) = {255, uint8_t(40 * x), uint8_t(60 * y), 90};
  return img;
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) all[entry.path().string()] = Slurp(entry.path().string());
  return all;
}

// The FIFO has no writer: a reader that opened it would wait for ever, so each run is killed
// after half a minute rather than hang the test.
TEST(CliInputs, AFifoOrADeviceGivenAsAnInputIsRefusedUnread) {
  const std::string dir = FreshDir("inputs"), fifo = dir + "input.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cli::WritePng(dir + "in.png", Picture());
  std::filesystem::create_directory(dir + "seq");
  cli::WritePng(dir + "seq/f-0000.png", Picture());
  ASSERT_EQ(mkfifo((dir + "seq/f-0001.png").c_str(), 0600), 0);
  const std::string data = ORVANE_ASSIST_DATA;
  const std::string smooth = data + "/smooth-project.json";
  std::ofstream(dir + "footage.json", std::ios::binary)
      << std::regex_replace(Slurp(data + "/footage-project.json"), std::regex("plate/%04d\\.png"), "input.fifo");
  // Outputs that exist already, to be left as they were.
  for (const char* name : {"out.png", "out.json", "out-0000.png"}) std::ofstream(dir + name) << "earlier\n";
  const std::map<std::string, std::string> kept = Files(dir);
  const std::string render = "render Arithmetic '" + dir + "in.png' '" + dir + "out.png'";
  const std::string assist = "assist Zezududi '" + smooth + "' --out '" + dir + "out.json' --dialog 3=2 --ok";
  const std::string refused = ": not a regular file (a FIFO, a device or a socket)";
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"the picture", "render Arithmetic '" + fifo + "' '" + dir + "out.png'", fifo + refused},
      {"a device as the picture", "render Arithmetic /dev/zero '" + dir + "out.png'", "/dev/zero" + refused},
      {"a layer", "render Difference '" + dir + "in.png' '" + dir + "out.png' --layer 'Difference Layer=" + fifo + "'",
       fifo + refused},
      {"a frame of a sequence",
       "render Arithmetic '" + dir + "seq/f-%04d.png' '" + dir + "out-%04d.png' --fps 1 --frames 2",
       dir + "seq/f-0001.png" + refused},
      {"instance data", "render Lightning '" + dir + "in.png' '" + dir + "out.png' --load-instance '" + fifo + "'",
       "--load-instance \"" + fifo + "\"" + refused},
      {"the project", "assist Zezududi '" + fifo + "' --out '" + dir + "out.json' --dialog 3=2 --ok",
       fifo + refused + "; nothing was written"},
      {"the footage", "assist Zezududi '" + dir + "footage.json' --out '" + dir + "out.json' --dialog 3=2 --ok",
       fifo + refused},
      {"answers", assist + " --answers '" + fifo + "'", "--answers \"" + fifo + "\"" + refused},
      {"mouse points", assist + " --mouse '" + fifo + "'", "--mouse \"" + fifo + "\"" + refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = test::OrvaneWithin(c.args, 30);
    ExpectRefused(r, c.says);
    EXPECT_EQ(Files(dir), kept);
  }
}

// A composition whose window the process cannot hold (30000 x 30000 pixels, 3.4 GiB) is work
// past memory, said in the README's words, not in the standard library's.
TEST(CliInputs, ACompositionTooLargeToHoldIsWorkPastMemory) {
  const std::string dir = FreshDir("huge_comp"), data = ORVANE_ASSIST_DATA;
  std::string project = Slurp(data + "/sketch-project.json");
  for (const char* side : {"\"width\": 320", "\"height\": 240"}) {
    const size_t at = project.find(side);
    ASSERT_NE(at, std::string::npos) << side;
    project.replace(at + std::string(side).size() - 3, 3, "30000");
  }
  std::ofstream(dir + "huge.json") << project;
  ExpectRefused(test::Orvane("assist Gesturepath '" + dir + "huge.json' --out '" + dir + "out.json' --mouse '" + data +
                             "/sketch-mouse.txt' --ok"),
                "there is not enough memory for this work; nothing was written");
  EXPECT_FALSE(std::filesystem::exists(dir + "out.json"));
}

// A window action the module fails (Apply on a layer stretched past what key times hold) is said
// once, as the action that failed, and ends the actions: no word of a window left open.
TEST(CliInputs, AFailedWindowActionIsAllThatIsSaid) {
  const std::string dir = FreshDir("stretched"), data = ORVANE_ASSIST_DATA;
  std::string project = Slurp(data + "/track-project.json");
  const std::string footage = "\"footage\": \"track-plate/";
  const size_t at = project.find(footage);
  ASSERT_NE(at, std::string::npos);
  project.replace(at, footage.size(), "\"footage\": \"" + data + "/track-plate/");
  project.replace(project.find("\"source\""), 0, "\"stretch\": [2147483647, 1], ");
  std::ofstream(dir + "stretched.json") << project;
  const Outcome r = test::Orvane("assist Latchpoint '" + dir + "stretched.json' --out '" + dir +
                                 "out.json' --window Track --window Apply");
  ExpectRefused(r, "Latchpoint: --window \"Apply\": failed: the time ");
  EXPECT_EQ(r.err.find("still open"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir + "out.json"));
}

}  // namespace
}  // namespace orv
