// SPDX-License-Identifier: MIT
// `orvane` from the outside: its output, the PNG it writes, and one line and status 2 for each
// kind of bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <zlib.h>

#include "png_io.h"

namespace orv {
namespace {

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

// Runs orvane with shell-quoted arguments.
Outcome Orvane(const std::string& args) {
  const std::string out = Temp("stdout.txt"), err = Temp("stderr.txt");
  const std::string command =
      std::string("'") + ORVANE_RUN32 + "' '" + ORVANE_PROGRAM + "' " + args + " >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(command.c_str());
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
    const Outcome r = Orvane(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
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
  for (const std::string args : {"control Arithmetic '" + in + "' '" + out + "'",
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

// Refused input of every kind, one line and status 2 each, nothing written: unknown options,
// colours that are not #RRGGBB or R,G,B, unknown names listing the valid ones, answers a dialog
// refuses, an options dialog left unanswered, a project file with a misspelt key.
TEST(Cli, RefusedInputNamesWhatAndWritesNothing) {
  const std::string in = Temp("refused_in.png"), out = Temp("refused_out.png"), json = Temp("refused.json");
  cli::WritePng(in, Fixture());
  const std::string smooth = std::string(ORVANE_TEST_DATA) + "/smooth-project.json";
  std::string misspelt = Slurp(smooth);
  misspelt.replace(misspelt.find("\"keys\""), 6, "\"keyframes\"");
  const std::string badProject = Temp("misspelt.json");
  std::ofstream(badProject) << misspelt;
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
      {"unknown option before the command", "--bogus", "orvane: unknown option --bogus"},
      {"colour of non-hex digits", spill + "#GG0000'", "\"#GG0000\" is not a colour #RRGGBB"},
      {"colour with a non-hex digit inside", spill + "#12GG56'", "\"#12GG56\" is not a colour"},
      {"colour of three digits", spill + "#FFF'", "\"#FFF\" is not a colour"},
      {"colour of two numbers", spill + "1,2'", "is not a colour R,G,B"},
      {"colour with a trailing comma", spill + "1,2,3,'", "is not a colour R,G,B"},
      {"colour channel with decimals", spill + "1.5,2,3'", "whole numbers 0 to 255"},
      {"colour channel above 255", spill + "256,0,0'", "out of range"},
      {"unknown parameter lists them", render + " --set 'Hue Value=3'", "(it has \"Operator\", \"Red Value\""},
      {"unknown choice lists them", render + " --set Operator=Divide", "(\"And\", \"Or\", \"Xor\""},
      {"unknown module lists them", "info NoSuchEffect", "(it has \"Alphasource\", \"Arithmetic\""},
      {"field refuses the text", assist + " --dialog 3=abc --ok",
       "the dialog \"The Zezududi\" refused an answer (typing \"abc\" into item 3"},
      {"no such item", assist + " --dialog 40=1 --ok", "refused an answer (setting item 40: no such item)"},
      {"no such label", assist + " --dialog 'Tolerence=2' --ok", "no item labelled \"Tolerence\" (\"Tolerance\""},
      {"refused in an answer file", assist + " --answers /dev/null --dialog 'Spatial Path=2' --ok", "takes 0 or 1"},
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
  const std::string data = ORVANE_TEST_DATA;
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
      {"degrees", "params Lightning", "22  \"Pull Direction\"  angle  default 0\u00b0\n"},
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

}  // namespace
}  // namespace orv
