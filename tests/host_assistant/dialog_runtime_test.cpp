// SPDX-License-Identifier: MIT
// The class library's dialogs: panes built from resources, the dependency mechanism, and the
// scripted modal loop that refuses what a person could not do and never waits.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>

#include "classlib/dialog_runtime.h"
#include "classlib/dialog_state.h"
#include "classlib/window_host.h"
#include "dialog_frame.h"
#include "dialog_resources.h"
#include "host_state.h"
#include "toolbox.h"
#include "window_fixture.h"

namespace orv::test {
namespace {

using namespace orv::gp;
using namespace orv::host::assist;

constexpr int16_t kId = 200;
constexpr rsrc::Dlog kDlog{{10, 10, 300, 400}, 5, 0, 0, kId, "Probe"};
constexpr std::array<rsrc::DitlItem, 13> kDitl{{
    {{250, 300, 270, 360}, rsrc::kButton, "OK#100"},
    {{250, 200, 270, 260}, rsrc::kButton, "Cancel#101"},
    {{10, 10, 26, 40}, rsrc::kEditText, "10\r@#1#99# JC L2"},
    {{10, 50, 26, 200}, rsrc::kEditText, std::string_view("a\0b\r@Fa L8", 10)},  // a zero byte inside
    {{40, 10, 100, 200}, rsrc::kStaticText, "@rg"},
    {{45, 15, 60, 100}, rsrc::kRadio, "A"},
    {{70, 15, 85, 100}, rsrc::kRadio, "B"},
    {{110, 10, 130, 200}, rsrc::kStaticText, "@*300"},
    {{140, 15, 155, 100}, rsrc::kRadio, "C outside"},
    {{160, 15, 175, 100}, rsrc::kCheckBox, "Check"},
    {{250, 100, 270, 160}, rsrc::kButton | rsrc::kDisabled, "Later#102"},
    {{250, 10 + rsrc::kHidden, 270, 60 + rsrc::kHidden}, rsrc::kButton, "Hidden#103"},
    {{200, 10, 212, 210}, rsrc::kStaticText | rsrc::kDisabled, "@Thermo"},
}};
constexpr std::string_view kMenuItems[] = {"Red", "Green && Blue"};
constexpr rsrc::Mnuu kMenu{" ", kMenuItems};

template <size_t N>
host::Resource Make(const char* type, int32_t id, const std::array<uint8_t, N>& bytes) {
  return {type, id, rsrc::kLanguage, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

struct Change {
  CCollaborator* provider;
  int32_t reason;
  int32_t value;
};

class ProbeDialog : public CDirDLOG {
 public:
  void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override {
    const int32_t value = reason == kReasonPopupChoice ? *static_cast<int32_t*>(info) : *static_cast<int16_t*>(info);
    changes.push_back({provider, reason, value});
    CDirDLOG::ProviderChanged(provider, reason, info);
  }
  // OK refused with an alert, the dialog staying open, as a module refuses what it cannot apply.
  void DoCommand(int32_t command) override {
    if (command == kOkCommand && alertOnOk) return ErrorAlert(0, "Not now.");
    CDirDLOG::DoCommand(command);
  }
  std::vector<Change> changes;
  bool alertOnOk = false;
};

class Dialogs : public testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    ResetDialogRuntime();
    file_ = NewResFile({Make("DLOG", kId, rsrc::BuildDlog<kDlog>()), Make("DITL", kId, rsrc::BuildDitl<kDitl>()),
                        Make("MNUU", 300, rsrc::BuildMnuu<kMenu>())});
    uint8_t created = 0;
    ASSERT_EQ(FILE_OpenResFile(1, &created, file_), 0);
    UseResFile((*file_)->refNum);
  }
  void TearDown() override {
    FILE_CloseResFile(file_);
    DisposeResFile(file_);
    ResetHost();
    ResetDialogRuntime();
  }
  ProbeDialog* Open() {
    auto* d = new ProbeDialog;
    d->IDirDLOG(kId, gNib);
    return d;
  }
  ResFileH file_ = nullptr;
};

// The slot of a virtual operation: a pointer to a virtual member holds 1 + its byte offset in the
// virtual table (i386 Itanium ABI).
template <class F>
int32_t Slot(F member) {
  int32_t raw = 0;
  std::memcpy(&raw, &member, sizeof raw);
  return (raw - 1) / int32_t(sizeof(void*));
}

// A script holds each answer packed (an answers file may hold millions) and gives every field of
// it back, texts of any length included, in order.
TEST(DialogScripts, AnswersComeBackAsGiven) {
  const std::vector<DialogAction> given = {
      {DialogAction::Set, 3, "2"},
      {DialogAction::Type, 12, ""},
      {DialogAction::Pick, 7, "", 5},
      {DialogAction::Click, 255, "", 0, 0x0800},
      {DialogAction::Type, 4, std::string(300, 'x') + "\r end"},
      {DialogAction::Key, 0, "."},
      {DialogAction::Return},
  };
  DialogScript script(given);
  script.SetItem(1, 13);
  ASSERT_EQ(script.size(), given.size());
  for (size_t i = 0; i < given.size(); ++i) {
    SCOPED_TRACE(i);
    const DialogAction a = script[i];
    EXPECT_EQ(a.kind, given[i].kind);
    EXPECT_EQ(a.item, i == 1 ? 13 : given[i].item);
    EXPECT_EQ(a.text, given[i].text);
    EXPECT_EQ(a.value, given[i].value);
    EXPECT_EQ(a.modifiers, given[i].modifiers);
  }
}

TEST(DialogClasses, VirtualOperationsSitInTheHostsSlots) {
  const struct Row {
    const char* name;
    int32_t slot, expected;
  } rows[] = {
      {"MemberOf", Slot(&AssistantDialog::MemberOf), 0},
      {"Dispose", Slot(&AssistantDialog::Dispose), 2},
      {"Lock", Slot(&AssistantDialog::Lock), 3},
      {"DependUpon", Slot(&AssistantDialog::DependUpon), 4},
      {"BroadcastChange", Slot(&AssistantDialog::BroadcastChange), 6},
      {"ProviderChanged", Slot(&AssistantDialog::ProviderChanged), 7},
      {"RemoveProvider", Slot(&AssistantDialog::RemoveProvider), 11},
      {"Notify", Slot(&AssistantDialog::Notify), 12},
      {"DoKeyDown", Slot(&AssistantDialog::DoKeyDown), 14},
      {"DoCommand", Slot(&AssistantDialog::DoCommand), 17},
      {"DoAppleEvent", Slot(&AssistantDialog::DoAppleEvent), 21},
      {"AddDirector", Slot(&AssistantDialog::AddDirector), 22},
      {"Close", Slot(&AssistantDialog::Close), 29},
      {"Activate", Slot(&AssistantDialog::Activate), 30},
      {"FindViewByID", Slot(&AssistantDialog::FindViewByID), 38},
      {"DoModalDialog", Slot(&AssistantDialog::DoModalDialog), 39},
      {"GetEditText", Slot(&AssistantDialog::GetEditText), 43},
      {"GetRadioGroupPane", Slot(&AssistantDialog::GetRadioGroupPane), 48},
      {"GetButton", Slot(&AssistantDialog::GetButton), 54},
      {"EnableTheMenus", Slot(&AssistantDialog::EnableTheMenus), 56},
      {"RunDialog", Slot(&AssistantDialog::RunDialog), 57},
  };
  for (const Row& r : rows) EXPECT_EQ(r.slot, r.expected) << r.name;
}

TEST_F(Dialogs, PanesFollowTheItemsAndTheirTexts) {
  ProbeDialog* d = Open();
  ASSERT_NE(d->GetNumText(3), nullptr);
  EXPECT_EQ(d->GetNumText(3)->Minimum(), 1);
  EXPECT_EQ(d->GetNumText(3)->Maximum(), 99);
  EXPECT_FALSE(d->GetNumText(3)->Decimals());
  EXPECT_EQ(d->GetNumText(4), nullptr);  // a plain text field is no number field
  ASSERT_NE(d->GetEditText(4), nullptr);
  // A text holding a zero byte is the pane's whole, its length counting every byte.
  EXPECT_EQ(std::string(*d->GetEditText(4)->GetTextHandle(), size_t(d->GetEditText(4)->GetLength())),
            std::string("a\0b", 3));
  CRadioGroupPane* group = d->GetRadioGroupPane(5);
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->IsMember(6));
  EXPECT_TRUE(group->IsMember(7));
  EXPECT_FALSE(group->IsMember(9));  // outside the group's rectangle
  group->SetSelectedItem(9);           // not a member: nothing changes
  EXPECT_EQ(group->GetSelectedItem(), 0);
  group->SetSelectedItem(7);
  EXPECT_EQ(group->GetSelectedItem(), 7);
  EXPECT_EQ(d->GetRadioButton(7)->GetValue(), 1);
  EXPECT_EQ(d->GetRadioButton(6)->GetValue(), 0);
  CPopupPanePlus* popup = d->GetPopupPanePlus(8);
  ASSERT_NE(popup, nullptr);
  MenuHandle menu = popup->GetPopupMenu()->GetMacMenu();
  EXPECT_EQ(CountMItems(menu), 2);
  popup->SelectMenuItem(3);  // beyond the menu: refused
  EXPECT_EQ(popup->GetCheckedItem(), 0);
  popup->SelectMenuItem(2);
  uint8_t text[256];
  CopyC2P("Yellow", text);
  _AppendMenu(menu, text);
  SetMenuItemText(menu, 1, text);
  _DeleteMenuItem(menu, 3);
  _DeleteMenuItem(menu, 2);
  popup->SetComboBox();  // the choice no longer exists
  EXPECT_EQ(popup->GetCheckedItem(), 0);
  EXPECT_EQ(MenuItemsOf(menu), std::vector<std::string>{"Yellow"});
  EXPECT_EQ(d->GetButton(3), nullptr);
  EXPECT_FALSE(d->GetButton(11)->IsEnabled());
  EXPECT_FALSE(d->GetButton(12)->IsShown());
  EXPECT_GT(LiveDialogObjects(), 12);
  d->Dispose();
  EXPECT_EQ(LiveDialogObjects(), 0);
}

// The dialog is a window of the "DLOG"'s size, each pane a view of it at its item's rectangle. An
// update draws the shown panes, not the hidden ones; a progress bar on the screen shows a new value
// at once.
TEST_F(Dialogs, TheDialogIsAWindowWithItsPanesAtTheirItems) {
  ProbeDialog* d = Open();
  auto* window = static_cast<CWindowPlus*>(d->GetWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->WindowFrame(), (orv::Rect16{0, 0, 290, 390}));
  EXPECT_EQ(d->FindViewByID(1)->WindowFrame(), (orv::Rect16{250, 300, 270, 360}));
  EXPECT_EQ(d->FindViewByID(12)->WindowFrame(), (orv::Rect16{250, 10, 270, 60})) << "the hidden offset removed";
  EXPECT_TRUE(OpenWindows().empty()) << "a modal dialog is none of the open windows";
  auto pixel = [&](int h, int v) {
    window->Prepare();
    return orv::toolbox::PortPixel(window->Port(), h, v);
  };
  auto inked = [&](const orv::Rect16& r) {
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h)
        if (pixel(h, v) != 0xFFFFFFFF) return true;
    return false;
  };
  auto* bar = static_cast<CProgressPane*>(d->FindViewByID(13));
  bar->Hide();
  ScriptDialog(kId, {{DialogAction::Type, 4, "abc"}, {DialogAction::Escape}});
  d->DoModalDialog(kOkCommand);
  window->Update();
  EXPECT_EQ(pixel(330, 250), 0xFF000000u) << "the OK button's frame";
  EXPECT_TRUE(inked({10, 50, 26, 200})) << "the text typed";
  EXPECT_FALSE(inked({250, 10, 270, 60})) << "the hidden button";
  EXPECT_FALSE(inked({200, 10, 212, 210})) << "the hidden bar";
  bar->Show();
  bar->SetProgressValue(1, 4);
  EXPECT_TRUE(inked({201, 11, 211, 60})) << "a quarter filled";
  EXPECT_FALSE(inked({201, 61, 211, 209}));
  d->Dispose();
  EXPECT_EQ(LiveDialogObjects(), 0);
}

