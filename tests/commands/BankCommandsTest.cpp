// The bank commands of the main window: create, rename, delete, clear, lock, and the bank
// information dialog, with what they leave on disk, in the list, in the tree and in
// "options.dat".
#include <QAction>
#include <QCheckBox>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "options/HistorySettings.h"
#include "support/FormFixture.h"
#include "commands/BankInfoForm.h"
#include "commands/EditorChoiceForm.h"
#include "commands/LoginForm.h"
#include "commands/SharedBankForm.h"
#include "store/BankFiles.h"
#include "store/Intent.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

class BankCommandsTest : public FormTest {
 protected:
  BankCommandsTest() { platform.Dialogs.Strict = true; }

  QTreeWidgetItem* Node(const std::string& caption) const {
    for (int i = 0; i < BanksRootNode(*form)->childCount(); ++i)
      if (BanksRootNode(*form)->child(i)->text(0).toStdString() == caption)
        return BanksRootNode(*form)->child(i);
    return nullptr;
  }
  TBankItem* SelectBank(const std::string& caption) {
    TreeView1(*form)->setCurrentItem(Node(caption));
    return form->SelectedBank();
  }
  std::vector<std::string> NodeCaptions() const {
    std::vector<std::string> captions;
    for (int i = 0; i < BanksRootNode(*form)->childCount(); ++i)
      captions.push_back(BanksRootNode(*form)->child(i)->text(0).toStdString());
    return captions;
  }
  // The records of bank operations still in the data folder.
  std::vector<std::string> RecordsLeft() const {
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(home.Path())) {
      const std::string name = item.path().filename().string();
      if (name.starts_with(".kestrix-")) left.push_back(name);
    }
    return left;
  }
  std::vector<std::string> ListNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < form->Banks().BankCount(); ++i)
      names.push_back(form->Banks().BankAt(i)->FileName());
    return names;
  }
  // The bank list "options.dat" holds, as "Directory|FileName|Kind".
  std::vector<std::string> StoredBanks() const {
    auto bytes = ReadBytes(home / "options.dat");
    TOptionsRecord options;
    std::memcpy(&options, bytes.data(), sizeof options);
    std::vector<std::string> banks;
    for (int i = 0; i < options.BankCount; ++i) {
      TBankListEntry entry;
      std::memcpy(&entry, bytes.data() + sizeof options + i * sizeof entry, sizeof entry);
      banks.push_back(FieldText(entry.Directory) + "|" + FieldText(entry.FileName) + "|" +
                      std::to_string(entry.Kind));
    }
    return banks;
  }
  std::vector<std::string> FilesIn(const std::string& directory) const {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(directory)) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    return files;
  }
  void Answer(std::vector<std::optional<std::string>> inputs,
              std::vector<TMsgResult> messages = {}) {
    auto& d = platform.Dialogs;
    d.InputPrompts.clear();
    d.Messages.clear();
    d.InputAnswers.assign(inputs.begin(), inputs.end());
    d.MessageAnswers.assign(messages.begin(), messages.end());
  }
  void ExpectAllAnswered() {
    EXPECT_TRUE(platform.Dialogs.InputAnswers.empty()) << "an input answer was not asked for";
    EXPECT_TRUE(platform.Dialogs.MessageAnswers.empty()) << "a message answer was not asked for";
  }
  // Runs a menu item as the user does: the menu opens (which sets what is enabled) first.
  void Click(QAction* item) {
    emit Menu(*form, "Banks1")->aboutToShow();
    emit Menu(*form, "PopupMenu1")->aboutToShow();
    ASSERT_TRUE(item->isEnabled()) << item->objectName().toStdString();
    item->trigger();
  }
  // A tool button of the bank tool bar, shown and enabled while the tree has the focus.
  void Click(QToolButton* button) {
    QApplication::setActiveWindow(form.get());
    TreeView1(*form)->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    button->click();
  }
  void Restart() {
    form.reset();
    Start();
  }
};

