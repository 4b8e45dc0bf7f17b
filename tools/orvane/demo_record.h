// SPDX-License-Identifier: MIT
// The demo's record of what it makes in its folder. The demo writes only into a new or empty
// folder, or one whose record lists everything in it; the record is written before the first file
// and lists every file the run will write, so a run cut short leaves a folder the next run takes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orv::cli::demo {

/// The record's name in the demo's folder.
inline constexpr char kRecordFile[] = "orvane-demo-files.txt";

/// What CheckDemoFolder found in a folder the demo may write.
struct DemoFolder {
  std::vector<std::string> earlier;    // what its record lists: files, and folders with a trailing '/'
  std::vector<std::string> leftovers;  // temporary files of a run cut short, to be removed
};

/// Refuses (UsageError naming the first stranger), before any work, a folder that holds anything
/// the demo did not make: a temporary file a run cut short left beside a file the demo writes
/// (`files`, this run's, or one the record lists) is the demo's. Answers what the folder's record
/// lists (none for a new or empty folder) and those temporary files.
DemoFolder CheckDemoFolder(const std::filesystem::path& dir, const std::vector<std::string>& files);

/// Puts the record of `files` (paths in the folder, their folders implied) in place of the earlier
/// one, once the leftovers and the earlier run's files this run will not write are removed (`found`
/// as CheckDemoFolder answered it).
void WriteDemoRecord(const std::filesystem::path& dir, const DemoFolder& found, const std::vector<std::string>& files);

}  // namespace orv::cli::demo
