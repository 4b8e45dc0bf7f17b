// SPDX-License-Identifier: MIT
// The loader turns every kind of bad file into a ModuleError naming the file and what is wrong,
// before any of the module's code runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "damaged_modules.h"
#include "effect_host.h"
#include "scratch_dir.h"

namespace orv::host {
namespace {

const std::string kFixtures = ORVANE_FIXTURE_DIR;
// An intact module: the loading test uses it as it is, and the damage tests start from its bytes.
const std::string kArithmetic = std::string(ORVANE_PLUGIN_DIR) + "/Arithmetic.so";

// The process id in the name keeps test processes running at the same time from overwriting each
// other's files. The stream is a temporary, destroyed at the end of its statement, so the bytes
// are flushed and the file closed before the path is returned to a caller that will load it.
std::string TempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = ::testing::TempDir() + "orvane_loader_" + std::to_string(getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// A file that cannot be opened yields an empty vector, not an error, so callers have to check the
// size.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EffectLoader, LoadsArithmeticAndBindsItsEntry) {
  auto m = LoadedEffect::Load(kArithmetic);
  EXPECT_EQ(m->name(), "Arithmetic");
  EXPECT_NE(m->entry(), nullptr);
  // The kind of an image effect; the assistant_kind fixture below is refused because its list
  // declares another kind.
  EXPECT_EQ(m->properties().Kind(), "eFKT");
}

TEST(EffectLoader, RejectsBadFilesWithAClearMessage) {
  const std::string text = "This is not a module.\n";
  std::vector<uint8_t> cut = FileBytes(kArithmetic);
  // Has to come before the resize, which would pad a shorter file with zeros instead of cutting
  // it.
  ASSERT_GT(cut.size(), 200u);
  cut.resize(200);  // the ELF header survives, the section table does not
  const struct {
    // The message is only a fragment to search for; the path must appear in the text as well.
    std::string what, path, message;
  } cases[] = {
      {"missing file", kFixtures + "/no_such_module.so", "no such file"},
      {"text file", TempFile("text.so", std::vector<uint8_t>(text.begin(), text.end())), "not a 32-bit x86 shared object"},
      {"empty file", TempFile("empty.so", {}), "not a 32-bit x86 shared object"},
      {"64-bit program", "/bin/true", "not a 32-bit x86 shared object"},
      {"cut-off module", TempFile("cut.so", cut), "damaged"},
      {"no resource section", kFixtures + "/no_resources.so", "no property list"},
      {"list cut short", kFixtures + "/truncated_list.so", "cut short"},
      {"length past the end", kFixtures + "/length_past_end.so", "runs past the end"},
      {"missing entry", kFixtures + "/missing_entry.so", "has no entry 'EntrylessMain'"},
      {"assistant's list", kFixtures + "/assistant_kind.so", "a keyframe assistant, not an image effect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      LoadedEffect::Load(c.path);
      // Reached only if Load returns. An exception of another type is not caught here and fails
      // the test by itself.
      ADD_FAILURE() << "loaded";
    } catch (const ModuleError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.path), std::string::npos) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      // The message has to stay on one line, even for files whose content contains line breaks.
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

// Every kind of damaged file a plug-in folder may hold is refused in words; none is handed to the
// system's loader, which would fault on segments past the end of the file.
TEST(EffectLoader, DamagedModuleFilesAreRefusedBeforeLoading) {
  for (const test::DamagedModule& d : test::MakeDamagedModules(kArithmetic, test::FreshDir("damaged_effects"))) {
    SCOPED_TRACE(d.what);
    try {
      LoadedEffect::Load(d.path);
      ADD_FAILURE() << "loaded";
    } catch (const ModuleError& e) {
      const std::string message = e.what();
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // the message must open with the path and a colon, not just contain them.
      EXPECT_EQ(message.rfind(d.path + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(d.says), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

// The header fields the system's loader trusts, each damaged in a built module: refused, however
// large the numbers (no sum wraps around).
TEST(EffectLoader, SegmentsAndTheirTablesMustLieInTheFile) {
  const std::vector<uint8_t> module = test::FileBytes(kArithmetic);
  // Copied from the intact module. The helpers below find the program headers through this copy,
  // so they still work on bytes whose own header has been damaged.
  Elf32_Ehdr header;
  std::memcpy(&header, module.data(), sizeof header);
  // Returns a pointer into the given bytes, for editing in place; it holds only until the vector
  // is resized. It is null if the module has no segment of that type, and the damage cases rely on
  // PT_DYNAMIC being there.
  const auto segment = [&](std::vector<uint8_t>& bytes, uint32_t type) -> Elf32_Phdr* {
    for (size_t i = 0; i < header.e_phnum; ++i) {
      auto* ph = reinterpret_cast<Elf32_Phdr*>(bytes.data() + header.e_phoff + i * sizeof(Elf32_Phdr));
      if (ph->p_type == type) return ph;
    }
    return nullptr;
  };
  // The last PT_LOAD entry in table order, not necessarily the one that reaches furthest into the
  // file.
  const auto lastLoad = [&](std::vector<uint8_t>& bytes) {
    Elf32_Phdr* last = nullptr;
    for (size_t i = 0; i < header.e_phnum; ++i) {
      auto* ph = reinterpret_cast<Elf32_Phdr*>(bytes.data() + header.e_phoff + i * sizeof(Elf32_Phdr));
      if (ph->p_type == PT_LOAD) last = ph;
    }
    return last;
  };
  const uint32_t size = uint32_t(module.size());
  // Offsets and sizes are chosen to sit just past a limit or to overflow 32 bits. A table at size
  // - 16 has room for half of one 32-byte entry. At 0xFFFFFFF0, adding 32 in 32-bit arithmetic
  // gives 0x10, which would seem to lie in the file. A p_filesz of size - p_offset + 1 ends one
  // byte too far, and 0xFFFFFFFF added to a nonzero offset wraps to one less than that offset.
  const struct {
    const char* what;
    // Edits the bytes in place and must leave their number unchanged, since the limits above were
    // computed from the intact size.
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* says;
  } cases[] = {
      {"table past the end", [&](auto& b) { reinterpret_cast<Elf32_Ehdr*>(b.data())->e_phoff = size - 16; },
       "the program header table runs past the end of the file"},
      {"table offset wraps", [&](auto& b) { reinterpret_cast<Elf32_Ehdr*>(b.data())->e_phoff = 0xFFFFFFF0; },
       "the program header table runs past the end of the file"},
      {"odd entry size", [&](auto& b) { reinterpret_cast<Elf32_Ehdr*>(b.data())->e_phentsize = 56; },
       "the program headers are not of 32-bit size"},
      {"segment one byte long", [&](auto& b) { lastLoad(b)->p_filesz = size - lastLoad(b)->p_offset + 1; },
       "a segment runs past the end of the file"},
      {"segment size wraps", [&](auto& b) { lastLoad(b)->p_filesz = 0xFFFFFFFF; },
       "a segment runs past the end of the file"},
      {"segment offset past the end", [&](auto& b) { lastLoad(b)->p_offset = size + 4096; },
       "a segment runs past the end of the file"},
      {"dynamic section past the end", [&](auto& b) { segment(b, PT_DYNAMIC)->p_offset = size; },
       "the dynamic section lies outside the file"},
      {"dynamic section in no segment", [&](auto& b) { segment(b, PT_DYNAMIC)->p_vaddr = 0x7FFF0000; },
       "the dynamic section lies outside the file"},
  };
  // The control: the undamaged bytes pass, so each refusal below is due to the one field that was
  // changed.
  EXPECT_NO_THROW(CheckLoadable(module, "Arithmetic.so"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that damage does not add up.
    std::vector<uint8_t> bytes = module;
    c.damage(bytes);
    try {
      CheckLoadable(bytes, "Arithmetic.so");
      ADD_FAILURE() << "accepted";
    } catch (const ModuleError& e) {
      // Compared in full, so the check that fires first matters as well as the refusal. The file
      // name is just a label passed in; CheckLoadable works on the bytes it is given.
      EXPECT_EQ(std::string(e.what()), std::string("Arithmetic.so: damaged: ") + c.says);
    }
  }
}

TEST(EffectLoader, PropertyListDamageIsNamed) {
  const struct {
    std::string what;
    // The lists are little-endian: a 10-byte header starting with version 1 and ending in a 4-byte
    // count, then properties whose own 16-byte header ends in the data length. The cut property
    // has 6 of those 16 bytes. The count and the length of 0xFFFFFFFF have no data behind them and
    // must be measured against the bytes left.
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"too short for a header", {1, 0, 0, 0}, "damaged header"},
      {"wrong version", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "damaged header"},
      {"count beyond the bytes", {1, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}, "cut short"},
      {"property header cut", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'T', 'N', 'V', '7', 'd', 'n'}, "cut short"},
      {"length 0xFFFFFFFF",
       {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'T', 'N', 'V', '7', 'd', 'n', 'i', 'k', 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff},
       "runs past the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ParsePropertyList(c.bytes);
      ADD_FAILURE() << "parsed";
    } catch (const ModuleError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // A list without the properties a loader needs parses, and says what is missing when asked.
  const PropertyList empty = ParsePropertyList({1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Both getters throw rather than return an empty value, so a caller cannot mistake a missing
  // property for a blank one.
  EXPECT_THROW(empty.Kind(), ModuleError);
  EXPECT_THROW(empty.Entry(), ModuleError);
}

}  // namespace
}  // namespace orv::host
