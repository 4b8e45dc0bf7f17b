// SPDX-License-Identifier: MIT
// What makes two names one file, for the rule that no output may be an input or another output.
#pragma once

#include <map>
#include <string>

namespace orv::host {

/// A file's identity: its device and inode where it exists, else its absolute path with the
/// folder spelled as the system resolves it (links, "./" and ".." followed). Two names with one
/// identity are one file. Each folder is resolved once, for long sequences.
class FileIdentity {
 public:
  std::string Of(const std::string& path);

 private:
  std::string Folder(const std::string& dir);
  std::map<std::string, std::string> folders_;
};

}  // namespace orv::host
