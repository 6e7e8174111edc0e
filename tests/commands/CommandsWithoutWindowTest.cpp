// The families' non-UI half, run on the store with scripted host services and a double of the
// window's parts: no TForm1 is made. The dialogs are strict, so every box a command shows is one
// the test expected.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/ClipTransfer.h"
#include "base/FieldText.h"
#include "commands/BankCommands.h"
#include "commands/CaptureCommands.h"
#include "commands/ClipboardCommands.h"
#include "options/ManagerStore.h"
#include "platform/Clipboard.h"
#include "store/BankFiles.h"
#include "store/Shared.h"
#include "support/BankFixture.h"
#include "support/ScriptedPlatform.h"
#include "support/TempDir.h"

namespace kestrix::test {
namespace {

// The window's parts as the families see them: the selection the test sets, the rules' answers
// for it, and the refresh calls in the order they came.
class TWindowDouble : public ISelection, public IClipView, public IBankTree, public IStatusLine {
 public:
  TBankItem* Bank = nullptr;
  bool RootSelected = false;
  int Slot = -1;
  std::vector<std::string> Calls;

  TBankItem* SelectedBank() const override { return Bank; }
  int CurrentSlot() const override { return Bank ? Slot : -1; }
  TAllowedBankCommands AllowedBankCommands() const override {
    return BankCommands(Bank, RootSelected);
  }
  TAllowedClipCommands AllowedClipCommands() const override {
    return ClipCommands(Bank, CurrentSlot());
  }
  TCaptureInProgress CaptureState() const override { return {}; }
  bool IsCapturing(const TBankItem*, int) const override { return false; }

  void FillGrid() override { Calls.push_back("FillGrid"); }
  void RefreshClip() override { Calls.push_back("RefreshClip"); }
  void UpdateClipButtons() override { Calls.push_back("UpdateClipButtons"); }
  void UpdateLockColumn() override { Calls.push_back("UpdateLockColumn"); }
  void ShowClipName(int slot) override { Calls.push_back("ShowClipName " + std::to_string(slot)); }
  void SelectClipRow(int slot) override {
    Calls.push_back("SelectClipRow " + std::to_string(slot));
  }
  void FocusClip(int slot) override { Calls.push_back("FocusClip " + std::to_string(slot)); }
  void ApplyViewerFont() override { Calls.push_back("ApplyViewerFont"); }
  void ReloadViewer() override { Calls.push_back("ReloadViewer"); }
  void ForgetViewer() override { Calls.push_back("ForgetViewer"); }

  void AddBankNode(const std::string& caption, int) override {
    Calls.push_back("AddBankNode " + caption);
  }
  void SelectBankNode(int index) override {
    Calls.push_back("SelectBankNode " + std::to_string(index));
  }
  void SetSelectedBankCaption(const std::string& caption) override {
    Calls.push_back("SetSelectedBankCaption " + caption);
  }
  void RemoveSelectedBank() override { Calls.push_back("RemoveSelectedBank"); }

  void SetStatus(const QString& text) override {
    Calls.push_back("SetStatus " + text.toStdString());
  }
};

class CommandsWithoutWindowTest : public ::testing::Test {
 protected:
  CommandsWithoutWindowTest() {
    platform.Dialogs.Strict = true;
    std::filesystem::create_directory(Local());
    // Work: clipboard 1 named "Letters", 2 and 5 hold text, 5 is locked. Notes: empty.
    TBankHeader work = MakeHeader("Work", {"", "Letters"});
    work.Clips[5].Flags = cfLocked;
    WriteBank(Local(), work);
    WriteTextClip(ClipPath(2), "text 2");
    WriteTextClip(ClipPath(5), "text 5");
    WriteBank(Local(), "Notes");
    TOptionsRecord options;
    SetDefaultOptions(options);
    options.BankCount = 2;
    WriteOptionsFile(home / "options.dat", options, {MakeEntry("Work"), MakeEntry("Notes")});
    EXPECT_TRUE(store.Open({}).Errors.empty());
    view.Bank = store.Banks().BankAt(0);
  }

