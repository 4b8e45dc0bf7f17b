// SPDX-License-Identifier: MIT
// `orvane` from the outside: its output, the PNG it writes, and one line and status 2 for each
// kind of bad input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "built_modules.h"
#include "png_io.h"
#include "progress_line.h"
#include "run_orvane.h"
#include "sample_image.h"
#include "scratch_dir.h"

namespace orv {
namespace {

using test::Entries;
using test::ExpectRefused;
using test::FreshDir;
using test::Lines;
using test::Orvane;
using test::Outcome;
using test::Slurp;

// Per process: ctest runs the cases of this file side by side.
std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "orvane_cli_" + std::to_string(getpid()) + "_" + name;
}

host::Image Fixture() {
  host::Image img(3, 2);
  img.at(0, 0) = {255, 0, 0, 0};
  img.at(1, 0) = {255, 255, 128, 1};
  img.at(2, 0) = {128, 10, 20, 30};
  img.at(0, 1) = {255, 200, 100, 50};
  img.at(1, 1) = {64, 77, 88, 99};
  img.at(2, 1) = {255, 255, 255, 255};
  return img;
}

TEST(Cli, InfoPrintsTheDecodedPropertyList) {
  const Outcome r = Orvane("info Arithmetic");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {"11 properties", "kind  eFKT", "name  \"Arithmetic\"", "eMNA  \"VORN Arithmetic\"",
                           "catg  \"Channel\"", "wx86  \"main\"", "eVER  0x128600", "eGLO  0x1440", "qzFL  0x0"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_LT(r.out.find("name"), r.out.find("eMNA"));
  EXPECT_LT(r.out.find("eMNA"), r.out.find("catg"));
}

TEST(Cli, UnnamedCheckboxesGoByTheirLabels) {
  const Outcome params = Orvane("params Alphasource");
  ASSERT_EQ(params.status, 0) << params.err;
  for (const char* line : {"8  \"Invert Matte\"  checkbox", "10  \"Composite Matte with Original\"  checkbox"})
    EXPECT_NE(params.out.find(line), std::string::npos) << line << "\n" << params.out;
  // No matte layer: "Full" with the layer's alpha composited keeps it; inverted and without the
  // composite, levels[0] (0) for every pixel.
  const std::string in = Temp("alphasource_in.png"), out = Temp("alphasource_out.png");
  cli::WritePng(in, Fixture());
  const Outcome kept = Orvane("render Alphasource '" + in + "' '" + out + "' --set 'Use For Matte=Full'");
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(cli::ReadPng(out).at(2, 0).alpha, 128);
  const Outcome set = Orvane("render Alphasource '" + in + "' '" + out +
                             "' --set 'Use For Matte=Full' --set 'Invert Matte=on' --set 'Composite Matte with Original=off'");
  ASSERT_EQ(set.status, 0) << set.err;
  for (const ArgbPixel& p : cli::ReadPng(out).pixels) EXPECT_EQ(p.alpha, 0);
  const Outcome bad = Orvane("render Alphasource '" + in + "' '" + out + "' --set 'Invert Matte=maybe'");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("\"Invert Matte\": a checkbox is on or off (or true or false, 1 or 0)"), std::string::npos) << bad.err;
}

TEST(Cli, RenderWritesTheInvertedPicture) {
  const std::string in = Temp("in.png");
  cli::WritePng(in, Fixture());
  // Difference with 255 in every channel inverts the colour and keeps alpha; the popup is given
  // by its text once and by its number once.
  for (const std::string op : {"Difference", "6"}) {
    SCOPED_TRACE(op);
    const std::string out = Temp("out_" + op + ".png");
    const Outcome r = Orvane("render Arithmetic '" + in + "' '" + out + "' --set Operator=" + op +
                         " --set 'Red Value=255' --set 'Green Value=255' --set 'Blue Value=255'");
    ASSERT_EQ(r.status, 0) << r.err;
    const host::Image expected = Fixture();
    const host::Image got = cli::ReadPng(out);
    ASSERT_EQ(got.width, 3);
    ASSERT_EQ(got.height, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        const ArgbPixel e = expected.at(x, y), g = got.at(x, y);
        EXPECT_EQ(g.alpha, e.alpha);
        EXPECT_EQ(g.red, 255 - e.red);
        EXPECT_EQ(g.green, 255 - e.green);
        EXPECT_EQ(g.blue, 255 - e.blue);
      }
  }
}

// An effect that reports the frame unchanged (Tonelift at its neutral values, given or left as
// they are) writes the input's pixels: the same encoder makes the same file.
TEST(Cli, AnUnchangedFrameIsWrittenAsTheInputWas) {
  const std::string in = Temp("unchanged_in.png");
  cli::WritePng(in, Fixture());
  for (const std::string settings : {"", " --set Brightness=0 --set Contrast=0"}) {
    SCOPED_TRACE(settings);
    const std::string out = Temp("unchanged_out.png");
    const Outcome r = Orvane("render Tonelift '" + in + "' '" + out + "'" + settings);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(out), Slurp(in));
  }
}

void BigEndian(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += char(v >> (8 * i));
}

// A PNG of a width x height image of the bit depth and colour type over the (deflated) data.
std::string PngOf(uint32_t width, uint32_t height, const char depthAndType[2], const std::string& data) {
  std::string png = "\x89PNG\r\n\x1a\n";
  auto chunk = [&](const std::string& type, const std::string& body) {
    BigEndian(png, uint32_t(body.size()));
    const std::string typed = type + body;
    png += typed;
    BigEndian(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
  };
  std::string header;
  BigEndian(header, width);
  BigEndian(header, height);
  header += std::string(depthAndType, 2) + std::string(3, '\0');
  chunk("IHDR", header);
  chunk("IDAT", data);
  chunk("IEND", "");
  return png;
}

// A PNG whose header declares a width x height 1-bit grey image over an empty data stream.
std::string PngClaiming(uint32_t width, uint32_t height) {
  return PngOf(width, height, "\x01\x00", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
}

// A 16-bit grey PNG of one value.
std::string FlatGrey16(uint32_t width, uint32_t height, uint16_t value) {
  std::string rows;
  for (uint32_t y = 0; y < height; ++y) {
    rows += '\0';  // no filter
    for (uint32_t x = 0; x < width; ++x) rows += {char(value >> 8), char(value)};
  }
  std::string data(compressBound(uLong(rows.size())), '\0');
  uLongf size = uLongf(data.size());
  compress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()));
  data.resize(size);
  return PngOf(width, height, "\x10\x00", data);
}

// 16-bit input at its values, reduced to 8 bits: a grey of 32896 is 128 (not 186, as linear light).
TEST(Cli, SixteenBitInputIsReadAtItsValues) {
  const std::string in = Temp("grey16.png"), out = Temp("grey16_out.png");
  std::ofstream(in, std::ios::binary) << FlatGrey16(3, 2, 32896);
  const Outcome r = Orvane("render Arithmetic '" + in + "' '" + out + "' --set Operator=Add");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const ArgbPixel& p : cli::ReadPng(out).pixels)
    EXPECT_EQ((std::vector<int>{p.alpha, p.red, p.green, p.blue}), (std::vector<int>{255, 128, 128, 128}));
}

TEST(Cli, BadInputGetsOneLineAndStatus2) {
  const std::string in = Temp("good.png");
  cli::WritePng(in, Fixture());
  const std::string text = Temp("notes.txt"), empty = Temp("empty.png"), named = Temp("notes.png");
  std::ofstream(text) << "not a picture and not a module\n";
  std::ofstream(empty) << "";
  std::ofstream(named) << "a text file named as a picture, longer than a PNG's signature\n";
  const std::string out = Temp("bad_out.png");
  // Refused before the pixels are allocated: more than 64 Mi pixels, and a 4000 x 4000 image from
  // a file too short to hold it.
  const std::string huge = Temp("huge.png"), short_ = Temp("short.png");
  std::ofstream(huge, std::ios::binary) << PngClaiming(9000, 9000);
  std::ofstream(short_, std::ios::binary) << PngClaiming(4000, 4000);
  // A 45-byte file whose text chunk claims 1.6 GB: refused before the decoder allocates it.
  const std::string claim = Temp("claim.png");
  std::ofstream(claim, std::ios::binary) << PngClaiming(2, 2).substr(0, 33) + std::string("\x61\x65\x63\x67tEXt\xe4\xe0\xe4\xe2", 12);
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"missing input", "render Arithmetic '" + Temp("none.png") + "' '" + out + "'", "none.png"},
      {"input is not a PNG", "render Arithmetic '" + text + "' '" + out + "'", "notes.txt: not a PNG file"},
      {"input is empty", "render Arithmetic '" + empty + "' '" + out + "'", "empty.png: the file is empty, not a PNG"},
      {"text named .png", "render Arithmetic '" + named + "' '" + out + "'", "notes.png: not a PNG file"},
      {"PNG too large", "render Arithmetic '" + huge + "' '" + out + "'", "too large"},
      {"PNG too short for its size", "render Arithmetic '" + short_ + "' '" + out + "'", "too short for a 4000 x 4000"},
      {"PNG chunk longer than the file", "render Arithmetic '" + claim + "' '" + out + "'", "runs past the end"},
      {"input is a folder", "render Arithmetic '" + ::testing::TempDir() + "' '" + out + "'", "cannot read"},
      {"value is not a number", "render Arithmetic '" + in + "' '" + out + "' --set 'Red Value=lots'", "lots"},
      {"unknown parameter", "render Arithmetic '" + in + "' '" + out + "' --set 'Hue Value=3'", "Hue Value"},
      {"value above range", "render Arithmetic '" + in + "' '" + out + "' --set 'Red Value=256'", "Red Value"},
      {"value below range", "render Arithmetic '" + in + "' '" + out + "' --set 'Blue Value=-1'", "Blue Value"},
      {"unknown choice", "render Arithmetic '" + in + "' '" + out + "' --set Operator=Divide", "Divide"},
      {"choice number out of range", "render Arithmetic '" + in + "' '" + out + "' --set Operator=14", "out of range"},
      {"module is a text file", "render '" + text + "' '" + in + "' '" + out + "'", "notes.txt"},
      {"module is a text file (info)", "info '" + text + "'", "not a 32-bit x86 shared object"},
      {"unknown module", "info NoSuchEffect", "NoSuchEffect"},
      {"unknown command", "paint Arithmetic", "paint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane(c.args), c.says);
  }
  EXPECT_TRUE(Slurp(out).empty());  // no output file was written along the way
}

