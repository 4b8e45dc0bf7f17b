// SPDX-License-Identifier: MIT
#include "module_file.h"

#include <elf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "read_file.h"

namespace orv::host {
namespace {

// ReadU32 takes the lowest byte first, so this number matches the file bytes 4F 52 53 52.
constexpr uint32_t kMagic = 0x5253524F;  // "ORSR"
constexpr char kSection[] = "orvane_rsrc";

// Far more than any module holds: a file past it is no module, and is not read.
constexpr size_t kModuleFileLimit = size_t(64) << 20;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::string bytes;
  if (const std::string why = ReadWholeFile(path, kModuleFileLimit, bytes); !why.empty())
    throw ModuleError(path + ": " + why);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Copies a T out of the bytes at any offset, aligned or not, or throws `what` as the message. The
// offset is tested before the subtraction, which therefore cannot wrap.
template <class T>
T Read(const std::vector<uint8_t>& b, uint64_t at, const std::string& what) {
  if (at > b.size() || b.size() - at < sizeof(T)) throw ModuleError(what);
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// Little-endian and without a bounds check: callers make sure that four bytes are there.
uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(b[at + i]) << (8 * i);
  return v;
}

Elf32_Ehdr ModuleHeader(const std::vector<uint8_t>& file, const std::string& path) {
  const std::string notModule = path + ": not a 32-bit x86 shared object";
  // The size is tested first, so that the magic bytes and then the whole header can be read.
  if (file.size() < sizeof(Elf32_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) throw ModuleError(notModule);
  const auto eh = Read<Elf32_Ehdr>(file, 0, notModule);
  if (eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_machine != EM_386 ||
      eh.e_type != ET_DYN)
    throw ModuleError(notModule);
  return eh;
}

// Compares with what is left after the offset rather than adding, so huge values cannot wrap:
// offset 90 and size 20 in 100 fail, because 20 > 10.
bool Within(uint64_t offset, uint64_t size, uint64_t whole) { return offset <= whole && size <= whole - offset; }

}  // namespace

std::vector<Resource> ReadModuleResources(const std::string& path) { return ParseModuleResources(ReadFile(path), path); }

void CheckLoadable(const std::vector<uint8_t>& file, const std::string& path) {
  const Elf32_Ehdr eh = ModuleHeader(file, path);
  // Builds the error without throwing it; each use throws it itself.
  const auto damaged = [&](const char* what) { return ModuleError(path + ": damaged: " + what); };
  if (eh.e_phnum == 0) return;  // nothing is mapped; the loader refuses it in words
  // The table is copied below as one array of Elf32_Phdr, which is right only when its entries
  // have exactly that size.
  if (eh.e_phentsize != sizeof(Elf32_Phdr)) throw damaged("the program headers are not of 32-bit size");
  if (!Within(eh.e_phoff, uint64_t(eh.e_phnum) * sizeof(Elf32_Phdr), file.size()))
    throw damaged("the program header table runs past the end of the file");
  std::vector<Elf32_Phdr> segments(eh.e_phnum);
  std::memcpy(segments.data(), file.data() + eh.e_phoff, segments.size() * sizeof(Elf32_Phdr));
  // The loader maps each segment's bytes from the file: a page past the file's end faults when
  // touched (a bus error), so every mapped byte must be in the file.
  for (const Elf32_Phdr& ph : segments)
    if (ph.p_type == PT_LOAD && !Within(ph.p_offset, ph.p_filesz, file.size()))
      throw damaged("a segment runs past the end of the file");
  // The loader reads the dynamic section where a segment maps it.
  for (const Elf32_Phdr& dyn : segments) {
    if (dyn.p_type != PT_DYNAMIC) continue;
    // The dynamic section must lie in the part of a loaded segment that comes from the file
    // (p_filesz); memory beyond that part is zero-filled. The address comparison goes first, so
    // the subtraction after it cannot wrap.
    const bool mapped = std::any_of(segments.begin(), segments.end(), [&](const Elf32_Phdr& ph) {
      return ph.p_type == PT_LOAD && dyn.p_vaddr >= ph.p_vaddr &&
             Within(dyn.p_vaddr - ph.p_vaddr, dyn.p_filesz, ph.p_filesz);
    });
    if (!Within(dyn.p_offset, dyn.p_filesz, file.size()) || !mapped)
      throw damaged("the dynamic section lies outside the file");
  }
}

void CheckLoadableFile(const std::string& path) { CheckLoadable(ReadFile(path), path); }

std::vector<std::string> ModuleFilesIn(const std::string& folder) {
  // Only names are looked at here: an entry's type may be a link loop or vanish, which the
  // entry's own reading reports.
  std::vector<std::string> files;
  std::error_code ec;
  // A failed step also ends the loop, so `ec` is looked at afterwards: a folder read halfway
  // throws instead of giving a short list.
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".so") files.push_back(it->path().string());
  if (ec) throw ModuleError(folder + ": cannot read the folder (" + ec.message() + ")");
  // The system lists a folder in no particular order.
  std::sort(files.begin(), files.end());
  return files;
}

// Finds the section by its name and walks the entries in it. A module without such a section gives
// an empty list, not an error.
std::vector<Resource> ParseModuleResources(const std::vector<uint8_t>& file, const std::string& path) {
  const Elf32_Ehdr eh = ModuleHeader(file, path);
  const std::string damaged = path + ": damaged section table";
  // A file with no sections is refused here too, since index 0 is not below a count of 0.
  if (eh.e_shentsize != sizeof(Elf32_Shdr) || eh.e_shstrndx >= eh.e_shnum) throw ModuleError(damaged);
  auto section = [&](uint32_t i) { return Read<Elf32_Shdr>(file, uint64_t(eh.e_shoff) + uint64_t(i) * sizeof(Elf32_Shdr), damaged); };
  const Elf32_Shdr names = section(eh.e_shstrndx);
  // Added in 64 bits, where two 32-bit values cannot wrap.
  if (uint64_t(names.sh_offset) + names.sh_size > file.size()) throw ModuleError(damaged);

  std::vector<Resource> out;
  for (uint32_t i = 0; i < eh.e_shnum; ++i) {
    const Elf32_Shdr sh = section(i);
    if (sh.sh_name >= names.sh_size) throw ModuleError(damaged);
    const char* name = reinterpret_cast<const char*>(file.data() + names.sh_offset + sh.sh_name);
    // Bounds the name's length search to the name table, so a name without a closing NUL is not
    // followed past it.
    const size_t room = names.sh_size - sh.sh_name;
    if (strnlen(name, room) != sizeof kSection - 1 || std::memcmp(name, kSection, sizeof kSection - 1) != 0) continue;
    const std::string bad = path + ": damaged resource section";
    // A NOBITS section has a size but no bytes in the file, so there is nothing to read entries
    // from.
    if (sh.sh_type == SHT_NOBITS || uint64_t(sh.sh_offset) + sh.sh_size > file.size()) throw ModuleError(bad);
    size_t at = sh.sh_offset;
    const size_t end = size_t(sh.sh_offset) + sh.sh_size;
    while (at < end) {
      // An entry starts with 20 bytes: the magic at 0, type at 4, id at 8, language at 12 and size
      // at 16. The bytes of the resource follow.
      if (end - at < 20 || ReadU32(file, at) != kMagic) throw ModuleError(bad);
      Resource r;
      r.type.assign(reinterpret_cast<const char*>(file.data() + at + 4), 4);
      r.id = static_cast<int32_t>(ReadU32(file, at + 8));
      r.language = uint16_t(file[at + 12] | file[at + 13] << 8);
      const uint32_t size = ReadU32(file, at + 16);
      at += 20;
      if (size > end - at) throw ModuleError(bad);
      r.bytes.assign(file.begin() + at, file.begin() + at + size);
      // Entries are padded to four bytes: a size of 5 moves on by 8. Padding missing after the
      // last entry may carry `at` past `end`, which simply ends the loop.
      at += (size_t(size) + 3) & ~size_t{3};
      out.push_back(std::move(r));
    }
  }
  return out;
}

// The most significant byte becomes the first character: 0x6B696E64 gives "kind". StringToCode is
// the reverse.
std::string CodeToString(uint32_t code) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = char(code >> (24 - 8 * i));
  return s;
}