// A whole session of answers: refusals are logged, changes reach the dialog, and only an in-range
// number lets OK end it.
TEST_F(Dialogs, ScriptedAnswersAreCheckedAsAPersonsWouldBe) {
  ProbeDialog* d = Open();
  using A = DialogAction;
  ScriptDialog(kId, {
                        {A::Click, 11},               // disabled
                        {A::Click, 12},               // hidden
                        {A::Click, 9},                // a radio button outside the group: turns on alone
                        {A::Click, 6},                // radio A
                        {A::Pick, 8, "", 2},          // "Green & Blue"
                        {A::Pick, 8, "", 3},          // no such entry
                        {A::Type, 3, "123"},          // longer than 2
                        {A::Type, 3, "5.5"},          // no decimals
                        {A::Type, 3, "0"},            // accepted, out of range
                        {A::Type, 4, "far too long"}, // longer than 8
                        {A::Set, 10, "1"},            // check box on
                        {A::Set, 10, "1"},            // already on: no click
                        {A::Return},                  // refused: 0 is outside 1 ... 99
                        {A::Set, 3, "42"},
                        {A::Return},
                        {A::Click, 2},  // never reached: the dialog has ended
                    });
  const int32_t answer = d->DoModalDialog(100);
  EXPECT_EQ(answer, 100);
  ASSERT_EQ(DialogHistory().size(), 1u);
  const DialogRecord& r = DialogHistory()[0];
  EXPECT_FALSE(r.unanswered);
  ASSERT_EQ(r.refused.size(), 7u);
  EXPECT_NE(r.refused[0].find("disabled"), std::string::npos);
  EXPECT_NE(r.refused[1].find("hidden"), std::string::npos);
  EXPECT_NE(r.refused[2].find("no such entry"), std::string::npos);
  EXPECT_NE(r.refused[3].find("typing \"123\" into item 3: the field holds at most 2 characters, the text has 3"),
            std::string::npos);
  EXPECT_NE(r.refused[4].find("typing \"5.5\" into item 3: the field holds at most 2 characters"), std::string::npos);
  EXPECT_NE(r.refused[5].find("the field holds at most 8 characters, the text has 12"), std::string::npos);
  EXPECT_EQ(r.refused[6], "the field (item 3) takes 1 to 99, not \"0\"");
  EXPECT_EQ(r.unusedAnswers, 1);  // the click after the OK that ended it
  EXPECT_EQ(d->GetNumText(3)->GetDoubleValue(), 42);
  EXPECT_EQ(d->GetRadioGroupPane(5)->GetSelectedItem(), 6);
  EXPECT_EQ(d->GetRadioButton(9)->GetValue(), 1);
  EXPECT_EQ(d->GetCheckBox(10)->GetValue(), 1);
  EXPECT_EQ(d->GetPopupPanePlus(8)->GetCheckedItem(), 2);
  ASSERT_EQ(d->changes.size(), 4u);
  EXPECT_EQ(d->changes[1].provider, d->GetRadioButton(6));
  EXPECT_EQ(d->changes[1].reason, kReasonControlValue);
  EXPECT_EQ(d->changes[1].value, 1);
  EXPECT_EQ(d->changes[2].provider, d->GetPopupPanePlus(8));
  EXPECT_EQ(d->changes[2].reason, kReasonPopupChoice);
  EXPECT_EQ(d->changes[2].value, 300 << 16 | 2);
  // The snapshot was taken at entry, before any answer.
  EXPECT_EQ(r.atEntry[2].text, "10");
  EXPECT_EQ(r.atEntry[7].popupItems, (std::vector<std::string>{"Red", "Green & Blue"}));
  EXPECT_EQ(r.atEntry[9].value, 0);
  d->Dispose();
  EXPECT_EQ(LiveDialogObjects(), 0);
}