TEST_F(BankCommandsTest, FromAnEmptyHomeABankIsCreatedAndKeptForTheNextStart) {
  fs::remove(Local());
  TForm1& f = Start();
  EXPECT_EQ(f.Banks().BankCount(), 0);
  TreeView1(f)->setCurrentItem(BanksRootNode(f));  // the user clicks the root node
  emit Menu(f, "Banks1")->aboutToShow();
  ASSERT_TRUE(Action(f, "Createlocalbank1")->isEnabled());

  // A bad name and the proposal's own name in other case are refused; the box comes back with
  // the rejected text.
  Answer({std::string("."), std::string("Work/1"), std::string("Work")},
         {TMsgResult::Ok, TMsgResult::Ok});
  Click(Action(f, "Createlocalbank1"));
  ExpectAllAnswered();
  EXPECT_EQ(platform.Dialogs.InputPrompts,
            (std::vector<std::string>{"Creating bank|Enter the bank name:|New bank",
                                      "Creating bank|Enter the bank name:|.",
                                      "Creating bank|Enter the bank name:|Work/1"}));
  EXPECT_EQ(platform.Dialogs.MessageTexts(),
            (std::vector<std::string>{"Invalid bank name", "Invalid bank name"}));
  EXPECT_EQ(platform.Dialogs.Messages[0].Caption, "Error");
  EXPECT_EQ(FilesIn(Local()), std::vector<std::string>{"Work.clb"});
  EXPECT_EQ(fs::file_size(Local() + "Work.clb"), BankFileSize);
  EXPECT_EQ(NodeCaptions(), std::vector<std::string>{"Work"});
  EXPECT_EQ(TreeView1(f)->currentItem(), Node("Work"));
  EXPECT_EQ(Node("Work")->data(0, Qt::UserRole).toInt(), tiLocal);
  TBankItem* work = f.SelectedBank();
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(work->Kind(), bkLocal);
  EXPECT_EQ(FieldText(work->Entry.Directory), "");
  EXPECT_EQ(f.CurrentSlot(), -1) << "ten empty clipboards list nothing";

  // The next proposal skips the taken name; a taken name in other case is refused.
  Answer({std::string("work"), std::nullopt}, {TMsgResult::Ok});
  Click(Button(f, "TBNewLocal"));
  ExpectAllAnswered();
  EXPECT_EQ(platform.Dialogs.InputPrompts[0], "Creating bank|Enter the bank name:|New bank");
  EXPECT_EQ(platform.Dialogs.MessageTexts(),
            std::vector<std::string>{"The bank with this name already exists"});
  Answer({std::nullopt});
  test::WriteBank(Local(), "New bank");
  Click(Button(f, "TBNewLocal"));
  EXPECT_EQ(platform.Dialogs.InputPrompts[0], "Creating bank|Enter the bank name:|New bank (2)");
  EXPECT_EQ(FilesIn(Local()), (std::vector<std::string>{"New bank.clb", "Work.clb"}));

  // A first clipboard in it, typed in the desktop's editor for text: no editor is set on an
  // empty home, so the choice dialog asks, and the user takes "Default".
  TreeView1(f)->setCurrentItem(Node("Work"));
  int choices = 0;
  form.Commands().RunModal() = [&](QDialog& dialog) {
    ++choices;
    auto* choice = qobject_cast<TForm6*>(&dialog);
    if (!choice) return int(mrCancel);
    choice->Button1->click();
    return dialog.result();
  };
  platform.Shell.OnStart = [](const std::string& file) { WriteBytes(file, Bytes("first words")); };
  emit Menu(f, "Clipboards1")->aboutToShow();
  ASSERT_TRUE(Menu(f, "Createnewclipboard1")->menuAction()->isEnabled());
  Action(f, "Astext1")->trigger();
  EXPECT_EQ(choices, 1);
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
  EXPECT_EQ(FilesIn(Local()), (std::vector<std::string>{"New bank.clb", "Work.000", "Work.clb"}));

  // The bank file another program put beside it is no list's: the next start lists it.
  Restart();
  EXPECT_EQ(StoredBanks(), (std::vector<std::string>{"|Work|0", "|New bank|0"}));
  EXPECT_EQ(NodeCaptions(), (std::vector<std::string>{"Work", "New bank"}));
  EXPECT_EQ(TreeView1(*form)->currentItem(), Node("Work"));
  ASSERT_EQ(ClipGrid(*form)->RowCount(), 2);
  EXPECT_EQ(ClipGrid(*form)->Cell(gcNumber, 1), "0");
  EXPECT_EQ(ClipGrid(*form)->Cell(gcType, 1), "text");
  EXPECT_EQ(ClipGrid(*form)->Cell(gcDescription, 1), "first words");
}

// A command reached by a key or a stale button where its rule says no asks nothing and changes
// nothing; the strict dialogs fail the test on any box.
// A crash (kill -9) after a command loses nothing: the bank list and the headers are written
// when a command changes them, not only at the close.
TEST_F(BankCommandsTest, TheBankListAndHeadersAreOnDiskAfterEachCommand) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})});
  TForm1& f = Start();
  const std::string local = std::to_string(bkLocal);
  auto onDisk = [&] {
    std::vector<std::string> names;
    TLoadedOptions loaded = LoadOptions(home.Path());
    for (int i = 0; i < loaded.Banks->BankCount(); ++i)
      names.push_back(loaded.Banks->BankAt(i)->FileName());
    return names;
  };

  TreeView1(f)->setCurrentItem(BanksRootNode(f));
  Answer({std::string("Fresh")});
  Click(Action(f, "Createlocalbank1"));
  ExpectAllAnswered();
  EXPECT_EQ(StoredBanks(), (std::vector<std::string>{"|Work|" + local, "|Fresh|" + local}));
  EXPECT_EQ(onDisk(), (std::vector<std::string>{"Work", "Fresh"}));

  // The bank the launcher keeps its history in: renamed, it stays the history.
  THistorySettings history;
  history.Bank = "Fresh";
  history.Paused = true;
  ASSERT_TRUE(SaveHistorySettings(home.Path(), history));
  SelectBank("Fresh");
  Answer({std::string("Renamed")});
  Click(Action(f, "Renamebank1"));
  ExpectAllAnswered();
  EXPECT_EQ(onDisk(), (std::vector<std::string>{"Work", "Renamed"}));
  history.Bank = "Renamed";
  EXPECT_EQ(LoadHistorySettings(home.Path()), history);
  // With the list saved, the records of both operations are done with.
  EXPECT_EQ(RecordsLeft(), std::vector<std::string>{});

  TBankItem* work = SelectBank("Work");
  Click(Action(f, "Lockbank1"));
  EXPECT_TRUE(HeaderOnDisk(f, *work));
  TBankHeader stored{};
  ASSERT_TRUE(ReadBankHeader(Local() + "Work.clb", stored).Ok());
  EXPECT_TRUE(stored.Clips[9].Flags & cfLocked);
}

