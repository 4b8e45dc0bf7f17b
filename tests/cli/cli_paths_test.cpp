// SPDX-License-Identifier: MIT
// Relative paths the front end is given and writes, taken as the file system takes them: a ".."
// past a link climbs from the folder the link leads to, so a project written through a link reads
// back from where it landed, and one opened through a link finds its footage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "png_io.h"
#include "run_orvane.h"
#include "scratch_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::Outcome;

// A scratch folder holding proj/ (a project whose layer has two frames of footage, proj/plate/),
// real/a/b/, and blink, a link to real/a/b. Commands run from a folder of it, as a user types
// relative names there.
class CliPaths : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ + "proj/plate");
    fs::create_directories(dir_ + "real/a/b");
    fs::create_directory_symlink("real/a/b", dir_ + "blink");
    for (const char* frame : {"0000.png", "0001.png"}) cli::WritePng(dir_ + "proj/plate/" + frame, host::Image(4, 2));
    std::ofstream(dir_ + "proj/zoom.json") << Project("plate/%04d.png");
  }
  void TearDown() override { fs::current_path(cwd_); }

  // A layer with the footage and two scale keys selected, as Zoomcurve takes it.
  static std::string Project(const std::string& footage) {
    return R"({"compositions": [{"frameDuration": [1, 30], "duration": [2, 1], "layers": [{
      "source": {"footage": ")" + footage + R"(", "fps": 30},
      "streams": [{"index": 4, "name": "Scale", "dimensions": 2, "keys": [
        {"time": 0, "value": [1, 1]}, {"time": 600, "value": [2, 2]}]}]}],
      "selection": [{"layer": 0, "stream": 4, "keys": [0, 1]}]}],
      "active": {"composition": 0, "layer": 0}})";
  }
  Outcome RunIn(const std::string& folder, const std::string& args) {
    fs::current_path(dir_ + folder);
    return test::Orvane(args);
  }
  static std::string Footage(const std::string& project) {
    const std::string text = test::Slurp(project);
    const size_t at = text.find("\"footage\":\"");
    return at == std::string::npos ? "" : text.substr(at + 11, text.find('"', at + 11) - at - 11);
  }

  const fs::path cwd_ = fs::current_path();
  const std::string dir_ = test::FreshDir("paths");
};

TEST_F(CliPaths, AProjectWrittenThroughALinkReadsBackFromWhereItLanded) {
  const Outcome written = RunIn("proj", "assist Zoomcurve zoom.json --out ../blink/t.json");
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(Footage(dir_ + "real/a/b/t.json"), "../../../proj/plate/%04d.png");
  const Outcome back = RunIn("real/a/b", "assist Zoomcurve t.json --out again.json");
  EXPECT_EQ(back.status, 0) << back.err;
}

