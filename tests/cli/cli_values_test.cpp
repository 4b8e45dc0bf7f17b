// SPDX-License-Identifier: MIT
// `orvane` taking values as documented: options and parameters given once, numbers in decimal
// only, times and rates within what the host holds (the messages giving the range and times that
// differ), checkbox words in any case, colours in their two forms only, project keys given once,
// one frame number to a sequence's name, and input files that cannot be read named for what they are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "png_io.h"
#include "run_orvane.h"
#include "scratch_dir.h"

namespace orv {
namespace {

using test::ExpectRefused;
using test::Orvane;
using test::Outcome;
using test::Slurp;

// Per process: ctest runs the cases of this file side by side.
std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "orvane_values_" + std::to_string(getpid()) + "_" + name;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

host::Image Grey(int32_t width, int32_t height) {
  host::Image img(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) img.at(x, y) = {255, 100, 100, 100};
  return img;
}

// A file that claims `size` bytes but holds none on disk.
std::string Sparse(const std::string& name, std::uintmax_t size) {
  const std::string path = Temp(name);
  std::ofstream{path};
  std::filesystem::resize_file(path, size);
  return path;
}

TEST(CliValues, AnOptionOrFlagGivenTwiceIsRefused) {
  const std::string in = Temp("twice_in.png"), out = Temp("twice_out.png"), json = Temp("twice.json");
  cli::WritePng(in, Grey(2, 2));
  const std::string project = std::string(ORVANE_ASSIST_DATA) + "/smooth-project.json";
  const std::string render = "render Arithmetic " + Quoted(in) + " " + Quoted(out);
  const std::string assist = "assist Zezududi " + Quoted(project) + " --out " + Quoted(json);
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"--time", render + " --time 1 --time 2", "orvane render: --time given more than once"},
      {"--fps in both spellings", render + " --fps=10 --fps 10", "--fps given more than once"},
      {"--frames", render + " --frames 2 --frames=2", "--frames given more than once"},
      {"--quality", render + " --quality best --quality draft", "--quality given more than once"},
      {"--save-instance", render + " --save-instance a --save-instance b", "--save-instance given more than once"},
      {"--plugins", "params Arithmetic --plugins x --plugins x", "orvane params: --plugins given more than once"},
      {"--quiet", render + " --quiet --quiet", "--quiet given more than once"},
      {"--ok", "render Glyphline " + Quoted(in) + " " + Quoted(out) + " --ok --ok", "--ok given more than once"},
      {"--ok with a value", assist + " --ok=1", "--ok takes no value"},
      {"--out", assist + " --ok --out " + Quoted(Temp("other.json")), "orvane assist: --out given more than once"},
      {"--in-place", "assist Zezududi " + Quoted(project) + " --in-place --in-place --ok", "--in-place given more"},
      {"--seed", assist + " --seed 1 --seed 1 --ok", "--seed given more than once"},
      {"--answers", assist + " --answers /dev/null --answers /dev/null --ok", "--answers given more than once"},
      {"--area-ref", "control Linear " + Quoted(in) + " " + Quoted(out) + " --area-ref 1 --area-ref 2",
       "orvane control: --area-ref given more than once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane(c.args), c.says);
  }
  EXPECT_TRUE(Slurp(out).empty());
  EXPECT_TRUE(Slurp(json).empty());
}

// A parameter given twice is refused by name, whichever spelling either time, as an option given
// twice is; one given by --set and --layer alike is never taken as the later one.
TEST(CliValues, AParameterGivenTwiceIsRefused) {
  const std::string in = Temp("param_twice_in.png"), out = Temp("param_twice_out.png");
  cli::WritePng(in, Grey(2, 2));
  const std::string arithmetic = "render Arithmetic " + Quoted(in) + " " + Quoted(out);
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"--set twice", arithmetic + " --set 'Red Value=5' --set 'Red Value=60'",
       "orvane render: \"Red Value\" is given twice with --set: give it once"},
      {"--set twice in two spellings", arithmetic + " --set 'red value=5' --set 'RED VALUE=5'",
       "\"RED VALUE\" is given twice with --set"},
      {"--layer twice", "render Difference " + Quoted(in) + " " + Quoted(out) + " --layer 'Difference Layer=" + in +
                            "' --layer 'Difference Layer=" + in + "'",
       "\"Difference Layer\" is given twice with --layer: give it once"},
      {"--set twice in control", "control Linear " + Quoted(in) + " " + Quoted(out) +
                                     " --set 'Key Color=1,2,3' --set 'Key Color=#010203'",
       "orvane control: \"Key Color\" is given twice with --set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane(c.args), c.says);
  }
  EXPECT_TRUE(Slurp(out).empty());
}