  std::string Local() const { return home / "LOCAL/"; }
  std::string ClipPath(int slot) const { return Local() + "Work" + ClipFileSuffix(slot); }
  void Select(int slot) { view.Slot = slot; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names = FilesIn(Local());
    std::sort(names.begin(), names.end());
    return names;
  }
  void Answer(std::optional<std::string> text) { platform.Dialogs.InputAnswers.push_back(text); }
  // The bank file's header as the next start reads it.
  TBankHeader StoredHeader(const std::string& bankName) const {
    TBankHeader stored{};
    EXPECT_TRUE(ReadBankHeader(Local() + bankName + ".clb", stored).Ok());
    return stored;
  }

  TTempDir home;
  TTestPlatform platform;
  TManagerStore store{home.Path()};
  TWindowDouble view;
  TBankCommands bank{{store, platform.Dialogs, platform.Help, platform.Shell, view, view, view}};
  TClipboardCommands clipboard{{store, platform.Dialogs, view, view}};
  TCaptureCommands capture{{store, platform.Dialogs, platform.Clipboard, view, view, view}};
};

TEST_F(CommandsWithoutWindowTest, RenameBankAsksAgainForATakenNameAndRenamesTheFiles) {
  Answer("Notes");
  platform.Dialogs.MessageAnswers.push_back(TMsgResult::Ok);
  Answer("Projects");
  bank.RenameBank1Click();
  EXPECT_EQ(platform.Dialogs.MessageTexts(), std::vector<std::string>{BankExistsText});
  EXPECT_EQ(view.Calls, std::vector<std::string>{"SetSelectedBankCaption Projects"});
  EXPECT_EQ(Files(), (std::vector<std::string>{"Notes.clb", "Projects.002", "Projects.005",
                                               "Projects.clb"}));

  EXPECT_TRUE(store.SaveChanges().empty());
  TManagerStore next(home.Path());
  ASSERT_TRUE(next.Open({}).Errors.empty());
  ASSERT_EQ(next.Banks().BankCount(), 2);
  EXPECT_EQ(next.Banks().BankAt(0)->FileName(), "Projects");
  EXPECT_EQ(next.Banks().BankAt(0)->ClipName(1), "Letters");
}

// A new bank reaches the list, the tree and, with the next save, "options.dat"; its record of
// the operation is then done with.
TEST_F(CommandsWithoutWindowTest, CreateLocalBankListsItAndSavesTheList) {
  view.Bank = nullptr;
  view.RootSelected = true;
  Answer("Projects");
  bank.TBNewLocalClick();
  EXPECT_EQ(view.Calls, (std::vector<std::string>{"AddBankNode Projects", "SelectBankNode 2"}));
  ASSERT_EQ(store.Banks().BankCount(), 3);
  EXPECT_EQ(store.Banks().BankAt(2)->FileName(), "Projects");

  EXPECT_TRUE(store.SaveChanges().empty());
  for (const std::string& name : FilesIn(home.Path()))
    EXPECT_EQ(name.rfind(".kestrix-intent-", 0), std::string::npos) << name;
  TManagerStore next(home.Path());
  ASSERT_TRUE(next.Open({}).Errors.empty());
  ASSERT_EQ(next.Banks().BankCount(), 3);
  EXPECT_EQ(next.Banks().BankAt(2)->FileName(), "Projects");
}

TEST_F(CommandsWithoutWindowTest, LockBankLocksEveryClipboardThenUnlocksThem) {
  bank.Lockbank1Click();
  EXPECT_TRUE(TBanks::AllLocked(*view.Bank));
  EXPECT_TRUE(store.SaveChanges().empty());
  const TBankHeader locked = StoredHeader("Work");
  for (const TClipEntry& clip : locked.Clips) EXPECT_EQ(clip.Flags & cfLocked, cfLocked);

  bank.Lockbank1Click();
  EXPECT_TRUE(store.SaveChanges().empty());
  const TBankHeader unlocked = StoredHeader("Work");
  for (const TClipEntry& clip : unlocked.Clips) EXPECT_EQ(clip.Flags & cfLocked, 0);
  EXPECT_EQ(view.Calls, (std::vector<std::string>{"UpdateLockColumn", "UpdateLockColumn"}));
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
}

// With the banks root or nothing selected, the bank commands that need a bank refuse before
// they ask anything: the strict dialogs would fail the test otherwise.
TEST_F(CommandsWithoutWindowTest, BankCommandsWithoutABankDoNothing) {
  const std::pair<const char*, void (TBankCommands::*)()> commands[] = {
      {"rename", &TBankCommands::RenameBank1Click},
      {"delete", &TBankCommands::TBDeleteBankClick},
      {"clear", &TBankCommands::TBClearBankClick},
      {"lock", &TBankCommands::Lockbank1Click},
      {"information", &TBankCommands::Bankinformation1Click}};
  view.Bank = nullptr;
  for (bool root : {true, false}) {
    view.RootSelected = root;
    for (auto [name, command] : commands) {
      (bank.*command)();
      EXPECT_TRUE(view.Calls.empty()) << name;
    }
  }
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
  EXPECT_TRUE(platform.Dialogs.InputPrompts.empty());
  EXPECT_EQ(Files(), (std::vector<std::string>{"Notes.clb", "Work.002", "Work.005", "Work.clb"}));
}

TEST_F(CommandsWithoutWindowTest, RenameClipboardRefusesAnotherClipboardsNameCaseBlind) {
  Select(3);
  Answer("LETTERS");
  platform.Dialogs.MessageAnswers.push_back(TMsgResult::Ok);
  Answer("Memo");
  clipboard.Renameclipboard1Click();
  EXPECT_EQ(platform.Dialogs.MessageTexts(),
            std::vector<std::string>{"The clipboard with this name already exists"});
  EXPECT_EQ(view.Calls, (std::vector<std::string>{"ShowClipName 3", "FocusClip 3"}));
  EXPECT_TRUE(store.SaveChanges().empty());
  EXPECT_EQ(FieldText(StoredHeader("Work").Clips[3].Name), "Memo");
}

TEST_F(CommandsWithoutWindowTest, ClearClipboardRemovesTheFileOfAFilledOneOnly) {
  Select(3);  // empty: the rules refuse
  clipboard.Clearclipboard1Click();
  EXPECT_TRUE(view.Calls.empty());

  Select(2);
  clipboard.Clearclipboard1Click();
  EXPECT_EQ(view.Calls, std::vector<std::string>{"FillGrid"});
  EXPECT_EQ(view.Bank->Slots[2].Size, 0u);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Notes.clb", "Work.005", "Work.clb"}));
}

TEST_F(CommandsWithoutWindowTest, CopyPutsTheStoredTextOnTheStandardClipboard) {
  platform.Clipboard.Offer(CF_DIB, "someone else's picture");
  Select(2);
  capture.Copytostandardclipboard1Click();
  // The text, and the mark of our own offer, which keeps a history from recording it again.
  const std::vector<std::uint32_t> formats = platform.Clipboard.Formats();
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[0], CF_TEXT);
  EXPECT_EQ(platform.Clipboard.FormatName(formats[1]), OwnOfferFormatName);
  EXPECT_EQ(platform.Clipboard.Bytes(CF_TEXT), std::string("text 2", 7));
  EXPECT_TRUE(view.Calls.empty());
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
}

// Another program cut the file short after the list was read: the copy leaves the standard
// clipboard as it was, the row is read again and the damage is reported.
TEST_F(CommandsWithoutWindowTest, CopyOfAClipboardDamagedMeanwhileSaysSo) {
  platform.Clipboard.Offer(CF_DIB, "someone else's picture");
  WriteBytes(ClipPath(2), Bytes("short"));
  platform.Dialogs.MessageAnswers.push_back(TMsgResult::Ok);
  Select(2);
  capture.Copytostandardclipboard1Click();
  EXPECT_EQ(platform.Dialogs.MessageTexts(),
            std::vector<std::string>{"The clipboard file " + ClipPath(2) + " is damaged"});
  EXPECT_EQ(view.Calls, std::vector<std::string>{"FillGrid"});
  EXPECT_EQ(platform.Clipboard.Formats(), std::vector<std::uint32_t>{CF_DIB});
}

}  // namespace
}  // namespace kestrix::test