TEST(Cli, ControlPicksAKeyColourAndPrintsWhatChanged) {
  // A 60 x 45 layer: thumbnails 120 x 90, the source at the area's top-left.
  const std::string in = Temp("control_in.png"), out = Temp("control_out.png");
  host::Image layer(60, 45);
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 60; ++x) layer.at(x, y) = x < 30 ? ArgbPixel{255, 10, 200, 30} : ArgbPixel{255, 250, 0, 0};
  cli::WritePng(in, layer);
  const Outcome r = Orvane("control Linear '" + in + "' '" + out + "' --set 'Match colors=Using Hue' --press '10,10' " +
                           "--press '140,40' --press '100,50 101,50' --press '100,50'");
  ASSERT_EQ(r.status, 0) << r.err;
  // The key from the left half; the widen tool from the right half: red is 89 hue steps from
  // green (hue 89 of 255), so the tolerance becomes 89 x 51200 / 65536 percent (69.53125), shown
  // at the slider's one place as params shows it. Each name once.
  EXPECT_EQ(r.out, "Key Color=10,200,30\nMatching Tolerance=69.5\n");
  const host::Image shown = cli::ReadPng(out);
  EXPECT_EQ(shown.width, 300);
  EXPECT_EQ(shown.height, 120);
  EXPECT_EQ(shown.at(0, 0).red, 0);  // the source thumbnail's frame
  EXPECT_EQ(shown.at(1, 1).green, 200);
  for (const ArgbPixel& p : shown.pixels) ASSERT_EQ(p.alpha, 255);
}

TEST(Cli, ControlOfBulgeDragsInTheLayerWindow) {
  const std::string in = Temp("bulge_in.png"), out = Temp("bulge_out.png");
  cli::WritePng(in, host::Image(200, 160));
  // The centre (100, 80) moved by 12, -5; then the top-right handle (162, 25) dragged out.
  const Outcome r = Orvane("control Bulge '" + in + "' '" + out + "' --press '100,80 112,75' --press '162,25 180,20'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Horizontal Radius=68.0\nVertical Radius=55.0\nBulge Center=112,75\n");  // at params' one place
  EXPECT_EQ(cli::ReadPng(out).width, 200);
}

TEST(Cli, RenderDifferenceWithItsLayerAndWithout) {
  const std::string in = Temp("difference_in.png");
  cli::WritePng(in, Fixture());
  // Against itself every pixel matches; without a difference layer the default tolerance (t 66,
  // 4356 in squared distance) keys only what lies near black.
  const struct {
    std::string what, args;
    uint8_t alphas[6];
  } cases[] = {
      {"with the layer", " --layer 'Difference Layer=" + in + "'", {0, 0, 0, 0, 0, 0}},
      {"without", "", {0, 255, 0, 255, 64, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = Temp("difference_out.png");
    const Outcome r = Orvane("render Difference '" + in + "' '" + out + "'" + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const host::Image got = cli::ReadPng(out);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got.at(i % 3, i / 3).alpha, c.alphas[i]) << i;
  }
}

TEST(Cli, ControlOfExtractShowsTheHistogramAndDragsHandlesAndBand) {
  const std::string in = Temp("extract_in.png"), out = Temp("extract_out.png");
  host::Image layer(60, 45);
  for (ArgbPixel& p : layer.pixels) p = ArgbPixel{255, 90, 90, 90};
  cli::WritePng(in, layer);
  // The strip's top is 74 below the area's: the black handle (0, 75) to 40, the white handle
  // (254, 75) to 231, then the band between them 20 to the left.
  const Outcome r = Orvane("control Extract '" + in + "' '" + out + "' --press '0,75 40,75' --press '254,75 230,75' " +
                           "--press '120,85 100,85'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Black Point=20\nWhite Point=211\n");
  const host::Image shown = cli::ReadPng(out);
  ASSERT_EQ(shown.width, 300);
  ASSERT_EQ(shown.height, 102);
  EXPECT_EQ(shown.at(90, 0).red, 0);  // every pixel is grey 90: one full bar
  EXPECT_EQ(shown.at(90, 63).red, 0);
  EXPECT_EQ(shown.at(10, 63).red, 255);
}

TEST(Cli, ControlRefusesEffectsWithoutOneAndBadPresses) {
  const std::string in = Temp("control_bad.png"), out = Temp("control_bad_out.png");
  cli::WritePng(in, Fixture());
  for (const std::string& args : {"control Arithmetic '" + in + "' '" + out + "'",
                                 "control Linear '" + in + "' '" + out + "' --press '1;2'",
                                 "control Linear '" + in + "' '" + out + "' --press ''",
                                 "control Linear '" + in + "' '" + out + "' --press '1,99999'",
                                 "control Linear '" + in + "' '" + out + "' --area-ref x"}) {
    SCOPED_TRACE(args);
    const Outcome r = Orvane(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
  }
  EXPECT_TRUE(Slurp(out).empty());
}

// The pixels in which two pictures of one size differ; every pixel when the sizes differ.
size_t DifferingPixels(const host::Image& a, const host::Image& b) {
  if (a.width != b.width || a.height != b.height) return std::max(a.pixels.size(), b.pixels.size());
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) n += std::memcmp(&a.pixels[i], &b.pixels[i], sizeof(ArgbPixel)) != 0;
  return n;
}

// After presses that change parameters, the control shows the frame rendered with the values
// they set: the same picture as a run given those values with --set and no press, and not the
// picture at the defaults. One row per effect that draws a control.
TEST(Cli, ControlShowsTheFrameOfTheValuesThePressesSet) {
  const std::string in = Temp("control_frame_in.png"), pressed = Temp("control_frame_pressed.png"),
                    set = Temp("control_frame_set.png"), plain = Temp("control_frame_plain.png");
  cli::WritePng(in, cli::SampleImage(64, 48));
  const struct {
    std::string module;
    std::vector<std::string> presses;
    std::string printed;  // exact, so that --set gets back the very values
  } rows[] = {
      // A click inside the ellipse, then a drag that moves the centre by -25, 28.
      {"Bulge", {"54,38", "43,9 18,37"}, "Bulge Center=7,52\n"},
      // The centre (32, 24) dragged, then the top-right handle dragged in.
      {"Bulge", {"32,24 20,30", "70,-20 40,10"}, "Horizontal Radius=20.0\nVertical Radius=20.0\nBulge Center=20,30\n"},
      {"Linear", {"37,42"}, "Key Color=195,116,28\n"},  // the ball in the source thumbnail
      {"Extract", {"0,75 40,75", "254,75 230,75"}, "Black Point=40\nWhite Point=231\n"},
      {"Huewindow", {"30,20"},
       "Min (L, Y, R)=90\nMax (L, Y, R)=90\nMin (a, U, G)=140\nMax (a, U, G)=140\nMin (b, V, B)=158\n"
       "Max (b, V, B)=158\n"},
      {"Chromasplit", {"37,42"}, "Key Color=195,116,28\n"},
  };
  std::set<std::string> drawn;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.module + " " + row.presses.back());
    drawn.insert(row.module);
    const std::string head = "control " + row.module + " '" + in + "' '";
    std::string presses, sets;
    for (const std::string& p : row.presses) presses += " --press '" + p + "'";
    const Outcome r = Orvane(head + pressed + "'" + presses);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out, row.printed);
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) sets += " --set '" + line + "'";
    const Outcome s = Orvane(head + set + "'" + sets);
    ASSERT_EQ(s.status, 0) << s.err;
    const Outcome d = Orvane(head + plain + "'");
    ASSERT_EQ(d.status, 0) << d.err;
    const host::Image shown = cli::ReadPng(pressed);
    EXPECT_EQ(DifferingPixels(shown, cli::ReadPng(set)), 0u);
    EXPECT_GT(DifferingPixels(shown, cli::ReadPng(plain)), 0u);
  }
  // Every effect whose control `control` drives has its row.
  std::set<std::string> withControl;
  for (const char* module : cli::kBuiltEffects) {
    host::EffectSession session(host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/" + module + ".so"));
    session.Open();
    if ((session.windowMask() & 7) != 0) withControl.insert(module);
  }
  EXPECT_EQ(drawn, withControl);
}


// --- time: keyed parameters, PNG sequences, progress ------------------------------------------

host::Image Solid(int32_t w, int32_t h, ArgbPixel p) {
  host::Image img(w, h);
  for (ArgbPixel& q : img.pixels) q = p;
  return img;
}