// Every number is written in decimal as the README gives it: hex, hex floats, inf, nan, a plus
// sign and blanks around a number are refused by every option that takes one, not read as some
// other value; the refusal says what was expected.
TEST(CliValues, NumbersAreTakenInDecimalOnly) {
  const std::string in = Temp("decimal_in.png"), out = Temp("decimal_out.png"), json = Temp("decimal.json");
  cli::WritePng(in, Grey(2, 2));
  const std::string render = "render Arithmetic " + Quoted(in) + " " + Quoted(out);
  const std::string frames = "render Arithmetic " + Quoted(in) + " " + Quoted(Temp("decimal-%04d.png"));
  const std::string control = "control Linear " + Quoted(in) + " " + Quoted(out);
  const std::string assist =
      "assist Zezududi " + Quoted(std::string(ORVANE_ASSIST_DATA) + "/smooth-project.json") + " --out " + Quoted(json);
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"a hex value", render + " --set 'Red Value=0x10'", "\"Red Value\": \"0x10\" is not a decimal number"},
      {"a hex float", render + " --set 'Red Value=0x1p4'", "\"0x1p4\" is not a decimal number"},
      {"a value after a space", render + " --set 'Red Value= 16'", "\" 16\" is not a decimal number"},
      {"a value before a space", render + " --set 'Red Value=16 '", "\"16 \" is not a decimal number"},
      {"a value with a plus", render + " --set 'Red Value=+16'", "\"+16\" is not a decimal number"},
      {"inf", render + " --set 'Red Value=inf'", "\"inf\" is not a decimal number"},
      {"a hex popup entry", render + " --set Operator=0x2", "\"0x2\" is not one of its choices"},
      {"a hex point", "render Twirl " + Quoted(in) + " " + Quoted(out) + " --set 'Twirl Center=0x1,2'",
       "\"0x1\" is not a decimal number"},
      {"a hex key value", render + " --key 'Red Value=0:0x10'", "\"0x10\" is not a decimal number"},
      {"a hex key time", render + " --key 'Red Value=0x1:16'", "expected keys T:VALUE separated by commas"},
      {"a key time after a space", render + " --key 'Red Value= 1:16'", "expected keys T:VALUE"},
      {"a nan key time", render + " --key 'Red Value=nan:16'", "expected keys T:VALUE"},
      {"a hex time", render + " --time 0x10", "--time \"0x10\": expected seconds from 0 to 715827"},
      {"a time after a space", render + " --time ' 1'", "--time \" 1\": expected seconds"},
      {"a time before a space", render + " --time '1 '", "--time \"1 \": expected seconds"},
      {"a nan time", render + " --time nan", "--time \"nan\": expected seconds"},
      {"a hex rate", render + " --fps 0x10", "--fps \"0x10\": expected frames per second from 0.000002 to 1000"},
      {"an infinite rate", render + " --fps inf", "--fps \"inf\": expected frames per second"},
      {"a rate after a space", render + " --fps ' 10'", "--fps \" 10\": expected frames per second"},
      {"hex frames", frames + " --fps 1 --frames 0x2", "--frames \"0x2\": expected a number of frames from 1 to 100000"},
      {"frames after a space", frames + " --fps 1 --frames ' 2'", "--frames \" 2\": expected a number of frames"},
      {"fractional frames", frames + " --fps 1 --frames 2.5", "--frames \"2.5\": expected a number of frames"},
      {"a hex press", control + " --press 0x10,5", "--press: \"0x10\" is not a decimal number"},
      {"a press with a plus", control + " --press 5,+5", "--press: \"+5\" is not a decimal number"},
      {"a hex area reference", control + " --area-ref 0x1", "--area-ref \"0x1\": expected a whole number (32 bits)"},
      {"an area reference past 32 bits", control + " --area-ref 99999999999", "--area-ref \"99999999999\": expected"},
      {"a hex seed", assist + " --seed 0x10 --ok", "--seed: expected a whole number (32 bits), not \"0x10\""},
      {"a seed after a space", assist + " --seed ' 7' --ok", "--seed: expected a whole number (32 bits), not \" 7\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane(c.args), c.says);
  }
  EXPECT_TRUE(Slurp(out).empty());
  EXPECT_TRUE(Slurp(json).empty());

  // One rule for every number: a whole number may be written with a fraction or an exponent, and
  // a refusal says which of form, wholeness or range it fails.
  const struct {
    std::string what, args, says;
  } untrue[] = {
      {"a press past its range", control + " --press 1e9,5", "--press: \"1e9\" is outside the range from -32768 to 32767"},
      {"a press with a fraction", control + " --press 1.5,5", "--press: \"1.5\" is not a whole number"},
      {"a value past a double", render + " --set 'Red Value=1e309'", "\"Red Value\": \"1e309\" is past the range of numbers"},
  };
  for (const auto& c : untrue) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane(c.args), c.says);
  }
  for (const std::string& args : {frames + " --fps 1 --frames 1e0", control + " --press 1e1,5",
                                  assist + " --seed 1e3 --dialog 3=2 --ok"}) {
    SCOPED_TRACE(args);
    const Outcome whole = Orvane(args);
    EXPECT_EQ(whole.status, 0) << whole.err;
  }

  // Decimal forms, an exponent among them, are taken: 16 added to 100 at a time of 0.1 s.
  const Outcome taken = Orvane(render + " --set Operator=Add --set 'Red Value=1.6e1' --time 1e-1 --fps 2.5E1");
  ASSERT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(cli::ReadPng(out).at(0, 0).red, 116);
}

