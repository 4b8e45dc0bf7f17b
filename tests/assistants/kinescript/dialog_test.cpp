// SPDX-License-Identifier: MIT
// The Kinescript module through its dialog, answered by script: what the dialog shows when it
// opens, Apply and its outcomes, the word popups, the popup sets, keys and program files.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "assistant_fixture.h"
#include "classlib/dialog_runtime.h"
#include "classlib/window_host.h"
#include "kinescript_fixture.h"
#include "resource_bytes.h"

namespace orv::test {
namespace {

enum Item : int16_t { ItemApply = 1, ItemCancel, ItemProgram, ItemFunctions, ItemMath, ItemOperators, ItemConstants,
                      ItemLayer1, ItemProperty1, ItemChannel1, ItemLayer2, ItemProperty2, ItemChannel2, ItemErrors,
                      ItemMode, ItemSampleAt, ItemRate, ItemRateLabel, ItemKeyframesOnly, ItemLoad, ItemSave,
                      ItemProgress = 29 };
constexpr uint16_t kCommandKey = 0x0100, kOptionKey = 0x0800;

DialogAction Act(DialogAction::Kind kind, int16_t item = 0, std::string text = {}, int32_t value = 0,
                 uint16_t modifiers = 0) {
  DialogAction a{kind, item, std::move(text), value};
  a.modifiers = modifiers;
  return a;
}
const DialogAction kApply = Act(DialogAction::Return);
const DialogAction kCancel = Act(DialogAction::Escape);

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "orvane_ks_" + std::to_string(getpid()) + "_" + name;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two layers (the second active), ten streams each, at 10 frames per second over one second.
ProjectValue Project() {
  ProjectValue p = TwoLayers();
  p.comps[0].frameDuration = {1, 10};
  p.comps[0].duration = {1, 1};
  p.comps[0].layers[0].inPoint.reset();
  p.comps[0].layers[0].outPoint.reset();
  p.activeComp = 0;
  p.activeLayer = 1;
  return p;
}

class Kinescript : public AssistantTest {
 protected:
  Kinescript() : AssistantTest("Kinescript") {}
  void TearDown() override {
    if (module_) {
      EXPECT_EQ(ModuleOwnership().lists, 0);
      EXPECT_EQ(ModuleOwnership().files, 0);
    }
    AssistantTest::TearDown();
  }
  CallOutcome Run(std::vector<DialogAction> answers, std::vector<std::string> files = {}) {
    ScriptDialog(5010, std::move(answers));
    ScriptFileDialogs(std::move(files));
    const CallOutcome out = module_->DoCommand(command_);
    EXPECT_TRUE(out.problems.empty()) << (out.problems.empty() ? "" : out.problems.front());
    return out;
  }
  const DialogRecord& Last() { return DialogHistory().back(); }
  const ItemSnapshot& End(int16_t item) { return Last().atEnd[size_t(item - 1)]; }
  const ItemSnapshot& Entry(int16_t item) { return Last().atEntry[size_t(item - 1)]; }
};

std::string Selected(const ItemSnapshot& text) {
  return text.text.substr(size_t(text.selectionStart), size_t(text.selectionEnd - text.selectionStart));
}

TEST_F(Kinescript, OpensOnTheActiveAndFirstLayersWithTheExample) {
  ASSERT_TRUE(Prepare(Project()));
  Run({kCancel});
  EXPECT_EQ(Last().answer, 101);
  EXPECT_EQ(Entry(ItemLayer1).popupItems, (std::vector<std::string>{"Solid 1", "Back"}));
  EXPECT_EQ(Entry(ItemLayer1).value, 2) << "row 1: the active layer";
  EXPECT_EQ(Entry(ItemLayer2).value, 1) << "row 2: the first layer";
  EXPECT_EQ(Entry(ItemProperty1).value, 4) << "Position";
  EXPECT_EQ(Entry(ItemProperty1).popupItems.size(), 10u);
  EXPECT_EQ(Entry(ItemChannel1).popupItems, (std::vector<std::string>{"All", "-", "X", "Y"}));
  EXPECT_EQ(Entry(ItemChannel1).value, 1);
  EXPECT_EQ(Entry(ItemErrors).text, "No Errors");
  EXPECT_EQ(Entry(ItemRate).text, "10");
  EXPECT_EQ(Entry(ItemMode).value, ItemSampleAt);
  EXPECT_EQ(Entry(ItemProgram).text.size(), 644u);
  EXPECT_EQ(std::count(Entry(ItemProgram).text.begin(), Entry(ItemProgram).text.end(), '\r'), 11);
  EXPECT_FALSE(Entry(ItemProgress).shown);
  EXPECT_EQ(Entry(ItemOperators).popupItems.size(), 13u);
  for (const std::string& op : Entry(ItemOperators).popupItems) EXPECT_NE(op, "!=");
  EXPECT_EQ(Entry(ItemMath).popupItems.size(), 27u);
  EXPECT_EQ(Entry(ItemFunctions).popupItems.size(), 17u);
  EXPECT_EQ(Entry(ItemConstants).popupItems.back(), "{1.0,1.0,1.0,1.0}");
}

TEST_F(Kinescript, ApplyOnTheExampleCopiesTheSecondRowIntoTheFirst) {
  ProjectValue p = Project();
  ASSERT_TRUE(Prepare(p));
  const CallOutcome out = Run({Act(DialogAction::Pick, ItemLayer1, {}, 1), Act(DialogAction::Pick, ItemLayer2, {}, 2),
                               kApply});
  EXPECT_EQ(out.failure, 0);
  EXPECT_EQ(Last().answer, 100);
  EXPECT_EQ(UndoNames(), std::vector<std::string>{"Kinescript"});
  const ProjectValue after = SaveProject();
  const StreamValue& copied = StreamOf(after, 3, 0);
  ASSERT_EQ(copied.keys.size(), 10u) << "one key per sample: 10 a second, the range's frames 0 to 9";
  const StreamValue& from = StreamOf(after, 3, 1);
  EXPECT_EQ(copied.keys.front().value[0], from.keys.front().value[0]);
  EXPECT_TRUE(after.comps[0].selection.empty());
  EXPECT_TRUE(Undo());
  EXPECT_EQ(StreamOf(SaveProject(), 3, 0).keys.size(), p.comps[0].layers[0].streams[3].keys.size());
}


TEST(KinescriptResources, DlogDitlAndMenusByteForByte) {
  Bytes dlog;
  Append(dlog, {0x01, 0x00, 0x28, 0x00, 0x52, 0x00, 0xD5, 0x01, 0x2E, 0x02});  // 40, 82, 469, 558
  Append(dlog, {0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});   // procID 5, visible
  Append(dlog, {0x92, 0x13, 0x0A, 0x00});                                      // DITL 5010, 10 bytes
  AppendText(dlog, "Kinescript");
  Append(dlog, {0x00, 0x00});
  EXPECT_EQ(ModuleResource("Kinescript", "DLOG", 5010), dlog);

  Bytes ditl;
  Append(ditl, {0x01, 0x00, 0x1C, 0x00});  // 29 items
  test::Item(ditl, {393, 392, 413, 460}, 0x04, "Apply");
  test::Item(ditl, {393, 308, 413, 372}, 0x04, "Cancel#101");
  test::Item(ditl, {29, 16, 180, 444}, 0x10, "\r@Fa L4096");
  test::Item(ditl, {188, 64, 201, 84}, 0x88, "@*a5000 ");
  test::Item(ditl, {188, 170, 201, 190}, 0x88, "@*a5001 ");
  test::Item(ditl, {188, 255, 201, 275}, 0x88, "@*a5002 ");
  test::Item(ditl, {188, 338, 201, 357}, 0x88, "@*a5003 ");
  test::Item(ditl, {229, 28, 241, 196}, 0x88, "@*a5004");
  test::Item(ditl, {229, 200, 241, 364}, 0x88, "@*a5005");
  test::Item(ditl, {229, 368, 241, 462}, 0x88, "@*a5006");
  test::Item(ditl, {245, 28, 257, 196}, 0x88, "@*a5007");
  test::Item(ditl, {245, 200, 257, 364}, 0x88, "@*a5008");
  test::Item(ditl, {245, 368, 257, 462}, 0x88, "@*a5009");
  test::Item(ditl, {285, 16, 333, 444}, 0x10, "\r@Fa L1024");
  test::Item(ditl, {339, 16, 387, 336}, 0x08, "@rg");
  test::Item(ditl, {345, 20, 361, 106}, 0x86, "Sample at:");
  test::Item(ditl, {345, 116, 361, 172}, 0x10, "29.9997\r@#.1#99#. JC L7");
  test::Item(ditl, {345, 176, 365, 328}, 0x88, "Samples per second");
  test::Item(ditl, {369, 20, 385, 280}, 0x06, "Sample only at existing keyframes");
  test::Item(ditl, {393, 16, 413, 92}, 0x04, "Load...");
  test::Item(ditl, {393, 105, 413, 181}, 0x04, "Save...");
  test::Item(ditl, {9, 12, 25, 108}, 0x88, "Program Text:");
  test::Item(ditl, {210, 28, 226, 80}, 0x88, "Layer:");
  test::Item(ditl, {210, 200, 226, 272}, 0x88, "Property:");
  test::Item(ditl, {210, 368, 226, 440}, 0x88, "Channel:");
  test::Item(ditl, {229, 13, 241, 24}, 0x88, "1:\r@Fa");
  test::Item(ditl, {245, 13, 257, 25}, 0x88, "2:\r@Fa");
  test::Item(ditl, {265, 12, 281, 64}, 0x88, "Errors:");
  test::Item(ditl, {188, 0x4000 + 13, 200, 0x4000 + 463}, 0x88, "@Thermo");
  EXPECT_EQ(ModuleResource("Kinescript", "DITL", 5010), ditl);
  // The last item by hand: its rectangle with the hidden offset, then 7 text bytes and a pad.
  const Bytes last(ditl.end() - 22, ditl.end());
  EXPECT_EQ(last, (Bytes{0, 0, 0, 0, 0xBC, 0x00, 0x0D, 0x40, 0xC8, 0x00, 0xCF, 0x41, 0x88, 0x07, '@', 'T', 'h', 'e',
                         'r', 'm', 'o', 0x00}));

  struct Menu {
    int32_t id;
    const char* title;
    bool channels;
  } menus[] = {{5000, "Functions:", false}, {5001, "Math Functions:", false}, {5002, "Operators:", false},
               {5003, "Constants:", false}, {5004, " ", false}, {5005, " ", false}, {5006, " ", true},
               {5007, " ", false}, {5008, " ", false}, {5009, " ", true}};
  for (const Menu& m : menus) {
    Bytes mnuu;
    Append(mnuu, {0x03, 0x00});
    AppendText(mnuu, m.title);
    mnuu.push_back(0);
    Append(mnuu, {m.channels ? 2 : 0, 0});
    if (m.channels) {
      AppendText(mnuu, "All");
      Append(mnuu, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
      AppendText(mnuu, "-");
      Append(mnuu, {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0});
    }
    EXPECT_EQ(ModuleResource("Kinescript", "MNUU", m.id), mnuu) << m.id;
  }
}

TEST_F(Kinescript, EnabledOnlyForACompositionWithLayers) {
  EXPECT_TRUE(Prepare(Project()));
  ProjectValue empty = Project();
  empty.comps[0].layers.clear();
  empty.activeLayer = -1;
  EXPECT_FALSE(Prepare(empty));
  // Run anyway: the popups stay empty and inactive, and Apply says what the program lacks.
  Run({kApply, kCancel});
  EXPECT_TRUE(Entry(ItemLayer1).popupItems.empty());
  EXPECT_FALSE(Entry(ItemLayer1).enabled);
  EXPECT_TRUE(Entry(ItemProperty2).popupItems.empty());
  EXPECT_EQ(Last().answer, 101);
  EXPECT_NE(End(ItemErrors).text, "No Errors");
}

TEST_F(Kinescript, PickingAWordTypesItAndASpaceOverTheSelection) {
  ASSERT_TRUE(Prepare(Project()));
  // "sin(V)" is item 7 of the maths popup; the program is first replaced so the caret is known.
  Run({Act(DialogAction::Type, ItemProgram, "x = ;"), Act(DialogAction::Pick, ItemMath, {}, 7),
       Act(DialogAction::Pick, ItemOperators, {}, 3), kCancel});
  EXPECT_EQ(End(ItemProgram).text, "sin(V) * x = ;");
  EXPECT_EQ(End(ItemProgram).selectionStart, 9);
  EXPECT_EQ(End(ItemProgram).selectionEnd, 9);
}

TEST_F(Kinescript, ASyntaxErrorSelectsItsLineAndKeepsTheDialogOpen) {
  ASSERT_TRUE(Prepare(Project()));
  // The parser may stop past the last character (it reads the terminating zero): the selection
  // stays within the text.
  const struct {
    const char* program;
    const char* line;
  } cases[] = {{"a = 1;\rb = = 2;\rc = 3;", "b = = 2;"}, {"a = 1;\rb = ", "b = "}, {"a = 1;\rb = (1", "b = (1"}};
  for (const auto& c : cases) {
    Run({Act(DialogAction::Type, ItemProgram, c.program), kApply, kCancel});
    EXPECT_EQ(Selected(End(ItemProgram)), c.line) << c.program;
    EXPECT_LE(End(ItemProgram).selectionEnd, int32_t(std::strlen(c.program)));
  }
  EXPECT_EQ(Last().answer, 101);
  EXPECT_NE(End(ItemErrors).text, "No Errors");
  EXPECT_FALSE(End(ItemErrors).text.empty());
  for (int16_t item : {ItemFunctions, ItemMath, ItemOperators, ItemConstants}) EXPECT_TRUE(End(item).shown);
  for (int16_t item : {ItemApply, ItemCancel, ItemLoad, ItemSave}) EXPECT_TRUE(End(item).enabled);
  EXPECT_FALSE(End(ItemProgress).shown);
  EXPECT_TRUE(UndoNames().empty());
}

TEST_F(Kinescript, ARunTimeErrorSelectsTheFailingLine) {
  ASSERT_TRUE(Prepare(Project()));
  Run({Act(DialogAction::Type, ItemProgram, "a = 1;\rb = value(7, 3);\r"), kApply, kCancel});
  EXPECT_FALSE(End(ItemErrors).text.empty());
  EXPECT_EQ(Selected(End(ItemProgram)), "b = value(7, 3);");
  EXPECT_TRUE(UndoNames().empty());
}

// The stop is first asked for at the tenth sample; it empties the Errors field and commits nothing.
TEST_F(Kinescript, AStopEmptiesTheErrorsAndCommitsNothing) {
  ASSERT_TRUE(Prepare(Project()));
  ScriptAbort({1});
  Run({Act(DialogAction::Type, ItemRate, "10"), kApply, kCancel});
  EXPECT_EQ(End(ItemErrors).text, "");
  EXPECT_TRUE(UndoNames().empty());
  int polls = 0;
  for (const HostCall& c : CallLog()) polls += c.name == "AbortInQueue";
  EXPECT_EQ(polls, 1);
  EXPECT_TRUE(End(ItemApply).enabled);
}

// The step is the frame duration's scale over the rate, truncated: 5 a second at 10 frames a
// second gives 5 samples in one second; a rate the scale cannot step is refused with an alert, no
// program runs and the Errors field keeps what it showed.
TEST_F(Kinescript, TheStepIsTruncatedInTheFrameScaleAndARateBeyondItIsRefused) {
  struct Case {
    const char* rate;
    size_t keys;
  } cases[] = {{"5", 5}, {"3", 4}, {"10", 10}, {"20", 0}};  // 3 a second: every 3 frames
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    ASSERT_TRUE(Prepare(Project()));
    Run({Act(DialogAction::Pick, ItemLayer1, {}, 1), Act(DialogAction::Pick, ItemLayer2, {}, 2),
         Act(DialogAction::Type, ItemRate, c.rate), kApply, kCancel});
    if (c.keys == 0) {
      EXPECT_EQ(Last().answer, 101);
      EXPECT_EQ(Alerts(), std::vector<std::string>{
                              "The sample rate is too high: this composition samples at most 10 times per second."});
      EXPECT_EQ(Last().alerts, 1);
      EXPECT_EQ(End(ItemErrors).text, "No Errors");
      EXPECT_TRUE(End(ItemApply).enabled);
      EXPECT_TRUE(UndoNames().empty());
    } else {
      EXPECT_EQ(Last().answer, 100);
      EXPECT_EQ(StreamOf(SaveProject(), 3, 0).keys.size(), c.keys);
    }
  }
}

// Apply is the default button: a rate outside 0.1 to 99 is refused before the program runs, as
// the field's range has it and not rounded; the ends of the range are taken.
TEST_F(Kinescript, ApplyTakesOnlyARateWithinTheFieldsRange) {
  const struct {
    const char* rate;
    bool taken;
  } cases[] = {{"0", false}, {"0.05", false}, {"0.09999", false}, {"100", false}, {"99.0001", false},
               {"0.1", true},  {"99", true},    {"99.0000", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    ProjectValue p = Project();
    p.comps[0].frameDuration = {1, 100};  // a scale that steps 99 a second
    ASSERT_TRUE(Prepare(p));
    Run({Act(DialogAction::Type, ItemRate, c.rate), kApply, kCancel});
    if (c.taken) {
      EXPECT_EQ(Last().answer, 100);
      EXPECT_TRUE(Last().refused.empty());
      EXPECT_EQ(UndoNames(), std::vector<std::string>{"Kinescript"});
    } else {
      EXPECT_EQ(Last().answer, 101);
      EXPECT_EQ(Last().refused, std::vector<std::string>{"\"Sample at\" field (item 17) takes 0.1 to 99, not \"" +
                                                         std::string(c.rate) + "\""});
      EXPECT_TRUE(UndoNames().empty());
      EXPECT_EQ(End(ItemErrors).text, "No Errors") << "no program ran";
      EXPECT_TRUE(Alerts().empty());
    }
  }
}

TEST_F(Kinescript, TheTextIsKeptAtEveryApplyAndOptionCancelRestoresTheExample) {
  ASSERT_TRUE(Prepare(Project()));
  Run({Act(DialogAction::Type, ItemProgram, "a = ;"), kApply, kCancel});
  Run({kCancel});
  EXPECT_EQ(Entry(ItemProgram).text, "a = ;") << "kept after Cancel";
  Run({Act(DialogAction::Escape, 0, {}, 0, kOptionKey), kCancel});
  EXPECT_EQ(Last().answer, 101);
  EXPECT_EQ(End(ItemProgram).text.size(), 644u) << "option+Cancel restored the example";
  EXPECT_EQ(Last().atEnd.size(), 29u);
}

TEST_F(Kinescript, SaveAndLoadTheProgramBytesAsTheyAre) {
  ASSERT_TRUE(Prepare(Project()));
  const std::string base = TempPath("prog");
  const std::string program = "a = 1;\rb = 2;\r";
  // Save proposes "Untitled.KS" and the chosen name gets ".KS" once.
  Run({Act(DialogAction::Type, ItemProgram, program), Act(DialogAction::Set, ItemSave, "1"),
       Act(DialogAction::Key, 0, "s", 0, kCommandKey), kCancel},
      {base, base + ".ks"});
  ASSERT_EQ(FileRequests().size(), 2u);
  EXPECT_EQ(FileRequests()[0].kind, 5);
  EXPECT_EQ(FileRequests()[0].prompt, "Save script as:");
  EXPECT_EQ(FileRequests()[0].name, "Untitled.KS");
  EXPECT_EQ(FileRequests()[1].name, base + ".KS") << "the next Save proposes the name saved";
  EXPECT_EQ(Slurp(base + ".KS"), program);
  EXPECT_EQ(Slurp(base + ".ks"), program);
  // Load takes the file as it is, CR LF included; command-O clicks Load...
  const std::string crlf = TempPath("crlf.KS");
  std::ofstream(crlf, std::ios::binary) << "x = 1;\r\ny = 2;\r\n";
  Run({Act(DialogAction::Set, ItemLoad, "1"), kCancel}, {""});
  EXPECT_EQ(FileRequests()[2].kind, 6);
  EXPECT_EQ(FileRequests()[2].typeFilter, "TXT");
  EXPECT_EQ(FileRequests()[2].extensionFilter, "KS");
  EXPECT_EQ(End(ItemProgram).text, Entry(ItemProgram).text) << "the cancelled load changed nothing";
  Run({Act(DialogAction::Key, 0, "o", 0, kCommandKey), kCancel}, {crlf});
  EXPECT_EQ(End(ItemProgram).text, "x = 1;\r\ny = 2;\r\n");
  EXPECT_EQ(Last().answer, 101);
  // A reopened dialog proposes "Untitled" again.
  Run({Act(DialogAction::Set, ItemSave, "1"), kCancel});
  EXPECT_EQ(FileRequests().back().name, "Untitled.KS");
  for (const std::string& f : {base + ".KS", base + ".ks", crlf}) std::remove(f.c_str());
}

// A program file loaded with any line ends (those written here end in LF) shows the line of its
// error and selects that line, halt's line too, with nothing around it; saved again, the file
// holds the bytes it was loaded from.
TEST_F(Kinescript, ALoadedProgramSelectsTheLineOfItsStopWhateverEndsItsLines) {
  ASSERT_TRUE(Prepare(Project()));
  const struct {
    const char* name;
    const char* ends[3];  // after the first three lines
  } forms[] = {{"LF", {"\n", "\n", "\n"}},
               {"CR LF", {"\r\n", "\r\n", "\r\n"}},
               {"CR", {"\r", "\r", "\r"}},
               {"mixed", {"\n", "\r\n", "\r"}}};
  const struct {
    const char* third;
    const char* errors;
  } rows[] = {{"c = 1 / 0;", "line 3: Illegal divide by zero\r"},
              {"c = = 2;", "Syntax Error at line 3 near '=':\r  Improper expression.\r"},
              {"c = halt();", ""}};
  const std::string path = TempPath("ends.KS"), saved = TempPath("saved");
  for (const auto& f : forms)
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(f.name) + ": " + r.third);
      const std::string program =
          std::string("a = 1;") + f.ends[0] + "b = 2;" + f.ends[1] + r.third + f.ends[2] + "d = 4;";
      std::ofstream(path, std::ios::binary) << program;
      Run({Act(DialogAction::Set, ItemLoad, "1"), kApply, Act(DialogAction::Set, ItemSave, "1"), kCancel},
          {path, saved});
      EXPECT_EQ(End(ItemErrors).text, r.errors);
      EXPECT_EQ(Selected(End(ItemProgram)), r.third);
      EXPECT_EQ(Slurp(saved + ".KS"), program) << "saved as loaded";
    }
  std::remove(path.c_str());
  std::remove((saved + ".KS").c_str());
}

// A file longer than the program pane is refused before it is read, with an alert giving its size
// and the limit: the dialog stays open with the text it had, which Apply then runs. A file of
// exactly the pane's length loads.
TEST_F(Kinescript, AFileBeyondThePaneIsRefusedWithAnAlertAndTheTextStays) {
  ASSERT_TRUE(Prepare(Project()));
  const std::string big = TempPath("big.KS"), full = TempPath("full.KS");
  std::ofstream(big, std::ios::binary) << std::string(4097, 'a');
  std::ofstream(full, std::ios::binary) << std::string(4096, ' ');
  const CallOutcome out = Run({Act(DialogAction::Type, ItemProgram, "n = 1;"), Act(DialogAction::Set, ItemLoad, "1"),
                               kApply, kCancel},
                              {big});
  EXPECT_EQ(out.failure, 0);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"The program file holds 4097 bytes; the program text takes at most 4096."});
  bool read = false;
  for (const HostCall& c : CallLog())
    read |= c.name == "FILE_NRead" || c.args.find("Equation Buffer") != std::string::npos;
  EXPECT_FALSE(read);
  EXPECT_EQ(End(ItemProgram).text, "n = 1;") << "the text the user had";
  EXPECT_EQ(Last().answer, 100) << "the dialog stayed open and Apply ran that text";
  Run({Act(DialogAction::Set, ItemLoad, "1"), kCancel}, {full});
  EXPECT_EQ(End(ItemProgram).text.size(), 4096u);
  EXPECT_EQ(Alerts().size(), 1u);
  std::remove(big.c_str());
  std::remove(full.c_str());
}