TEST(Cli, KeyedParametersAreReadAtEachFrame) {
  const std::string in = Temp("keyed_in.png");
  cli::WritePng(in, Solid(2, 2, {255, 10, 20, 30}));
  const std::string add = " --set Operator=Add --key 'Red Value=0:0,1:100'";
  // Red Value goes linearly from 0 at 0 s to 100 at 1 s and holds outside; Operator, a popup,
  // holds the earlier key's choice.
  const struct {
    std::string what, args;
    std::vector<int> reds;  // of out-0000, out-0001, ... (or of the single output)
  } cases[] = {
      {"half way", add + " --time 0.5", {60}},
      {"before the first key", add + " --time 0", {10}},
      {"after the last key", add + " --time 7", {110}},
      {"every frame of --frames", add + " --fps 4 --frames 6", {10, 35, 60, 85, 110, 110}},
      {"a popup holds", " --set 'Red Value=100' --key 'Operator=0:Add,1:Subtract' --time 0.99", {110}},
      {"after the popup's key", " --set 'Red Value=5' --key 'Operator=0:Add,1:Subtract' --time 1", {5}},
      {"two --key options add keys", " --set Operator=Add --key 'Red Value=0:0' --key 'Red Value=2:100' --time 0.5",
       {35}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool frames = c.reds.size() > 1;
    const std::string out = Temp(frames ? "keyed-%04d.png" : "keyed.png");
    const Outcome r = Orvane("render Arithmetic '" + in + "' '" + out + "'" + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t k = 0; k < c.reds.size(); ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "keyed-%04zu.png", k);
      EXPECT_EQ(cli::ReadPng(frames ? Temp(name) : out).at(1, 1).red, c.reds[k]) << k;
    }
  }
}

