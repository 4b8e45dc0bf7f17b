// SPDX-License-Identifier: MIT
// Files named *.so that are no usable module, as a plug-in folder may hold them, built in a test's
// folder from a built module, each with what refusing it says.
#pragma once

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv::test {

struct DamagedModule {
  std::string what;  // the kind of damage
  std::string path;  // the *.so entry in the folder
  std::string says;  // what the refusal says after the path
};

inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A built module's section table and the offset of the named section's name within its names.
struct ModuleSections {
  Elf32_Ehdr header{};
  std::vector<Elf32_Shdr> sections;
  const Elf32_Shdr& names() const { return sections[header.e_shstrndx]; }

  explicit ModuleSections(const std::vector<uint8_t>& module) {
    std::memcpy(&header, module.data(), sizeof header);
    sections.resize(header.e_shnum);
    std::memcpy(sections.data(), module.data() + header.e_shoff, sections.size() * sizeof(Elf32_Shdr));
  }
  const Elf32_Shdr& Named(const std::vector<uint8_t>& module, const char* name) const {
    for (const Elf32_Shdr& sh : sections)
      if (std::strcmp(reinterpret_cast<const char*>(module.data()) + names().sh_offset + sh.sh_name, name) == 0) return sh;
    throw std::runtime_error(std::string("the module has no section ") + name);
  }
};

// The module cut right after its resource section, its section names and table appended so that
// its resources still read; its later segments run past the end of the file.
inline std::vector<uint8_t> CutAfterResources(const std::vector<uint8_t>& module) {
  ModuleSections s(module);
  const Elf32_Shdr& rsrc = s.Named(module, "orvane_rsrc");
  const Elf32_Shdr names = s.names();
  std::vector<uint8_t> out(module.begin(), module.begin() + rsrc.sh_offset + rsrc.sh_size);
  s.sections[s.header.e_shstrndx].sh_offset = uint32_t(out.size());
  out.insert(out.end(), module.begin() + names.sh_offset, module.begin() + names.sh_offset + names.sh_size);
  out.resize((out.size() + 3) & ~size_t{3});
  s.header.e_shoff = uint32_t(out.size());
  const auto* table = reinterpret_cast<const uint8_t*>(s.sections.data());
  out.insert(out.end(), table, table + s.sections.size() * sizeof(Elf32_Shdr));
  std::memcpy(out.data(), &s.header, sizeof s.header);
  return out;
}

// The module with its resource section renamed: a library, but no Orvane module.
inline std::vector<uint8_t> WithoutResources(std::vector<uint8_t> module) {
  const ModuleSections s(module);
  module[s.names().sh_offset + s.Named(module, "orvane_rsrc").sh_name] = 'X';
  return module;
}

/// Builds in `dir` (ending in '/') one entry of each kind of damage from the module `from`: an
/// empty file, random bytes, a 64-bit library, the module cut in half, short by one byte, cut after
/// its resources, without its resource section, a dangling link, a link loop, a FIFO, a folder
/// and (unless the test runs as root, who reads any file) a file its user may not read.
inline std::vector<DamagedModule> MakeDamagedModules(const std::string& from, const std::string& dir) {
  namespace fs = std::filesystem;
  const std::vector<uint8_t> module = FileBytes(from);
  const std::string notModule = "not a 32-bit x86 shared object";
  std::vector<DamagedModule> rows;
  const auto file = [&](const std::string& what, const std::string& name, const std::vector<uint8_t>& bytes,
                        const std::string& says) {
    WriteFileBytes(dir + name, bytes);
    rows.push_back({what, dir + name, says});
  };
  std::mt19937 random(7);
  std::vector<uint8_t> noise(4096);
  for (uint8_t& b : noise) b = uint8_t(random());
  file("empty file", "empty.so", {}, notModule);
  file("random bytes", "noise.so", noise, notModule);
  const std::string wide = "/usr/lib/x86_64-linux-gnu/libz.so.1";
  if (fs::exists(wide)) file("64-bit library", "wide.so", FileBytes(wide), notModule);
  file("module cut in half", "half.so", {module.begin(), module.begin() + long(module.size() / 2)}, "damaged");
  file("module short by one byte", "short.so", {module.begin(), module.end() - 1}, "damaged");
  file("module cut after its resources", "cut.so", CutAfterResources(module),
       "damaged: a segment runs past the end of the file");
  file("no resource section", "bare.so", WithoutResources(module), "no property list");
  fs::create_symlink(dir + "nowhere", dir + "dangling.so");
  rows.push_back({"dangling link", dir + "dangling.so", "no such file"});
  fs::create_symlink("loop.so.back", dir + "loop.so");
  fs::create_symlink("loop.so", dir + "loop.so.back");
  rows.push_back({"link loop", dir + "loop.so", "Too many levels of symbolic links"});
  mkfifo((dir + "fifo.so").c_str(), 0600);
  rows.push_back({"FIFO", dir + "fifo.so", "not a regular file"});
  fs::create_directory(dir + "folder.so");
  rows.push_back({"folder", dir + "folder.so", "it is a folder, not a file"});
  if (geteuid() != 0) {
    file("unreadable file", "locked.so", module, "this user may not read the file");
    chmod((dir + "locked.so").c_str(), 0);
  }
  return rows;
}

}  // namespace orv::test