// "--" ends the options, as command lines do: a file whose name begins with "-" is given after
// it, and the refusal of such a name as an option says so. NAME=VALUE splits at the first "=", so
// a layer's file may hold one.
TEST(CliValues, OperandsComeAfterDoubleDashAndAssignmentsSplitAtTheFirstEquals) {
  const std::string dir = Temp("operands/");
  std::filesystem::create_directories(dir);
  const std::string before = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  cli::WritePng("-in.png", Grey(2, 2));
  cli::WritePng("plate=1.png", Grey(2, 2));
  ExpectRefused(Orvane("render Arithmetic -in.png out.png"),
                "unknown option -in.png (a file whose name begins with \"-\" is given after \"--\"");
  const Outcome dashed = Orvane("render Arithmetic --set Operator=Add -- -in.png -out.png --set");
  EXPECT_EQ(dashed.status, 2) << "after --, \"--set\" is a third file, one too many";
  const Outcome taken = Orvane("render Arithmetic --set Operator=Add -- -in.png -out.png");
  EXPECT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(cli::ReadPng("-out.png").at(0, 0).red, 100);
  const Outcome layer = Orvane("render Difference -- -in.png keyed.png --layer 'Difference Layer=plate=1.png'");
  EXPECT_EQ(layer.status, 2) << "options end at --";
  const Outcome layered = Orvane("render Difference --layer 'Difference Layer=plate=1.png' -- -in.png keyed.png");
  EXPECT_EQ(layered.status, 0) << layered.err;
  ASSERT_EQ(chdir(before.c_str()), 0);
}

// Many keys cost no more than their number: 5,000 keys in one --key given in reverse, and 2,000
// --key options of one key each, key the value as the same keys in order would.
TEST(CliValues, ManyKeysAreTakenInAnyOrder) {
  const std::string in = Temp("keys_in.png"), out = Temp("keys_out.png");
  cli::WritePng(in, Grey(2, 2));
  const auto key = [](int k) { return std::to_string(k) + "e-3:" + (k % 2 ? "100" : "0"); };
  std::string one = "Red Value=";
  for (int k = 4999; k >= 0; --k) one += key(k) + (k ? "," : "");
  std::string many;
  for (int k = 0; k < 2000; ++k) many += " --key 'Red Value=" + key(k) + "'";
  const std::string render = "render Arithmetic " + Quoted(in) + " " + Quoted(out) + " --set Operator=Add";
  for (const auto& [keys, time, red] : {std::tuple{"--key '" + one + "'", "0.001", 200}, {many, "0.002", 100},
                                        {many, "1.999", 200}}) {
    SCOPED_TRACE(time);
    const Outcome r = Orvane(render + " " + keys + " --time " + time);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(cli::ReadPng(out).at(0, 0).red, red);
  }
  ExpectRefused(Orvane(render + many + " --key 'Red Value=1.5:7'"), "--key \"Red Value\": two keys at 1.5 s");
}