TEST(Cli, KeysThatCannotBeReadAreRefused) {
  const std::string in = Temp("key_bad_in.png"), out = Temp("key_bad_out.png");
  cli::WritePng(in, Fixture());
  const struct {
    std::string what, module, key, says;
  } cases[] = {
      {"no time", "Arithmetic", "'Red Value=50'", "expected keys T:VALUE"},
      {"nothing", "Arithmetic", "'Red Value='", "expected keys T:VALUE"},
      {"a trailing comma", "Arithmetic", "'Red Value=0:1,'", "expected keys T:VALUE"},
      {"a negative time", "Arithmetic", "'Red Value=-1:5'", "seconds from 0"},
      {"two keys at one time", "Arithmetic", "'Red Value=0.5:1,0.5:2'", "two keys at 0.5 s"},
      {"a value out of range", "Arithmetic", "'Red Value=0:0,1:256'", "out of range"},
      {"an unknown parameter", "Arithmetic", "'Hue Value=0:1'", "Hue Value"},
      {"an unknown choice", "Arithmetic", "'Operator=0:Add,1:Divide'", "Divide"},
      {"also given with --set", "Arithmetic", "'Red Value=0:1' --set 'Red Value=3'", "with --set and with --key"},
      {"a layer", "Difference", "'Difference Layer=0:" + in + "'", "give it with --layer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Orvane("render " + c.module + " '" + in + "' '" + out + "' --key " + c.key);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_TRUE(Slurp(out).empty());
}

TEST(Cli, KeyedColoursAndPointsAreTheirValuesHalfWay) {
  const std::string in = Temp("keyed_ramp.png");
  host::Image ramp(8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) ramp.at(x, y) = {255, uint8_t(30 * x), uint8_t(40 * y), uint8_t(90)};
  cli::WritePng(in, ramp);
  // Values holding commas: a colour keyed from 0,0,0 to 200,100,50, a point from 0,0 to 6,4.
  const struct {
    std::string module, keyed, set;
  } cases[] = {
      {"Linear", "'Key Color=0:0,0,0,1:200,100,50'", "'Key Color=100,50,25'"},
      {"Twirl", "'Twirl Center=0:0,0,1:6,4' --set Angle=90", "'Twirl Center=3,2' --set Angle=90"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    const std::string keyed = Temp("keyed_" + c.module + ".png"), set = Temp("set_" + c.module + ".png");
    const Outcome k = Orvane("render " + c.module + " '" + in + "' '" + keyed + "' --time 0.5 --key " + c.keyed);
    ASSERT_EQ(k.status, 0) << k.err;
    const Outcome s = Orvane("render " + c.module + " '" + in + "' '" + set + "' --time 0.5 --set " + c.set);
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(Slurp(keyed), Slurp(set));
    const Outcome other = Orvane("render " + c.module + " '" + in + "' '" + set + "' --time 0.25 --key " + c.keyed);
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_NE(Slurp(keyed), Slurp(set));  // and the keys do change the picture
  }
}

// Frames 3 to 7 of a sequence, frame n solid red 10 n, named NAME-%04d.png.
std::string Sequence(const std::string& name) {
  for (int n = 3; n <= 7; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", n);
    cli::WritePng(Temp(name + "-" + number + ".png"), Solid(2, 2, {255, uint8_t(10 * n), 0, 0}));
  }
  return Temp(name + "-%04d.png");
}

// The red of each frame file of a sequence from `first` on, until one is missing.
std::vector<int> SequenceReds(const std::string& name, int first) {
  std::vector<int> reds;
  for (int n = first;; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    const std::string file = Temp(name + "-" + number + ".png");
    if (Slurp(file).empty()) return reds;
    reds.push_back(cli::ReadPng(file).at(0, 0).red);
    std::remove(file.c_str());
  }
}

TEST(Cli, SequencesRenderTheirFramesUnderTheirNumbers) {
  const std::string in = Sequence("seq_in");
  const std::string still = Temp("seq_still.png"), white = Temp("seq_white.png");
  cli::WritePng(still, Solid(2, 2, {255, 5, 0, 0}));
  cli::WritePng(white, Solid(2, 2, {255, 255, 255, 255}));
  const std::string plus1 = " --set Operator=Add --set 'Red Value=1'";
  const struct {
    std::string what, args;
    int first;              // the first file written
    std::vector<int> reds;  // of the files from `first` on
  } cases[] = {
      {"every frame", "Arithmetic '" + in + "' OUT --fps 10" + plus1, 3, {31, 41, 51, 61, 71}},
      {"--frames from the first", "Arithmetic '" + in + "' OUT --fps 10 --frames 2" + plus1, 3, {31, 41}},
      {"--frames from --time's frame", "Arithmetic '" + in + "' OUT --fps 10 --time 0.5 --frames 2" + plus1, 5, {51, 61}},
      {"to the end from --time's frame", "Arithmetic '" + in + "' OUT --fps 20 --time 0.3" + plus1, 6, {61, 71}},
      {"keys at the frames' times", "Arithmetic '" + in + "' OUT --fps 10 --set Operator=Add --key 'Red Value=0.3:0,0.7:4'",
       3, {30, 41, 52, 63, 74}},
      // A white map shows each pixel 0.1 s (one frame) later; the last frame holds.
      {"Chronoshift reads other frames",
       "Chronoshift '" + in + "' OUT --fps 10 --layer 'Chronoshift Layer=" + white +
           "' --set 'Max Displacement Time [sec]=0.1' --set 'Time Resolution [fps]=10'",
       3, {40, 50, 60, 70, 70}},
      {"a single picture, numbered from 0", "Arithmetic '" + still + "' OUT --fps 10 --frames 3" + plus1, 0, {6, 6, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t at = c.args.find("OUT");
    const Outcome r = Orvane("render " + c.args.substr(0, at) + "'" + Temp("seq_out-%04d.png") + "'" + c.args.substr(at + 3));
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.first > 0) {
      EXPECT_TRUE(SequenceReds("seq_out", c.first - 1).empty());  // nothing below the first
    }
    EXPECT_EQ(SequenceReds("seq_out", c.first), c.reds);
  }
  // One frame of a sequence into one file needs its time.
  const Outcome one = Orvane("render Arithmetic '" + in + "' '" + Temp("seq_one.png") + "' --fps 10 --time 0.4");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(cli::ReadPng(Temp("seq_one.png")).at(0, 0).red, 40);
}

TEST(Cli, SequencesThatCannotBeRenderedAsAskedAreRefused) {
  const std::string in = Sequence("seq_bad");
  const std::string gap = Sequence("seq_gap");
  std::remove(Temp("seq_gap-0005.png").c_str());
  const std::string still = Temp("seq_bad_still.png");
  cli::WritePng(still, Solid(2, 2, {255, 5, 0, 0}));
  const std::string out = Temp("seq_bad_out-%04d.png");
  const std::string one = Temp("seq_bad_one.png");
  const struct {
    std::string what, in, out, options, says;
  } cases[] = {
      {"a gap", gap, out, "", "seq_gap-0005.png is missing"},
      {"--frames past the end", in, out, "--frames 6", "has frames 3 to 7"},
      {"--frames past the end from --time", in, out, "--time 0.6 --frames 3", "runs past the end"},
      {"--time before the first frame", in, out, "--time 0.2", "--time 0.2 shows no frame"},
      {"--time after the last frame", in, out, "--time 0.8", "--time 0.8 shows no frame"},
      {"a numbered output of one picture", still, out, "", "give --frames"},
      {"a sequence into one file", in, one, "", "give --time"},
      {"--frames into one file", still, one, "--frames 2", "%0Nd"},
      {"no frames at all", Temp("seq_none-%04d.png"), out, "", "no frames"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Orvane("render Arithmetic '" + c.in + "' '" + c.out + "' --fps 10 " + c.options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(SequenceReds("seq_bad_out", 0).empty());
    EXPECT_TRUE(SequenceReds("seq_bad_out", 3).empty());
    EXPECT_TRUE(Slurp(one).empty());
  }
}

// Frames are read as they are rendered: one frame asked for reads that frame and the first (for
// the size), whatever the others hold; a damaged frame, or one of another size, fails when it is
// reached, named, with the frames before it written.
TEST(Cli, SequenceFramesAreReadWhenReached) {
  const std::string in = FreshDir("seq_reached");
  for (int n : {0, 1, 3, 5}) cli::WritePng(in + "f-000" + std::to_string(n) + ".png", Solid(2, 2, {255, uint8_t(10 * n), 0, 0}));
  std::ofstream(in + "f-0002.png") << "not a picture";
  cli::WritePng(in + "f-0004.png", Solid(3, 2, {255, 40, 0, 0}));
  const struct {
    std::string what, out, options, says;  // says: empty when it renders
    std::vector<std::string> written;
  } cases[] = {
      {"one frame among unreadable ones", "one.png", "--time 3", "", {"one.png"}},
      {"a damaged frame", "o-%04d.png", "",
       "at frame 3 of 6: " + in + "f-0002.png: not a PNG file; the 2 frames before it are written",
       {"o-0000.png", "o-0001.png"}},
      {"a frame of another size", "o-%04d.png", "--time 3 --frames 2",
       "at frame 2 of 2: " + in + "f-0004.png: 3 x 2 pixels, where the sequence's first frame has 2 x 2; the frame "
       "before it is written", {"o-0003.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = FreshDir("seq_reached_out");
    const Outcome r = Orvane("render Arithmetic '" + in + "f-%04d.png' '" + out + c.out + "' --fps 1 " + c.options);
    if (c.says.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      ExpectRefused(r, c.says);
    }
    EXPECT_EQ(Entries(out), c.written);
  }
  // The first frame is read before any work: damaged, nothing is rendered.
  std::ofstream(in + "f-0000.png") << "not a picture";
  ExpectRefused(Orvane("render Arithmetic '" + in + "f-%04d.png' '" + Temp("seq_reached.png") + "' --fps 1 --time 3"),
                in + "f-0000.png: not a PNG file");
}

// What a progress line wrote, read back from its file.
std::string Written(std::FILE* f) {
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
  return text;
}

TEST(Cli, ProgressShowsOneLineInPlaceAfterASecond) {
  double now = 100;
  std::FILE* to = std::tmpfile();
  ASSERT_NE(to, nullptr);
  {
    cli::ProgressLine line("render", true, to, [&] { return now; });
    line.Frame(1, 3);
    line.Within(10, 20);
    now += 0.99;
    line.Within(15, 20);
    EXPECT_EQ(Written(to), "");  // under a second: nothing
    now += 0.02;
    line.Within(16, 20);
    EXPECT_EQ(Written(to), "\rorvane render: frame 1 of 3, 80%\x1b[K");
    now += 0.05;
    line.Frame(2, 3);  // too soon after the last: kept for the next
    now += 0.06;
    line.Within(1, 4);
    line.Clear();
    EXPECT_EQ(Written(to), "\rorvane render: frame 1 of 3, 80%\x1b[K\rorvane render: frame 2 of 3, 25%\x1b[K\r\x1b[K");
    now += 1;
    line.Frame(3, 3);
  }  // the end takes the line away
  EXPECT_EQ(Written(to), "\rorvane render: frame 1 of 3, 80%\x1b[K\rorvane render: frame 2 of 3, 25%\x1b[K\r\x1b[K"
                        "\rorvane render: frame 3 of 3, 2 s\x1b[K\r\x1b[K");
  std::fclose(to);

  std::FILE* silent = std::tmpfile();
  {
    cli::ProgressLine line("render", false, silent, [&] { return now += 10; });
    line.Frame(1, 1);
    line.Within(1, 2);
  }
  EXPECT_EQ(Written(silent), "");
  std::fclose(silent);
}

// In a terminal narrower than the text the line is cut to fit, so no update wraps onto a new line.
TEST(Cli, ProgressIsCutToANarrowTerminal) {
  int terminal = -1, user = -1;
  if (openpty(&user, &terminal, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal here";
  const winsize narrow{20, 30, 0, 0};  // 20 rows of 30 columns
  ASSERT_EQ(ioctl(terminal, TIOCSWINSZ, &narrow), 0);
  termios raw{};
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  std::FILE* to = fdopen(terminal, "w");
  ASSERT_NE(to, nullptr);
  double now = 100;
  {
    cli::ProgressLine line("render", true, to, [&] { return now; });
    line.Frame(2, 6);
    now += 2;
    line.Within(1, 2);
  }
  std::fclose(to);
  char got[256] = {};
  const ssize_t n = read(user, got, sizeof got - 1);
  close(user);
  EXPECT_EQ(std::string(got, size_t(std::max<ssize_t>(n, 0))), "\rorvane render: frame 2 of 6, \x1b[K\r\x1b[K");
}

// A module that reports no progress: the line shows the time spent, redrawn as it changes, by the
// ticker while nothing else updates the line.
TEST(Cli, ProgressShowsTheTimeSpentWhileAModuleReportsNone) {
  double now = 100;
  std::FILE* to = std::tmpfile();
  ASSERT_NE(to, nullptr);
  {
    cli::ProgressLine line("render", true, to, [&] { return now; });
    line.Tick();  // no frame yet: nothing
    line.Frame(1, 1);
    now += 12.5;
    line.Tick();
    line.Tick();  // the same text: not drawn again
    now += 60;
    line.Tick();
    now += 3600;
    line.Tick();
    now += 1;
    line.Within(1, 2);
    line.Tick();  // a percentage has no time to change
    line.Clear();
    now += 10;
    line.Tick();  // cleared for other output: the next frame draws again
  }
  EXPECT_EQ(Written(to), "\rorvane render: frame 1 of 1, 12 s\x1b[K\rorvane render: frame 1 of 1, 1 min 12 s\x1b[K"
                        "\rorvane render: frame 1 of 1, 1 h 1 min\x1b[K\rorvane render: frame 1 of 1, 50%\x1b[K\r\x1b[K");
  std::fclose(to);

  // The ticker's thread draws the line while the frame goes on without a word from the module.
  const std::string file = Temp("ticked.txt");
  std::FILE* ticked = std::fopen(file.c_str(), "w");
  ASSERT_NE(ticked, nullptr);
  std::atomic<double> clock{100};
  {
    cli::ProgressLine line("render", true, ticked, [&] { return clock.load(); });
    const cli::ProgressTicker ticker(line);
    line.Frame(1, 1);
    clock = 107;
    for (int waited = 0; waited < 200 && Slurp(file).find("frame 1 of 1, 7 s") == std::string::npos; ++waited)
      usleep(50000);
  }
  std::fclose(ticked);
  EXPECT_EQ(Slurp(file), "\rorvane render: frame 1 of 1, 7 s\x1b[K\r\x1b[K");
  cli::ProgressLine silent("render", false);
  const cli::ProgressTicker idle(silent);  // a silent line starts no thread
}

// Runs orvane with its standard error on a pseudo-terminal (or a pipe) until `done` says so of
// what it wrote there, then stops it; returns that text. Three minutes at most: the sanitizer
// build under emulation on a loaded machine takes tens of seconds to its first frame.
std::string StderrOfARun(const std::string& args, bool terminal, const std::function<bool(const std::string&)>& done) {
  int reader = -1, writer = -1;
  if (terminal) {
    if (openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  } else {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    reader = fds[0], writer = fds[1];
  }
  const std::string command = "exec " + test::OrvaneCommand(args) + " >/dev/null";
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    dup2(writer, STDERR_FILENO);
    close(reader);
    close(writer);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(writer);
  fcntl(reader, F_SETFL, O_NONBLOCK);
  std::string text;
  auto drain = [&] {
    char block[4096];
    for (ssize_t got; (got = read(reader, block, sizeof block)) > 0;) text.append(block, size_t(got));
  };
  for (int waited = 0; waited < 3600 && !done(text); ++waited) {
    usleep(50000);
    drain();
  }
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);
  drain();
  close(reader);
  return text;
}

TEST(Cli, ProgressGoesToATerminalOnly) {
  // Far more frames than any machine renders in the time given, and no more: every frame's name is
  // checked before the first is rendered, which for 100000 frames costs seconds a run under emulation.
  const std::string in = Temp("progress_in.png");
  cli::WritePng(in, host::Image(256, 256));
  const std::string args = "render Twirl '" + in + "' '" + Temp("progress-%06d.png") + "' --fps 25 --frames 10000 " +
                           "--key 'Angle=0:0,4000:3600'";
  const auto removeFrames = [&] {
    for (int k = 0; k < 10000; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "progress-%06d.png", k);
      if (std::remove(Temp(name).c_str()) != 0) break;
    }
  };
  // Silent runs go on for two seconds after their first frame is written, well past the delay.
  std::chrono::steady_clock::time_point first{};
  const auto twoSecondsOfFrames = [&](const std::string&) {
    if (!std::ifstream(Temp("progress-000001.png"))) return first = {}, false;
    if (first == std::chrono::steady_clock::time_point{}) first = std::chrono::steady_clock::now();
    return std::chrono::steady_clock::now() - first > std::chrono::seconds(2);
  };
  std::remove(Temp("progress-000001.png").c_str());
  EXPECT_EQ(StderrOfARun(args, false, twoSecondsOfFrames), "");
  int reader = -1, writer = -1;
  if (openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) {
    removeFrames();
    GTEST_SKIP() << "no pseudo-terminals here (a container without /dev/pts): the line itself is not checked";
  }
  close(reader), close(writer);
  std::remove(Temp("progress-000001.png").c_str());
  EXPECT_EQ(StderrOfARun(args + " --quiet", true, twoSecondsOfFrames), "");
  const std::regex update("\rorvane render: frame [0-9]+ of 10000, ([0-9]+%|[0-9]+ s|[0-9]+ min [0-9]+ s)\x1b\\[K");
  // Two updates seen, so the line has been rewritten in place at least once.
  const std::string shown = StderrOfARun(args, true, [&](const std::string& text) {
    return std::distance(std::sregex_iterator(text.begin(), text.end(), update), std::sregex_iterator()) >= 2;
  });
  EXPECT_TRUE(std::regex_search(shown, update)) << shown;
  EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;  // one line, rewritten in place
  removeFrames();
}

// Refused input of every kind, one line and status 2 each, nothing written: unknown options,
// colours that are not #RRGGBB or R,G,B, unknown names listing the valid ones, answers a dialog
// refuses, an options dialog left unanswered, a project file with a misspelt key.
TEST(Cli, RefusedInputNamesWhatAndWritesNothing) {
  const std::string in = Temp("refused_in.png"), out = Temp("refused_out.png"), json = Temp("refused.json");
  cli::WritePng(in, Fixture());
  const std::string smooth = std::string(ORVANE_ASSIST_DATA) + "/smooth-project.json";
  std::string misspelt = Slurp(smooth);
  misspelt.replace(misspelt.find("\"keys\""), 6, "\"keyframes\"");
  const std::string badProject = Temp("misspelt.json"), noAnswers = Temp("no_answers.txt");
  std::ofstream(badProject) << misspelt;
  std::ofstream{noAnswers};
  const std::string render = "render Arithmetic '" + in + "' '" + out + "'";
  const std::string spill = "render Spill '" + in + "' '" + out + "' --set 'Color To Suppress=";
  const std::string glyph = "render Glyphline '" + in + "' '" + out + "'";
  const std::string assist = "assist Zezududi '" + smooth + "' --out '" + json + "'";
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"unknown option", render + " --bogus", "orvane render: unknown option --bogus"},
      {"unknown option with a value", render + " --bogus=3", "unknown option --bogus"},
      {"unknown short option", "params Arithmetic -x", "orvane params: unknown option -x"},
      {"unknown option of assist", assist + " --in-plaice", "orvane assist: unknown option --in-plaice"},
      {"an option and no command", "--bogus", "orvane: no command after --bogus (orvane --help lists the commands)"},
      {"unknown option before the command", "--bogus list", "orvane list: unknown option --bogus"},
      {"colour of non-hex digits", spill + "#GG0000'", "\"#GG0000\" is not a colour #RRGGBB"},
      {"colour with a non-hex digit inside", spill + "#12GG56'", "\"#12GG56\" is not a colour"},
      {"colour of three digits", spill + "#FFF'", "\"#FFF\" is not a colour"},
      {"colour of two numbers", spill + "1,2'", "is not a colour R,G,B"},
      {"colour with a trailing comma", spill + "1,2,3,'", "is not a colour R,G,B"},
      {"colour channel with decimals", spill + "1.5,2,3'", "whole numbers 0 to 255"},
      {"colour channel above 255", spill + "256,0,0'", "out of range"},
      {"unknown parameter lists them", render + " --set 'Hue Value=3'", "(it has \"Operator\", \"Red Value\""},
      {"unknown choice lists them", render + " --set Operator=Divide", "(\"And\", \"Or\", \"Xor\""},
      {"unknown module lists them, the nearest first", "info Arithmatic", "(the nearest: \"Arithmetic\", "},
      {"field refuses the text", assist + " --dialog 3=abc --ok",
       "the dialog \"The Zezududi\" refused an answer (typing \"abc\" into item 3"},
      {"no such item", assist + " --dialog 40=1 --ok", "refused an answer (setting item 40: no such item)"},
      {"no such label", assist + " --dialog 'Tolerence=2' --ok", "no item labelled \"Tolerence\" (\"Tolerance\""},
      {"refused in an answer file", assist + " --answers '" + noAnswers + "' --dialog 'Spatial Path=2' --ok", "takes 0 or 1"},
      {"no such font", glyph + " --dialog 4=Nofont --ok",
       "orvane render: the options dialog of Glyphline refused an answer (picking \"Nofont\" in item 4: no such font"},
      {"check box takes 0 or 1", glyph + " --dialog Bold=yes --ok", "setting item 6 to \"yes\": it takes 0 or 1"},
      {"options dialog unanswered", glyph, "orvane render: the options dialog of Glyphline was not answered"},
      {"options dialog not ended", glyph + " --dialog 3=Hi", "the options dialog of Glyphline was not answered"},
      {"misspelt project key", "assist Zezududi '" + badProject + "' --out '" + json + "' --ok",
       "streams[1].keyframes: unknown key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Orvane(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_TRUE(Slurp(out).empty());
  EXPECT_TRUE(Slurp(json).empty());
}

// A project the reader refuses, or whose result could not be read back (a key of 1e308 that
// Zoomcurve's percentages take past the largest double), gets one short line and status 2, and the
// file at --out stays as it was.
TEST(Cli, AProjectThatCannotBeReadOrWrittenBackLeavesTheOutput) {
  const std::string zoom = Slurp(std::string(ORVANE_ASSIST_DATA) + "/zoom-project.json");
  std::string huge = zoom;
  const std::string key = R"({"time": 600, "value": [4, 2]})";
  ASSERT_NE(huge.find(key), std::string::npos);
  huge.replace(huge.find(key), key.size(), R"({"time": 600, "value": [1e308, 2]})");
  std::string deep = zoom;
  deep.insert(deep.find("\"compositions\""), "\"x\": " + std::string(10000, '[') + std::string(10000, ']') + ", ");
  std::string syntax = zoom;
  syntax.insert(syntax.find('}'), ", }");
  const std::string dir = FreshDir("unwritable"), out = dir + "out.json";
  const struct {
    std::string what, project, says;
  } cases[] = {
      {"a result past the largest double", huge,
       "project.compositions[0].layers[0].streams[1].keys[60].value[0]: an infinite number cannot be written; "
       "nothing was written"},
      {"nesting 10000 deep", deep, "project.x[0][0][0]"},
      {"a syntax error", syntax, "not valid JSON at line 14, column 104: expected a key in quotes, not '}'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir + "in.json") << c.project;
    std::ofstream(out) << "earlier\n";
    const Outcome r = Orvane("assist Zoomcurve '" + dir + "in.json' --out '" + out + "'");
    ExpectRefused(r, c.says);
    EXPECT_LT(r.err.size(), out.size() + 200) << r.err;  // the file named, then one short line
    EXPECT_EQ(Slurp(out), "earlier\n");
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"in.json", "out.json"}));
  }
}

// What people type that means the same: names and choices in any case, a module by the name
// `list` shows, a dialog item by its label, -h for --help; and the version.
TEST(Cli, NamesChoicesAndLabelsAsPeopleTypeThem) {
  const std::string in = Temp("typed_in.png"), out = Temp("typed_out.png"), json = Temp("typed.json"),
                    inverted = Temp("typed_inverted.png"), instance = Temp("typed.instance"),
                    loaded = Temp("typed_loaded.png");
  cli::WritePng(in, Fixture());
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"version", "--version", "orvane " ORVANE_VERSION "\n"},
      {"-h", "-h", "usage: orvane COMMAND"},
      {"-h of a command", "render -h", "usage: orvane render MODULE"},
      {"module in another case", "info arithmetic", "name  \"Arithmetic\""},
      {"module by its display name", "info 'linear color key'", "name  \"Linear Color Key\""},
      {"parameter and choice in another case",
       "render ARITHMETIC '" + in + "' '" + inverted + "' --set operator=dIFFERENCE --set 'red value=255'", ""},
      {"colour by hex digits in either case", "render Spill '" + in + "' '" + out + "' --set 'Color To Suppress=#00fF00'", ""},
      {"dialog item by its label", "render Glyphline '" + in + "' '" + out +
                                       "' --dialog 'font=dejavu serif' --dialog 3=Hi --dialog BOLD=1 --ok --save-instance '" + instance + "'", ""},
      {"options dialog unanswered with an instance from a file",
       "render Glyphline '" + in + "' '" + loaded + "' --load-instance '" + instance + "'", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Orvane(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // The operator and value took: red is inverted, green kept.
  EXPECT_EQ(cli::ReadPng(inverted).at(1, 0).red, 0);
  EXPECT_EQ(cli::ReadPng(inverted).at(1, 0).green, 128);
  EXPECT_EQ(Slurp(loaded), Slurp(out));  // the text the dialog was given, kept in the instance
  // Labelled answers mean what the numbered ones do: the smoothed project as with 3=2.
  const std::string data = ORVANE_ASSIST_DATA;
  const Outcome r = Orvane("assist zezududi '" + data + "/smooth-project.json' --out '" + json +
                           "' --dialog 'tolerance:=2' --ok");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(json), Slurp(data + "/smooth-project-expected.json"));
}

// params shows values as the module defines them, and a module's dialog items; about has no
// trailing blanks.
TEST(Cli, ParamsAndAboutReadAsTheModuleShowsThem) {
  const struct {
    std::string what, args, line;
  } cases[] = {
      {"precision", "params Lightning", "6  \"Detail Amplitude\"  number  0 to 1, default 0.300\n"},
      {"degrees", "params Lightning", "22  \"Pull Direction\"  angle  -32767 to 32767\u00b0, default 0\u00b0\n"},
      {"popup default by its text", "params Lightning", "24  \"Blending Mode\"  popup  default Add; choices: 1=Normal"},
      {"percent of 0 to 1", "params Blend", "3  \"Blend With Original\"  number  0 to 1, default 1 (100.0%)\n"},
      {"percent of 0 to 100", "params Difference", "4  \"Matching Tolerance\"  number  0% to 100%, default 15.0%\n"},
      {"no separators among the choices", "params Sinewobble", "3=Center 5=Left Edge"},
      {"no trailing blanks", "params Linear", "1  \"Preview\"  control\n"},
      {"an assistant's dialog", "params Zezududi",
       "3  number  \"Tolerance\"  value \"0.00000001\"  0.00000001 to 999999999, at most 10 characters\n"},
      {"its buttons", "params Zezududi", "11  button  \"OK\"\n"},
      {"a hidden item", "params Zezududi", "9  static  \"Spatial Path & Temporal Graph\"  (hidden)\n"},
      {"a popup's entries", "params Rozidad", "13  popup  \"One Dimension\"  entries: 1=X 2=Y 3=blue\n"},
      {"an effect's options dialog as it opens", "params Glyphline",
       "4  popup  \"Font\"  value 1  entries: 1=DejaVu Sans 2=DejaVu Sans Mono 3=DejaVu Serif\n"},
      {"its radio buttons", "params Glyphline", "12  radio  \"Left\"  value 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Orvane(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
  const Outcome about = Orvane("about Arithmetic");
  ASSERT_EQ(about.status, 0) << about.err;
  EXPECT_EQ(about.out.find(" \n"), std::string::npos) << about.out;
  EXPECT_NE(about.out.find("image pixels.\n"), std::string::npos) << about.out;
}

// Pixels that do not compress: its PNG is about 4 bytes a pixel.
host::Image Noise(int width, int height) {
  host::Image img(width, height);
  uint32_t s = 12345;
  for (ArgbPixel& p : img.pixels) {
    s = s * 1103515245 + 12345;
    p = {255, uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8)};
  }
  return img;
}

std::string ProgramAnswers(const std::string& file) {
  // Kinescript: a program text longer than the limit below, saved (Save..., item 21), then cancelled.
  return "assist Kinescript '" + std::string(ORVANE_ASSIST_DATA) + "/kinescript-project.json' --out '" +
         Temp("unused.json") + "' --dialog '3=// " + std::string(2000, 'x') + "' --dialog 21=1 --file '" + file +
         "' --cancel";
}

// Every file the front end writes, for itself or for a module, replaces the earlier one only once
// it is whole: under a file size limit the earlier file stays byte for byte and no temporary file
// is left beside it.
TEST(Cli, AFailedWriteLeavesTheEarlierFileAndNoTemporaryFile) {
  const std::string noise = Temp("noise.png"), flat = Temp("flat.png");
  cli::WritePng(noise, Noise(64, 64));
  cli::WritePng(flat, host::Image(4, 4));
  const std::string zoom = std::string(ORVANE_ASSIST_DATA) + "/zoom-project.json";
  const std::string dir = FreshDir("limited");
  const struct {
    std::string what, file, args;
    bool frontEnd;  // the front end's own write: refused with one line and status 2
  } cases[] = {
      {"a rendered picture", "out.png", "render Arithmetic '" + noise + "' '" + dir + "out.png'", true},
      {"a project", "out.json", "assist Zoomcurve '" + zoom + "' --out '" + dir + "out.json'", true},
      {"an instance file", "bolt.state",
       "render Lightning '" + flat + "' '" + Temp("bolt.png") + "' --save-instance '" + dir + "bolt.state'", true},
      {"a program file saved by the module", "program.KS", ProgramAnswers(dir + "program.KS"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshDir("limited");
    std::ofstream(dir + c.file) << "earlier\n";
    const Outcome r = test::OrvaneWithFileSizeLimit(c.args, 1024);
    EXPECT_EQ(Slurp(dir + c.file), "earlier\n");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{c.file});
    if (c.frontEnd) {
      ExpectRefused(r, "File too large");
    }
  }
}

// An output that cannot take a written file (a FIFO, a folder, a path in a missing folder, a file
// this user may not write) is refused before any work, and nothing is written.
TEST(Cli, OutputsThatCannotBeWrittenAreRefusedBeforeAnyWork) {
  const std::string in = Temp("refused_in.png");
  cli::WritePng(in, Fixture());
  const std::string dir = FreshDir("special"), fifo = dir + "fifo.png", folder = dir + "folder.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string zoom = std::string(ORVANE_ASSIST_DATA) + "/zoom-project.json";
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"render to a FIFO", "render Arithmetic '" + in + "' '" + fifo + "'", "not a regular file"},
      {"render to a folder", "render Arithmetic '" + in + "' '" + folder + "'", "a folder"},
      {"control to a FIFO", "control Linear '" + in + "' '" + fifo + "'", "not a regular file"},
      {"a project to a FIFO", "assist Zoomcurve '" + zoom + "' --out '" + fifo + "'", "not a regular file"},
      {"instance data to a FIFO",
       "render Lightning '" + in + "' '" + Temp("unused.png") + "' --save-instance '" + fifo + "'",
       "not a regular file"},
      {"a module's file to a FIFO", ProgramAnswers(fifo), "--file"},
      {"instance data into a missing folder, after a picture",
       "render Lightning '" + in + "' '" + dir + "new.png' --save-instance '" + dir + "nodir/s.state'",
       "--save-instance \"" + dir + "nodir/s.state\": its folder \"" + dir + "nodir\" does not exist"},
      {"frames into a missing folder", "render Arithmetic '" + in + "' '" + dir + "nodir/out-%04d.png' --fps 1 --frames 2",
       "its folder \"" + dir + "nodir\" does not exist"},
      {"control into a missing folder", "control Linear '" + in + "' '" + dir + "nodir/out.png'", "does not exist"},
      {"a project into a missing folder", "assist Zoomcurve '" + zoom + "' --out '" + dir + "nodir/x.json'",
       "--out \"" + dir + "nodir/x.json\": its folder"},
      {"a new module's file in a missing folder", ProgramAnswers(dir + "nodir/p.KS"), "--file \"" + dir + "nodir/p.KS\": its folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane(c.args), c.says);
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"fifo.png", "folder.png"}));
  }
  // As cp refuses it; root may write any file, so only an ordinary user sees this.
  if (geteuid() == 0) {
    std::printf("note: run as root, a read-only output is not refused here: that case is left unchecked\n");
    return;
  }
  const std::string prot = FreshDir("protected") + "prot.png";
  cli::WritePng(prot, Noise(4, 4));
  ASSERT_EQ(chmod(prot.c_str(), 0444), 0);
  const std::string before = Slurp(prot);
  ExpectRefused(Orvane("render Tonelift '" + in + "' '" + prot + "'"), "the file cannot be written (Permission denied)");
  EXPECT_EQ(Slurp(prot), before);
}

// No output may be an input or another output of the same command, whether spelt alike, another
// way, or reached through a link; refused before any work, and every file stays as it was.
TEST(Cli, AnOutputThatIsAnInputOrAnotherOutputIsRefused) {
  const std::string dir = FreshDir("apart");
  cli::WritePng(dir + "src.png", Fixture());
  cli::WritePng(dir + "out.png", Noise(4, 4));
  for (const char* frame : {"seq-0000.png", "seq-0001.png"}) cli::WritePng(dir + frame, Fixture());
  ASSERT_EQ(symlink("src.png", (dir + "link.png").c_str()), 0);
  std::ofstream(dir + "project.json", std::ios::binary) << Slurp(std::string(ORVANE_ASSIST_DATA) + "/zoom-project.json");
  const std::vector<std::string> names = Entries(dir);
  std::vector<std::string> kept;
  for (const std::string& name : names) kept.push_back(Slurp(dir + name));
  const std::string src = dir + "src.png", project = dir + "project.json";
  const std::string otherSpelling = dir + "../" + std::filesystem::path(dir).parent_path().filename().string() + "/src.png";
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"instance data on the input", "render Lightning '" + src + "' '" + dir + "new.png' --save-instance '" + src + "'",
       "--save-instance \"" + src + "\" is the same file as the input \"" + src + "\""},
      {"instance data on the output", "render Lightning '" + src + "' '" + dir + "new.png' --save-instance '" + dir + "./new.png'",
       "is the same file as the output \"" + dir + "new.png\""},
      {"the output through a link", "render Arithmetic '" + src + "' '" + dir + "link.png'",
       "the output \"" + dir + "link.png\" is the same file as the input"},
      {"the output spelt another way", "render Arithmetic '" + src + "' '" + otherSpelling + "'", "is the same file as the input"},
      {"a frame of the input sequence", "render Arithmetic '" + dir + "seq-%04d.png' '" + dir + "seq-%04d.png' --fps 1",
       "the output \"" + dir + "seq-0000.png\" is the same file as the input"},
      {"a layer", "render Difference '" + src + "' '" + dir + "out.png' --layer 'Difference Layer=" + dir + "out.png'",
       "is the same file as --layer"},
      {"control onto its input", "control Linear '" + src + "' '" + dir + "link.png'", "is the same file as the input"},
      {"the result on the project", "assist Zoomcurve '" + project + "' --out '" + dir + "./project.json'",
       "--out \"" + dir + "./project.json\" is the same file as the project"},
      {"a module's file on the result", "assist Zoomcurve '" + project + "' --out '" + dir + "x.json' --file '" + dir + "x.json'",
       "--file \"" + dir + "x.json\" is the same file as --out"},
      {"a module's file on the project written in place",
       "assist Zoomcurve '" + project + "' --in-place --file '" + project + "'", "is the same file as the project"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane(c.args), c.says);
    EXPECT_EQ(Entries(dir), names);
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(Slurp(dir + names[i]), kept[i]) << names[i];
  }
}

// Every file a command reads is an input no output may overwrite: footage (a still, or any frame
// of a sequence), a layer's sound, an answer file, a mouse file, the module itself. Refused before
// the command runs, naming both, every file as it was.
TEST(Cli, AnOutputOnAnyFileTheCommandReadsIsRefused) {
  const std::string data = ORVANE_ASSIST_DATA;
  const std::string dir = FreshDir("reads");
  std::filesystem::copy(data + "/plate", dir + "plate");
  const std::string footage = Slurp(data + "/footage-project.json");
  std::ofstream(dir + "fp.json", std::ios::binary) << footage;
  std::ofstream(dir + "still.json", std::ios::binary)
      << std::regex_replace(footage, std::regex("plate/%04d\\.png"), "foot.png");
  std::filesystem::copy_file(data + "/plate/0001.png", dir + "foot.png");
  // Zoomcurve's project with a sound on its active layer (the first of the first composition).
  const std::string zoom = Slurp(data + "/zoom-project.json");
  std::ofstream(dir + "ap.json", std::ios::binary)
      << std::regex_replace(zoom, std::regex("\"name\": \"Photo\","), "\"name\": \"Photo\", \"source\": {\"audio\": \"sound.wav\"},",
                            std::regex_constants::format_first_only);
  const char wav[] = "RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xAC\0\0\x88\x58\x01\0\x02\0\x10\0data\x04\0\0\0\x01\0\x02\0";
  std::ofstream(dir + "sound.wav", std::ios::binary).write(wav, sizeof wav - 1);
  std::filesystem::copy_file(data + "/smooth-project.json", dir + "sp.json");
  std::filesystem::copy_file(data + "/sketch-project.json", dir + "sk.json");
  std::filesystem::copy_file(data + "/sketch-mouse.txt", dir + "m.txt");
  std::ofstream(dir + "ans.txt") << "3=2\nok\n";
  std::ofstream(dir + "a.txt") << "3=Hello\nok\n";
  cli::WritePng(dir + "in.png", Fixture());
  std::filesystem::copy_file(RENDER_FAILS_EFFECT, dir + "module.png");
  std::filesystem::copy_file(RENDER_FAILS_EFFECT, dir + "module.so");
  // A plug-in folder of its own: assist loads every module there.
  std::filesystem::create_directory(dir + "plug");
  for (const char* module : {"Zezududi.so", "Twirl.so"})
    std::filesystem::copy_file(std::string(ORVANE_PLUGIN_DIR) + "/" + module, dir + "plug/" + module);
  // Every file, the footage's frames included, with its bytes.
  const auto files = [&dir] {
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
      if (entry.is_regular_file()) all[entry.path().string()] = Slurp(entry.path().string());
    return all;
  };
  const std::map<std::string, std::string> kept = files();
  const std::string stabilise = " --command Steadypoint... --window Stabilize --window Apply";
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"a frame of the footage", "assist Latchpoint '" + dir + "fp.json' --out '" + dir + "plate/0001.png'" + stabilise,
       "--out \"" + dir + "plate/0001.png\" is the same file as the footage \"" + dir + "plate/0001.png\""},
      {"a still footage", "assist Latchpoint '" + dir + "still.json' --out '" + dir + "./foot.png'" + stabilise,
       "is the same file as the footage \"" + dir + "foot.png\""},
      {"the sound", "assist Zoomcurve '" + dir + "ap.json' --out '" + dir + "sound.wav'",
       "is the same file as the sound \"" + dir + "sound.wav\""},
      {"the answer file", "assist Zezududi '" + dir + "sp.json' --out '" + dir + "ans.txt' --answers '" + dir + "ans.txt'",
       "is the same file as --answers"},
      {"the mouse file", "assist Gesturepath '" + dir + "sk.json' --out '" + dir + "m.txt' --mouse '" + dir + "m.txt' --ok",
       "is the same file as --mouse"},
      {"the module of assist", "assist '" + dir + "module.so' '" + dir + "sp.json' --out '" + dir + "module.so'",
       "is the same file as the module"},
      {"another module of the plug-in folder",
       "assist Zezududi '" + dir + "sp.json' --plugins '" + dir + "plug' --out '" + dir + "plug/Twirl.so' --dialog 3=2 --ok",
       "--out \"" + dir + "plug/Twirl.so\" is the same file as the plug-in module \"" + dir + "plug/Twirl.so\""},
      {"instance data on the answer file",
       "render Glyphline '" + dir + "in.png' '" + dir + "g.png' --answers '" + dir + "a.txt' --save-instance '" + dir + "a.txt'",
       "--save-instance \"" + dir + "a.txt\" is the same file as --answers \"" + dir + "a.txt\""},
      {"the module of render", "render '" + dir + "module.png' '" + dir + "in.png' '" + dir + "module.png'",
       "is the same file as the module"},
      {"the module of control", "control '" + dir + "module.png' '" + dir + "in.png' '" + dir + "module.png'",
       "is the same file as the module"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane(c.args), c.says);
    EXPECT_TRUE(files() == kept);
  }
}

// A module's save goes by the name the module makes (Kinescript's Save adds ".KS"): the host
// refuses it where it opens the file for writing when that is the project or the result, so the
// command fails with status 2 and neither is written.
TEST(Cli, AModuleMayNotSaveOverTheProjectOrTheResult) {
  const std::string data = ORVANE_ASSIST_DATA;
  const std::string dir = FreshDir("module_save");
  const std::string project = Slurp(data + "/kinescript-project.json");
  std::ofstream(dir + "p.KS", std::ios::binary) << project;
  ASSERT_EQ(symlink("p.KS", (dir + "link.KS").c_str()), 0);
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"over the project", "assist Kinescript '" + dir + "p.KS' --out '" + dir + "o.json' --file '" + dir + "p'",
       "Kinescript: cannot write \"" + dir + "p.KS\": it is the project \"" + dir + "p.KS\""},
      {"over the project through a link",
       "assist Kinescript '" + dir + "p.KS' --out '" + dir + "o.json' --file '" + dir + "link'",
       "cannot write \"" + dir + "link.KS\": it is the project"},
      {"over the result", "assist Kinescript '" + dir + "p.KS' --out '" + dir + "q.KS' --file '" + dir + "q'",
       "cannot write \"" + dir + "q.KS\": it is --out \"" + dir + "q.KS\""},
      {"over the project written in place", "assist Kinescript '" + dir + "p.KS' --in-place --file '" + dir + "p'",
       "cannot write \"" + dir + "p.KS\": it is the project"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Orvane(c.args + " --dialog 21=1 --ok");
    ExpectRefused(r, c.says);
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("wrote"), std::string::npos) << r.out;
    EXPECT_EQ(Slurp(dir + "p.KS"), project);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"link.KS", "p.KS"}));
  }
  // Any other name is saved as before.
  const Outcome saved = Orvane("assist Kinescript '" + dir + "p.KS' --out '" + dir + "o.json' --file '" + dir + "prog' --dialog 21=1 --ok");
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, "wrote " + dir + "prog.KS\nwrote " + dir + "o.json\n");
}

