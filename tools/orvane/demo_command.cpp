// SPDX-License-Identifier: MIT
// demo: the gallery of every module. Takes only a folder that is new, empty or its own, records
// what it will write there, writes its inputs, runs every effect and assistant there with the
// commands it prints, and writes index.html.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "commands.h"
#include "demo_assistants.h"
#include "demo_effects.h"
#include "demo_inputs.h"
#include "demo_page.h"
#include "demo_record.h"

namespace fs = std::filesystem;

namespace orv::cli {
namespace {

// The runs name their files as the printed commands do, relative to the demo's folder. The folder
// the demo was started in is held open and returned to through that, not by its path, which may
// be longer than a path may hold; the demo returns to it however it ends.
class StartFolder {
 public:
  StartFolder() : fd_(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) throw UsageError(std::string("cannot open the current folder (") + std::strerror(errno) + ")");
  }
  ~StartFolder() {
    Back();
    close(fd_);
  }
  StartFolder(const StartFolder&) = delete;
  StartFolder& operator=(const StartFolder&) = delete;

  void Enter(const fs::path& dir) {
    if (chdir(dir.c_str()) != 0) throw UsageError(dir.string() + ": cannot enter the folder (" + std::strerror(errno) + ")");
    away_ = true;
  }
  void Return() {
    if (!Back())
      throw UsageError(std::string("cannot return to the folder the demo was started in (") + std::strerror(errno) + ")");
  }

 private:
  bool Back() {
    away_ = away_ && fchdir(fd_) != 0;
    return !away_;
  }

  int fd_;
  bool away_ = false;
};

int Failures(const std::vector<DemoCard>& cards) {
  int failures = 0;
  for (const DemoCard& card : cards)
    for (const DemoPanel& panel : card.panels) failures += !panel.error.empty();
  return failures;
}

// Every file the demo writes, by its name in its folder.
std::vector<std::string> DemoFiles() {
  std::vector<std::string> files = demo::DemoInputFiles();
  for (const std::vector<std::string>& more : {demo::EffectDemoFiles(), demo::AssistantDemoFiles()})
    files.insert(files.end(), more.begin(), more.end());
  files.push_back(kDemoPage);
  return files;
}

}  // namespace

int RunDemo(Args args) {
  if (TakeHelp(args)) {
    std::printf("usage: orvane demo [OUTDIR] [--plugins DIR]\nRenders every built effect on pictures it draws and "
                "runs every built assistant on projects it writes, all into OUTDIR (default demo-output), and\n"
                "writes OUTDIR/index.html: a page of every module with the command that made each picture.\n"
                "OUTDIR must be new, empty, or one an earlier demo made: the demo lists every file it writes there in "
                "OUTDIR/%s\nand replaces only those on a later run, removing the temporary files a run cut short "
                "left beside them; a folder\nholding anything else is refused before any work.\n",
                demo::kRecordFile);
    return 0;
  }
  std::error_code ec;
  // Relative names are read from the current folder: one that was removed holds nothing, and no
  // folder can be made in it.
  if (fs::current_path(ec).empty() && ec == std::errc::no_such_file_or_directory)
    throw UsageError("the current folder no longer exists (it was removed); run the demo from a folder that exists; "
                     "nothing was written");
  // The runs happen in the demo's folder, so the plug-in folder is named from the root.
  const std::string given = TakePluginDir(args), plugins = fs::absolute(given, ec).string();
  if (ec || plugins.size() >= PATH_MAX)
    throw UsageError("--plugins \"" + given + "\": its path from the root " +
                     (ec ? "cannot be found (" + ec.message() + ")"
                         : "is " + std::to_string(plugins.size()) + " bytes, past the " + std::to_string(PATH_MAX - 1) +
                               " a path may hold") +
                     "; nothing was written");
  RefuseUnknownOptions(args);
  if (args.size() > 1) throw UsageError("expected at most one OUTDIR (see --help)");
  const fs::path outDir = args.empty() ? fs::path("demo-output") : fs::path(args.front());
  const std::vector<std::string> files = DemoFiles();
  const demo::DemoFolder found = demo::CheckDemoFolder(outDir, files);
  StartFolder start;
  fs::create_directories(outDir, ec);
  if (ec) throw UsageError(outDir.string() + ": cannot create the folder: " + ec.message());
  demo::WriteDemoRecord(outDir, found, files);
  start.Enter(outDir);
  demo::WriteDemoInputs(".");
  std::vector<DemoCard> cards = demo::RunEffectDemos(plugins);
  std::vector<DemoCard> assistants = demo::RunAssistantDemos(plugins);
  cards.insert(cards.end(), assistants.begin(), assistants.end());
  start.Return();
  WriteDemoPage(outDir, cards);
  const int failures = Failures(cards);
  std::printf("wrote %s%s\n", (outDir / kDemoPage).string().c_str(),
              failures == 0 ? "" : (", with " + std::to_string(failures) + " failed runs").c_str());
  return failures == 0 ? 0 : 2;
}

}  // namespace orv::cli