// A sequence's name holds one frame number, else one would be numbered and the other written as
// it stands; a plug-in folder without modules says so; a frame past the latest time shows its
// time with the digits that set it apart.
TEST(CliValues, NamesFoldersAndTimesAreRefusedInWords) {
  const std::string in = Temp("words_in.png"), two = Temp("two-%04d-%04d.png");
  cli::WritePng(in, Grey(2, 2));
  const std::string empty = test::FreshDir("no_modules");
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"an output with two frame numbers", "render Arithmetic " + Quoted(in) + " " + Quoted(two) + " --fps 1 --frames 2",
       "\"" + two + "\": a sequence's name holds one frame number (%0Nd), not more"},
      {"an input with two frame numbers", "render Arithmetic " + Quoted(two) + " " + Quoted(Temp("one.png")) + " --fps 1",
       "\"" + two + "\": a sequence's name holds one frame number"},
      {"a plug-in folder without modules", "params Arithmetic --plugins " + Quoted(empty),
       "orvane params: Arithmetic: no such module in " + empty + " (it holds no modules)"},
      {"list of a folder without modules", "list " + Quoted(empty), "orvane list: " + empty + ": holds no modules"},
      {"the folder given twice", "list " + Quoted(empty) + " --plugins " + Quoted(empty), "the folder is given twice"},
      {"an assistant's about", "about Zoomcurve",
       "orvane about: Zoomcurve is a keyframe assistant, which has no about text (orvane params shows its dialog, "
       "orvane assist runs it)"},
      {"an assistant rendered", "render Zoomcurve " + Quoted(in) + " " + Quoted(Temp("z.png")),
       "a keyframe assistant, not an image effect (orvane assist runs it)"},
      {"an effect run as an assistant",
       "assist Arithmetic '" + std::string(ORVANE_ASSIST_DATA) + "/zoom-project.json' --out " + Quoted(Temp("a.json")),
       "an image effect, not a keyframe assistant (orvane render runs it)"},
      {"help for no command", "help nosuch", "orvane: unknown command \"nosuch\""},
      {"a frame a millisecond past the latest time",
       "render Arithmetic " + Quoted(in) + " " + Quoted(Temp("late-%04d.png")) + " --frames 100000 --fps 1000 --time 715827",
       "frame 2 of 100000 falls at 715827.001 s, past 715827 s, the latest time the effect host holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane(c.args), c.says);
  }
  EXPECT_TRUE(Slurp(Temp("two-0000-0000.png")).empty());
  EXPECT_TRUE(Slurp(Temp("two-0000-%04d.png")).empty());
  EXPECT_TRUE(Slurp(Temp("late-0000.png")).empty());
}