// An empty output name names no file: refused before any work, whatever was at the other outputs
// kept.
TEST(Cli, AnEmptyOutputNameIsRefusedBeforeAnyWork) {
  const std::string dir = FreshDir("empty_name");
  cli::WritePng(dir + "in.png", Fixture());
  cli::WritePng(dir + "oo.png", Noise(4, 4));
  const std::string before = Slurp(dir + "oo.png");
  const std::string zoom = std::string(ORVANE_ASSIST_DATA) + "/zoom-project.json";
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"--save-instance", "render Lightning '" + dir + "in.png' '" + dir + "oo.png' --save-instance ''",
       "--save-instance: an empty name names no file; nothing was written"},
      {"--out", "assist Zoomcurve '" + zoom + "' --out ''", "--out: an empty name names no file"},
      {"--out=", "assist Zoomcurve '" + zoom + "' --out=", "--out: an empty name names no file"},
      {"--file", "assist Zoomcurve '" + zoom + "' --out '" + dir + "x.json' --file ''", "--file: expected a path of 1"},
      {"render's output", "render Arithmetic '" + dir + "in.png' ''", "its name ends in .png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane(c.args), c.says);
    EXPECT_EQ(Slurp(dir + "oo.png"), before);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"in.png", "oo.png"}));
  }
}

