// SPDX-License-Identifier: MIT
// `orvane demo` as a newcomer runs it: the page it writes shows every module, every picture it
// names exists and shows something, every result differs visibly from its input, and the
// commands it prints make the same pictures again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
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

#include "built_modules.h"
#include "png_io.h"
#include "png_sequence.h"
#include "sample_image.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command line in a folder (empty: this process's own); answers the exit status. What
// it prints goes to `err` when given.
int Shell(const fs::path& dir, const std::string& line, const std::string& err = "/dev/null") {
  const std::string cd = dir.empty() ? "" : "cd " + Quoted(dir.string()) + " && ";
  const int raw = std::system((cd + line + " >/dev/null 2>" + Quoted(err)).c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string Orvane() { return Quoted(ORVANE_RUN32) + " " + Quoted(ORVANE_PROGRAM); }

fs::path TempPath(const std::string& name) {
  return fs::path(::testing::TempDir()) / ("orvane_demo_" + name + "_" + std::to_string(getpid()));
}

// A folder of this process's own, afresh: a copy of `from`, or empty when none is given.
fs::path Scratch(const std::string& name, const fs::path& from) {
  const fs::path dir = TempPath(name);
  fs::remove_all(dir);
  if (from.empty()) fs::create_directory(dir);
  else fs::copy(from, dir, fs::copy_options::recursive);
  return dir;
}

// A quick demo without modules (every run fails, status 2): its inputs, page and record only.
int QuickDemo(const fs::path& dir, const std::string& err = "/dev/null") {
  static const fs::path noModules = [] {
    const fs::path d = TempPath("no_modules");
    fs::create_directories(d);
    return d;
  }();
  return Shell(".", Orvane() + " demo " + Quoted(dir.string()) + " --plugins " + Quoted(noModules.string()), err);
}

// Every file and folder under dir (folders with a trailing '/'), with the files' bytes.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
    const std::string path = e.path().lexically_relative(dir).generic_string();
    if (e.is_symlink()) contents[path] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory()) contents[path + "/"] = "";
    else contents[path] = Slurp(e.path());
  }
  return contents;
}

// What the demo's record lists: every line after its first.
std::set<std::string> Recorded(const fs::path& dir) {
  std::istringstream lines(Slurp(dir / "orvane-demo-files.txt"));
  std::set<std::string> entries;
  std::string line;
  for (std::getline(lines, line); std::getline(lines, line);) entries.insert(line);
  return entries;
}

// The demo written into a folder of this process's own (ctest runs the cases side by side): run
// as the README's command is run a second time, over the folder of an earlier run. It leaves
// there just what its record lists. The DemoPage cases all read it: they run in one process, so
// that the whole demo runs once for them.
const fs::path& DemoDir() {
  static const fs::path dir = [] {
    const fs::path d = TempPath("full");
    fs::remove_all(d);
    EXPECT_EQ(QuickDemo(d), 2);
    EXPECT_EQ(Shell(".", Orvane() + " demo " + Quoted(d.string())), 0);
    std::set<std::string> found;
    for (const auto& [path, bytes] : Contents(d)) found.insert(path);
    found.erase("orvane-demo-files.txt");
    EXPECT_EQ(found, Recorded(d));
    return d;
  }();
  return dir;
}

std::string Unescaped(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [entity, c] : entities)
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
      text.replace(at, std::strlen(entity), c);
  return text;
}

struct Picture {
  std::string file, input;  // a result names the input it was made from
};

struct Card {
  std::vector<Picture> pictures;
  std::vector<std::string> drawnFiles;  // pictures an inline drawing shows
  bool drawing = false;
  std::vector<std::string> commands;
};

// The page's cards by module, read line by line: the page writes each tag it checks on a line of
// its own.
std::map<std::string, Card> ReadCards(const std::string& page) {
  static const std::regex kCard(R"re(<article class="card" id="[^"]*" data-module="([^"]+)">)re");
  static const std::regex kImg(R"re(<img class="(\w+)" src="([^"]+)"( data-input="([^"]+)")?)re");
  static const std::regex kImage(R"re(<image href="([^"]+)")re");
  static const std::regex kCommand(R"re(<pre class="cmd">\$ orvane ([^<]*)</pre>)re");
  std::map<std::string, Card> cards;
  Card* card = nullptr;
  std::istringstream lines(page);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, m, kCard)) card = &cards[m[1]];
    if (card == nullptr) continue;
    if (std::regex_search(line, m, kImg)) card->pictures.push_back({m[2], m[4]});
    if (std::regex_search(line, m, kImage)) card->drawnFiles.push_back(m[1]);
    if (std::regex_search(line, m, kCommand)) card->commands.push_back(Unescaped(m[1]));
    if (line.rfind("<svg", 0) == 0) card->drawing = true;
    if (line == "</article>") card = nullptr;
  }
  return cards;
}

