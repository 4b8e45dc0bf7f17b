// SPDX-License-Identifier: MIT
// `orvane` from the outside: its output, the PNG it writes, and one line and status 2 for each
// kind of bad input.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <zlib.h>

#include "png_io.h"
#include "scratch_dir.h"

namespace orv {
namespace {

using test::Entries;
using test::FreshDir;

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Per process: ctest runs the cases of this file side by side.
std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "orvane_cli_" + std::to_string(getpid()) + "_" + name;
}

// Runs orvane with shell-quoted arguments; with a file size limit in bytes (SIGXFSZ ignored, as
// a shell's `ulimit -f` leaves it) when one is given.
Outcome Orvane(const std::string& args, rlim_t fileSizeLimit = 0) {
  const std::string out = Temp("stdout.txt"), err = Temp("stderr.txt");
  const std::string command =
      std::string("'") + ORVANE_RUN32 + "' '" + ORVANE_PROGRAM + "' " + args + " >'" + out + "' 2>'" + err + "'";
  int raw = -1;
  if (fileSizeLimit == 0) {
    raw = std::system(command.c_str());
  } else if (const pid_t child = fork(); child == 0) {
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  } else if (child > 0) {
    waitpid(child, &raw, 0);
  }
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Bad input: one line on standard error that says what, and status 2.
void ExpectRefused(const Outcome& r, const std::string& says) {
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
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
  EXPECT_NE(bad.err.find("\"Invert Matte\": a checkbox is on or off"), std::string::npos) << bad.err;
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

// A PNG whose header declares a width x height 1-bit grey image over an empty data stream.
std::string PngClaiming(uint32_t width, uint32_t height) {
  auto be = [](std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s += char(v >> (8 * i));
  };
  std::string png = "\x89PNG\r\n\x1a\n";
  auto chunk = [&](const std::string& type, const std::string& body) {
    be(png, uint32_t(body.size()));
    const std::string typed = type + body;
    png += typed;
    be(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
  };
  std::string header;
  be(header, width);
  be(header, height);
  header += std::string("\x01\x00\x00\x00\x00", 5);
  chunk("IHDR", header);
  chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
  chunk("IEND", "");
  return png;
}

TEST(Cli, BadInputGetsOneLineAndStatus2) {
  const std::string in = Temp("good.png");
  cli::WritePng(in, Fixture());
  const std::string text = Temp("notes.txt");
  std::ofstream(text) << "not a picture and not a module\n";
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
      {"input is not a PNG", "render Arithmetic '" + text + "' '" + out + "'", "notes.txt"},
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
  // green (hue 89 of 255), so the tolerance becomes 89 x 51200 / 65536 percent. Each name once.
  EXPECT_EQ(r.out, "Key Color=10,200,30\nMatching Tolerance=69.53125\n");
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
  EXPECT_EQ(r.out, "Horizontal Radius=68\nVertical Radius=55\nBulge Center=112,75\n");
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
  const std::string in = Temp("noise.png"), flat = Temp("flat.png");
  cli::WritePng(in, Noise(64, 64));
  cli::WritePng(flat, host::Image(4, 4));
  const std::string zoom = std::string(ORVANE_ASSIST_DATA) + "/zoom-project.json";
  const std::string dir = FreshDir("limited");
  const struct {
    std::string what, file, args;
    bool frontEnd;  // the front end's own write: refused with one line and status 2
  } cases[] = {
      {"a rendered picture", "out.png", "render Arithmetic '" + in + "' '" + dir + "out.png'", true},
      {"a project", "out.json", "assist Zoomcurve '" + zoom + "' --out '" + dir + "out.json'", true},
      {"an instance file", "bolt.state",
       "render Lightning '" + flat + "' '" + Temp("bolt.png") + "' --save-instance '" + dir + "bolt.state'", true},
      {"a program file saved by the module", "program.KS", ProgramAnswers(dir + "program.KS"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshDir("limited");
    std::ofstream(dir + c.file) << "earlier\n";
    const Outcome r = Orvane(c.args, 1024);
    EXPECT_EQ(Slurp(dir + c.file), "earlier\n");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{c.file});
    if (c.frontEnd) {
      ExpectRefused(r, "File too large");
    }
  }
}

// An output that is a FIFO or a folder is refused before any work and left as it was.
TEST(Cli, OutputsThatAreNotRegularFilesAreRefusedAndLeft) {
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

// Frame 3 of a sequence cannot be written: the message names it, and frames 1 and 2 stay.
TEST(Cli, ASequenceThatFailsPartWayNamesTheFrameAndKeepsTheOnesBefore) {
  const std::string in = FreshDir("sequence_in"), out = FreshDir("sequence_out");
  cli::WritePng(in + "in-0000.png", host::Image(64, 64));
  cli::WritePng(in + "in-0001.png", host::Image(64, 64));
  cli::WritePng(in + "in-0002.png", Noise(64, 64));
  const Outcome r =
      Orvane("render Arithmetic '" + in + "in-%04d.png' '" + out + "out-%04d.png' --fps 1 --frames 3", 4096);
  ExpectRefused(r, "(File too large); the 2 frames before it are written");
  for (const char* part : {"at frame 3 of 3: ", "out-0002.png"}) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"out-0000.png", "out-0001.png"}));
  for (const char* name : {"out-0000.png", "out-0001.png"}) EXPECT_EQ(cli::ReadPng(out + name).width, 64);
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
