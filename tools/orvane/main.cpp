// SPDX-License-Identifier: MIT
// `orvane`: use the plug-in modules without the host application.
#include <csignal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "assist_command.h"
#include "atomic_file.h"
#include "commands.h"
#include "module_file.h"

namespace {

// The exit status of a command whose work is done but whose standard output was lost; 2 is a
// command that failed or was refused.
constexpr int kOutputLost = 1;

struct Command {
  const char* name;
  const char* summary;
  int (*run)(orv::cli::Args args);
};

constexpr Command kCommands[] = {
    {"list", "list [DIR]: the modules of a plug-in folder", orv::cli::RunList},
    {"info", "info MODULE: a module's property list", orv::cli::RunInfo},
    {"params", "params MODULE: an effect's parameters, and the items of a module's dialog", orv::cli::RunParams},
    {"about", "about MODULE: an effect's about text", orv::cli::RunAbout},
    {"render", "render MODULE IN.png OUT.png [--set NAME=VALUE]...: render an effect", orv::cli::RunRender},
    {"control", "control MODULE IN.png OUT.png [--press \"X,Y X,Y ...\"]...: drive an effect's own control",
     orv::cli::RunControl},
    {"assist", "assist MODULE PROJECT.json (--out FILE | --in-place): run a keyframe assistant on a project",
     orv::cli::RunAssist},
    {"demo", "demo [OUTDIR]: every effect on a sample image, every assistant on a sample project", orv::cli::RunDemo},
};

// The last resort for an exception no handler takes (one thrown while the stack unwinds, or out
// of a destructor): one line in the user's words, no temporary file left, status 2.
[[noreturn]] void Terminated() {
  const char* why = "the command failed unexpectedly";
  try {
    if (const std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    why = "there is not enough memory for this work";
  } catch (const std::length_error&) {
    why = "there is not enough memory for this work";
  } catch (...) {
  }
  orv::host::RemoveTemporaryFiles();
  std::fprintf(stderr, "orvane %s: %s; nothing was written\n", orv::cli::gCommandName, why);
  std::_Exit(2);
}

// Every output is written aside and put in place only once whole: none was replaced.
void NoMemory(const char* command) {
  std::fprintf(stderr, "orvane %s: there is not enough memory for this work; nothing was written\n", command);
}

void Usage(std::FILE* to) {
  std::fprintf(to, "usage: orvane COMMAND [ARGS]   (orvane COMMAND --help for more; orvane --version)\n");
  for (const Command& c : kCommands) std::fprintf(to, "  %s\n", c.summary);
  std::fprintf(to, "MODULE is a module file or a module's name in the plug-in folder (--plugins DIR).\n");
  std::fprintf(to, "Options may come anywhere; \"--\" ends them, so a file named \"-x.png\" is given after it.\n");
}

// Runs the command named by argv[1]; answers the exit status.
int Run(int argc, char** argv) {
  // Options may come before the command as well: the command takes them as its own.
  orv::cli::Args words(argv + 1, argv + argc);
  size_t at = 0;
  while (at < words.size() && words[at].size() > 1 && words[at][0] == '-' && words[at] != "--" &&
         words[at] != "--help" && words[at] != "-h" && words[at] != "--version")
    at += orv::cli::TakesValue(words[at]) && at + 1 < words.size() ? 2 : 1;
  const std::string name = at < words.size() ? words[at] : "";
  orv::cli::Args args(words.begin(), words.begin() + std::ptrdiff_t(at));
  args.insert(args.end(), words.begin() + std::ptrdiff_t(std::min(at + 1, words.size())), words.end());
  if (name == "help" && !args.empty()) {
    // "orvane help COMMAND" is "orvane COMMAND --help".
    const std::string asked = args.front();
    for (const Command& c : kCommands)
      if (asked == c.name) return c.run({"--help"});
    std::fprintf(stderr, "orvane: unknown command \"%s\" (orvane --help lists the commands)\n", asked.c_str());
    return 2;
  }
  if (name.empty() && at > 0) {
    std::fprintf(stderr, "orvane: no command after %s (orvane --help lists the commands)\n", words.front().c_str());
    return 2;
  }
  if (name.empty() || name == "--help" || name == "-h" || name == "help") {
    Usage(name.empty() ? stderr : stdout);
    return name.empty() ? 2 : 0;
  }
  if (name == "--version") {
    std::printf("orvane %s\n", ORVANE_VERSION);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (name != c.name) continue;
    orv::cli::gCommandName = c.name;
    try {
      return c.run(args);
    } catch (const orv::cli::UsageError& e) {
      std::fprintf(stderr, "orvane %s: %s\n", c.name, e.what());
    } catch (const orv::host::ModuleError& e) {
      std::fprintf(stderr, "orvane %s: %s\n", c.name, e.what());
    } catch (const std::bad_alloc&) {
      NoMemory(c.name);
    } catch (const std::length_error&) {  // a block larger than the address space holds
      NoMemory(c.name);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "orvane %s: %s\n", c.name, e.what());
    } catch (...) {
      std::fprintf(stderr, "orvane %s: the command failed unexpectedly; nothing was written\n", c.name);
    }
    return 2;
  }
  if (name[0] == '-') std::fprintf(stderr, "orvane: unknown option %s (orvane --help)\n", name.c_str());
  else std::fprintf(stderr, "orvane: unknown command \"%s\" (orvane --help lists the commands)\n", name.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    orv::cli::GuardStandardOutput();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvane: %s\n", e.what());
    return 2;
  }
  // A reader that has gone is a failed write, told below, not a signal that ends the command
  // part way without a word.
  std::signal(SIGPIPE, SIG_IGN);
  std::set_terminate(Terminated);
  const int status = Run(argc, argv);
  // What a command prints is its result: lost, the status says so, though the files the command
  // put in place stay (a failed command keeps its own status).
  const std::string lost = orv::cli::StandardOutputLoss();
  if (lost.empty()) return status;
  std::fprintf(stderr, "orvane%s%s: cannot write standard output (%s)\n", *orv::cli::gCommandName ? " " : "",
               orv::cli::gCommandName, lost.c_str());
  return status == 0 ? kOutputLost : status;
}