// A dialog that runs its default command itself and then ends with OK, as a module may: the
// command never reaches the director's check, so the default is held back before it is sent.
class SelfRunningDialog : public ProbeDialog {
 public:
  static constexpr int32_t kRun = 500;
  void DoCommand(int32_t command) override {
    if (command != kRun) return CDirDLOG::DoCommand(command);
    ran.push_back(GetNumText(3)->GetTextCString());
    CDirDLOG::DoCommand(kOkCommand);
  }
  std::vector<std::string> ran;
};

TEST_F(Dialogs, ADefaultCommandTheModuleRunsItselfWaitsForItsNumbersInRange) {
  using A = DialogAction;
  const struct {
    const char* typed;
    bool byButton;  // the default is a button's command, or no button carries it
    bool taken;
  } cases[] = {{"0", true, false}, {"1", true, true}, {"99", true, true}, {"0", false, false}, {"99", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.byButton ? " by the button" : " with no button"));
    ResetDialogRuntime();
    auto* d = new SelfRunningDialog;
    d->IDirDLOG(kId, gNib);
    if (c.byButton) d->GetButton(1)->SetClickCmd(SelfRunningDialog::kRun);
    ScriptDialog(kId, {{A::Type, 3, c.typed}, {A::Return}, {A::Escape}});
    EXPECT_EQ(d->DoModalDialog(SelfRunningDialog::kRun), c.taken ? kOkCommand : kCancelCommand);
    const DialogRecord& r = DialogHistory().at(0);
    if (c.taken) {
      EXPECT_EQ(d->ran, std::vector<std::string>{c.typed});
      EXPECT_TRUE(r.refused.empty());
    } else {
      EXPECT_TRUE(d->ran.empty()) << "the module ran its command on a number out of range";
      EXPECT_EQ(r.refused, std::vector<std::string>{"the field (item 3) takes 1 to 99, not \"0\""});
    }
    d->Dispose();
  }
  EXPECT_EQ(LiveDialogObjects(), 0);
}