TEST_F(BankCommandsTest, ADeleteKilledHalfWayIsFinishedWhenTheManagerStarts) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0, 4}), MakeBank("Last")});
  platform.Shell.TrashDir = home / "trash/";
  fs::create_directory(platform.Shell.TrashDir);
  // A manager killed after the bank file went to the trash: its record is left, its process gone
  // (no process has that id).
  TIntent intent;
  intent.Committed = true;
  intent.Drop = {Local() + "Work.clb", Local() + "Work.000", Local() + "Work.004"};
  intent.Trash = true;
  intent.List.push_back({TIntent::ListRemove, Local() + "Work.clb", {}});
  fs::rename(Local() + "Work.clb", platform.Shell.TrashDir + "Work.clb");
  const std::string record = EncodeIntent(intent);
  WriteBytes(home / ".kestrix-intent-99999999-1-1", Bytes(record));

  TForm1& f = Start();
  EXPECT_EQ(ListNames(), std::vector<std::string>{"Last"});
  EXPECT_EQ(NodeCaptions(), std::vector<std::string>{"Last"});
  EXPECT_EQ(FilesIn(home / "trash"),
            (std::vector<std::string>{"Work.000", "Work.004", "Work.clb"}));
  EXPECT_EQ(FilesIn(Local()), std::vector<std::string>{"Last.clb"});
  EXPECT_FALSE(fs::exists(home / ".kestrix-intent-99999999-1-1"));
  EXPECT_EQ(StoredBanks(), std::vector<std::string>{"|Last|" + std::to_string(bkLocal)});
  (void)f;
}

TEST_F(BankCommandsTest, EveryBankCommandIsRefusedWhereItsRuleSaysNo) {
  WriteOptions(
      0, {MakeBank("Work", bkLocal, 0, {"a"}, {0}), MakeBank("Link", bkLinked, 0, {"x"}, {0})});
  TForm1& f = Start();
  using THandler = void (TBankCommands::*)();
  const struct {
    const char* Name;
    THandler Handler;
  } commands[] = {
      {"create local", &TBankCommands::TBNewLocalClick},
      {"create shared", &TBankCommands::TBNewSharedClick},
      {"link", &TBankCommands::TBNewLinkedClick},
      {"rename", &TBankCommands::RenameBank1Click},
      {"delete", &TBankCommands::TBDeleteBankClick},
      {"clear", &TBankCommands::TBClearBankClick},
      {"lock", &TBankCommands::Lockbank1Click},
      {"information", &TBankCommands::Bankinformation1Click},
  };
  const struct {
    const char* Where;
    QTreeWidgetItem* Node;
  } places[] = {{"no node", nullptr},
                {"standard clipboard", StdClipboardNode(f)},
                {"banks root", BanksRootNode(f)},
                {"linked bank without rights", Node("Link")}};
  for (const auto& place : places) {
    TreeView1(f)->setCurrentItem(place.Node);
    const TAllowedBankCommands allowed = f.AllowedBankCommands();
    const bool offered[] = {allowed.Create, allowed.Create, allowed.Create, allowed.Rename,
                            allowed.Delete, allowed.Clear,  allowed.Lock,   allowed.Information};
    for (std::size_t i = 0; i < std::size(commands); ++i) {
      if (offered[i]) continue;
      (form.Commands().Bank().*commands[i].Handler)();
      EXPECT_TRUE(platform.Dialogs.InputPrompts.empty() && platform.Dialogs.Messages.empty())
          << commands[i].Name << " on " << place.Where;
    }
  }
  EXPECT_EQ(NodeCaptions(), (std::vector<std::string>{"Work", "Link"}));
  EXPECT_EQ(FilesIn(Local()),
            (std::vector<std::string>{"Link.000", "Link.clb", "Work.000", "Work.clb"}));
  for (int i = 0; i < f.Banks().BankCount(); ++i) {
    EXPECT_EQ(f.Banks().BankAt(i)->Modified, 0) << f.Banks().BankAt(i)->FileName();
    EXPECT_FALSE(f.Banks().BankAt(i)->IsLocked(0)) << f.Banks().BankAt(i)->FileName();
  }
}

