// SPDX-License-Identifier: MIT
// Text between the user and the modules: typed answers reach a module in its own character set
// and come back in UTF-8; what does not fit (a character, a length, an item nobody can type into,
// answers nothing takes) is refused with one line and nothing written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "png_io.h"
#include "run_orvane.h"
#include "scratch_dir.h"

namespace orv {
namespace {

using test::ExpectRefused;
using test::FreshDir;
using test::Orvane;
using test::Outcome;
using test::Slurp;

const std::string kData = ORVANE_ASSIST_DATA;

std::string Input(const std::string& dir) {
  cli::WritePng(dir + "in.png", host::Image(8, 4));
  return dir + "in.png";
}

// Glyphline keeps its text in its instance: "é" arrives as Macintosh Roman 0x8E, and a text of
// 255 characters that takes 510 bytes in UTF-8 fits its 255.
TEST(CliText, AnswersReachTheModuleInItsCharacterSet) {
  const std::string dir = FreshDir("text_in"), in = Input(dir);
  const Outcome r = Orvane("render Glyphline '" + in + "' '" + dir + "out.png' --dialog '3=h\u00e9llo' --ok " +
                           "--save-instance '" + dir + "text.state'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string instance = Slurp(dir + "text.state");
  EXPECT_NE(instance.find("h\x8Ello"), std::string::npos);
  EXPECT_EQ(instance.find("h\u00e9llo"), std::string::npos);
  std::string full;
  for (int i = 0; i < 255; ++i) full += "\u00e9";
  const Outcome fits = Orvane("render Glyphline '" + in + "' '" + dir + "full.png' --dialog '3=" + full + "' --ok");
  EXPECT_EQ(fits.status, 0) << fits.err;
}

// Each refusal names what is wrong in one line, and nothing is written.
TEST(CliText, TextThatDoesNotFitIsRefused) {
  const std::string dir = FreshDir("text_refused"), in = Input(dir), out = dir + "out.png", json = dir + "out.json";
  std::ofstream(dir + "answers.txt") << "4=DejaVu Serif\n3=\u0436\n";
  const std::string glyph = "render Glyphline '" + in + "' '" + out + "'";
  const std::string smooth = "assist Zezududi '" + kData + "/smooth-project.json' --out '" + json + "'";
  const std::string kinescript = "assist Kinescript '" + kData + "/kinescript-project.json' --out '" + json + "'";
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"a character the set lacks", glyph + " --dialog '3=a\u0436' --ok",
       "--dialog: the value of item 3: \"\u0436\" is not in the modules' character set (Macintosh Roman)"},
      {"in an answer file", glyph + " --answers '" + dir + "answers.txt' --ok", "answers.txt:2: the value of item 3: \"\u0436\""},
      {"not UTF-8", glyph + " --dialog '3=a\xff" "b' --ok", "the text is not valid UTF-8 (at byte 2, 0xFF)"},
      {"longer than the field", glyph + " --dialog '3=" + std::string(300, 'x') + "' --ok",
       "typing into item 3: the field holds at most 255 characters, the text has 300"},
      {"shown back in UTF-8", smooth + " --dialog '3=\u00e9' --ok",
       "typing \"\u00e9\" into item 3: the field takes only a number"},
      {"a number out of range by its label", smooth + " --dialog 3=0 --ok",
       "\"Tolerance\" field (item 3) takes 0.00000001 to 999999999, not \"0\""},
      {"a field only the module writes", kinescript + " --dialog 14=typed --ok",
       "typing \"typed\" into item 14: the field only shows the module's text"},
      {"answers for a module without a dialog", "assist Zoomcurve '" + kData + "/zoom-project.json' --out '" + json +
                                                    "' --dialog 3=2 --ok",
       "Zoomcurve opened no dialog to take the dialog answers"},
      {"answers after the one that closed it", glyph + " --dialog 3=a --dialog 1=1 --ok",
       "ended with 1 answer left that it never took"},
      {"a missing program file", kinescript + " --dialog 20=1 --file '" + dir + "missing.KS' --ok",
       "no such file \"" + dir + "missing.KS\""},
      {"an answer without '=' holding control bytes", glyph + " --dialog 'a\x1b[2J\x07\xc5' --ok",
       "--dialog: dialog answer \"a\\u001B[2J\\u0007\\xC5\": expected ITEM=VALUE or LABEL=VALUE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(Orvane(c.args), c.says);
    EXPECT_EQ(Slurp(out), "");
    EXPECT_EQ(Slurp(json), "");
  }
}

// A program with an error: its Errors text, then that it failed; a save names the file it made,
// and a cancel after it says the save stays though the project was not written.
TEST(CliText, KinescriptSaysWhatBecameOfItsProgram) {
  const std::string dir = FreshDir("text_kinescript"), json = dir + "out.json";
  const std::string kinescript = "assist Kinescript '" + kData + "/kinescript-project.json' --out '" + json + "'";
  const Outcome failed = Orvane(kinescript + " --dialog '3=x = ;' --ok");
  EXPECT_EQ(failed.status, 2);
  EXPECT_NE(failed.err.find("Syntax Error at line 1"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("the program failed with the errors above"), std::string::npos) << failed.err;
  EXPECT_EQ(failed.err.find("not answered"), std::string::npos) << failed.err;
  EXPECT_EQ(Slurp(json), "");
  const Outcome saved = Orvane(kinescript + " --dialog 21=1 --file '" + dir + "prog.json' --cancel");
  EXPECT_EQ(saved.status, 2) << saved.err;
  EXPECT_NE(saved.out.find("wrote " + dir + "prog.json.KS\n"), std::string::npos) << saved.out;
  // The save was the user's, before the cancel: the message says it stays.
  EXPECT_NE(saved.err.find("was cancelled; the project was not written (the module had saved " + dir + "prog.json.KS)"),
            std::string::npos) << saved.err;
}

// Kinescript's rate (item 17) is checked against its range before Apply runs, as other dialogs'
// default buttons check theirs, and no refusal names an internal command. A rate within the range
// that the composition's 10 frames a second cannot step is the module's alert: the closing line
// says the dialog was left open after it, not that a program failed.
TEST(CliText, ARateOutsideItsRangeIsRefusedBeforeApply) {
  const std::string dir = FreshDir("text_rate"), json = dir + "out.json";
  const std::string kinescript = "assist Kinescript '" + kData + "/kinescript-project.json' --out '" + json + "'";
  const struct {
    std::string args, says;
  } refused[] = {
      {kinescript + " --dialog 17=0 --ok", "\"Sample at\" field (item 17) takes 0.1 to 99, not \"0\""},
      {kinescript + " --dialog 17=0.05 --ok", "\"Sample at\" field (item 17) takes 0.1 to 99, not \"0.05\""},
      {kinescript + " --dialog 17=100 --ok", "\"Sample at\" field (item 17) takes 0.1 to 99, not \"100\""},
      {"assist Zezududi '" + kData + "/smooth-project.json' --out '" + json + "' --dialog 3=0 --ok",
       "the dialog \"The Zezududi\" refused an answer (\"Tolerance\" field (item 3) takes"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args);
    const Outcome r = Orvane(c.args);
    ExpectRefused(r, c.says);
    EXPECT_EQ(r.err.find("command"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(json), "");
  }
  const Outcome low = Orvane(kinescript + " --dialog 17=0.1 --ok");
  ASSERT_EQ(low.status, 0) << low.err;
  EXPECT_NE(Slurp(json), "");
  std::remove(json.c_str());
  const Outcome high = Orvane(kinescript + " --dialog 17=99 --ok");
  EXPECT_EQ(high.status, 2);
  EXPECT_EQ(high.err,
            "orvane assist: alert: The sample rate is too high: this composition samples at most 10 times per second.\n"
            "orvane assist: the dialog \"Kinescript\" was left open after the module's alert and was cancelled; "
            "nothing was written\n");
  EXPECT_EQ(Slurp(json), "");
}

TEST(CliText, ParamsSaysWhenAModuleHasNothingToSet) {
  const Outcome r = Orvane("params Zoomcurve");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Zoomcurve has no parameters and no dialog\n");
}

}  // namespace
}  // namespace orv
