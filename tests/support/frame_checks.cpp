// SPDX-License-Identifier: MIT
#include "frame_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "effect_host.h"
#include "module_file.h"

namespace orv::test {
namespace {

// Stores the four characters last first, as a little-endian 32-bit code lies in memory: "kind"
// becomes d, n, i, k. `four` must have at least four characters.
std::vector<uint8_t> CodeBytes(const std::string& four) {
  return {uint8_t(four[3]), uint8_t(four[2]), uint8_t(four[1]), uint8_t(four[0])};
}
// Lowest byte first: 0x600 becomes 00 06 00 00.
std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> Padded(std::vector<uint8_t> v) {
  while (v.size() % 4 != 0) v.push_back(0);
  return v;
}
// One length byte, the characters, then zeros up to a multiple of 4: "Gamma" takes 1 + 5 bytes and
// is padded to 8. The length must fit a byte, so at most 255 characters.
std::vector<uint8_t> Counted(const std::string& s) {
  std::vector<uint8_t> v{uint8_t(s.size())};
  v.insert(v.end(), s.begin(), s.end());
  return Padded(v);
}

std::shared_ptr<host::LoadedEffect> Load(const char* module) {
  return host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/" + module + ".so");
}

}  // namespace

// Collects the properties in file order, then writes them out. ExpectFrame compares the result
// byte for byte, so order and padding matter as much as the values.
std::vector<uint8_t> ExpectedPropertyList(const FrameRow& e) {
  struct Prop {
    std::string key;
    std::vector<uint8_t> value;
  };
  // Kept apart from the list because their order differs between modules and is chosen by
  // `flagsBeforeMatchName`.
  const Prop match{"eMNA", Counted(e.matchName)}, flags{"qzFL", U32(e.qzFL)};
  std::vector<Prop> props{{"kind", CodeBytes("eFKT")},
                          {"name", Counted(e.name)},
                          {"catg", Counted(e.category)},
                          {"wx86", {'m', 'a', 'i', 'n', 0, 0, 0, 0}},
                          {"ePVR", U32(2)},
                          {"eSVR", U32(11)},
                          {"eVER", U32(e.major << 19 | e.minor << 15 | 0x600)},
                          {"eINF", {0, 0}},
                          {"eGLO", U32(e.flags)}};
  if (e.flagsBeforeMatchName) props.insert(props.end(), {flags, match});
  else props.insert(props.end(), {match, flags});
  // The extra property belongs to the value 1 exactly; other values of `qzFL` add nothing.
  if (e.qzFL == 1) props.push_back({"qzRD", U32(0)});

  // Six fixed bytes and the 4-byte property count come first, so the first property starts at
  // offset 10.
  std::vector<uint8_t> out{1, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> count = U32(uint32_t(props.size()));
  out.insert(out.end(), count.begin(), count.end());
  for (const Prop& p : props) {
    // A u16 counts 2 bytes and is followed by 2 uncounted zero bytes; the strings count their padding.
    for (const auto& part : {CodeBytes("7VNT"), CodeBytes(p.key), U32(0), U32(uint32_t(p.value.size()))})
      out.insert(out.end(), part.begin(), part.end());
    // Padded after its size was written: the two bytes of `eINF` are counted as 2 but take 4.
    // Strings were padded earlier, so this adds nothing to them.
    const std::vector<uint8_t> value = Padded(p.value);
    out.insert(out.end(), value.begin(), value.end());
  }
  return out;
}

// Checks the resource in the module file first, then what the running module answers. Version and
// flags come from the same row in both, so file and code must agree. For version 1.2 the value is
// 0x80000 | 0x10000 | 0x600 = 0x90600.
void ExpectFrame(const FrameRow& e, std::initializer_list<uint32_t> unhandled) {
  SCOPED_TRACE(e.module);
  const auto resources = host::ReadModuleResources(std::string(ORVANE_PLUGIN_DIR) + "/" + e.module + ".so");
  // Must stop here on failure, as the lines below index the first resource.
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources[0].type, "PIPL");
  EXPECT_EQ(resources[0].id, 16000);
  EXPECT_EQ(resources[0].language, 1033);
  EXPECT_EQ(resources[0].bytes, ExpectedPropertyList(e));

  host::EffectSession s(Load(e.module));
  ASSERT_EQ(s.Call(CmdStartup), 0);
  EXPECT_EQ(s.reply().version, e.major << 19 | e.minor << 15 | 0x600);
  EXPECT_EQ(s.reply().outFlags, e.flags);
  EXPECT_EQ(s.About(), std::string(e.name) + ", v" + std::to_string(e.major) + "." + std::to_string(e.minor) +
                           "\r\r" + e.description + std::string(size_t(e.aboutBlanks), ' '));
  for (uint32_t cmd : unhandled) EXPECT_EQ(s.Call(cmd), 0) << cmd;
  EXPECT_EQ(s.Call(CmdShutdown), 0);
  EXPECT_EQ(s.LiveHandles(), 0u);
  EXPECT_EQ(s.LiveBalls(), 0u);

  // A new session, so that startup meets the failure with no state from the successful run. With
  // `failRoutine` set, `failAt` = 1 means the first call of that routine.
  host::EffectSession failing(Load(e.module));
  failing.instrumentation().failRoutine = "newHandle";
  failing.instrumentation().failAt = 1;
  EXPECT_EQ(failing.Call(CmdStartup), ErrOutOfMemory);
  EXPECT_EQ(std::string(failing.reply().message),
            std::string(e.ballName != nullptr ? e.ballName : e.name) + " could not be initialized.");
  EXPECT_TRUE(failing.reply().outFlags & OutShowMessage);
  EXPECT_EQ(failing.LiveBalls(), 0u);
}

// Fails each of the `count` addParam calls in turn, on a fresh session each time. With `k` = 3,
// two parameters must be registered, the injected code returned and registerUi not called.
void ExpectDefineParamsStopsAtFailure(const char* module, int32_t count, int32_t paramCountAfterFailure) {
  for (int32_t k = 1; k <= count; ++k) {
    SCOPED_TRACE(std::string(module) + " addParam " + std::to_string(k));
    host::EffectSession s(Load(module));
    ASSERT_EQ(s.Call(CmdStartup), 0);
    // Set after startup has succeeded, so the injection concerns the parameter definitions alone.
    s.instrumentation().failRoutine = "addParam";
    s.instrumentation().failAt = k;
    EXPECT_EQ(s.Call(CmdDefineParams), s.instrumentation().failCode);
    EXPECT_EQ(s.params().size(), size_t(k - 1));
    EXPECT_EQ(s.reply().paramCount, paramCountAfterFailure);
    EXPECT_EQ(s.instrumentation().callsByRoutine.count("registerUi"), 0u);
  }
}

}  // namespace orv::test