// Options come anywhere, before the command too; "help COMMAND" is the command's own help; list
// takes its folder either way.
TEST(CliValues, OptionsBeforeTheCommandAndHelpForOne) {
  const std::string in = Temp("early_in.png"), out = Temp("early_out.png");
  cli::WritePng(in, Grey(2, 2));
  const Outcome quiet = Orvane("--quiet render Arithmetic " + Quoted(in) + " " + Quoted(out));
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(cli::ReadPng(out).width, 2);
  const Outcome listed = Orvane("list");
  ASSERT_EQ(listed.status, 0) << listed.err;
  for (const std::string& args : {"--plugins " + Quoted(ORVANE_PLUGIN_DIR) + " list", "list --plugins " + Quoted(ORVANE_PLUGIN_DIR),
                                  "list " + Quoted(ORVANE_PLUGIN_DIR)}) {
    SCOPED_TRACE(args);
    const Outcome r = Orvane(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, listed.out);
  }
  const Outcome help = Orvane("help render"), own = Orvane("render --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, own.out);
  EXPECT_NE(help.out.find("usage: orvane render"), std::string::npos);
}

// The host counts time in 32-bit units of 1/3000 s: the latest time it holds is taken, later ones
// are refused with the range, and so are rates and frame counts outside theirs.
TEST(CliValues, TimesAndRatesBeyondTheHostGiveTheRange) {
  const std::string in = Temp("time_in.png"), out = Temp("time_out.png");
  cli::WritePng(in, Grey(2, 2));
  const std::string one = Quoted(out), sequence = Quoted(Temp("past-%04d.png"));
  const struct {
    std::string what, out, options, says;
  } cases[] = {
      {"a time past the latest", one, "--time 715828", "--time \"715828\": expected seconds from 0 to 715827"},
      {"a negative time", one, "--time -1", "expected seconds from 0 to 715827"},
      {"a key past the latest", one, "--key 'Red Value=0:0,800000:5'", "a key's time is seconds from 0 to 715827"},
      {"a rate of 0", one, "--fps 0", "--fps \"0\": expected frames per second from 0.000002 to 1000"},
      {"a rate too high", one, "--fps 1001", "expected frames per second from 0.000002 to 1000"},
      {"too many frames", sequence, "--fps 10 --frames 100001", "expected a number of frames from 1 to 100000"},
      {"frames running past the latest", sequence, "--fps 0.00001 --frames 10",
       "frame 9 of 10 falls at 800000 s, past 715827 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane("render Arithmetic " + Quoted(in) + " " + c.out + " " + c.options), c.says);
  }
  EXPECT_TRUE(Slurp(out).empty());
  EXPECT_TRUE(Slurp(Temp("past-0000.png")).empty());

  // The latest time itself, for the frame and for a key: Red Value 100 there, added to 100.
  const Outcome latest =
      Orvane("render Arithmetic " + Quoted(in) + " " + one + " --set Operator=Add --time 715827 --key 'Red Value=0:0,715827:100'");
  ASSERT_EQ(latest.status, 0) << latest.err;
  EXPECT_EQ(cli::ReadPng(out).at(0, 0).red, 200);
}

// Checkbox words in any case; colours as R,G,B of whole decimal numbers or #RRGGBB and no other
// spelling; a project key given twice named by its path, as a misspelt one is.
TEST(CliValues, ValuesAreTakenInTheirDocumentedFormsOnly) {
  const std::string in = Temp("forms_in.png"), out = Temp("forms_out.png"), json = Temp("forms.json");
  cli::WritePng(in, Grey(2, 2));
  const Outcome upper = Orvane("render Arithmetic " + Quoted(in) + " " + Quoted(out) +
                               " --set Operator=Add --set 'Red Value=200' --set Clipping=OFF");
  ASSERT_EQ(upper.status, 0) << upper.err;
  EXPECT_EQ(cli::ReadPng(out).at(0, 0).red, 44);  // 300 wrapped, not clipped to 255
  std::remove(out.c_str());

  std::string project = Slurp(std::string(ORVANE_ASSIST_DATA) + "/smooth-project.json");
  project.replace(project.find("\"keys\""), 6, "\"dimensions\": 2, \"keys\"");
  const std::string twice = Temp("twice.json");
  std::ofstream(twice) << project;
  const std::string spill = "render Spill " + Quoted(in) + " " + Quoted(out) + " --set 'Color To Suppress=";
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"hex and exponent channels", spill + "0x10,1e2,0'", "\"0x10,1e2,0\" is not a colour R,G,B (whole numbers"},
      {"a channel with a sign", spill + "+1,2,3'", "is not a colour R,G,B"},
      {"a channel with a space", spill + "1, 2,3'", "is not a colour R,G,B"},
      {"a project key given twice", "assist Zezududi " + Quoted(twice) + " --out " + Quoted(json) + " --ok",
       "project.compositions[0].layers[0].streams[1].dimensions: key given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane(c.args), c.says);
  }
  EXPECT_TRUE(Slurp(out).empty());
  EXPECT_TRUE(Slurp(json).empty());
}

// A folder, a device, a missing file or one too large, given where a file is read, is named for
// what it is: /dev/zero is refused unread, not read until the limit.
TEST(CliValues, InputFilesThatCannotBeReadSaySo) {
  const std::string in = Temp("files_in.png"), out = Temp("files_out.png"), json = Temp("files.json");
  cli::WritePng(in, Grey(2, 2));
  const std::string dir = test::FreshDir("a_folder");
  const std::string project = std::string(ORVANE_ASSIST_DATA) + "/smooth-project.json";
  const std::string lightning = "render Lightning " + Quoted(in) + " " + Quoted(out) + " --load-instance ";
  const std::string assist = "assist Zezududi " + Quoted(project) + " --out " + Quoted(json) + " --ok ";
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"an instance file that is a folder", lightning + Quoted(dir), "--load-instance \"" + dir + "\": it is a folder"},
      {"an endless instance file", lightning + "/dev/zero", "\"/dev/zero\": not a regular file (a FIFO, a device or a socket)"},
      {"a huge instance file", lightning + Quoted(Sparse("huge.state", std::uintmax_t(1) << 32)), "larger than 16 MiB"},
      {"a missing answer file", assist + "--answers " + Quoted(Temp("none.txt")), "none.txt\": no such file"},
      {"an answer file that is a folder", assist + "--answers " + Quoted(dir), "--answers \"" + dir + "\": it is a"},
      {"a mouse file that is a folder", assist + "--mouse " + Quoted(dir), "--mouse \"" + dir + "\": it is a folder"},
      {"a project that is a folder", "assist Zezududi " + Quoted(dir) + " --out " + Quoted(json) + " --ok",
       dir + ": it is a folder, not a file; nothing was written"},
      {"a huge project", "assist Zezududi " + Quoted(Sparse("huge.json", std::uintmax_t(3) << 30)) + " --out " + Quoted(json),
       "huge.json: the file is larger than 64 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane(c.args), c.says);
  }
  EXPECT_TRUE(Slurp(out).empty());
  EXPECT_TRUE(Slurp(json).empty());
  std::remove(Temp("huge.state").c_str());
  std::remove(Temp("huge.json").c_str());
}

}  // namespace
}  // namespace orv