// A cancelled command writes nothing, says so and exits with 2: a dialog ended with Cancel (by
// --cancel or an answer file). A file the module saved before, at the user's word, stays, and the
// message says so.
TEST(Cli, ACancelledCommandWritesNothing) {
  const std::string data = ORVANE_ASSIST_DATA;
  const std::string dir = FreshDir("cancelled");
  const std::string smooth = Slurp(data + "/smooth-project.json"), program = Slurp(data + "/kinescript-project.json");
  std::ofstream(dir + "ip.json", std::ios::binary) << smooth;
  std::ofstream(dir + "kp.json", std::ios::binary) << program;
  std::ofstream(dir + "cancel.txt") << "3=2\ncancel\n";
  const struct {
    std::string what, args, says, wrote;
  } cases[] = {
      {"in place", "assist Zezududi '" + dir + "ip.json' --in-place --cancel",
       "The Zezududi: the dialog \"The Zezududi\" was cancelled; nothing was written", ""},
      {"to --out", "assist Zezududi '" + dir + "ip.json' --out '" + dir + "out.json' --dialog 3=2 --cancel",
       "was cancelled; nothing was written", ""},
      {"from an answer file", "assist Zezududi '" + dir + "ip.json' --out '" + dir + "out.json' --answers '" + dir + "cancel.txt'",
       "was cancelled; nothing was written", ""},
      {"after the module's own save", "assist Kinescript '" + dir + "kp.json' --in-place --dialog 21=1 --file '" + dir + "prog' --cancel",
       "was cancelled; the project was not written (the module had saved " + dir + "prog.KS)", "wrote " + dir + "prog.KS\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir + "prog.KS");
    const Outcome r = Orvane(c.args);
    ExpectRefused(r, c.says);
    EXPECT_EQ(r.out, c.wrote);
    EXPECT_EQ(Slurp(dir + "ip.json"), smooth);
    EXPECT_EQ(Slurp(dir + "kp.json"), program);
    EXPECT_FALSE(std::filesystem::exists(dir + "out.json"));
  }
}

// An answers file of many lines is taken in turn, the last answer to an item holding: the result
// is that of the last answer alone.
TEST(Cli, ALongAnswersFileIsTakenInTurn) {
  const std::string dir = FreshDir("long_answers"), project = std::string(ORVANE_ASSIST_DATA) + "/smooth-project.json";
  {
    std::ofstream answers(dir + "answers.txt");
    for (int i = 0; i < 100000; ++i) answers << "3=1\n";
    answers << "# the last one holds\n3=2\nok\n";
  }
  ASSERT_EQ(Orvane("assist Zezududi '" + project + "' --out '" + dir + "one.json' --dialog 3=2 --ok").status, 0);
  const Outcome r = Orvane("assist Zezududi '" + project + "' --out '" + dir + "long.json' --answers '" + dir + "answers.txt'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(dir + "long.json"), Slurp(dir + "one.json"));
}

TEST(Cli, AssistWritesOverItsInputOnlyWhenAsked) {
  const std::string data = ORVANE_ASSIST_DATA;
  const std::string original = Slurp(data + "/zoom-project.json"), zoomed = Slurp(data + "/zoom-project-expected.json");
  const struct {
    std::string what, args;
    int status;
    std::string says;
    bool rewritten;
  } cases[] = {
      {"no --out", "", 2, "give --out FILE for the result, or --in-place", false},
      {"both", " --in-place --out '" + Temp("both.json") + "'", 2, "give one of them", false},
      {"--in-place", " --in-place", 0, "wrote", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string project = FreshDir("in_place") + "project.json";
    std::ofstream(project, std::ios::binary) << original;
    const Outcome r = Orvane("assist Zoomcurve '" + project + "'" + c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    EXPECT_EQ(Slurp(project), c.rewritten ? zoomed : original);
  }
}

// A command's outputs go in place together: under a file size limit that lets the picture be
// written but not the instance file, neither is put in place, and no temporary file stays.
TEST(Cli, OutputsGoInPlaceAllOrNone) {
  const std::string dir = FreshDir("all_or_none");
  cli::WritePng(dir + "in.png", host::Image(2, 2));
  for (const char* file : {"l.png", "st"}) std::ofstream(dir + file) << "earlier\n";
  const Outcome r = test::OrvaneWithFileSizeLimit(
      "render Lightning '" + dir + "in.png' '" + dir + "l.png' --save-instance '" + dir + "st'", 1024);
  ExpectRefused(r, dir + "st: cannot write the file (File too large)");
  for (const char* file : {"l.png", "st"}) EXPECT_EQ(Slurp(dir + file), "earlier\n") << file;
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"in.png", "l.png", "st"}));
}

// Frame 3 of a sequence cannot be written: the message names it, and frames 1 and 2 stay.
TEST(Cli, ASequenceThatFailsPartWayNamesTheFrameAndKeepsTheOnesBefore) {
  const std::string in = FreshDir("sequence_in"), out = FreshDir("sequence_out");
  cli::WritePng(in + "in-0000.png", host::Image(64, 64));
  cli::WritePng(in + "in-0001.png", host::Image(64, 64));
  cli::WritePng(in + "in-0002.png", Noise(64, 64));
  const Outcome r = test::OrvaneWithFileSizeLimit(
      "render Arithmetic '" + in + "in-%04d.png' '" + out + "out-%04d.png' --fps 1 --frames 3", 4096);
  ExpectRefused(r, "(File too large); the 2 frames before it are written");
  for (const char* part : {"at frame 3 of 3: ", "out-0002.png"}) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"out-0000.png", "out-0001.png"}));
  for (const char* name : {"out-0000.png", "out-0001.png"}) EXPECT_EQ(cli::ReadPng(out + name).width, 64);
}