TEST_F(BankCommandsTest, RenameAsksAgainForATakenNameAndMovesTheFiles) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"a"}, {0, 3}), MakeBank("Other"),
                   MakeBank("Net", bkNetwork), MakeBank("Link", bkLinked, 7)});
  TForm1& f = Start();
  TBankItem* work = SelectBank("Work");

  // The same name in other case: nothing at all.
  Answer({std::string("WORK")});
  emit TreeView1(f)->itemDoubleClicked(TreeView1(f)->currentItem(), 0);
  ExpectAllAnswered();
  EXPECT_EQ(platform.Dialogs.InputPrompts,
            std::vector<std::string>{"Renaming bank|Enter the new bank name:|Work"});
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
  EXPECT_EQ(work->Modified, 0);

  // A taken name, then a free one.
  Answer({std::string("other"), std::string("Fresh")}, {TMsgResult::Ok});
  Click(Action(f, "Renamebank1"));
  ExpectAllAnswered();
  EXPECT_EQ(platform.Dialogs.InputPrompts[1], "Renaming bank|Enter the new bank name:|other");
  EXPECT_EQ(platform.Dialogs.MessageTexts(),
            std::vector<std::string>{"The bank with this name already exists"});
  EXPECT_EQ(NodeCaptions(), (std::vector<std::string>{"Fresh", "Other", "Net", "Link"}));
  EXPECT_EQ(FilesIn(Local()), (std::vector<std::string>{"Fresh.000", "Fresh.003", "Fresh.clb",
                                                        "Link.clb", "Net.clb", "Other.clb"}));
  EXPECT_TRUE(HeaderOnDisk(f, *work));

  // The file system refuses: the message, and nothing changes.
  Answer({std::string("a\tb")}, {TMsgResult::Ok});
  TriggerAction(f, "Renamebank1");
  EXPECT_EQ(platform.Dialogs.MessageTexts(), std::vector<std::string>{"Cannot rename bank file"});
  EXPECT_EQ(NodeCaptions()[0], "Fresh");
  EXPECT_TRUE(fs::exists(Local() + "Fresh.003"));

  // Shared and linked banks are not renamed: no box at all.
  for (const char* name : {"Net", "Link"}) {
    SelectBank(name);
    emit TreeView1(f)->itemDoubleClicked(TreeView1(f)->currentItem(), 0);
    ExpectDisabled(f, "Renamebank1");
    form.Commands().Bank().RenameBank1Click();
  }
  EXPECT_EQ(platform.Dialogs.InputPrompts.size(), 1u);

  Restart();
  EXPECT_EQ(StoredBanks(), (std::vector<std::string>{"|Fresh|0", "|Other|0", "|Net|1", "|Link|2"}));
  EXPECT_EQ(FieldText(form->Banks().BankAt(0)->Header.Clips[0].Name), "a");
}

// A bank made on the other system may carry its name in Windows-1252: the box shows it as the
// tree does, and Ok on that text is no rename.
TEST_F(BankCommandsTest, RenameProposesAStoredNameAsTheTreeShowsIt) {
  WriteOptions(0, {MakeBank("Caf\xE9", bkLocal, 0, {}, {1})});
  TForm1& f = Start();
  TBankItem* bank = SelectBank("Caf\xC3\xA9");
  ASSERT_NE(bank, nullptr);

  Answer({std::string("Caf\xC3\xA9")});
  TriggerAction(f, "Renamebank1");
  ExpectAllAnswered();
  EXPECT_EQ(platform.Dialogs.InputPrompts,
            std::vector<std::string>{"Renaming bank|Enter the new bank name:|Caf\xC3\xA9"});
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
  EXPECT_EQ(FilesIn(Local()), (std::vector<std::string>{"Caf\xE9.001", "Caf\xE9.clb"}));
  EXPECT_EQ(bank->Modified, 0);

  // Another name moves the files that carry the stored one.
  Answer({std::string("Cafe")});
  TriggerAction(f, "Renamebank1");
  EXPECT_EQ(FilesIn(Local()), (std::vector<std::string>{"Cafe.001", "Cafe.clb"}));
  EXPECT_EQ(NodeCaptions(), std::vector<std::string>{"Cafe"});
}

