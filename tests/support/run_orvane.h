// SPDX-License-Identifier: MIT
// `orvane` run as a user runs it, as its own program (under the 32-bit launcher where needed),
// its standard output and error kept.
#pragma once

#include <sys/resource.h>

#include <string>

namespace orv::test {

struct Outcome {
  int status = -1;  // the exit status; -1 when a signal ended it
  std::string out, err;
};

/// The whole file; empty when there is none.
std::string Slurp(const std::string& path);

/// The shell command that runs orvane with shell-quoted arguments.
std::string OrvaneCommand(const std::string& args);

/// Runs orvane with shell-quoted arguments.
Outcome Orvane(const std::string& args);

/// Runs orvane under a file size limit of `bytes`, SIGXFSZ ignored (as a shell's `ulimit -f`
/// leaves it). `fifo` is made a FIFO that the arguments name as an input: once orvane opens it,
/// it is past its start, the limit is put on and `input` is fed through. Under emulation the
/// emulator writes the memory map that the sanitizer reads at start into a file of its own, which
/// a limit from the first instruction would cut short.
Outcome OrvaneWithFileSizeLimit(const std::string& args, rlim_t bytes, const std::string& fifo,
                                const std::string& input);

/// Runs orvane in a mount namespace of its own where `folder` is a file system of one page, filled
/// by a file `file` holding "earlier\n": a write there fails for want of space, whenever it comes.
/// `after` receives what the folder then holds (`ls -A`), then the file's bytes. Status 99 where
/// this machine lets no mount be made.
Outcome OrvaneWithFullFolder(const std::string& args, const std::string& folder, const std::string& file,
                             std::string& after);

/// The lines of a text.
int Lines(const std::string& text);

/// Bad input: one line on standard error that holds `says`, and status 2.
void ExpectRefused(const Outcome& r, const std::string& says);

}  // namespace orv::test
