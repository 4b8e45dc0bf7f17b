// SPDX-License-Identifier: MIT
// The record is plain text: a first line that marks it as the demo's, then one entry a line.
#include "demo_record.h"

#include <set>
#include <sstream>

#include "cli.h"

namespace fs = std::filesystem;

namespace orv::cli::demo {
namespace {

// A file of the record's name without this first line was not written by the demo.
constexpr char kHeader[] = "# orvane demo: the files and folders it made here; a later demo replaces them";

// Every file and every folder that holds one, folders with a trailing '/', sorted.
std::set<std::string> Entries(const std::vector<std::string>& files) {
  std::set<std::string> entries;
  for (const std::string& file : files) {
    entries.insert(file);
    for (fs::path folder = fs::path(file).parent_path(); !folder.empty(); folder = folder.parent_path())
      entries.insert(folder.generic_string() + "/");
  }
  return entries;
}

// The record's entries and the record itself; nothing when there is no record of the demo's.
std::set<std::string> ReadRecord(const fs::path& dir) {
  const fs::path path = dir / kRecordFile;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return {};
  std::istringstream lines(ReadUserFile(path.string(), "the demo's record"));
  std::string line;
  if (!std::getline(lines, line) || line != kHeader) return {};
  std::set<std::string> entries{kRecordFile};
  while (std::getline(lines, line)) entries.insert(line);
  return entries;
}

// Something found in the folder: its path there (a folder's with a trailing '/'), and whether it
// is of a kind the demo writes (a regular file or a folder; never a link).
struct Found {
  std::string entry;
  bool plain;
  bool operator<(const Found& other) const { return entry < other.entry; }
};

}  // namespace

std::vector<std::string> CheckDemoFolder(const fs::path& dir) {
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  if (!fs::exists(status)) return {};
  if (!fs::is_directory(status)) throw UsageError(dir.string() + ": is not a folder");
  // Sorted, so that the stranger named is the same on every run.
  std::set<Found> found;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_type type = it->symlink_status(ec).type();
    const std::string path = it->path().lexically_relative(dir).generic_string();
    if (type == fs::file_type::directory) found.insert({path + "/", true});
    else found.insert({path, type == fs::file_type::regular});
  }
  if (ec) throw UsageError(dir.string() + ": cannot read the folder: " + ec.message());
  if (found.empty()) return {};
  std::set<std::string> record = ReadRecord(dir);
  for (const Found& f : found)
    if (!f.plain || !record.count(f.entry)) {
      const bool folder = f.entry.back() == '/';
      throw UsageError(dir.string() + ": holds " +
                       (folder ? "the folder " + f.entry.substr(0, f.entry.size() - 1) : f.entry) +
                       ", which the demo did not make; give a new or empty folder, or one the demo made");
    }
  record.erase(kRecordFile);
  return {record.begin(), record.end()};
}

void WriteDemoRecord(const fs::path& dir, const std::vector<std::string>& earlier,
                     const std::vector<std::string>& files) {
  const std::set<std::string> entries = Entries(files);
  // What the earlier run made and this one does not goes first (a folder's files before it), so
  // that no stale frame of the demo's joins a sequence and the folder holds only what is listed.
  for (auto e = earlier.rbegin(); e != earlier.rend(); ++e) {
    if (entries.count(*e)) continue;
    std::error_code ec;
    fs::remove(dir / *e, ec);
    if (ec) throw UsageError((dir / *e).string() + ": cannot remove what an earlier demo made: " + ec.message());
  }
  std::string text = std::string(kHeader) + "\n";
  for (const std::string& e : entries) text += e + "\n";
  WriteWholeFile((dir / kRecordFile).string(), text);
}

}  // namespace orv::cli::demo