TEST_F(BankCommandsTest, DeleteOfEachKind) {
  fs::create_directory(home / "share");
  fs::create_directory(home / "trash");
  const std::string share = home / "share/";
  WriteBank(share, "Net");
  WriteTextClip(share + "Net.002", "net");
  WriteBank(share, "Team");
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {1, 4}), MakeEntry("Net", bkNetwork, share),
                   MakeEntry("Team", bkLinked, share), MakeBank("Last")});
  TForm1& f = Start();

  // No: nothing happens.
  SelectBank("Work");
  Answer({}, {TMsgResult::No});
  Click(Action(f, "Deletebank1"));
  ExpectAllAnswered();
  EXPECT_EQ(platform.Dialogs.Messages[0].Text, "Are you sure to delete the bank Work?");
  EXPECT_EQ(platform.Dialogs.Messages[0].Caption, "Confirmation");
  EXPECT_EQ(platform.Dialogs.Messages[0].Buttons, TMsgButtons::YesNo);
  EXPECT_EQ(f.Banks().BankCount(), 4);

  // A local bank goes to the trash, files and all; the next bank is selected.
  platform.Shell.TrashDir = home / "trash/";
  Answer({}, {TMsgResult::Yes});
  Click(Button(f, "TBDeleteBank"));
  ExpectAllAnswered();
  EXPECT_EQ(FilesIn(home / "trash"),
            (std::vector<std::string>{"Work.001", "Work.004", "Work.clb"}));
  EXPECT_EQ(FilesIn(Local()), (std::vector<std::string>{"Last.clb"}));
  EXPECT_EQ(NodeCaptions(), (std::vector<std::string>{"Net", "Team", "Last"}));
  EXPECT_EQ(ListNames(), NodeCaptions());
  EXPECT_EQ(TreeView1(f)->currentItem(), Node("Net"));
  EXPECT_EQ(f.SelectedBank()->FileName(), "Net");

  // Without a trash a shared bank is deleted only when the second question says so.
  platform.Shell.TrashDir.clear();
  Answer({}, {TMsgResult::Yes, TMsgResult::No});
  TriggerAction(f, "Deletebank1");
  ExpectAllAnswered();
  EXPECT_EQ(platform.Dialogs.Messages[1].Text,
            "The files of the bank Net cannot be moved to the trash. Delete them for good?");
  EXPECT_EQ(FilesIn(share), (std::vector<std::string>{"Net.002", "Net.clb", "Team.clb"}));
  EXPECT_EQ(f.Banks().BankCount(), 3);
  Answer({}, {TMsgResult::Yes, TMsgResult::Yes});
  TriggerAction(f, "Deletebank1");
  EXPECT_EQ(FilesIn(share), (std::vector<std::string>{"Team.clb"}));
  EXPECT_EQ(NodeCaptions(), (std::vector<std::string>{"Team", "Last"}));

  // The last bank: the one before is selected. A linked bank leaves its files alone.
  platform.Shell.TrashDir = home / "trash/";
  SelectBank("Last");
  Answer({}, {TMsgResult::Yes});
  QTest::keyClick(TreeView1(f), Qt::Key_Delete, Qt::ShiftModifier);  // no command with a modifier
  QTest::keyClick(TreeView1(f), Qt::Key_Delete);
  ExpectAllAnswered();
  EXPECT_EQ(TreeView1(f)->currentItem(), Node("Team"));
  Answer({}, {TMsgResult::Yes});
  TriggerAction(f, "Deletebank1");
  EXPECT_EQ(FilesIn(share), (std::vector<std::string>{"Team.clb"}));
  EXPECT_TRUE(NodeCaptions().empty());
  EXPECT_EQ(TreeView1(f)->currentItem(), BanksRootNode(f));
  EXPECT_EQ(f.SelectedBank(), nullptr);

  // Nothing is selected on the root node.
  ExpectDisabled(f, "Deletebank1");
  form.Commands().Bank().TBDeleteBankClick();
  Restart();
  EXPECT_TRUE(StoredBanks().empty());
}

TEST_F(BankCommandsTest, ClearEmptiesAllClipboardsAndKeepsNamesAndLocks) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"keep", "", "two"}, {0, 1, 2}),
                   MakeBank("Link", bkLinked, baPasting | baModifying, {}, {1}),
                   MakeBank("LinkC", bkLinked, baCopying, {}, {1})});
  TForm1& f = Start();
  TBankItem* work = SelectBank("Work");
  f.Banks().SetClipLock(work, 0, true);
  work->Modified = 0;

  Answer({}, {TMsgResult::No});
  Click(Action(f, "Clearbank1"));
  EXPECT_EQ(platform.Dialogs.Messages[0].Text,
            "Are you sure to clear all clipboards of this bank?");
  EXPECT_TRUE(fs::exists(Local() + "Work.001"));
  Answer({}, {TMsgResult::Yes});
  TriggerAction(f, "Clearbank1");
  ExpectAllAnswered();
  for (int i : {0, 1, 2}) EXPECT_FALSE(fs::exists(Local() + "Work.00" + std::to_string(i)));
  EXPECT_EQ(ClipGrid(f)->Cell(0, 1), "keep");
  EXPECT_EQ(ClipGrid(f)->Cell(2, 1), "empty");
  EXPECT_EQ(ClipGrid(f)->Cell(6, 1), "l");
  EXPECT_EQ(ClipGrid(f)->Cell(0, 2), "two");
  EXPECT_EQ(ClipGrid(f)->RowCount(), 3);
  EXPECT_TRUE(work->IsLocked(0));
  EXPECT_EQ(work->Modified, 0);

  // A linked bank needs the copying right; refused silently.
  SelectBank("Link");
  Answer({});
  ExpectDisabled(f, "Clearbank1");
  form.Commands().Bank().TBClearBankClick();
  EXPECT_TRUE(fs::exists(Local() + "Link.001"));
  SelectBank("LinkC");
  Answer({}, {TMsgResult::Yes});
  TriggerAction(f, "Clearbank1");
  EXPECT_FALSE(fs::exists(Local() + "LinkC.001"));
}