// Short text is filled up with spaces, so "ab" gives 0x61622020; characters after the fourth are
// ignored.
uint32_t StringToCode(const std::string& four) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = v << 8 | uint8_t(i < four.size() ? four[i] : ' ');
  return v;
}

// A longer value is accepted, and its first four bytes are used.
uint32_t Property::AsU32() const {
  if (value.size() < 4) throw ModuleError("property list: '" + CodeToString(key) + "' is not a 32-bit value");
  return ReadU32(value, 0);
}

uint16_t Property::AsU16() const {
  if (value.size() < 2) throw ModuleError("property list: '" + CodeToString(key) + "' is not a 16-bit value");
  return uint16_t(value[0] | value[1] << 8);
}

std::string Property::AsCountedString() const {
  // The length byte counts itself out: 03 "abc" needs four bytes. Bytes after the counted ones are
  // ignored.
  if (value.empty() || value[0] + size_t{1} > value.size())
    throw ModuleError("property list: '" + CodeToString(key) + "' is not a counted string");
  return std::string(value.begin() + 1, value.begin() + 1 + value[0]);
}

std::string Property::AsCString() const {
  // The search stays within the value, so a string without its NUL is refused rather than read on
  // into other bytes.
  const auto nul = std::find(value.begin(), value.end(), uint8_t{0});
  if (nul == value.end()) throw ModuleError("property list: '" + CodeToString(key) + "' is not a C string");
  return std::string(value.begin(), nul);
}

