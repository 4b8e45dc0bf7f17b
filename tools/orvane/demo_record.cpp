// SPDX-License-Identifier: MIT
// The record is plain text: a first line that marks it as the demo's, then one entry a line.
#include "demo_record.h"

#include <set>
#include <sstream>

#include "atomic_file.h"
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

// Whether `entry` is the temporary file of one of the `files` in its folder: what a run killed while
// it wrote that file left.
bool IsLeftover(const std::string& entry, const std::set<std::string>& files) {
  const size_t slash = entry.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : entry.substr(0, slash + 1);
  const std::string name = entry.substr(folder.size());
  for (auto f = files.lower_bound(folder); f != files.end() && f->compare(0, folder.size(), folder) == 0; ++f) {
    const std::string file = f->substr(folder.size());
    if (file.find('/') == std::string::npos && !file.empty() && host::IsTemporaryNameFor(name, file)) return true;
  }
  return false;
}

}  // namespace

DemoFolder CheckDemoFolder(const fs::path& dir, const std::vector<std::string>& files) {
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
  // A temporary file may stand beside any file the demo writes: this run's, or an earlier one's.
  std::set<std::string> written(files.begin(), files.end());
  written.insert(record.begin(), record.end());
  written.insert(kRecordFile);
  DemoFolder folder;
  for (const Found& f : found) {
    const bool isFolder = f.entry.back() == '/';
    if (f.plain && record.count(f.entry)) continue;
    if (f.plain && !isFolder && IsLeftover(f.entry, written)) {
      folder.leftovers.push_back(f.entry);
      continue;
    }
    throw UsageError(dir.string() + ": holds " +
                     (isFolder ? "the folder " + f.entry.substr(0, f.entry.size() - 1) : f.entry) +
                     ", which the demo did not make; give a new or empty folder, or one the demo made");
  }
  record.erase(kRecordFile);
  folder.earlier.assign(record.begin(), record.end());
  return folder;
}

void WriteDemoRecord(const fs::path& dir, const DemoFolder& found, const std::vector<std::string>& files) {
  const std::set<std::string> entries = Entries(files);
  for (const std::string& leftover : found.leftovers) {
    std::error_code ec;
    fs::remove(dir / leftover, ec);
    if (ec)
      throw UsageError((dir / leftover).string() + ": cannot remove what a demo cut short left: " + ec.message());
  }
  // What the earlier run made and this one does not goes first (a folder's files before it), so
  // that no stale frame of the demo's joins a sequence and the folder holds only what is listed.
  for (auto e = found.earlier.rbegin(); e != found.earlier.rend(); ++e) {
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
