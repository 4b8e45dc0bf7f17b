// SPDX-License-Identifier: MIT
// The entry and callback contract, for every built assistant loaded from its own file.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "built_assistants.h"
#include "fixtures.h"
#include "loader.h"
#include "module_file.h"

namespace orv::test {
namespace {

using namespace orv::gp;

// What each assistant fixes about its entry. Every built assistant needs a row.
struct ContractRow {
  // The low byte becomes the top byte of the module code given to the version checks, and the
  // whole id shifted left by 8, with 1 in the low bits, is the answer to a bad call code.
  int32_t assistantId;
  const char* menuText;
  // Compared as a whole list, so a missing, extra or reordered check fails the test.
  std::vector<std::string> versionChecks;  // in order
  // True when the entry writes zero into the record's first word; false when it must leave that
  // word alone.
  bool setsClientData;
  uint32_t infoWord;
  const char* entry = nullptr;  // the exported entry when it is not GPMain_<Name>
  // Null means the module inserts exactly one menu item.
  const char* secondMenuText = nullptr;  // a second command's menu text
};

// The table is a function-local static, so the pointer each test keeps into it stays valid. The
// key is both the module's file name and the test parameter.
const std::map<std::string, ContractRow>& Rows() {
  static const std::map<std::string, ContractRow> rows = {
      {"Zoomcurve",
       {5001, "Zoomcurve",
        {"TDB_CheckVersions", "LIST_CheckVersions", "BEE_CheckVersions", "U_CheckVersions", "M_CheckVersions"},
        false, 0x00C88401}},
      {"Zezududi",
       {5005, "The Zezududi...",
        {"TDB_CheckVersions", "LIST_CheckVersions", "BEE_CheckVersions", "U_CheckVersions", "M_CheckVersions"},
        true, 0x00C88403, "GPMain_Smoother"}},
      {"Latchpoint",
       {5004, "Latchpoint...", {"TDB_CheckVersions", "OM_CheckVersions", "BM_CheckVersions", "BEE_CheckVersions"},
        true, 0x00C88414, nullptr, "Steadypoint..."}},
      {"Rozidad",
       {5006, "The Rozidad...",
        {"TDB_CheckVersions", "LIST_CheckVersions", "BEE_CheckVersions", "U_CheckVersions", "M_CheckVersions"},
        false, 0x00C88402, "GPMain_TempNoise"}},
      {"Gesturepath",
       {5003, "Gesturepath...", {"BEE_CheckVersions", "TDB_CheckVersions", "SND_CheckVersions"}, true, 0x00C88406}},
      {"Kinescript",
       {5002, "Kinescript...",
        {"TDB_CheckVersions", "LIST_CheckVersions", "BEE_CheckVersions", "U_CheckVersions", "M_CheckVersions"},
        true, 0x00C88411}},
  };
  return rows;
}

std::string PathOf(const std::string& name) { return std::string(ORVANE_PLUGIN_DIR) + "/" + name + ".so"; }

class Contract : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ResetHost();
    // A fatal failure in SetUp makes gtest skip the test body, so no test reads through a null
    // row_.
    ASSERT_TRUE(Rows().count(GetParam())) << "no contract row for " << GetParam();
    row_ = &Rows().at(GetParam());
  }
  void TearDown() override { ResetHost(); }
  std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    for (const HostCall& c : CallLog()) names.push_back(c.name);
    return names;
  }
  const ContractRow* row_ = nullptr;
};

TEST_P(Contract, PropertyListNamesTheEntry) {
  const host::PropertyList pipl = host::ReadPropertyList(PathOf(GetParam()));
  EXPECT_EQ(pipl.Kind(), "QZgp");
  EXPECT_EQ(pipl.Entry(), row_->entry ? row_->entry : std::string("GPMain_") + GetParam());
  ASSERT_NE(pipl.Find(host::StringToCode("vers")), nullptr);
  EXPECT_EQ(pipl.Find(host::StringToCode("vers"))->AsU32(), 0x00010000u);
  EXPECT_EQ(pipl.Find(host::StringToCode("qzFL"))->AsU32(), 3u);
  EXPECT_EQ(pipl.Find(host::StringToCode("catg"))->AsCountedString(), "Keyframe Assistant");
}

TEST_P(Contract, BadCallCodeTouchesNothing) {
  // The module is only opened here, because the test calls the entry itself with codes on either
  // side of the accepted 1.
  auto module = LoadedAssistant::Open(PathOf(GetParam()));
  for (int32_t callCode : {0, 2}) {
    ClearCallLog();
    GP_Callbacks callbacks{};
    // For id 5001 this is 5001 * 256 + 1 = 1280257.
    EXPECT_EQ(module->CallEntry(callCode, &callbacks).result, (row_->assistantId << 8) | 1);
    EXPECT_TRUE(CallLog().empty());
    // The record started zeroed, so a null here shows that the entry did not fill in this
    // callback.
    EXPECT_EQ(callbacks.doCommand, nullptr);
  }
}