// A module whose render fails: one line naming it and status 2; the earlier picture stays whole.
TEST(Cli, AFailedRenderLeavesTheEarlierPicture) {
  const std::string dir = FreshDir("failed_render"), in = dir + "in.png", out = dir + "out.png";
  cli::WritePng(in, Fixture());
  cli::WritePng(out, Noise(8, 8));
  const std::string before = Slurp(out);
  ExpectRefused(Orvane(std::string("render '") + RENDER_FAILS_EFFECT + "' '" + in + "' '" + out + "'"),
                "orvane render: RenderFails failed: there is not enough memory (error 4)");
  EXPECT_EQ(Slurp(out), before);
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"in.png", "out.png"}));
}

// Whatever code a render fails with, the user reads what it means, the number after it; the
// effect's own message, when it gives one, takes the place of the code's words.
TEST(Cli, AFailedRenderSaysWhatItsCodeMeans) {
  const std::string dir = FreshDir("failed_render_words"), in = dir + "in.png";
  cli::WritePng(in, Fixture());
  const std::string render = std::string("render '") + RENDER_FAILS_EFFECT + "' '" + in + "' '" + dir + "out.png' ";
  const struct {
    std::string set, says;
  } cases[] = {
      {"--set Error=-108", "failed: there is not enough memory (error -108)"},
      {"--set Error=512", "failed: its instance data is damaged (error 512)"},
      {"--set Error=516", "failed: a size or value beyond the effect's limits, or damaged preview data (error 516)"},
      {"--set Error=517", "failed: cancelled (error 517)"},
      {"--set Error=-50", "failed: an error the effect did not explain (error -50)"},
      {"--set Error=516 --set Message=on", "failed: The picture cannot be made. (error 516)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    ExpectRefused(Orvane(render + c.set), "orvane render: RenderFails " + c.says);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"in.png"}));
  }
  // Modules of the folder: a corner that makes the output too large, and instance data of the
  // right size whose record is not Glyphline's.
  ExpectRefused(Orvane("render Quadfit '" + in + "' '" + dir + "out.png' --set \"Lower Right=5000,5000\""),
                "orvane render: Quadfit failed: Quadfit cannot allocate a buffer larger than 4000 pixels in either "
                "dimension. (error 516)");
  std::ofstream(dir + "zeros.state") << std::string(522, '\0');
  ExpectRefused(Orvane("render Glyphline '" + in + "' '" + dir + "out.png' --load-instance '" + dir + "zeros.state'"),
                "Glyphline: the stored instance data is damaged; re-creating the instance failed: Glyphline internal "
                "structure damaged. (error 512)");
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"in.png", "zeros.state"}));
}