// The first of several properties with the same key wins. The pointer leads into `properties` and
// holds until that vector changes or goes.
const Property* PropertyList::Find(uint32_t key) const {
  for (const Property& p : properties)
    if (p.key == key) return &p;
  return nullptr;
}

namespace {
const Property& Require(const PropertyList& l, const char* key) {
  const Property* p = l.Find(StringToCode(key));
  if (p == nullptr) throw ModuleError(std::string("property list has no '") + key + "'");
  return *p;
}
}  // namespace

// The code is stored as a little-endian number, so the file bytes 54 4B 46 65 read as "eFKT".
std::string PropertyList::Kind() const { return CodeToString(Require(*this, "kind").AsU32()); }
std::string PropertyList::Name() const { return Require(*this, "name").AsCountedString(); }
std::string PropertyList::Entry() const { return Require(*this, "wx86").AsCString(); }

PropertyList ParsePropertyList(const std::vector<uint8_t>& b) {
  // The header is ten bytes, with the count at offset 6.
  if (b.size() < 10 || b[0] != 1 || b[1] != 0) throw ModuleError("property list: damaged header");
  const uint32_t count = ReadU32(b, 6);
  PropertyList list;
  size_t at = 10;
  for (uint32_t i = 0; i < count; ++i) {
    // Each property has a 16-byte header, with its key at 4 and its length at 12. `at` stays
    // within b.size(), so the subtraction cannot wrap, and a count too large for the data ends
    // here.
    if (b.size() - at < 16) throw ModuleError("property list: property " + std::to_string(i + 1) + " is cut short");
    const uint32_t length = ReadU32(b, at + 12);
    Property p;
    p.key = ReadU32(b, at + 4);
    at += 16;
    if (length > b.size() - at) throw ModuleError("property list: '" + CodeToString(p.key) + "' runs past the end");
    p.value.assign(b.begin() + at, b.begin() + at + length);
    // Values are padded to four bytes, but the last one's padding may be missing: a length of 5
    // with 6 bytes left moves on by 6, not 8.
    at += std::min<size_t>((size_t(length) + 3) & ~size_t{3}, b.size() - at);
    list.properties.push_back(std::move(p));
  }
  return list;
}

PropertyList ReadPropertyList(const std::string& path) {
  for (const Resource& r : ReadModuleResources(path))
    if (r.type == "PIPL" && r.id == 16000) {
      try {
        return ParsePropertyList(r.bytes);
      } catch (const ModuleError& e) {
        // ParsePropertyList sees bytes alone, so the file's name is added here; errors from
        // ReadModuleResources already carry it.
        throw ModuleError(path + ": " + e.what());
      }
    }
  throw ModuleError(path + ": no property list (not an Orvane module)");
}

}  // namespace orv::host
