// SPDX-License-Identifier: MIT
// A plug-in folder holding files named *.so that are no usable module: `list` marks each, every
// command that does not need one passes over it with one warning, and only a command that names
// one, or needs its effect, is refused in words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "damaged_modules.h"
#include "module_file.h"
#include "png_io.h"
#include "run_orvane.h"
#include "scratch_dir.h"

namespace orv {
namespace {

using test::DamagedModule;
using test::ExpectRefused;
using test::Outcome;

const std::string kPlugins = ORVANE_PLUGIN_DIR;

// The lines of a text that hold `part`, one after another.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

class CliPluginFolder : public ::testing::Test {
 protected:
  // The folder holds every kind of damage, built from Arithmetic, beside an effect and an
  // assistant under other file names than their own (so that naming them reads every module's
  // name). The picture and the project are outside it.
  void SetUp() override {
    dir_ = test::FreshDir("plugin_folder");
    plugins_ = dir_ + "pl/";
    std::filesystem::create_directory(plugins_);
    damaged_ = test::MakeDamagedModules(kPlugins + "/Arithmetic.so", plugins_);
    std::filesystem::copy_file(kPlugins + "/Tonelift.so", plugins_ + "lift.so");
    std::filesystem::copy_file(kPlugins + "/Zoomcurve.so", plugins_ + "zoom.so");
    host::Image picture(4, 3);
    for (int32_t y = 0; y < picture.height; ++y)
      for (int32_t x = 0; x < picture.width; ++x) picture.at(x, y) = {255, uint8_t(40 * x), uint8_t(60 * y), 90};
    cli::WritePng(dir_ + "in.png", picture);
    project_ = test::Slurp(std::string(ORVANE_ASSIST_DATA) + "/zoom-project.json");
    std::ofstream(dir_ + "zoom.json") << project_;
  }

  // One warning line on standard error for each damaged file, naming it and what is wrong; none
  // for `unread`, a file the command had no need to look into.
  void ExpectOneWarningEach(const Outcome& r, const std::string& unread = "") {
    EXPECT_EQ(test::Lines(r.err), int(damaged_.size()) - (unread.empty() ? 0 : 1)) << r.err;
    for (const DamagedModule& d : damaged_) {
      SCOPED_TRACE(d.what);
      const std::vector<std::string> warnings = LinesWith(r.err, "warning: " + d.path + ": ");
      ASSERT_EQ(warnings.size(), d.path == unread ? 0u : 1u) << r.err;
      if (!warnings.empty()) {
        EXPECT_NE(warnings[0].find(d.says), std::string::npos) << warnings[0];
      }
    }
  }

  std::string dir_, plugins_, project_;
  std::vector<DamagedModule> damaged_;
};

TEST_F(CliPluginFolder, ListMarksEachDamagedFile) {
  const Outcome r = test::Orvane("list '" + plugins_ + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::Lines(r.out), int(damaged_.size()) + 2) << r.out;
  for (const DamagedModule& d : damaged_) {
    SCOPED_TRACE(d.what);
    const std::vector<std::string> marked = LinesWith(r.out, "????  (not a module: " + d.path + ": ");
    ASSERT_EQ(marked.size(), 1u) << r.out;
    EXPECT_NE(marked[0].find(d.says), std::string::npos) << marked[0];
  }
  EXPECT_EQ(LinesWith(r.out, "Tonelift").size(), 1u) << r.out;
  EXPECT_EQ(LinesWith(r.out, "Zoomcurve").size(), 1u) << r.out;
}

TEST_F(CliPluginFolder, CommandsThatDoNotNeedThemPassOverThemWithOneWarningEach) {
  {
    SCOPED_TRACE("assist");
    const Outcome r = test::Orvane("assist Zoomcurve '" + dir_ + "zoom.json' --out '" + dir_ + "out.json' --plugins '" +
                                   plugins_ + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    ExpectOneWarningEach(r);
    EXPECT_FALSE(test::Slurp(dir_ + "out.json").empty());
  }
  {
    SCOPED_TRACE("render");
    const Outcome r =
        test::Orvane("render Tonelift '" + dir_ + "in.png' '" + dir_ + "out.png' --plugins '" + plugins_ + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    ExpectOneWarningEach(r, plugins_ + "cut.so");  // its name reads, and render loads no other module
    EXPECT_FALSE(test::Slurp(dir_ + "out.png").empty());
  }
}

TEST_F(CliPluginFolder, NamingADamagedFileIsRefusedInWords) {
  for (const DamagedModule& d : damaged_) {
    SCOPED_TRACE(d.what);
    const std::string name = std::filesystem::path(d.path).stem().string();
    for (const std::string& module : {d.path, name}) {
      const Outcome r =
          test::Orvane("render '" + module + "' '" + dir_ + "in.png' '" + dir_ + "out.png' --plugins '" + plugins_ + "'");
      ExpectRefused(r, d.path + ": ");
      EXPECT_NE(r.err.find(d.says), std::string::npos) << r.err;
    }
    ExpectRefused(test::Orvane("assist '" + d.path + "' '" + dir_ + "zoom.json' --out '" + dir_ + "out.json' --plugins '" +
                               plugins_ + "'"),
                  d.path + ": ");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "out.png"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "out.json"));
}

// A project layer applies the effect of the module cut after its resources: its property list
// reads, so the refusal names the module and its damage.
TEST_F(CliPluginFolder, AProjectThatNeedsADamagedEffectIsRefusedWithItsDamage) {
  const std::string match =
      host::ReadPropertyList(kPlugins + "/Arithmetic.so").Find(host::StringToCode("eMNA"))->AsCountedString();
  std::ofstream(dir_ + "needs.json") << std::regex_replace(project_, std::regex("\"name\": \"Photo\","),
                                                           "\"name\": \"Photo\", \"effects\": [{\"match\": \"" + match + "\"}],");
  const Outcome r = test::Orvane("assist Zoomcurve '" + dir_ + "needs.json' --out '" + dir_ + "out.json' --plugins '" +
                                 plugins_ + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(LinesWith(r.err, "the effect \"" + match + "\" cannot be used: " + plugins_ +
                                 "cut.so: damaged: a segment runs past the end of the file").size(),
            1u)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "out.json"));
}

}  // namespace
}  // namespace orv