TEST_P(Contract, EntryFillsExactlyItsFieldsAndInsertsTheMenu) {
  auto module = LoadedAssistant::Open(PathOf(GetParam()));
  ClearCallLog();
  uint8_t record[64];
  // The fill pattern makes writes visible: a word that still reads 0xCCCCCCCC counts as untouched.
  std::memset(record, 0xCC, sizeof record);
  auto* callbacks = reinterpret_cast<GP_Callbacks*>(record);
  const CallOutcome outcome = module->CallEntry(1, callbacks);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(outcome.problems.empty());
  for (size_t at = 0; at < sizeof record; at += 4) {
    SCOPED_TRACE(at);
    uint32_t word;
    std::memcpy(&word, record + at, 4);
    // Four words must have changed, the first depends on setsClientData, and a write to one of the
    // others is an error.
    if (at == 16 || at == 28 || at == 36 || at == 40) EXPECT_NE(word, 0xCCCCCCCCu);
    else if (at == 0 && row_->setsClientData) EXPECT_EQ(word, 0u);
    else EXPECT_EQ(word, 0xCCCCCCCCu);
  }
  std::vector<std::string> checks;
  // Id 5001 is 0x1389, so its low byte 0x89 gives 0x89000001.
  const uint32_t moduleCode = (uint32_t(row_->assistantId) & 0xFF) << 24 | 1;
  char codeText[16];
  std::snprintf(codeText, sizeof codeText, "0x%08X", moduleCode);
  for (const HostCall& c : CallLog())
    if (c.name.find("_CheckVersions") != std::string::npos) {
      checks.push_back(c.name);
      // Searching backwards from position 0 can match only at the start, so this tests that the
      // arguments begin with the module code.
      EXPECT_EQ(c.args.rfind(codeText, 0), 0u) << c.args;
    }
  EXPECT_EQ(checks, row_->versionChecks);
  // Fatal on a wrong count, since the lines below index into the list.
  ASSERT_EQ(MenuItems().size(), row_->secondMenuText ? 2u : 1u);
  EXPECT_EQ(MenuItems()[0].text, row_->menuText);
  if (row_->secondMenuText) {
    EXPECT_EQ(MenuItems()[1].text, row_->secondMenuText);
  }
  EXPECT_EQ(MenuItems()[0].menu, 9);
  EXPECT_EQ(MenuItems()[0].position, -2);
  EXPECT_EQ(ModuleOwnership().openResFiles, 0);
  // The one ball still owned after the entry is released by shutdown, as checked below.
  EXPECT_EQ(ModuleOwnership().balls, 1);
  EXPECT_EQ(G_inCoDE, 0);

  int32_t info = 0;
  callbacks->getInfo(0, &info);
  EXPECT_EQ(uint32_t(info), row_->infoWord);
  callbacks->shutdown();
  callbacks->shutdown();  // the second call does nothing
  EXPECT_EQ(ModuleOwnership().balls, 0);
  int disposals = 0;
  // Each comparison adds 0 or 1, and the log covers both shutdown calls, so a second disposal
  // would show as 2.
  for (const HostCall& c : CallLog()) disposals += c.name == "STR_DisposeBall";
  EXPECT_EQ(disposals, 1);
}

// A failed load step is returned as the error (never 0), and the host does not load the module.
TEST_P(Contract, FailedLoadStepsAreReportedAndLeaveNothingBehind) {
  // Each row fails the first call of one routine; an empty list leaves only the checks on the
  // final state.
  struct Row {
    const char* routine;
    std::vector<std::string> absent;  // calls that must not happen after the failure
  } rows[] = {
      {"TDB_CheckVersions", {"NIM_GetUniqueCommand", "FILE_OpenResFile"}},
      {"FILE_OpenResFile", {"STR_NewBall", "FILE_CloseResFile"}},
      {"STR_NewBall", {"NIM_InsertMenuCmd"}},
      {"FILE_CloseResFile", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.routine);
    ResetHost();
    InjectFailure(1, 0x7777, r.routine);
    try {
      LoadedAssistant::Load(PathOf(GetParam()));
      // Not fatal, so the checks after the catch still run for this row.
      ADD_FAILURE() << "loaded although " << r.routine << " failed";
    } catch (const host::ModuleError& e) {
      EXPECT_NE(std::string(e.what()).find("failed to load"), std::string::npos) << e.what();
    }
    // The whole log is searched, so a listed call fails the test wherever it occurs.
    for (const std::string& name : CallNames())
      for (const std::string& absent : r.absent) EXPECT_NE(name, absent);
    // Unlike after a good entry, not even the one ball may remain.
    EXPECT_EQ(ModuleOwnership(), Ownership{});
    EXPECT_TRUE(MenuItems().empty());
    EXPECT_EQ(G_inCoDE, 0);
  }
}

TEST_P(Contract, ForeignCommandIsNotHandled) {
  auto module = LoadedAssistant::Load(PathOf(GetParam()));
  ClearCallLog();
  const CallOutcome outcome = module->DoCommand(module->commands().front() + 1000);
  // Zero tells the host that the command belongs to someone else, and the empty log shows that
  // this was decided without a host call.
  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(CallLog().empty());
}

// Each name doubles as the test's suffix, so it must be unique and hold only letters, digits or
// underscores. A name added to the list also needs a row in the table.
INSTANTIATE_TEST_SUITE_P(Built, Contract, testing::ValuesIn(kBuiltAssistants),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace orv::test
