// SPDX-License-Identifier: MIT
// `orvane render` with PNG sequences (input and --layer), the frame shown at a time, and an
// output of no pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "orvane_seq_" + std::to_string(getpid()) + "_" + name;
}

host::Image Solid(uint8_t red) {
  host::Image img(4, 3);
  for (ArgbPixel& p : img.pixels) p = {255, red, 5, 6};
  return img;
}

// Frames f-00 .. f-11, frame n red n.
std::string WriteSequence(const std::string& stem, int frames, int first = 0) {
  for (int n = first; n < first + frames; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "-%02d.png", n);
    cli::WritePng(Temp(stem + name), Solid(uint8_t(n)));
  }
  return Temp(stem + "-%02d.png");
}

TEST(RenderSequence, TheFrameHoldingTheTime) {
  const std::string seq = WriteSequence("f", 12);
  const std::string out = Temp("out.png");
  const struct {
    const char* time;
    int frame;
  } rows[] = {{"0", 0}, {"0.1", 1}, {"0.0999990", 1}, {"0.0999", 0}, {"0.35", 3}, {"5", 11}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.time);
    std::remove(out.c_str());
    // Twirl at angle 0 copies the layer.
    const Outcome o = Orvane("render Twirl '" + seq + "' '" + out + "' --fps 10 --time " + r.time);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(cli::ReadPng(out).at(1, 1).red, r.frame);
  }
}

TEST(RenderSequence, ALayerSequenceAndTheInputsOwnTimes) {
  const std::string seq = WriteSequence("in", 12);
  host::Image white(4, 3);
  for (ArgbPixel& p : white.pixels) p = {255, 255, 255, 255};
  for (int n : {1, 2}) cli::WritePng(Temp("map-" + std::to_string(n) + ".png"), white);  // numbered from 1
  const std::string out = Temp("chrono.png");
  const Outcome o = Orvane("render Chronoshift '" + seq + "' '" + out + "' --fps 10 --time 0.1 --layer 'Chronoshift Layer=" +
                           Temp("map-%01d.png") + "'");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(cli::ReadPng(out).at(0, 0).red, 11);  // one second later
}

// An output of no pixels is what the composition shows: a transparent frame of the layer's size
// replaces an earlier, different picture.
TEST(RenderSequence, AnEmptyOutputIsATransparentFrame) {
  cli::WritePng(Temp("still.png"), Solid(9));
  const std::string out = Temp("empty.png");
  cli::WritePng(out, Solid(200));
  const Outcome o = Orvane("render Quadfit '" + Temp("still.png") + "' '" + out +
                           "' --set 'Upper Left=2,0' --set 'Upper Right=2,0' --set 'Lower Left=2,3' --set 'Lower Right=2,3'");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("no pixels; " + out + " is a transparent 4 x 3 frame"), std::string::npos) << o.out;
  const host::Image shown = cli::ReadPng(out);
  EXPECT_EQ(shown.width, 4);
  EXPECT_EQ(shown.height, 3);
  for (const ArgbPixel& p : shown.pixels) EXPECT_EQ(p.alpha, 0);
}

TEST(RenderSequence, ASequenceNeedsItsRate) {
  const std::string seq = WriteSequence("r", 2);
  const Outcome o = Orvane("render Twirl '" + seq + "' '" + Temp("x.png") + "'");
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("--fps"), std::string::npos) << o.err;
  const Outcome missing = Orvane("render Twirl '" + Temp("none-%03d.png") + "' '" + Temp("x.png") + "' --fps 5");
  EXPECT_EQ(missing.status, 2);
}

}  // namespace
}  // namespace orv