// Visibly different: another size, or at least 1 % of the pixels more than 24 levels apart in
// alpha or in a colour channel weighted by alpha.
bool VisiblyDiffer(const host::Image& a, const host::Image& b) {
  if (a.width != b.width || a.height != b.height) return true;
  size_t differing = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const ArgbPixel p = a.pixels[i], q = b.pixels[i];
    auto apart = [&](int u, int v) { return std::abs(u * p.alpha - v * q.alpha) > 24 * 255; };
    differing += std::abs(p.alpha - q.alpha) > 24 || apart(p.red, q.red) || apart(p.green, q.green) ||
                 apart(p.blue, q.blue);
  }
  return differing * 100 >= a.pixels.size();
}

TEST(DemoPage, ShowsEveryModuleWithPicturesThatDifferFromTheirInputs) {
  const std::string page = Slurp(DemoDir() / "index.html");
  ASSERT_FALSE(page.empty());
  EXPECT_FALSE(std::regex_search(page, std::regex(R"re((src|href)="[a-z]+:)re"))) << "the page fetches something";
  // The commands' "orvane" is named: the program that wrote the page, and how a shell reaches it.
  EXPECT_NE(page.find("Here <code>orvane</code> is the program that wrote this page, <code>/"), std::string::npos);
  EXPECT_NE(page.find("<code>alias orvane="), std::string::npos);
  const std::map<std::string, Card> cards = ReadCards(page);
  std::set<std::string> modules(std::begin(cli::kBuiltEffects), std::end(cli::kBuiltEffects));
  for (const char* const* a = cli::kBuiltAssistants; *a; ++a) modules.insert(*a);
  modules.insert("Steadypoint");
  EXPECT_EQ(modules.size(), 42u);
  for (const std::string& module : modules) {
    SCOPED_TRACE(module);
    const auto card = cards.find(module);
    ASSERT_NE(card, cards.end());
    EXPECT_TRUE(!card->second.pictures.empty() || card->second.drawing);
    EXPECT_FALSE(card->second.commands.empty());
  }
  std::map<std::string, host::Image> read;
  auto picture = [&](const std::string& file) -> const host::Image& {
    if (!read.count(file)) read[file] = cli::ReadPng((DemoDir() / file).string());
    return read[file];
  };
  for (const auto& [module, card] : cards) {
    std::vector<std::string> files = card.drawnFiles;
    for (const Picture& p : card.pictures) files.insert(files.end(), {p.file, p.input});
    for (const std::string& file : files) {
      if (file.empty()) continue;
      SCOPED_TRACE(module + ": " + file);
      ASSERT_TRUE(fs::is_regular_file(DemoDir() / file));
      const host::Image& image = picture(file);
      EXPECT_TRUE(std::any_of(image.pixels.begin(), image.pixels.end(), [](ArgbPixel p) { return p.alpha != 0; }))
          << "fully transparent";
    }
    for (const Picture& p : card.pictures) {
      if (p.input.empty()) continue;
      EXPECT_TRUE(VisiblyDiffer(picture(p.file), picture(p.input)))
          << module << ": " << p.file << " looks like " << p.input;
    }
  }
}

// The tracking cards draw over the plate's first frame alone, in which the target the tracker
// follows stands out: black and white inside its rim about the centre the demo checks the keys
// against, plain plate around it. (The demo refuses a run whose keys stray from that centre.)
TEST(DemoPage, TrackingCardsShowTheTargetOnTheFirstFrame) {
  const std::map<std::string, Card> cards = ReadCards(Slurp(DemoDir() / "index.html"));
  const std::string first = cli::SequenceFileName("tracking-plate/%04d.png", 0);
  const host::Image frame = cli::ReadPng((DemoDir() / first).string());
  const auto [cx, cy] = cli::SampleTrackingTarget(0, frame.width, frame.height);
  auto grey = [&](double x, double y) {
    const ArgbPixel p = frame.at(int32_t(std::floor(x)), int32_t(std::floor(y)));
    return (p.red + p.green + p.blue) / 3;
  };
  const double r = cli::kSampleTrackingTargetRadius;
  std::set<int> inside, around;
  for (const auto& [dx, dy] : {std::pair{-0.5, -0.5}, {0.5, -0.5}, {-0.5, 0.5}, {0.5, 0.5}})
    inside.insert(grey(cx + dx * r, cy + dy * r));
  for (int a = 0; a < 16; ++a)
    around.insert(grey(cx + (r + 3) * std::cos(a * M_PI / 8), cy + (r + 3) * std::sin(a * M_PI / 8)));
  EXPECT_LT(*inside.begin(), 40);
  EXPECT_GT(*inside.rbegin(), 215);
  EXPECT_EQ(around.size(), 1u);
  EXPECT_GT(*around.begin(), 80);
  EXPECT_LT(*around.begin(), 180);
  for (const char* module : {"Latchpoint", "Steadypoint"}) {
    SCOPED_TRACE(module);
    ASSERT_TRUE(cards.count(module));
    EXPECT_TRUE(cards.at(module).drawing);
    EXPECT_EQ(cards.at(module).drawnFiles, std::vector<std::string>{first});
  }
}

// Each printed command, run again in the folder, writes the very files the demo wrote.
TEST(DemoPage, PrintedCommandsMakeTheSameFiles) {
  const std::string page = Slurp(DemoDir() / "index.html");
  const std::map<std::string, Card> cards = ReadCards(page);
  static const std::regex kOutput(R"re(^(?:render|control) \S+ \S+ (\S+)|--out (\S+))re");
  int commands = 0;
  for (const auto& [module, card] : cards)
    for (const std::string& command : card.commands) {
      SCOPED_TRACE(command);
      std::smatch m;
      ASSERT_TRUE(std::regex_search(command, m, kOutput));
      std::string output = m[1].matched ? m[1].str() : m[2].str();
      if (cli::NamesSequence(output)) {
        // A strip's first frame: a sequence's frames carry its input's numbers.
        const std::string pattern = output;
        for (int k = 0; k < 100; ++k) {
          output = cli::SequenceFileName(pattern, k);
          if (fs::exists(DemoDir() / output)) break;
        }
      }
      const std::string written = Slurp(DemoDir() / output);
      ASSERT_FALSE(written.empty()) << output;
      fs::remove(DemoDir() / output);
      ASSERT_EQ(Shell(DemoDir(), Orvane() + " " + command), 0);
      EXPECT_EQ(Slurp(DemoDir() / output), written) << output;
      ++commands;
    }
  EXPECT_GE(commands, 49);
}

TEST(Demo, RefusesAFolderItCannotMakeAndExtraArguments) {
  const fs::path file = fs::path(::testing::TempDir()) / ("orvane_demo_file_" + std::to_string(getpid()));
  std::ofstream(file) << "a file, not a folder\n";
  const fs::path err = file.string() + ".err";
  for (const std::string& args : {Quoted((file / "out").string()), std::string("one two")}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Shell(".", Orvane() + " demo " + args, err.string()), 2);
    const std::string said = Slurp(err);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

// A folder holding anything the demo did not make is refused before any work, in one line naming
// it, and left as it was: a user's files, whatever their names, and files added since to a folder
// the demo made.
TEST(Demo, RefusesAFolderHoldingWhatItDidNotMake) {
  const fs::path made = TempPath("made");
  fs::remove_all(made);
  ASSERT_EQ(QuickDemo(made), 2);
  ASSERT_TRUE(fs::is_regular_file(made / "index.html"));
  auto file = [](const fs::path& path) { std::ofstream(path) << "the user's own\n"; };
  const struct {
    const char* name;
    bool inDemoFolder;  // added to a folder the demo made
    std::function<void(const fs::path&)> add;
    const char* named;  // how the refusal names the stranger
  } cases[] = {
      {"page", false, [&](const fs::path& d) { file(d / "index.html"); }, "holds index.html,"},
      {"input", false, [&](const fs::path& d) { file(d / "sample.png"); }, "holds sample.png,"},
      {"result", false, [&](const fs::path& d) { file(d / "Arithmetic.png"); }, "holds Arithmetic.png,"},
      {"file named as a demo folder", false, [&](const fs::path& d) { file(d / "moving"); }, "holds moving,"},
      {"folder named as the page", false, [](const fs::path& d) { fs::create_directory(d / "index.html"); },
       "holds the folder index.html,"},
      {"link named as an input", false,
       [&](const fs::path& d) {
         file(TempPath("mine.png"));
         fs::create_symlink(TempPath("mine.png"), d / "sample.png");
       },
       "holds sample.png,"},
      {"record of the user's", false,
       [&](const fs::path& d) { file(d / "orvane-demo-files.txt"); }, "holds orvane-demo-files.txt,"},
      {"frame added to a sequence", true, [&](const fs::path& d) { file(d / "moving/0008.png"); },
       "holds moving/0008.png,"},
      {"frame added to the plate", true, [&](const fs::path& d) { file(d / "tracking-plate/0010.png"); },
       "holds tracking-plate/0010.png,"},
      {"file added", true, [&](const fs::path& d) { file(d / "notes.txt"); }, "holds notes.txt,"},
      {"link in place of a picture", true,
       [](const fs::path& d) {
         fs::remove(d / "sample.png");
         fs::create_symlink("plate.png", d / "sample.png");
       },
       "holds sample.png,"},
      // Named as a run cut short names its temporary files, but beside no file the demo writes.
      {"temporary name of a file it does not write", true,
       [&](const fs::path& d) { file(d / ".notes.txt.8675-0.tmp"); }, "holds .notes.txt.8675-0.tmp,"},
      {"temporary name of a frame in another folder", true,
       [&](const fs::path& d) { file(d / ".0003.png.8675-22.tmp"); }, "holds .0003.png.8675-22.tmp,"},
      {"folder with a temporary name", true,
       [](const fs::path& d) { fs::create_directory(d / ".index.html.8675-5.tmp"); },
       "holds the folder .index.html.8675-5.tmp,"},
      {"link with a temporary name", true,
       [](const fs::path& d) { fs::create_symlink("index.html", d / ".index.html.8675-5.tmp"); },
       "holds .index.html.8675-5.tmp,"},
      {"name short of a temporary name", true,
       [&](const fs::path& d) { file(d / ".index.html.tmp"); }, "holds .index.html.tmp,"},
  };
  const fs::path err = TempPath("refusal.err");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Scratch("refused", c.inDemoFolder ? made : fs::path());
    c.add(dir);
    const std::map<std::string, std::string> before = Contents(dir);
    EXPECT_EQ(Shell(".", Orvane() + " demo " + Quoted(dir.string()), err.string()), 2);
    const std::string said = Slurp(err);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(c.named), std::string::npos) << said;
    EXPECT_NE(said.find("which the demo did not make"), std::string::npos) << said;
    EXPECT_EQ(Contents(dir), before);
  }
}

// A new folder (its parents too) or an empty one is taken; so is one the demo made, where what the
// earlier run made and this one does not is removed, so that no stale frame joins a sequence.
TEST(Demo, TakesANewOrEmptyFolderOrItsOwn) {
  const fs::path empty = TempPath("empty"), fresh = TempPath("new") / "gallery";
  fs::remove_all(empty);
  fs::remove_all(fresh.parent_path());
  fs::create_directory(empty);
  for (const fs::path& dir : {empty, fresh}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(QuickDemo(dir), 2);
    EXPECT_TRUE(fs::is_regular_file(dir / "index.html"));
    EXPECT_TRUE(Recorded(dir).count("moving/0007.png"));
  }
  // The record of an earlier demo that wrote one more frame.
  std::ofstream(empty / "orvane-demo-files.txt", std::ios::app) << "moving/0008.png\nold/\nold/frame.png\n";
  fs::create_directory(empty / "old");
  for (const char* stale : {"moving/0008.png", "old/frame.png"}) std::ofstream(empty / stale) << "stale\n";
  fs::remove(empty / "index.html");
  const fs::path err = TempPath("rerun.err");
  EXPECT_EQ(QuickDemo(empty, err.string()), 2);
  EXPECT_EQ(Slurp(err).find("did not make"), std::string::npos) << Slurp(err);
  EXPECT_TRUE(fs::is_regular_file(empty / "index.html"));
  EXPECT_FALSE(fs::exists(empty / "moving/0008.png"));
  EXPECT_FALSE(fs::exists(empty / "old"));
  EXPECT_EQ(Recorded(empty), Recorded(fresh));
}

// A demo killed while it wrote leaves the temporary file of what it was writing: a frame, the
// page, or the record on the first run, before the record was there. The next run removes them
// and finishes the folder, which then holds what a whole run leaves.
TEST(Demo, FinishesAFolderARunCutShortLeft) {
  const fs::path whole = TempPath("whole");
  fs::remove_all(whole);
  ASSERT_EQ(QuickDemo(whole), 2);
  const struct {
    const char* name;
    bool made;  // the earlier run had put its record in place
    std::vector<std::string> left;
  } cases[] = {
      {"a frame and the page", true, {"moving/.0003.png.8675-22.tmp", ".index.html.8675-40.tmp"}},
      {"the record, rewritten", true, {".orvane-demo-files.txt.8675-0.tmp"}},
      {"the record of the first run", false, {".orvane-demo-files.txt.8675-0.tmp"}},
  };
  const fs::path err = TempPath("cut_short.err");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Scratch("cut_short", c.made ? whole : fs::path());
    for (const std::string& left : c.left) std::ofstream(dir / left) << "cut short";
    EXPECT_EQ(QuickDemo(dir, err.string()), 2);
    EXPECT_EQ(Slurp(err).find("did not make"), std::string::npos) << Slurp(err);
    EXPECT_EQ(Contents(dir), Contents(whole));
  }
}

