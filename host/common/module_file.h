// SPDX-License-Identifier: MIT
// Reading a module's resources and property list from its file, without loading it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv::host {

// Every failure to read, load or bind a module, with a message for the user.
class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Resource {
  std::string type;  // four characters in file order ("PIPL", "DLOG", ...)
  int32_t id = 0;
  uint16_t language = 0;
  std::vector<uint8_t> bytes;
};

/// The entries of the module's `orvane_rsrc` section. Throws ModuleError when the file is missing,
/// is not a 32-bit x86 shared object, or its section is damaged.
std::vector<Resource> ReadModuleResources(const std::string& path);
/// The same from the file's bytes; `path` names the file in messages.
std::vector<Resource> ParseModuleResources(const std::vector<uint8_t>& file, const std::string& path);

/// Throws ModuleError, before the file is loaded, when loading it would touch bytes it does not
/// have: a program header table, a segment or the dynamic section past the end of the file (a
/// module cut short). The message says "damaged: ..." and names the file.
void CheckLoadable(const std::vector<uint8_t>& file, const std::string& path);
/// The same for the file at `path`, read as ReadModuleResources reads it.
void CheckLoadableFile(const std::string& path);

/// The files named *.so in a folder, of any kind (a link, a FIFO, a folder), sorted; each is
/// passed over or refused when it is read. Throws ModuleError when the folder cannot be read.
std::vector<std::string> ModuleFilesIn(const std::string& folder);

struct Property {
  uint32_t key = 0;  // four-character code, first character in the most significant byte
  std::vector<uint8_t> value;  // the value's bytes as the length field counts them

  uint32_t AsU32() const;
  uint16_t AsU16() const;
  std::string AsCountedString() const;  // length byte then characters
  std::string AsCString() const;
};

struct PropertyList {
  std::vector<Property> properties;  // in file order

  const Property* Find(uint32_t key) const;
  std::string Kind() const;   // e.g. "eFKT", "QZgp"
  std::string Name() const;   // "name"
  std::string Entry() const;  // "wx86"
};

/// Decodes a property list; throws ModuleError naming what is damaged.
PropertyList ParsePropertyList(const std::vector<uint8_t>& bytes);

/// Reads the module's property list ("PIPL" 16000) from its file.
PropertyList ReadPropertyList(const std::string& path);

std::string CodeToString(uint32_t code);
uint32_t StringToCode(const std::string& four);

}  // namespace orv::host
