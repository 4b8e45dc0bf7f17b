// SPDX-License-Identifier: MIT
// demo: the gallery of every module. Writes its inputs into the folder, runs every effect and
// assistant there with the commands it prints, and writes index.html.
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "demo_assistants.h"
#include "demo_effects.h"
#include "demo_inputs.h"
#include "demo_page.h"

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

}  // namespace

int RunDemo(Args args) {
  if (TakeHelp(args)) {
    std::printf("usage: orvane demo [OUTDIR] [--plugins DIR]\nRenders every built effect on pictures it draws and "
                "runs every built assistant on projects it writes, all into OUTDIR (default demo-output), and\n"
                "writes OUTDIR/index.html: a page of every module with the command that made each picture.\n");
    return 0;
  }
  std::error_code ec;
  const std::string plugins = fs::absolute(TakePluginDir(args), ec).string();
  RefuseUnknownOptions(args);
  if (args.size() > 1) throw UsageError("expected at most one OUTDIR (see --help)");
  const fs::path outDir = args.empty() ? fs::path("demo-output") : fs::path(args.front());
  fs::create_directories(outDir, ec);
  if (ec) throw UsageError(outDir.string() + ": cannot create the folder: " + ec.message());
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
  std::printf("wrote %s%s\n", (outDir / "index.html").string().c_str(),
              failures == 0 ? "" : (", with " + std::to_string(failures) + " failed runs").c_str());
  return failures == 0 ? 0 : 2;
}

}  // namespace orv::cli