// A shell's own complaints about its folder (the 32-bit launcher is a shell script) are not the
// demo's.
std::string DemoLines(const fs::path& err) {
  std::istringstream lines(Slurp(err));
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("sh: ", 0) != 0) kept += line + "\n";
  return kept;
}

// Run from a folder that was removed, the demo can name nothing relative to it: it is refused in
// words before anything is made, whether OUTDIR is named from there or from the root.
TEST(Demo, RefusesARemovedCurrentFolderBeforeMakingAnything) {
  const fs::path gone = TempPath("gone"), absolute = TempPath("gone_out");
  const fs::path err = TempPath("gone.err");
  for (const fs::path& out : {fs::path("dm"), absolute}) {
    SCOPED_TRACE(out);
    fs::remove_all(absolute);
    fs::create_directories(gone);
    EXPECT_EQ(Shell(gone, "rmdir " + Quoted(gone.string()) + " && " + Orvane() + " demo " + Quoted(out.string()),
                    err.string()),
              2);
    EXPECT_EQ(DemoLines(err),
              "orvane demo: the current folder no longer exists (it was removed); run the demo from a folder that "
              "exists; nothing was written\n");
    EXPECT_FALSE(fs::exists(absolute));
  }
}

// Run from a folder whose path is past what a path may hold, the demo still writes its folder,
// named from there, and comes back to it by the folder itself, not by its path: the assistants'
// footage is named from the projects' folder as given. A plug-in folder named from there, which
// the runs in the demo's folder could not reach, is refused before any work.
TEST(Demo, WorksFromAFolderDeeperThanAPathMayHold) {
  const test::DeepFolder deep(TempPath("deep"));
  const fs::path err = TempPath("deep.err");
  fs::create_directory("pl");
  EXPECT_EQ(Shell("", Orvane() + " demo refused --plugins pl", err.string()), 2);
  EXPECT_NE(Slurp(err).find("orvane demo: --plugins \"pl\": its path from the root is "), std::string::npos)
      << Slurp(err);
  EXPECT_FALSE(fs::exists("refused"));
  EXPECT_EQ(Shell("", Orvane() + " demo dm", err.string()), 0) << Slurp(err);
  EXPECT_EQ(Slurp(err), "");
  ASSERT_TRUE(fs::is_regular_file("dm/index.html"));
  EXPECT_FALSE(fs::exists("dm/dm"));
  std::set<std::string> found;
  for (const auto& [path, bytes] : Contents("dm")) found.insert(path);
  found.erase("orvane-demo-files.txt");
  EXPECT_EQ(found, Recorded("dm"));
  EXPECT_NE(Slurp("dm/Latchpoint.json").find(R"("footage":"tracking-plate/%04d.png")"), std::string::npos);
}

}  // namespace
}  // namespace orv