// An options dialog whose DLOG rectangle no dialog can have (too large for its pixels, inverted,
// empty) is refused in words before any frame, by render and by params; nothing is written.
TEST(Cli, AnOptionsDialogWithADamagedRectangleIsRefusedInWords) {
  const std::string dir = FreshDir("damaged_dialog"), in = dir + "in.png";
  cli::WritePng(in, Fixture());
  const std::string module = Slurp(std::string(ORVANE_PLUGIN_DIR) + "/Glyphline.so");
  const size_t dlog = module.find("ORSRDLOG");
  ASSERT_NE(dlog, std::string::npos);
  const struct {
    const char* what;
    int16_t rect[4];  // top, left, bottom, right
    const char* says;
  } cases[] = {
      {"pixels past any window", {235, 290, 30114, 25971}, "(DLOG: a dialog of 25681 x 29879 pixels; a dialog is 0 to 4096"},
      {"one pixel too wide", {0, 0, 10, 4097}, "(DLOG: a dialog of 4097 x 10 pixels;"},
      {"inverted past int16", {0, 20000, 300, -20000}, "(DLOG: a dialog of -40000 x 300 pixels;"},
      {"empty", {10, 10, 10, 300}, "(DLOG: an empty dialog (290 x 0 pixels))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = module;
    for (int i = 0; i < 4; ++i) {  // after the 20-byte header and the format word, little-endian
      damaged[dlog + 22 + size_t(2 * i)] = char(c.rect[i] & 0xFF);
      damaged[dlog + 23 + size_t(2 * i)] = char((c.rect[i] >> 8) & 0xFF);
    }
    std::ofstream(dir + "Glyphline.so", std::ios::binary) << damaged;
    for (const char* answers : {"", " --dialog 3=Hi --ok"}) {
      ExpectRefused(Orvane("render '" + dir + "Glyphline.so' '" + in + "' '" + dir + "out.png'" + answers),
                    std::string("orvane render: the options dialog of Glyphline cannot be shown: its resources are "
                                "damaged ") + c.says);
      EXPECT_EQ(Entries(dir), (std::vector<std::string>{"Glyphline.so", "in.png"}));
    }
    const Outcome params = Orvane("params '" + dir + "Glyphline.so'");
    EXPECT_EQ(params.status, 2);
    EXPECT_NE(params.err.find(c.says + 1), std::string::npos) << params.err;
  }
}

TEST(Cli, OutputPicturesAreNamedPng) {
  const std::string in = Temp("named_in.png");
  cli::WritePng(in, Fixture());
  const struct {
    std::string command, name;
    bool written;
  } cases[] = {
      {"render Arithmetic", "out.jpg", false},
      {"render Arithmetic", "out", false},
      {"render Arithmetic", "out.png.txt", false},
      {"render Arithmetic", "out-%04d.tif' --fps 10 --frames '2", false},
      {"control Linear", "out.txt", false},
      {"render Arithmetic", "OUT.PNG", true},
      {"control Linear", "out.png", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.name);
    const std::string dir = FreshDir("named");
    const Outcome r = Orvane(c.command + " '" + in + "' '" + dir + c.name + "'");
    if (c.written) {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      ExpectRefused(r, "ends in .png");
    }
    EXPECT_EQ(Entries(dir).size(), c.written ? 1u : 0u);
  }
}

}  // namespace
}  // namespace orv