// The front end's answers: popups by entry text (case ignored), check boxes by 0 or 1 only, and
// the first refused answer ends the dialog cancelled, the answers after it unrun.
TEST_F(Dialogs, AFrontEndsRefusedAnswerEndsTheDialog) {
  using A = DialogAction;
  const struct Row {
    const char* name;
    DialogAction answer;
    const char* refusal;  // nullptr: taken
  } rows[] = {
      {"entry by text", {A::Set, 8, "green & BLUE"}, nullptr},
      {"entry by number", {A::Set, 8, "1"}, nullptr},
      {"no such entry", {A::Set, 8, "Blue"}, "no such entry (it has \"Red\", \"Green & Blue\")"},
      {"check box by 1", {A::Set, 10, "1"}, nullptr},
      {"check box by a word", {A::Set, 10, "yes"}, "it takes 0 or 1"},
      {"disabled button", {A::Set, 11, "1"}, "disabled"},
      {"field refuses text", {A::Set, 3, "ab"}, "the field takes only a whole number"},
      {"field too short for the text", {A::Set, 3, "abc"}, "the field holds at most 2 characters, the text has 3"},
      {"no such item", {A::Set, 40, "1"}, "no such item"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetDialogRuntime();
    SetRefusalEndsDialog(true);
    ProbeDialog* d = Open();
    ScriptDialog(kId, {row.answer, {A::Set, 3, "42"}, {A::Return}});
    const int32_t answer = d->DoModalDialog(kOkCommand);
    const DialogRecord& r = DialogHistory().back();
    if (!row.refusal) {
      EXPECT_EQ(answer, kOkCommand);
      EXPECT_TRUE(r.refused.empty()) << r.refused.front();
      EXPECT_EQ(d->GetNumText(3)->GetDoubleValue(), 42);
    } else {
      EXPECT_EQ(answer, kCancelCommand);
      ASSERT_EQ(r.refused.size(), 1u);
      EXPECT_NE(r.refused[0].find(row.refusal), std::string::npos) << r.refused[0];
      EXPECT_EQ(d->GetNumText(3)->GetDoubleValue(), 10) << "an answer after the refusal ran";
    }
    d->Dispose();
  }
  EXPECT_EQ(LiveDialogObjects(), 0);
  ResetDialogRuntime();
  EXPECT_FALSE(RefusalEndsDialog());
}

// The module's alert is the front end's refusal too: the answers after it are not run (they were
// meant for a dialog that went on), and the dialog is cancelled. Without the front end's rule the
// answers go on, as a person may go on after an alert.
TEST_F(Dialogs, AnAlertEndsTheFrontEndsAnswers) {
  using A = DialogAction;
  for (const bool frontEnd : {true, false}) {
    SCOPED_TRACE(frontEnd ? "front end" : "tests' script");
    ResetWindowState();  // the alerts and the refusal (the host's reset does it too)
    ResetDialogRuntime();
    SetRefusalEndsDialog(frontEnd);
    ProbeDialog* d = Open();
    d->alertOnOk = true;
    ScriptDialog(kId, {{A::Set, 3, "42"}, {A::Return}, {A::Set, 3, "7"}, {A::Return}});
    EXPECT_EQ(d->DoModalDialog(kOkCommand), kCancelCommand);
    const DialogRecord& r = DialogHistory().back();
    EXPECT_TRUE(r.unanswered);
    EXPECT_EQ(FirstRefusal().words, "Not now.");
    EXPECT_TRUE(FirstRefusal().alert);
    if (frontEnd) {
      EXPECT_TRUE(r.stoppedByModule);
      EXPECT_EQ(r.unusedAnswers, 2);
      EXPECT_EQ(r.alerts, 1);
      EXPECT_EQ(d->GetNumText(3)->GetDoubleValue(), 42) << "an answer after the alert ran";
    } else {
      EXPECT_FALSE(r.stoppedByModule);
      EXPECT_EQ(r.alerts, 2);
      EXPECT_EQ(d->GetNumText(3)->GetDoubleValue(), 7);
    }
    d->Dispose();
  }
  EXPECT_EQ(LiveDialogObjects(), 0);
}

// An alert says its error in words: the failure the host answered with that code (the first
// refusal, kept), else what the code means; never an empty text.
TEST_F(Dialogs, AnAlertWithoutAMessageSaysItsErrorInWords) {
  NoteHostFailure(kHostErrIO, "frame 3 of the footage (from 0): plate/0003.png: not a PNG file");
  ErrorAlert(kHostErrIO, "");
  ErrorAlert(kHostErrMemory, nullptr);
  ErrorAlert(kHostErrIO, "Disk full.");
  ErrorAlert(0, "");
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"-36: frame 3 of the footage (from 0): plate/0003.png: not a PNG file",
                                                "-108: there is not enough memory", "-36: Disk full.",
                                                "the module gave no message"}));
  EXPECT_EQ(FirstRefusal().words, "frame 3 of the footage (from 0): plate/0003.png: not a PNG file");
  EXPECT_FALSE(FirstRefusal().alert);
  ResetWindowState();
  EXPECT_TRUE(FirstRefusal().words.empty());
  EXPECT_TRUE(Alerts().empty());
}