TEST_F(BankCommandsTest, LockLocksAllTenThenUnlocksAllTen) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"a", "b"}, {2}),
                   MakeBank("Link", bkLinked, baCopying, {"x"})});
  TForm1& f = Start();
  TBankItem* work = SelectBank("Work");
  f.Banks().SetClipLock(work, 1, true);
  work->Modified = 0;
  auto lockCells = [&] {
    std::string cells;
    for (int row = 1; row < ClipGrid(f)->RowCount(); ++row)
      cells += ClipGrid(f)->Cell(6, row).isEmpty() ? '-' : 'l';
    return cells;
  };
  Click(Action(f, "Lockbank1"));
  EXPECT_TRUE(TBanks::AllLocked(*work));
  EXPECT_TRUE(HeaderOnDisk(f, *work));
  EXPECT_EQ(lockCells(), "lll");
  emit Menu(f, "PopupMenu1")->aboutToShow();
  EXPECT_EQ(Action(f, "Lockbank2")->text(), "Unl&ock bank");
  Click(Button(f, "TBLockBank"));
  for (int i = 0; i < MaxClips; ++i) EXPECT_FALSE(work->IsLocked(i)) << i;
  EXPECT_EQ(lockCells(), "---");
  emit Menu(f, "Banks1")->aboutToShow();
  EXPECT_EQ(Action(f, "Lockbank1")->text(), "L&ock bank");

  TBankItem* link = SelectBank("Link");
  ExpectDisabled(f, "Lockbank1");
  form.Commands().Bank().Lockbank1Click();
  EXPECT_FALSE(link->IsLocked(0));
  EXPECT_EQ(link->Modified, 0);

  // Locks reach the bank file at the close.
  SelectBank("Work");
  TriggerAction(f, "Lockbank1");
  Restart();
  EXPECT_TRUE(TBanks::AllLocked(*form->Banks().BankAt(0)));
}

// Runs `run`; every time a bank information dialog opens meanwhile, records its texts and
// closes it with Enter.
std::vector<std::vector<std::string>> ShownBankInfo(const std::function<void()>& run) {
  std::vector<std::vector<std::string>> shown;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TBankInfoForm*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    shown.push_back({dialog->windowTitle().toStdString(), dialog->Label7->text().toStdString(),
                     dialog->Edit1->text().toStdString(), dialog->Label8->text().toStdString(),
                     dialog->Label9->text().toStdString(), dialog->Label10->text().toStdString(),
                     dialog->Label11->text().toStdString(),
                     dialog->focusWidget() == dialog->Button1 ? "focus on Ok" : "focus elsewhere"});
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  poll.start();
  run();
  return shown;
}

TEST_F(BankCommandsTest, InformationDialogShowsTheBankAndChangesNothing) {
  fs::create_directory(home / "share");
  const std::string share = home / "share/";
  auto shared = [&](const std::string& name, bool protect, std::uint8_t access) {
    TBankSecurity security{protect, "boss", "p\xC3\xA4ss", access};
    EXPECT_TRUE(CreateBankFile(share, name, security, false).Ok());
  };
  shared("Net", true, baPasting | baCopying);
  shared("Link0", false, 0);
  shared("Link7", true, 7);
  // Unprotected, but with something in the login fields: still "n/a".
  auto header = MakeHeader("Odd");
  SetFieldText(header.Login, "ghost");
  WriteBank(share, header);
  WriteOptions(
      0, {MakeBank("Work"), MakeEntry("Net", bkNetwork, share), MakeEntry("Link0", bkLinked, share),
          MakeEntry("Link7", bkLinked, share), MakeEntry("Odd", bkLinked, share)});
  TForm1& f = Start();

  using Texts = std::vector<std::string>;
  struct Case {
    std::string bank;
    Texts texts;
  };
  const Case cases[] = {
      {"Work",
       {"Bank Information", "Work", "Work.clb", "local", "n/a", "n/a", "n/a", "focus on Ok"}},
      {"Net",
       {"Bank Information", "Net", share + "Net.clb", "network", "boss", "p\xC3\xA4ss",
        "pasting, copying", "focus on Ok"}},
      {"Link0",
       {"Bank Information", "Link0", share + "Link0.clb", "linked network", "n/a", "n/a",
        "no access granted", "focus on Ok"}},
      {"Link7",
       {"Bank Information", "Link7", share + "Link7.clb", "linked network", "boss", "p\xC3\xA4ss",
        "pasting, copying, modifying", "focus on Ok"}},
      {"Odd",
       {"Bank Information", "Odd", share + "Odd.clb", "linked network", "n/a", "n/a",
        "no access granted", "focus on Ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bank);
    TBankItem* bank = SelectBank(c.bank);
    const TBankHeader before = bank->Header;
    auto shown = ShownBankInfo([&] {
      Click(Action(f, "Bankinformation1"));
      QTest::keyClick(TreeView1(f), Qt::Key_F3);
      QTest::keyClick(TreeView1(f), Qt::Key_F3, Qt::ControlModifier);  // not with a modifier
    });
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], c.texts);
    EXPECT_EQ(shown[1], c.texts);
    EXPECT_EQ(std::memcmp(&before, &bank->Header, sizeof before), 0);
    EXPECT_EQ(bank->Modified, 0);
  }
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TBankInfoForm*>(w), nullptr) << "freed";

  // Nothing without a bank; Help opens its topic.
  TreeView1(f)->setCurrentItem(BanksRootNode(f));
  EXPECT_TRUE(ShownBankInfo([&] {
                ExpectDisabled(f, "Bankinformation1");
                form.Commands().Bank().Bankinformation1Click();
              }).empty());
  TBankInfoForm dialog(platform.Help);
  EXPECT_EQ(dialog.size(), QSize(455, 150));
  dialog.Button2->click();
  EXPECT_EQ(platform.Help.Shown, std::vector<int>{340});
}

