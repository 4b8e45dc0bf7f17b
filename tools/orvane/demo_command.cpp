// SPDX-License-Identifier: MIT
// demo: the gallery of every module. Takes only a folder that is new, empty or its own, records
// what it will write there, writes its inputs, runs every effect and assistant there with the
// commands it prints, and writes index.html.
#include <cstdio>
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

// The runs name their files as the printed commands do, relative to the demo's folder; the
// folder the demo was started in comes back however the demo ends.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() {
    std::error_code ec;
    fs::current_path(previous_, ec);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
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
                "OUTDIR/%s\nand replaces only those on a later run; a folder holding anything else is refused before "
                "any work.\n",
                demo::kRecordFile);
    return 0;
  }
  std::error_code ec;
  const std::string plugins = fs::absolute(TakePluginDir(args), ec).string();
  RefuseUnknownOptions(args);
  if (args.size() > 1) throw UsageError("expected at most one OUTDIR (see --help)");
  const fs::path outDir = args.empty() ? fs::path("demo-output") : fs::path(args.front());
  const std::vector<std::string> earlier = demo::CheckDemoFolder(outDir);
  fs::create_directories(outDir, ec);
  if (ec) throw UsageError(outDir.string() + ": cannot create the folder: " + ec.message());
  demo::WriteDemoRecord(outDir, earlier, DemoFiles());
  std::vector<DemoCard> cards;
  {
    InFolder inside(outDir);
    demo::WriteDemoInputs(".");
    cards = demo::RunEffectDemos(plugins);
    std::vector<DemoCard> assistants = demo::RunAssistantDemos(plugins);
    cards.insert(cards.end(), assistants.begin(), assistants.end());
  }
  WriteDemoPage(outDir, cards);
  const int failures = Failures(cards);
  std::printf("wrote %s%s\n", (outDir / kDemoPage).string().c_str(),
              failures == 0 ? "" : (", with " + std::to_string(failures) + " failed runs").c_str());
  return failures == 0 ? 0 : 2;
}

}  // namespace orv::cli