// Nothing waits: no script, or one that never ends the dialog, cancels it and is reported.
TEST_F(Dialogs, AnUnansweredDialogIsCancelledAndReported) {
  const struct Row {
    const char* name;
    bool scripted;
    std::vector<DialogAction> script;
    bool unanswered;
    const char* problem;
  } rows[] = {
      {"no script", false, {}, true, "dialog 200 \"Probe\" was not answered: cancelled"},
      {"script without an end", true, {{DialogAction::Click, 6}}, true,
       "dialog 200 \"Probe\" was not ended by its answers: cancelled"},
      {"escape", true, {{DialogAction::Escape}}, false, nullptr},
      {"script for another dialog", false, {}, true, "dialog 200 \"Probe\" was not answered: cancelled"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ResetDialogRuntime();
    TakeProblems();
    if (r.scripted) ScriptDialog(kId, r.script);
    if (std::string(r.name) == "script for another dialog") ScriptDialog(201, {{DialogAction::Return}});
    ProbeDialog* d = Open();
    EXPECT_EQ(d->DoModalDialog(100), kCancelCommand);
    EXPECT_EQ(DialogHistory().back().unanswered, r.unanswered);
    const std::vector<std::string> problems = TakeProblems();
    if (r.problem) EXPECT_EQ(problems, std::vector<std::string>{r.problem});
    else EXPECT_TRUE(problems.empty());
    d->Dispose();
  }
}

TEST_F(Dialogs, AMissingDialogRaisesTheHostErrorAndCanStillBeDisposed) {
  struct Context {
    ProbeDialog* dialog;
  } c{new ProbeDialog};
  const int32_t failure = RunInHostFrame([](void* p) { static_cast<Context*>(p)->dialog->IDirDLOG(999, gNib); }, &c);
  EXPECT_EQ(failure, -192);
  c.dialog->Dispose();
  EXPECT_EQ(LiveDialogObjects(), 0);
}

// A module's failure inside a command or a change broadcast jumps out of the modal loop past its
// destructors: what the loop holds goes with the dialog when the module disposes it, and the
// scripted keys go up.
TEST_F(Dialogs, AFailureJumpingOutOfTheModalLoopLeavesNothingBehind) {
  class FailingDialog : public ProbeDialog {
   public:
    void DoCommand(int32_t command) override {
      if (command == kOkCommand) Fail();
      ProbeDialog::DoCommand(command);
    }
    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override {
      if (reason == kReasonControlValue) Fail();
      ProbeDialog::ProviderChanged(provider, reason, info);
    }
    static void Fail() {
      ++G_inCoDE;
      FailMirnErr(0x7777);
    }
  };
  for (const int16_t failingItem : {1, 6}) {  // OK, then the radio button "A"
    SCOPED_TRACE(failingItem);
    auto failOnce = [&] {
      DialogAction last{DialogAction::Click, failingItem};
      last.modifiers = 0x0800;
      ScriptDialog(kId, {{DialogAction::Type, 3, "42"}, {DialogAction::Click, 99}, last});
      struct Context {
        FailingDialog* dialog;
      } c{new FailingDialog};
      const int32_t failure = RunInHostFrame([](void* p) {
        auto* d = static_cast<Context*>(p)->dialog;
        d->IDirDLOG(kId, gNib);
        d->DoModalDialog(kOkCommand);
      }, &c);
      EXPECT_EQ(HeldModifiers(), 0x0800) << "still held while the dialog is alive";
      c.dialog->Dispose();
      ClearCallLog();  // the host's log of these calls is not the loop's
      return failure;
    };
    EXPECT_EQ(failOnce(), 0x7777);
    EXPECT_EQ(HeldModifiers(), 0);
    EXPECT_EQ(LiveDialogObjects(), 0);
    EXPECT_TRUE(DialogHistory().empty());
#ifndef __SANITIZE_ADDRESS__
    // The loop's record and script (snapshots of twelve items each time) and the broadcast's list
    // are not left on the heap, once the host's own records have grown to their size.
    for (int i = 0; i < 10; ++i) failOnce();
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 100; ++i) failOnce();
    EXPECT_EQ(mallinfo2().uordblks, before);
#endif
  }
  // The next dialog runs and records as usual.
  ProbeDialog* d = Open();
  ScriptDialog(kId, {{DialogAction::Click, 99}, {DialogAction::Click, 6}, {DialogAction::Return}});
  EXPECT_EQ(d->DoModalDialog(kOkCommand), kOkCommand);
  ASSERT_EQ(DialogHistory().size(), 1u);
  EXPECT_EQ(DialogHistory()[0].refused.size(), 1u);
  EXPECT_EQ(d->changes.size(), 1u);
  d->Dispose();
}

}  // namespace
}  // namespace orv::test