// Each text has its vertical bar just right of it, 3 pixels taller above and below, with the text
// as its panorama. A long program shows the line of its error: a syntax error's and a run-time
// error's, the least scroll bringing it into the 151-pixel pane (14 pixels a line).
TEST_F(Kinescript, ALongProgramShowsTheLineOfItsError) {
  ASSERT_TRUE(Prepare(Project()));
  Run({kCancel});
  std::vector<std::string> bars;
  for (const HostCall& c : CallLog())
    if (c.name == "CScrollPane::IScrollPane") bars.push_back(c.args);
  EXPECT_EQ(bars, (std::vector<std::string>{"16, 157, 446, 26, 5, 5, 0, 1, 0", "16, 54, 446, 282, 5, 5, 0, 1, 0"}));
  const struct {
    int line;  // from 1
    const char* text;
  } cases[] = {{30, "b = = 2;"}, {38, "b = value(7, 3);"}, {2, "b = = 2;"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string program;
    for (int line = 1; line <= 40; ++line) program += (line == c.line ? std::string(c.text) : "a = 1;") + "\r";
    Run({Act(DialogAction::Type, ItemProgram, program), kApply, kCancel});
    EXPECT_EQ(Selected(End(ItemProgram)), c.text);
    const int32_t top = End(ItemProgram).scrollTop, lineTop = (c.line - 1) * 14;
    EXPECT_EQ(top, std::max(0, lineTop + 14 - 151)) << "the least scroll";
    EXPECT_EQ(End(ItemErrors).scrollTop, 0);
  }
}

// Before the first sample the word popups go, the progress bar comes, and the dialog's window is
// drawn anew to show it.
TEST_F(Kinescript, TheWindowIsDrawnAnewWhenTheSamplingStarts) {
  ASSERT_TRUE(Prepare(Project()));
  Run({Act(DialogAction::Type, ItemProgram, "a = value(1, 3);"), kApply});
  ASSERT_EQ(Last().answer, 100);
  std::vector<std::string> steps;
  for (const HostCall& c : CallLog()) {
    if (c.name == "CView::Hide" || c.name == "CView::Show" || c.name == "CWindowPlus::Update") steps.push_back(c.name);
    if (c.name == "BEE_StreamLookup" && !steps.empty() && steps.back() != "sample") steps.push_back("sample");
  }
  const std::vector<std::string> expected = {"CView::Hide", "CView::Hide", "CView::Hide", "CView::Hide",
                                             "CView::Show", "CWindowPlus::Update", "sample"};
  const auto at = std::search(steps.begin(), steps.end(), expected.begin(), expected.end());
  EXPECT_NE(at, steps.end()) << "the popups hidden, the bar shown and the window drawn before the samples";
}

TEST_F(Kinescript, OkRemembersThePopupChoicesOfTheComposition) {
  ASSERT_TRUE(Prepare(Project()));
  Run({Act(DialogAction::Pick, ItemLayer2, {}, 2), Act(DialogAction::Pick, ItemProperty2, {}, 5),
       Act(DialogAction::Pick, ItemChannel2, {}, 3), Act(DialogAction::Pick, ItemLayer1, {}, 1), kApply});
  ASSERT_EQ(Last().answer, 100);
  Run({kCancel});
  EXPECT_EQ(Entry(ItemLayer1).value, 1);
  EXPECT_EQ(Entry(ItemLayer2).value, 2);
  EXPECT_EQ(Entry(ItemProperty2).value, 5);
  EXPECT_EQ(Entry(ItemChannel2).value, 3);
  EXPECT_EQ(Entry(ItemErrors).text, "No Errors");
}

// Failures of the run's own steps end the run with the controls restored and pass nothing on; a
// failed commit says so; every other failure reaches the host's frame. Nothing leaks, and the
// project is as before unless the program was committed (a partial commit is one undo step).
TEST_F(Kinescript, FailureSweepOverTheCommand) {
  const ProjectValue before = Project();
  ASSERT_TRUE(Prepare(before));
  const std::string path = TempPath("sweep.KS");
  const std::vector<DialogAction> answers = {Act(DialogAction::Set, ItemSave, "1"),
                                             Act(DialogAction::Set, ItemLoad, "1"),
                                             Act(DialogAction::Pick, ItemLayer1, {}, 1),
                                             Act(DialogAction::Pick, ItemLayer2, {}, 2), kApply, kCancel};
  ASSERT_EQ(Run(answers, {path, path}).failure, 0);
  ASSERT_EQ(Last().answer, 100);
  const int32_t calls = FallibleCallCount();
  ASSERT_GT(calls, 100);
  for (int32_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE(k);
    LoadProject(before);
    ResetDialogRuntime();
    ScriptDialog(5010, answers);
    ScriptFileDialogs({path, path});
    ClearCallLog();
    InjectFailure(k, 0x7777);
    const CallOutcome out = module_->DoCommand(command_);
    ClearInjection();
    std::string failed;
    for (const HostCall& c : CallLog())
      if (c.args.find("-> injected") != std::string::npos) failed = c.name;
    if (failed.empty()) break;  // the text kept by the first run is not allocated again
    // No dialog object is the host's out-of-memory; no block for a loaded file is error 4.
    const int32_t expected = failed == "CObject::operator new" ? kHostErrMemory
                             : failed == "U_AllocateHandleClear" ? 4 : 0x7777;
    EXPECT_TRUE(out.failure == 0 || out.failure == expected) << failed << " " << out.failure;
    EXPECT_TRUE(out.problems.empty()) << failed << ": " << out.problems.front();
    EXPECT_FALSE(GroupOpen());
    EXPECT_EQ(LiveDialogObjects(), 0);
    EXPECT_EQ(ModuleOwnership().lists, 0);
    EXPECT_EQ(ModuleOwnership().files, 0);
    const bool committed = !DialogHistory().empty() && Last().answer == 100;
    if (out.failure == 0 && !committed && !DialogHistory().empty()) {
      EXPECT_TRUE(End(ItemApply).enabled) << failed;
      EXPECT_TRUE(End(ItemMath).shown) << failed;
      EXPECT_FALSE(End(ItemProgress).shown) << failed;
      if (!UndoNames().empty()) {
        EXPECT_NE(End(ItemErrors).text.find("could not all be written"), std::string::npos);
      }
    }
    if (!committed) {
      if (!UndoNames().empty()) {
        EXPECT_TRUE(Undo());
      }
      EXPECT_EQ(SaveProject(), before) << failed;
    }
  }
  std::remove(path.c_str());
}

TEST_F(Kinescript, NoMemoryForTheKeptTextEndsTheRunWithTheControlsBack) {
  ASSERT_TRUE(Prepare(Project()));
  ScriptDialog(5010, {kApply, kCancel});
  InjectFailure(1, kHostErrMemory, "U_AllocateHandleClear");
  const CallOutcome out = module_->DoCommand(command_);
  ClearInjection();
  EXPECT_EQ(out.failure, 0);
  EXPECT_EQ(Last().answer, 101);
  EXPECT_TRUE(End(ItemApply).enabled);
  EXPECT_TRUE(UndoNames().empty());
  Run({kCancel});
  EXPECT_EQ(Entry(ItemProgram).text.size(), 644u) << "nothing was kept";
}


// A commit failing inside the group says so in the Errors field; what it replaced is one undo step.
TEST_F(Kinescript, AFailedCommitIsToldAndStaysOneUndoStep) {
  const ProjectValue before = Project();
  ASSERT_TRUE(Prepare(before));
  ScriptDialog(5010, {Act(DialogAction::Pick, ItemLayer1, {}, 1), Act(DialogAction::Pick, ItemLayer2, {}, 2),
                      kApply, kCancel});
  InjectFailure(2, 0x7777, "BEE_DoCommand");  // the first clears the selection, the second replaces
  const CallOutcome out = module_->DoCommand(command_);
  ClearInjection();
  EXPECT_EQ(out.failure, 0);
  EXPECT_TRUE(out.problems.empty());
  EXPECT_EQ(Last().answer, 101);
  EXPECT_EQ(End(ItemErrors).text, "The keyframes could not all be written (error 30583).");
  EXPECT_TRUE(End(ItemApply).enabled);
  EXPECT_LE(UndoNames().size(), 1u);
  if (!UndoNames().empty()) {
    EXPECT_TRUE(Undo());
  }
  EXPECT_EQ(SaveProject(), before);
}

}  // namespace
}  // namespace orv::test