// Runs `run`; each dialog of type T that opens meanwhile is handed to `act` with its count
// (0, 1, ...), and rejected afterwards if `act` left it open.
template <typename T>
int OnEachDialog(const std::function<void()>& run, const std::function<void(T*, int)>& act) {
  int count = 0;
  QPointer<T> last;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || dialog == last) return;
    last = dialog;
    act(dialog, count++);
    if (dialog->isVisible()) dialog->reject();
  });
  poll.start();
  run();
  return count;
}

TEST_F(BankCommandsTest, CreateSharedBankWithLoginAndRights) {
  fs::create_directory(home / "share");
  const std::string share = home / "share";
  TForm1& f = Start();
  TreeView1(f)->setCurrentItem(BanksRootNode(f));
  auto& d = platform.Dialogs;
  const int shown = OnEachDialog<TSharedBankForm>(
      [&] { Click(Action(f, "Createnetworkbank1")); },
      [&](TSharedBankForm* dialog, int) {
        EXPECT_EQ(dialog->windowTitle(), "Create shared bank");
        EXPECT_EQ(dialog->Edit4->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(dialog->Edit3->isEnabled());
        EXPECT_FALSE(dialog->Edit4->isEnabled());
        // Each refusal keeps the dialog open.
        d.MessageAnswers = {TMsgResult::Ok, TMsgResult::Ok, TMsgResult::Ok};
        dialog->Edit1->setText("Te/am");
        dialog->Button1->click();
        dialog->Edit1->setText("Team");
        dialog->Edit2->setText("share");
        dialog->Button1->click();
        dialog->Edit2->setText(QString::fromStdString(home / "none"));
        dialog->Button1->click();
        EXPECT_EQ(d.MessageTexts(),
                  (std::vector<std::string>{"Invalid bank name", "Cannot write to the folder share",
                                            "Cannot write to the folder " + home / "none" +
                                                ": No such file or directory"}));
        ASSERT_TRUE(dialog->isVisible());
        d.FileAnswers = {share};
        dialog->Button3->click();
        EXPECT_EQ(dialog->Edit2->text().toStdString(), share);
        dialog->CheckBox1->setChecked(true);
        EXPECT_TRUE(dialog->Edit3->isEnabled());
        EXPECT_TRUE(dialog->Edit4->isEnabled());
        dialog->Edit3->setText("boss");
        dialog->Edit4->setText("pw");
        dialog->CheckBox2->setChecked(true);
        dialog->CheckBox4->setChecked(true);
        dialog->Button4->click();
        dialog->Button1->click();
        EXPECT_FALSE(dialog->isVisible());
      });
  EXPECT_EQ(shown, 1);
  ExpectAllAnswered();
  EXPECT_EQ(platform.Help.Shown, std::vector<int>{340});
  EXPECT_EQ(FilesIn(share), std::vector<std::string>{"Team.clb"});
  TBankItem* team = f.SelectedBank();
  ASSERT_NE(team, nullptr);
  EXPECT_EQ(NodeCaptions(), std::vector<std::string>{"Team"});
  EXPECT_EQ(Node("Team")->data(0, Qt::UserRole).toInt(), tiNetwork);
  EXPECT_EQ(team->Kind(), bkNetwork);
  EXPECT_EQ(FieldText(team->Entry.Directory), share + "/");
  EXPECT_EQ(team->Header.Protected, 1);
  EXPECT_EQ(team->Header.Access, 5);
  EXPECT_TRUE(LoginMatches(team->Header, "boss", "pw"));
  EXPECT_EQ(RecordsLeft(), std::vector<std::string>{});

  // The same name again in that folder is refused; Cancel makes nothing.
  d.Messages.clear();
  OnEachDialog<TSharedBankForm>([&] { Click(Button(f, "TBNewShared")); },
                                [&](TSharedBankForm* dialog, int) {
                                  d.MessageAnswers = {TMsgResult::Ok};
                                  dialog->Edit1->setText("TEAM");
                                  dialog->Edit2->setText(QString::fromStdString(share + "/"));
                                  dialog->Button1->click();
                                  dialog->Button2->click();
                                });
  EXPECT_EQ(d.MessageTexts(), std::vector<std::string>{"The bank with this name already exists"});
  EXPECT_EQ(f.Banks().BankCount(), 1);

  Restart();
  EXPECT_EQ(StoredBanks(), std::vector<std::string>{share + "/|Team|1"});
}

TEST_F(BankCommandsTest, LinkAsksForTheLoginOfAProtectedBank) {
  fs::create_directory(home / "share");
  const std::string share = home / "share/";
  ASSERT_TRUE(
      CreateBankFile(share, "Team", {true, "boss", "pw", baPasting | baModifying}, false).Ok());
  ASSERT_TRUE(CreateBankFile(share, "Open", {false, "", "", baCopying | baPasting}, false).Ok());
  WriteTextClip(share + "Open.002", "shared text");
  WriteBytes(share + "notes.clb", Bytes("not a bank"));
  TForm1& f = Start();
  TreeView1(f)->setCurrentItem(BanksRootNode(f));
  auto& d = platform.Dialogs;

  // An unprotected bank links at once, with its rights and clipboards.
  d.FileAnswers = {share + "Open.clb"};
  Click(Action(f, "Linktonetworkbank1"));
  EXPECT_EQ(d.FileDialogs, std::vector<std::string>{"open|Kestrix banks (*.clb)|*.clb|"});
  TBankItem* open = f.SelectedBank();
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->Kind(), bkLinked);
  EXPECT_EQ(FieldText(open->Entry.Directory), share);
  EXPECT_EQ(open->FileName(), "Open");
  EXPECT_EQ(open->Header.Access, 3);
  EXPECT_EQ(open->Slots[2].ClipType, ctText);
  EXPECT_EQ(Node("Open")->data(0, Qt::UserRole).toInt(), tiLinked);

  // Already listed (under another path to it), and not a bank file.
  fs::create_directory_symlink(share, home / "alias");
  d.FileAnswers = {home / "alias/Open.clb", share + "notes.clb"};
  d.MessageAnswers = {TMsgResult::Ok, TMsgResult::Ok};
  Click(Button(f, "TBNewLinked"));
  Click(Button(f, "TBNewLinked"));
  ExpectAllAnswered();
  ASSERT_EQ(d.Messages.size(), 2u);
  EXPECT_EQ(d.Messages[0].Text, "This bank is already in the list");
  EXPECT_EQ(d.Messages[0].Caption, "Information");
  EXPECT_EQ(d.Messages[1].Text, "This file is not a bank file");
  EXPECT_EQ(d.Messages[1].Caption, "Error");
  EXPECT_EQ(f.Banks().BankCount(), 1);

  // A protected bank: a wrong password asks again; Cancel gives up.
  auto login = [&](std::vector<std::pair<std::string, std::string>> tries) {
    return OnEachDialog<TLoginForm>(
        [&] { TriggerAction(f, "Linktonetworkbank1"); },
        [&](TLoginForm* dialog, int n) {
          EXPECT_EQ(dialog->windowTitle(), "Login to bank");
          EXPECT_EQ(dialog->Edit2->echoMode(), QLineEdit::Password);
          if (n >= static_cast<int>(tries.size())) return dialog->Button2->click();
          dialog->Edit1->setText(QString::fromStdString(tries[n].first));
          dialog->Edit2->setText(QString::fromStdString(tries[n].second));
          dialog->Button1->click();
        });
  };
  d.Messages.clear();
  d.FileAnswers = {share + "Team.clb"};
  d.MessageAnswers = {TMsgResult::Ok};
  EXPECT_EQ(login({{"boss", "wrong"}}), 2);
  EXPECT_EQ(d.MessageTexts(), std::vector<std::string>{"Wrong login or password"});
  EXPECT_EQ(f.Banks().BankCount(), 1);
  d.Messages.clear();
  d.FileAnswers = {share + "Team.clb"};
  d.MessageAnswers = {TMsgResult::Ok};
  EXPECT_EQ(login({{"Boss", "pw"}, {"boss", "pw"}}), 2);
  ExpectAllAnswered();
  TBankItem* team = f.SelectedBank();
  ASSERT_NE(team, nullptr);
  EXPECT_EQ(team->FileName(), "Team");
  EXPECT_EQ(team->Header.Access, 5);
  EXPECT_EQ(NodeCaptions(), (std::vector<std::string>{"Open", "Team"}));

  Restart();
  EXPECT_EQ(StoredBanks(), (std::vector<std::string>{share + "|Open|2", share + "|Team|2"}));
}

}  // namespace
}  // namespace kestrix::test