TEST_F(CliPaths, AProjectOpenedThroughALinkFindsItsFootage) {
  std::ofstream(dir_ + "real/a/b/good.json") << Project("../../../proj/plate/%04d.png");
  const Outcome r = RunIn("", "assist Zoomcurve blink/good.json --out out.json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Footage(dir_ + "out.json"), "proj/plate/%04d.png");
}

// From a current folder whose path is past what a path may hold, footage is named from the
// project's folder as its path gives it: read, written from the output's folder, and read back.
TEST_F(CliPaths, FootageIsFoundFromAFolderDeeperThanAPathMayHold) {
  const test::DeepFolder deep(dir_ + "deep");
  fs::create_directories("proj/plate");
  fs::create_directory("out");
  for (const char* frame : {"0000.png", "0001.png"}) cli::WritePng(std::string("proj/plate/") + frame, host::Image(4, 2));
  std::ofstream("proj/zoom.json") << Project("plate/%04d.png");
  const Outcome written = test::Orvane("assist Zoomcurve proj/zoom.json --out out/t.json");
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(Footage("out/t.json"), "../proj/plate/%04d.png");
  const Outcome back = test::Orvane("assist Zoomcurve out/t.json --out again.json");
  EXPECT_EQ(back.status, 0) << back.err;
}

// An output path the kernel would refuse only after the work is refused before it, in words: a
// name past 255 bytes, one a sequence's numbers carry past 255 at its last frame (no frame is
// written), a folder where no file can be made, a link that leads round in a loop. A dangling
// link is written through as a live one is, and stays a link.
TEST_F(CliPaths, OutputsThatCannotBeWrittenAreRefusedBeforeTheWorkAndLinksAreWrittenThrough) {
  cli::WritePng(dir_ + "in.png", host::Image(4, 2));
  fs::create_symlink("l2.png", dir_ + "l1.png");
  fs::create_symlink("l1.png", dir_ + "l2.png");
  const struct {
    std::string what, args, says;
  } cases[] = {
      {"a long name", "render Arithmetic in.png " + std::string(252, 'n') + ".png", "past the 255 a name may hold"},
      {"a sequence's last name", "render Arithmetic in.png " + std::string(250, 's') + "%01d.png --fps 1 --frames 11",
       "its file name is 256 bytes, past the 255 a name may hold"},
      {"a folder of the kernel's", "render Arithmetic in.png /proc/self/fd/1.png", "no file can be made in its folder"},
      {"a loop of links", "render Arithmetic in.png l1.png", "a link that leads round in a loop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ExpectRefused(RunIn("", c.args), c.says);
  }
  EXPECT_EQ(test::Entries(dir_).size(), 6u) << "nothing was written beside proj, real, blink, in.png and the links";

  fs::create_directory(dir_ + "elsewhere");
  fs::create_symlink("elsewhere/gone.png", dir_ + "d.png");
  const Outcome through = RunIn("", "render Arithmetic in.png d.png");
  ASSERT_EQ(through.status, 0) << through.err;
  EXPECT_TRUE(fs::is_symlink(dir_ + "d.png"));
  EXPECT_EQ(cli::ReadPng(dir_ + "elsewhere/gone.png").width, 4);
}

// A replaced output, a render's or a project written in place, is still its owner's, with its
// group, permissions and attributes. One this user may write but could not give back to its owner
// (another user's file in a shared sticky folder, as in /tmp) is refused before any work, a
// sequence's frame among them, and nothing is written.
TEST_F(CliPaths, AReplacedOutputStaysTheUsersAndWhatCannotBeKeptIsRefusedBeforeTheWork) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  cli::WritePng(dir_ + "in.png", host::Image(4, 2));
  std::ofstream(dir_ + "out.png") << "earlier";
  ASSERT_EQ(chown((dir_ + "out.png").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((dir_ + "out.png").c_str(), 0600), 0);
  const bool attributes = setxattr((dir_ + "out.png").c_str(), "user.comment", "kept", 4, 0) == 0;
  ASSERT_EQ(chown((dir_ + "proj/zoom.json").c_str(), 0, 50), 0);
  ASSERT_EQ(chmod((dir_ + "proj/zoom.json").c_str(), 0660), 0);
  const auto owner = [](const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + std::to_string(st.st_mode & 07777);
  };
  const Outcome render = RunIn("", "render Arithmetic in.png out.png");
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_EQ(owner(dir_ + "out.png"), "65534:65534 384");
  EXPECT_EQ(cli::ReadPng(dir_ + "out.png").width, 4);
  char comment[16] = {};
  if (attributes) {
    EXPECT_EQ(getxattr((dir_ + "out.png").c_str(), "user.comment", comment, sizeof comment), 4);
  }
  const Outcome inPlace = RunIn("proj", "assist Zoomcurve zoom.json --in-place");
  ASSERT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_EQ(owner(dir_ + "proj/zoom.json"), "0:50 432");

  fs::create_directory(dir_ + "shared");
  fs::permissions(dir_ + "shared", fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(dir_ + "in.png", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const char* theirs : {"shared/theirs.png", "shared/f-3.png"}) {
    std::ofstream(dir_ + theirs) << "earlier";
    fs::permissions(dir_ + theirs, fs::perms(0666));
  }
  fs::current_path(dir_);
  for (const char* out : {"shared/theirs.png", "shared/f-%01d.png --fps 1 --frames 5"}) {
    SCOPED_TRACE(out);
    test::ExpectRefused(test::OrvaneAsNobody(std::string("render Arithmetic in.png ") + out),
                        "its owner and group (root:root) cannot be kept: this user may not give a file to them");
  }
  EXPECT_EQ(test::Entries(dir_ + "shared"), (std::vector<std::string>{"f-3.png", "theirs.png"}));
  EXPECT_EQ(test::Slurp(dir_ + "shared/theirs.png"), "earlier");
}

}  // namespace
}  // namespace orv
