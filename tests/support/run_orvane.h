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

/// Runs orvane as Orvane does, as the user nobody (uid and gid 65534, no other groups); only root
/// may.
Outcome OrvaneAsNobody(const std::string& args);

/// Runs orvane as Orvane does, killed if it has not ended after `seconds` (status 137): for what
/// could make it wait for ever.
Outcome OrvaneWithin(const std::string& args, int seconds);

/// Runs orvane under a file size limit of `bytes`, SIGXFSZ ignored (as a shell's `ulimit -f`
/// leaves it). A library orvane preloads puts the limit on once orvane is past its start: under
/// emulation the emulator writes the memory map that the sanitizer reads at start into a file of
/// its own, which a limit from the first instruction would cut short.
Outcome OrvaneWithFileSizeLimit(const std::string& args, rlim_t bytes);

/// Where a run's standard output goes that cannot take it.
enum class LostOutput {
  FullDevice,  // /dev/full: every write fails for want of space
  Closed,      // no descriptor 1 at all, as `>&-` leaves it
  ClosedPipe,  // a pipe whose reader has gone, as `| true` leaves it once true has ended
};

/// Runs orvane with its standard output lost as `to` says (out stays empty); its standard error is
/// kept.
Outcome OrvaneLosingOutput(const std::string& args, LostOutput to);

/// The lines of a text.
int Lines(const std::string& text);

/// Bad input: one line on standard error that holds `says`, and status 2.
void ExpectRefused(const Outcome& r, const std::string& says);

}  // namespace orv::test
