// The clipboard commands of the main window (clear, lock, rename, rearrange), moving banks in
// the tree, the File and Help items, the grid's lock click and keys, and the enabling of every
// tool button and menu item.
#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "support/FormFixture.h"
#include "support/HeldClipLock.h"
#include "commands/AboutForm.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

// One clipboard of a bank made by a test: filled with contents of `type`, or only named.
struct TClip {
  int Number;
  int Type;  // a TClipType, or Named for a named clipboard without contents
  std::string Name;
  bool Locked = false;
};
constexpr int Named = -1;

class CommandsTest : public FormTest {
 protected:
  // A bank in LOCAL/ with these clipboards; the text clipboards hold "text N".
  TBankListEntry Bank(const std::string& name, std::uint8_t kind, std::uint8_t access,
                      const std::vector<TClip>& clips, bool allLocked = false) {
    auto header = MakeHeader(name);
    header.Access = access;
    for (const TClip& c : clips) {
      SetFieldText(header.Clips[c.Number].Name, c.Name);
      if (c.Locked) header.Clips[c.Number].Flags = cfLocked;
      const std::string path = ClipPath(name, c.Number);
      if (c.Type == ctText)
        WriteTextClip(path, "text " + std::to_string(c.Number));
      else if (c.Type != Named)
        WriteClip(path, static_cast<std::uint8_t>(c.Type), "d", {});
    }
    if (allLocked)
      for (auto& clip : header.Clips) clip.Flags = cfLocked;
    WriteBank(Local(), header);
    return MakeEntry(name, kind);
  }
  std::string ClipPath(const std::string& bank, int number) const {
    return Local() + bank + ClipFileSuffix(number);
  }

  QTreeWidgetItem* Node(const std::string& bankName) const { return BankNode(*form, bankName); }
  TBankItem* SelectBank(const std::string& bankName) {
    TreeView1(*form)->setCurrentItem(Node(bankName));
    return form->SelectedBank();
  }
  // The grid row listing clipboard `number`, 0 when none.
  int RowOf(int number) const {
    for (int row = 1; row < ClipGrid(*form)->RowCount(); ++row)
      if (ClipGrid(*form)->Cell(gcNumber, row) == QString::number(number) &&
          !ClipGrid(*form)->Cell(0, row).isEmpty())
        return row;
    return 0;
  }
  void SelectClip(int number) {
    const int row = RowOf(number);
    ASSERT_NE(row, 0) << "clipboard " << number << " is not listed";
    ClipGrid(*form)->SetRow(row);
  }
  std::vector<int> ListedClips() const {
    std::vector<int> numbers;
    for (int row = 1; row < ClipGrid(*form)->RowCount(); ++row)
      if (!ClipGrid(*form)->Cell(0, row).isEmpty())
        numbers.push_back(ClipGrid(*form)->Cell(gcNumber, row).toInt());
    return numbers;
  }
  // Gives `widget` the keyboard focus, as a click on it would.
  void Focus(QWidget* widget) {
    QApplication::setActiveWindow(form.get());
    widget->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(widget->hasFocus()) << widget->objectName().toStdString();
  }
};

TEST_F(CommandsTest, ClearEmptiesTheClipboardAndKeepsItsNameAndLock) {
  WriteOptions(0, {Bank("Work", bkLocal, 0,
                        {{1, ctText, "", true}, {2, ctText, "Keep", true}, {3, ctText, ""}}),
                   Bank("Link", bkLinked, baPasting | baModifying, {{1, ctText, ""}}),
                   Bank("LinkC", bkLinked, baCopying, {{1, ctText, ""}})});
  TForm1& f = Start();
  TBankItem* work = f.SelectedBank();
  SelectClip(1);
  TriggerAction(f, "Clearclipboard1");
  EXPECT_FALSE(fs::exists(ClipPath("Work", 1)));
  EXPECT_EQ(work->Slots[1].Size, 0);
  EXPECT_EQ(work->Slots[1].ClipType, ctData);
  EXPECT_TRUE(work->IsLocked(1)) << "the lock does not prevent clearing, and stays";
  EXPECT_EQ(ListedClips(), (std::vector<int>{2, 3})) << "an unnamed cleared clipboard drops out";

  SelectClip(2);
  TriggerAction(f, "Clearclipboard1");
  EXPECT_FALSE(fs::exists(ClipPath("Work", 2)));
  ASSERT_EQ(ListedClips(), (std::vector<int>{2, 3})) << "a named one stays";
  const int row = RowOf(2);
  EXPECT_EQ(ClipGrid(f)->Cell(0, row), "Keep");
  EXPECT_EQ(ClipGrid(f)->Cell(2, row), "empty");
  for (int col : {3, 4, 5}) EXPECT_EQ(ClipGrid(f)->Cell(col, row), "") << col;
  EXPECT_EQ(ClipGrid(f)->Cell(gcLockMark, row), "l");
  EXPECT_TRUE(fs::exists(ClipPath("Work", 3)));
  EXPECT_EQ(work->Modified, 0) << "clearing changes no header entry";

  // A linked bank needs the copying right.
  for (const char* name : {"Link", "LinkC"}) {
    TBankItem* bank = SelectBank(name);
    SelectClip(1);
    const bool may = std::string(name) == "LinkC";
    f.UpdateActions();
    EXPECT_EQ(Action(f, "Clearclipboard1")->isEnabled(), may) << name;
    form.Commands().Clipboard().Clearclipboard1Click();
    EXPECT_EQ(fs::exists(ClipPath(name, 1)), !may) << name;
    EXPECT_EQ(bank->Slots[1].Size == 0, may) << name;
    EXPECT_EQ(ListedClips().empty(), may) << name;
  }
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
}

TEST_F(CommandsTest, LockTogglesTheFlagAndTheHiddenLockColumn) {
  WriteOptions(0, {Bank("Work", bkLocal, 0, {{1, ctText, ""}, {2, ctText, ""}}),
                   Bank("Net", bkNetwork, 0, {{1, ctText, ""}}),
                   Bank("Link", bkLinked, baPasting | baCopying, {{1, ctText, ""}})});
  TForm1& f = Start();
  TBankItem* work = f.SelectedBank();
  SelectClip(2);
  TriggerAction(f, "Lockclipboard1");
  EXPECT_TRUE(work->IsLocked(2));
  EXPECT_FALSE(work->IsLocked(1));
  EXPECT_TRUE(HeaderOnDisk(f, *work));
  EXPECT_EQ(ClipGrid(f)->Cell(gcLockMark, RowOf(2)), "l");
  EXPECT_EQ(ClipGrid(f)->Cell(gcLockMark, RowOf(1)), "");
  f.UpdateActions();
  EXPECT_EQ(Action(f, "Lockclipboard1")->text(), "Unl&ock clipboard");
  TriggerAction(f, "Lockclipboard1");
  EXPECT_FALSE(work->IsLocked(2));
  EXPECT_EQ(ClipGrid(f)->Cell(gcLockMark, RowOf(2)), "");
  f.UpdateActions();
  EXPECT_EQ(Action(f, "Lockclipboard1")->text(), "L&ock clipboard");

  // Access rights count on linked banks only.
  TBankItem* net = SelectBank("Net");
  SelectClip(1);
  TriggerAction(f, "Lockclipboard1");
  EXPECT_TRUE(net->IsLocked(1));
  EXPECT_EQ(ClipGrid(f)->Cell(gcLockMark, RowOf(1)), "l");
  TBankItem* link = SelectBank("Link");
  SelectClip(1);
  ExpectDisabled(f, "Lockclipboard1");
  form.Commands().Clipboard().Lockclipboard1Click();
  EXPECT_FALSE(link->IsLocked(1));
  EXPECT_EQ(link->Modified, 0);
  EXPECT_EQ(ClipGrid(f)->Cell(gcLockMark, RowOf(1)), "");
}

TEST_F(CommandsTest, RenameRules) {
  WriteOptions(
      0, {Bank("Work", bkLocal, 0,
               {{2, ctText, "Notes"}, {3, ctText, "Old"}, {5, ctText, ""}, {7, Named, "Seven"}}),
          Bank("Net", bkNetwork, 0, {{1, ctText, "Shared"}})});
  TForm1& f = Start();
  TBankItem* work = f.SelectedBank();
  auto& dialogs = platform.Dialogs;
  auto rename = [&](int number, std::vector<std::optional<std::string>> answers) {
    dialogs.InputPrompts.clear();
    dialogs.Messages.clear();
    dialogs.InputAnswers.assign(answers.begin(), answers.end());
    SelectClip(number);
    TriggerAction(f, "Renameclipboard1");
    EXPECT_TRUE(dialogs.InputAnswers.empty()) << "every scripted answer is asked for";
  };
  auto name = [&](int number) { return FieldText(work->Header.Clips[number].Name); };

  // Cancel, and the name typed back unchanged: nothing happens.
  rename(2, {std::nullopt});
  rename(2, {std::string("Notes")});
  EXPECT_EQ(dialogs.InputPrompts,
            std::vector<std::string>{"Renaming clipboard 02|Enter the new clipboard name:|Notes"});
  EXPECT_EQ(work->Modified, 0);
  // Only case changes: the slot itself is not among the names tested.
  rename(2, {std::string("notes")});
  EXPECT_EQ(name(2), "notes");
  EXPECT_TRUE(HeaderOnDisk(f, *work));
  EXPECT_EQ(ClipGrid(f)->Cell(0, RowOf(2)), "notes");

  // The own default name becomes the empty name.
  rename(3, {std::string("clipboard 03")});
  EXPECT_EQ(name(3), "");
  EXPECT_EQ(ClipGrid(f)->Cell(0, RowOf(3)), "clipboard 03");

  // Clashes, without regard to case, with a default name (also of an unlisted clipboard) and
  // with a name of its own; each is refused and asked again with the rejected entry.
  rename(5, {std::string("CLIPBOARD 04"), std::string("seven"), std::string("Fresh")});
  ASSERT_EQ(dialogs.InputPrompts.size(), 3u);
  EXPECT_EQ(dialogs.InputPrompts[0],
            "Renaming clipboard 05|Enter the new clipboard name:|clipboard 05");
  EXPECT_EQ(dialogs.InputPrompts[1],
            "Renaming clipboard 05|Enter the new clipboard name:|CLIPBOARD 04");
  EXPECT_EQ(dialogs.InputPrompts[2], "Renaming clipboard 05|Enter the new clipboard name:|seven");
  ASSERT_EQ(dialogs.Messages.size(), 2u);
  for (const auto& message : dialogs.Messages) {
    EXPECT_EQ(message.Text, "The clipboard with this name already exists");
    EXPECT_EQ(message.Caption, "Error");
    EXPECT_EQ(message.Icon, TMsgIcon::Error);
  }
  EXPECT_EQ(name(5), "Fresh");
  EXPECT_EQ(ClipGrid(f)->Cell(0, RowOf(5)), "Fresh");
  // A name another clipboard now carries as its default is refused too.
  rename(7, {std::string("Clipboard 03"), std::nullopt});
  EXPECT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(name(7), "Seven");
  // An empty entry gives the default name back.
  rename(7, {std::string("")});
  EXPECT_EQ(name(7), "");
  EXPECT_EQ(ClipGrid(f)->Cell(0, RowOf(7)), "clipboard 07");

  // A name longer than the field is tested as it will be stored, cut on a character boundary:
  // cut, it would equal another clipboard's name.
  std::string longName;
  for (int i = 0; i < 128; ++i) longName += "\xC3\xA9";  // 128 times e-acute: 256 bytes
  SetFieldText(work->Header.Clips[0].Name, longName);
  rename(7, {longName + "x", std::nullopt});
  EXPECT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(name(7), "");

  // A network bank: no input box, nothing changes.
  TBankItem* net = SelectBank("Net");
  rename(1, {});
  EXPECT_TRUE(dialogs.InputPrompts.empty());
  EXPECT_EQ(FieldText(net->Header.Clips[1].Name), "Shared");
  EXPECT_EQ(net->Modified, 0);
}

TEST_F(CommandsTest, RearrangeThroughTheMenuRefreshesTheGrid) {
  WriteOptions(0, {Bank("Work", bkLocal, 0, {{0, ctHTML, ""}, {3, ctText, "Three", true}}),
                   Bank("Link", bkLinked, baPasting, {{0, ctHTML, ""}, {3, ctText, ""}})});
  TForm1& f = Start();
  TBankItem* work = f.SelectedBank();
  // Left by a killed rearrangement: a clipboard, put back and sorted in; a damaged one, kept and
  // named.
  WriteTextClip(Local() + "rename.tmp", "left over");
  WriteBytes(Local() + "rename-Junk01.tmp", Bytes("stale"));
  platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
  Action(f, "Bydatatype1")->trigger();
  ASSERT_EQ(platform.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(platform.Dialogs.Messages[0].Caption, "Information");
  EXPECT_EQ(platform.Dialogs.Messages[0].Text,
            "A clipboard file left over from an interrupted rearrangement found no "
            "empty clipboard and is kept as " +
                Local() + "rename-Junk01.tmp");
  EXPECT_EQ(ReadBytes(Local() + "rename-Junk01.tmp"), Bytes("stale"));
  EXPECT_FALSE(fs::exists(Local() + "rename.tmp"));
  // Text first, the one put back in clipboard 1 ahead of "Three" at 3, then HTML.
  EXPECT_EQ(ListedClips(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ClipGrid(f)->Cell(2, 1), "text");
  EXPECT_EQ(ClipGrid(f)->Cell(0, 2), "Three");
  EXPECT_EQ(ClipGrid(f)->Cell(2, 2), "text");
  EXPECT_EQ(ClipGrid(f)->Cell(gcLockMark, 2), "l");
  EXPECT_EQ(ClipGrid(f)->Cell(2, 3), "HTML");
  EXPECT_EQ(ReadBytes(ClipPath("Work", 0)).size(), static_cast<std::size_t>(work->Slots[0].Size));
  EXPECT_FALSE(fs::exists(ClipPath("Work", 3)));
  EXPECT_TRUE(HeaderOnDisk(f, *work));
  EXPECT_EQ(StatusPanel1(f)->text(), "Ready");

  TBankItem* link = SelectBank("Link");
  StatusPanel1(f)->setText("");
  TriggerAction(f, "Bysize1");
  TriggerAction(f, "Bydatatype1");
  EXPECT_EQ(ListedClips(), (std::vector<int>{0, 3}));
  EXPECT_EQ(link->Modified, 0);
  EXPECT_EQ(StatusPanel1(f)->text(), "") << "a refused command says nothing";
}

TEST_F(CommandsTest, DraggingABankMovesItInTheListAndTheTree) {
  struct Case {
    std::string dragged, target;  // target "" = the banks root node, "clip" = "Standard Clipboard"
    std::vector<std::string> order;
  };
  const std::vector<std::string> unchanged{"A", "B", "C", "D"};
  const Case cases[] = {
      {"A", "D", {"B", "C", "D", "A"}},  // downward: after the target
      {"D", "A", {"D", "A", "B", "C"}},  // upward: before the target
      {"B", "C", {"A", "C", "B", "D"}},
      {"C", "B", {"A", "C", "B", "D"}},
      {"B", "B", unchanged},
      {"B", "", unchanged},
      {"B", "clip", unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dragged + " onto " + c.target);
    form.reset();
    WriteOptions(0,
                 {MakeBank("A"), MakeBank("B", bkNetwork), MakeBank("C", bkLinked), MakeBank("D")});
    TForm1& f = Start();
    QTreeWidgetItem* dragged = Node(c.dragged);
    QTreeWidgetItem* target = c.target.empty()     ? BanksRootNode(f)
                              : c.target == "clip" ? StdClipboardNode(f)
                                                   : Node(c.target);
    TBankItem* bank = SelectBank(c.dragged);
    EXPECT_EQ(TreeView1(f)->DragOver(TreeView1(f), target),
              c.order != unchanged || target == dragged);
    TreeView1(f)->DragDrop(TreeView1(f), target, {});
    std::vector<std::string> banks, nodes;
    for (int i = 0; i < f.Banks().BankCount(); ++i) banks.push_back(f.Banks().BankAt(i)->Name());
    for (int i = 0; i < BanksRootNode(f)->childCount(); ++i)
      nodes.push_back(BanksRootNode(f)->child(i)->text(0).toStdString());
    EXPECT_EQ(banks, c.order);
    EXPECT_EQ(nodes, c.order) << "the tree must keep the list's order";
    EXPECT_EQ(TreeView1(f)->currentItem(), dragged);
    EXPECT_EQ(f.SelectedBank(), bank);
    EXPECT_EQ(TreeView1(f)->topLevelItemCount(), 2);
  }

  // Only drags from the tree itself, of a bank node.
  TForm1& f = *form;
  SelectBank("A");
  EXPECT_FALSE(TreeView1(f)->DragOver(ClipGrid(f), Node("B")));
  TreeView1(f)->DragDrop(ClipGrid(f), Node("B"), {});
  TreeView1(f)->setCurrentItem(BanksRootNode(f));
  EXPECT_FALSE(TreeView1(f)->DragOver(TreeView1(f), Node("B")));
  TreeView1(f)->DragDrop(TreeView1(f), Node("B"), {});
  TreeView1(f)->setCurrentItem(StdClipboardNode(f));
  TreeView1(f)->DragDrop(TreeView1(f), Node("B"), {});
  EXPECT_EQ(f.Banks().BankAt(0)->Name(), "A");
  EXPECT_EQ(BanksRootNode(f)->child(0)->text(0), "A");
}

// A clipboard row dropped on another bank's node goes into that bank's first empty, unlocked
// clipboard, as a paste there would; with Shift it leaves its own bank. Where a paste into the
// bank is refused (a linked bank without the copying right), the drop is not offered.
TEST_F(CommandsTest, DraggingAClipboardOntoABankCopiesItIntoItsFirstFreeClipboard) {
  platform.Dialogs.Strict = true;
  WriteOptions(0, {Bank("A", bkLocal, 0, {{0, ctText, ""}, {3, ctText, ""}}),
                   Bank("B", bkLocal, 0, {{0, Named, "held", true}, {1, ctText, ""}}),
                   Bank("Link", bkLinked, baPasting, {})});
  TForm1& f = Start();
  TStringGrid* grid = ClipGrid(f);
  SelectBank("A");
  SelectClip(3);
  EXPECT_FALSE(TreeView1(f)->DragOver(grid, Node("A"))) << "its own bank";
  EXPECT_FALSE(TreeView1(f)->DragOver(grid, Node("Link"))) << "no right to copy into it";
  TreeView1(f)->DragDrop(grid, Node("Link"), Qt::ShiftModifier);
  ASSERT_TRUE(TreeView1(f)->DragOver(grid, Node("B")));
  TreeView1(f)->DragDrop(grid, Node("B"), {});
  EXPECT_EQ(ReadBytes(ClipPath("B", 2)), ReadBytes(ClipPath("A", 3)))
      << "the locked empty 0 and the filled 1 are passed over";
  EXPECT_EQ(ListedClips(), (std::vector<int>{0, 3})) << "a copy leaves it in its bank";

  SelectClip(0);
  const auto moved = ReadBytes(ClipPath("A", 0));
  TreeView1(f)->DragDrop(grid, Node("B"), Qt::ShiftModifier);
  EXPECT_EQ(ReadBytes(ClipPath("B", 3)), moved);
  EXPECT_FALSE(fs::exists(ClipPath("A", 0)));
  EXPECT_EQ(ListedClips(), std::vector<int>{3});

  // The clipboard it would go into is being written by another program: nothing changes.
  SelectClip(3);
  {
    const THeldClipLock launcher(ClipPath("B", 4));
    ASSERT_TRUE(launcher.Held);
    platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
    TreeView1(f)->DragDrop(grid, Node("B"), Qt::ShiftModifier);
    EXPECT_EQ(platform.Dialogs.MessageTexts(),
              std::vector<std::string>{
                  "Clipboard 4 is being written by another program. Try again when it is done."});
  }
  EXPECT_FALSE(fs::exists(ClipPath("B", 4)));
  EXPECT_EQ(ListedClips(), std::vector<int>{3});
  // Its file cannot be replaced (a folder lies in its place): the system's reason is named, and
  // the clipboard stays where it was.
  fs::create_directory(ClipPath("B", 4));
  platform.Dialogs.Messages.clear();
  platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
  TreeView1(f)->DragDrop(grid, Node("B"), Qt::ShiftModifier);
  EXPECT_EQ(platform.Dialogs.MessageTexts(),
            std::vector<std::string>{"Cannot write the clipboard file " + ClipPath("B", 4) +
                                     ": Is a directory"});
  EXPECT_EQ(ListedClips(), std::vector<int>{3});
  fs::remove(ClipPath("B", 4));
  SelectBank("B");
  EXPECT_EQ(ListedClips(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(grid->Cell(5, RowOf(2)), "text 3");
}

TEST_F(CommandsTest, LockImageClickLocksOnlyOnTheCurrentRow) {
  WriteOptions(0, {Bank("Work", bkLocal, 0, {{1, ctText, ""}, {2, ctText, ""}})});
  TForm1& f = Start();
  TBankItem* work = f.SelectedBank();
  Focus(ClipGrid(f));
  ClipGrid(f)->SetRow(2);
  auto click = [&](int col, int row, Qt::MouseButton button = Qt::LeftButton) {
    // Apart in time, so that no two clicks make a double-click.
    QTest::mouseClick(ClipGrid(f)->viewport(), button, {}, ClipGrid(f)->CellRect(col, row).center(),
                      QApplication::doubleClickInterval() + 50);
    QApplication::processEvents();
  };
  click(0, 1);
  ASSERT_EQ(ClipGrid(f)->Row(), 1);
  click(1, 1);
  EXPECT_TRUE(work->IsLocked(1)) << "the lock image of the current row";
  click(1, 1, Qt::RightButton);
  EXPECT_TRUE(work->IsLocked(1)) << "left button only";
  click(1, 2);
  EXPECT_EQ(ClipGrid(f)->Row(), 2);
  EXPECT_FALSE(work->IsLocked(2)) << "a row not yet current is only selected";
  EXPECT_TRUE(work->IsLocked(1));
  click(1, 2);
  EXPECT_TRUE(work->IsLocked(2));
  click(2, 2);
  click(0, 2);
  EXPECT_TRUE(work->IsLocked(2)) << "other columns do not lock";
  EXPECT_EQ(ClipGrid(f)->Cell(gcLockMark, 2), "l");
}

TEST_F(CommandsTest, GridKeysRunCommandsOnlyWithoutModifiers) {
  WriteOptions(0, {Bank("Work", bkLocal, 0, {{1, ctText, ""}, {2, ctText, ""}})});
  TForm1& f = Start();
  TBankItem* work = f.SelectedBank();
  Focus(ClipGrid(f));
  SelectClip(1);
  for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
    QTest::keyClick(ClipGrid(f), Qt::Key_Space, modifier);
    QTest::keyClick(ClipGrid(f), Qt::Key_Delete, modifier);
  }
  EXPECT_FALSE(work->IsLocked(1));
  EXPECT_TRUE(fs::exists(ClipPath("Work", 1)));
  QTest::keyClick(ClipGrid(f), Qt::Key_Space);
  EXPECT_TRUE(work->IsLocked(1));
  EXPECT_EQ(ClipGrid(f)->Cell(gcLockMark, RowOf(1)), "l");
  QTest::keyClick(ClipGrid(f), Qt::Key_Delete);
  EXPECT_FALSE(fs::exists(ClipPath("Work", 1)));
  EXPECT_EQ(ListedClips(), std::vector<int>{2});
  EXPECT_TRUE(fs::exists(ClipPath("Work", 2)));
}

// The desktop's own clipboard keys in the grid: Ctrl+C copies the clipboard (not the row's
// name), Ctrl+V pastes into it, Ctrl+Shift+V into a new one; the menus show the keys.
TEST_F(CommandsTest, ClipboardKeysInTheGridRunTheClipboardCommands) {
  WriteOptions(0, {Bank("Work", bkLocal, 0, {{1, ctText, ""}, {2, ctText, ""}})});
  TForm1& f = Start();
  Focus(ClipGrid(f));
  SelectClip(1);
  QTest::keyClick(ClipGrid(f), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(platform.Clipboard.Bytes(CF_TEXT), std::string("text 1\0", 7))
      << "the clipboard's text, not the row's name";

  platform.Clipboard.Contents.clear();  // another program took the clipboard
  platform.Clipboard.Offer(CF_TEXT, std::string("from another program\0", 21));
  SelectClip(2);
  QTest::keyClick(ClipGrid(f), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ClipGrid(f)->Cell(gcDescription, RowOf(2)), "from another program");
  QTest::keyClick(ClipGrid(f), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ListedClips(), (std::vector<int>{0, 1, 2})) << "clipboard 0 was the first free one";
  EXPECT_EQ(f.CurrentSlot(), 0);

  const std::pair<const char*, const char*> keys[] = {{"Copytostandardclipboard1", "Ctrl+C"},
                                                      {"Pastefromstandardclipboard1", "Ctrl+V"},
                                                      {"Pasteasnewclipboard1", "Ctrl+Shift+V"}};
  for (auto [action, key] : keys)
    EXPECT_EQ(Action(f, action)->shortcut().toString().toStdString(), key) << action;
}

TEST_F(CommandsTest, TextPageFocusOffersOnlyEditing) {
  struct Case {
    std::string bank;
    bool edit;
  };
  WriteOptions(0, {Bank("Local", bkLocal, 0, {{1, ctText, ""}}),
                   Bank("Link", bkLinked, baPasting | baModifying, {{1, ctText, ""}}),
                   Bank("LinkC", bkLinked, baCopying, {{1, ctText, ""}})});
  TForm1& f = Start();
  for (const Case& c : {Case{"Local", true}, Case{"Link", false}, Case{"LinkC", true}}) {
    SelectBank(c.bank);
    Focus(ClipGrid(f));
    ClipGrid(f)->setCurrentCell(-1, -1);
    SelectClip(1);
    ASSERT_TRUE(Button(f, "TBCopyClip")->isEnabled()) << c.bank;
    Focus(Memo1(f));
    EXPECT_TRUE(ToolBar(f, "ToolBar2")->isVisible());
    EXPECT_EQ(Button(f, "TBEditContents")->isEnabled(), c.edit) << c.bank;
    for (QToolButton* b :
         {Button(f, "TBCopyClip"), Button(f, "TBPasteClip"), Button(f, "TBClearClip"),
          Button(f, "TBLockClip"), Button(f, "TBRenameClip"), Button(f, "TBStartText")})
      EXPECT_FALSE(b->isEnabled()) << c.bank << " " << b->toolTip().toStdString();
  }
}

TEST_F(CommandsTest, HelpHomePagesAboutAndExit) {
  TForm1& f = Start();
  Action(f, "Kestrixhelp1")->trigger();
  Action(f, "Kestrixmanagerhelp1")->trigger();
  EXPECT_EQ(platform.Help.Shown, (std::vector<int>{230, 330}));
  Action(f, "OrvendelHomePage1")->trigger();
  Action(f, "KestrixHomePage1")->trigger();
  const std::string start = "file://" + home.Path() + "HELP/kestrix.html";
  EXPECT_EQ(platform.Shell.Urls, (std::vector<std::string>{start, start}));

  // About: modal, captioned, with the product's name and version, a rule and "Ok".
  QString title, text;
  bool rule = false, closedByOk = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    poll.stop();
    auto* about = qobject_cast<TForm5*>(modal);
    if (about) {
      title = about->windowTitle();
      for (auto* label : about->findChildren<QLabel*>()) text += label->text();
      for (auto* frame : about->findChildren<QFrame*>())
        rule = rule || frame->frameShape() == QFrame::HLine;
      auto buttons = about->findChildren<QPushButton*>();
      if (buttons.size() == 1 && buttons[0]->text() == "Ok" && buttons[0]->isDefault()) {
        buttons[0]->click();
        closedByOk = true;
      }
    }
    if (!closedByOk) modal->close();
  });
  poll.start();
  Action(f, "About1")->trigger();
  EXPECT_EQ(title, "About Kestrix PRO version");
  EXPECT_TRUE(text.contains("Kestrix")) << text.toStdString();
  EXPECT_TRUE(text.contains("2.0")) << text.toStdString();
  EXPECT_TRUE(rule);
  EXPECT_TRUE(closedByOk);
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TForm5*>(w), nullptr) << "freed";

  EXPECT_EQ(Action(f, "Exit1")->text(), "E&xit");
  fs::remove(home / "options.dat");
  Action(f, "Exit1")->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(f.isVisible());
  EXPECT_TRUE(fs::exists(home / "options.dat")) << "closing saves the options";
}

// ---------------------------------------------------------------------------------------------
// Enabling. The rules are written with the letters of the window's enabling tables:
// B a bank is selected, R the banks root node is, L the bank is linked, C it may be copied to,
// M it may be modified, S a clipboard row is current, F it has contents, E its type can be
// edited (text, graphics, RTF). A rule is "yes", "no", or letters joined by "and".

struct TLetters {
  bool B = false, R = false, L = false, C = false, M = false, S = false, F = false, E = false;
};

bool Holds(const std::string& rule, const TLetters& s) {
  if (rule == "yes") return true;
  if (rule == "no") return false;
  bool all = true;
  for (char letter : rule) {
    switch (letter) {
      case 'B': all = all && s.B; break;
      case 'R': all = all && s.R; break;
      case 'L': all = all && s.L; break;
      case 'C': all = all && s.C; break;
      case 'M': all = all && s.M; break;
      case 'S': all = all && s.S; break;
      case 'F': all = all && s.F; break;
      case 'E': all = all && s.E; break;
      default: break;  // " and "
    }
  }
  return all;
}

// The clipboards of every bank of the table: each type filled, one only named (its type reads as
// text, as in a freshly loaded slot), one locked, and at 8 a named one that was cleared (ctData).
const std::vector<TClip> kClips = {
    {0, ctText, ""}, {1, ctGraphics, ""}, {2, ctHTML, ""},       {3, ctRTF, ""},
    {4, ctData, ""}, {5, Named, "Named"}, {6, ctText, "", true}, {8, ctText, "Cleared"}};

TEST_F(CommandsTest, EnablingOfEveryButtonAndMenuItem) {
  struct TTableBank {
    std::string name;
    std::uint8_t kind, access;
    bool allLocked = false, empty = false;
  };
  std::vector<TTableBank> tableBanks = {{"Local", bkLocal, 0}, {"Net", bkNetwork, 0}};
  for (int access = 0; access < 8; ++access)
    tableBanks.push_back(
        {"Link" + std::to_string(access), bkLinked, static_cast<std::uint8_t>(access)});
  tableBanks.push_back({"AllLocked", bkLocal, 0, true});
  tableBanks.push_back({"LinkLocked", bkLinked, baPasting, true});
  tableBanks.push_back({"Empty", bkLocal, 0, false, true});
  std::vector<TBankListEntry> entries;
  for (const auto& s : tableBanks)
    entries.push_back(
        Bank(s.name, s.kind, s.access, s.empty ? std::vector<TClip>{} : kClips, s.allLocked));
  WriteOptions(0, entries);
  TForm1& f = Start();
  for (int i = 0; i < f.Banks().BankCount(); ++i)
    if (f.Banks().BankAt(i)->Name() != "Empty") f.Banks().BankAt(i)->Slots[8].MakeEmpty();

  // Bank tool bar with the tree focused; columns: no node or "Standard Clipboard", R, B not L, B L.
  struct TBankButtonRule {
    QToolButton* button;
    std::string rules[4];
  };
  const TBankButtonRule bankButtons[] = {
      {Button(f, "TBNewLocal"), {"no", "yes", "yes", "yes"}},
      {Button(f, "TBNewShared"), {"no", "yes", "yes", "yes"}},
      {Button(f, "TBNewLinked"), {"no", "yes", "yes", "yes"}},
      {Button(f, "TBDeleteBank"), {"no", "no", "yes", "yes"}},
      {Button(f, "TBClearBank"), {"no", "no", "yes", "C"}},
      {Button(f, "TBLockBank"), {"no", "no", "yes", "M"}},
  };
  // "&Banks" and the tree's pop-up; columns: no node or "Standard Clipboard", R, B local,
  // B network, B linked.
  struct TBankItemRule {
    QAction *main, *popup;
    std::string rules[5];
  };
  const TBankItemRule bankItems[] = {
      {Action(f, "Createlocalbank1"),
       Action(f, "Createlocalbank2"),
       {"no", "yes", "yes", "yes", "yes"}},
      {Action(f, "Createnetworkbank1"),
       Action(f, "Createnetworkbank2"),
       {"no", "yes", "yes", "yes", "yes"}},
      {Action(f, "Linktonetworkbank1"), Action(f, "Linkbank2"), {"no", "yes", "yes", "yes", "yes"}},
      {Action(f, "Renamebank1"), Action(f, "Renamebank2"), {"no", "no", "yes", "no", "no"}},
      {Action(f, "Deletebank1"), Action(f, "Deletebank2"), {"no", "no", "yes", "yes", "yes"}},
      {Action(f, "Clearbank1"), Action(f, "Clearbank2"), {"no", "no", "yes", "yes", "C"}},
      {Action(f, "Lockbank1"), Action(f, "Lockbank2"), {"no", "no", "yes", "yes", "M"}},
      {Action(f, "Bankinformation1"),
       Action(f, "Bankinformation2"),
       {"no", "no", "yes", "yes", "yes"}},
  };
  // Clipboard tool bar with the grid focused (all off on a row that is no clipboard, except
  // "Create as" and Paste, which then makes a new clipboard); columns: not L, L.
  struct TClipButtonRule {
    QToolButton* button;
    bool needsClip;
    std::string notLinked, linked;
  };
  const TClipButtonRule clipButtons[] = {
      {Button(f, "TBCopyClip"), true, "F", "F"},
      {Button(f, "TBPasteClip"), false, "yes", "C"},
      {Button(f, "TBClearClip"), true, "F", "F and C"},
      {Button(f, "TBLockClip"), true, "yes", "M"},
      {Button(f, "TBRenameClip"), true, "yes", "M"},
      {Button(f, "TBEditContents"), true, "E", "E and C"},
  };
  // "&Clipboards" and the grid's pop-up (nullptr: not in that menu); every item but "Create &new
  // clipboard" and the two pastes needs B and S. Columns: not L, L.
  struct TClipItemRule {
    QAction *main, *popup;
    bool needsClip;
    std::string notLinked, linked;
  };
  const TClipItemRule clipItems[] = {
      {Menu(f, "Createnewclipboard1")->menuAction(), Menu(f, "Createnewclipboard1")->menuAction(),
       false, "yes", "C"},
      {Action(f, "Editcontents1"), Action(f, "Editcontents2"), true, "E", "E and C"},
      {nullptr, Action(f, "Editwithdefaulteditor1"), true, "E", "E and C"},
      {Action(f, "Clearclipboard1"), Action(f, "Clearclipboard2"), true, "F", "F and C"},
      {Action(f, "Renameclipboard1"), Action(f, "Renameclipboard2"), true, "yes", "M"},
      {Action(f, "Lockclipboard1"), Action(f, "Lockclipboard2"), true, "yes", "M"},
      {Action(f, "Copytostandardclipboard1"), Action(f, "Copytostandardclipboard2"), true, "F",
       "F"},
      {Action(f, "Pastefromstandardclipboard1"), Action(f, "Pastefromstandardclipboard2"), false,
       "yes", "C"},
      {Action(f, "Pasteasnewclipboard1"), nullptr, false, "yes", "C"},
      {Menu(f, "Rearrangeclipboards1")->menuAction(), Menu(f, "Rearrangeclipboards1")->menuAction(),
       true, "yes", "C"},
  };

  auto checkBankSide = [&](const TLetters& s, const TTableBank* bank) {
    Focus(TreeView1(f));
    EXPECT_TRUE(ToolBar(f, "ToolBar1")->isVisible());
    EXPECT_FALSE(ToolBar(f, "ToolBar2")->isVisible());
    const int buttonColumn = !s.B && !s.R ? 0 : s.R ? 1 : s.L ? 3 : 2;
    for (const auto& rule : bankButtons)
      EXPECT_EQ(rule.button->isEnabled(), Holds(rule.rules[buttonColumn], s))
          << rule.button->text().toStdString();
    // Without a bank the caption is left as it was.
    if (!s.B)
      Action(f, "Lockbank1")->setText("as before"), Action(f, "Lockbank2")->setText("as before");
    emit Menu(f, "Banks1")->aboutToShow();
    emit Menu(f, "PopupMenu1")->aboutToShow();
    const int itemColumn = !s.B && !s.R ? 0 : s.R ? 1 : 2 + (bank ? bank->kind : 0);
    for (const auto& rule : bankItems)
      for (QAction* item : {rule.main, rule.popup})
        EXPECT_EQ(item->isEnabled(), Holds(rule.rules[itemColumn], s))
            << item->objectName().toStdString();
    for (int i = 0; i < 2; ++i) {
      QAction* lock = i == 0 ? Action(f, "Lockbank1") : Action(f, "Lockbank2");
      const QString expected = !s.B ? "as before" : bank->allLocked ? "Unl&ock bank" : "L&ock bank";
      EXPECT_EQ(lock->text(), expected) << lock->objectName().toStdString();
    }
  };

  auto checkClipSide = [&](const TLetters& s, bool locked) {
    EXPECT_TRUE(ToolBar(f, "ToolBar2")->isVisible());
    EXPECT_FALSE(ToolBar(f, "ToolBar1")->isVisible());
    for (const auto& rule : clipButtons)
      EXPECT_EQ(rule.button->isEnabled(),
                s.B && (s.S || !rule.needsClip) && Holds(s.L ? rule.linked : rule.notLinked, s))
          << rule.button->toolTip().toStdString();
    EXPECT_TRUE(Button(f, "TBStartText")->isEnabled());
    if (!(s.B && s.S))
      Action(f, "Lockclipboard1")->setText("as before"),
          Action(f, "Lockclipboard2")->setText("as before");
    emit Menu(f, "Clipboards1")->aboutToShow();
    emit Menu(f, "PopupMenu2")->aboutToShow();
    for (const auto& rule : clipItems)
      for (QAction* item : {rule.main, rule.popup}) {
        if (!item) continue;
        const bool offered = s.B && (s.S || !rule.needsClip);
        EXPECT_EQ(item->isEnabled(), offered && Holds(s.L ? rule.linked : rule.notLinked, s))
            << item->text().toStdString();
      }
    for (int i = 0; i < 2; ++i) {
      QAction* lock = i == 0 ? Action(f, "Lockclipboard1") : Action(f, "Lockclipboard2");
      const QString expected = !(s.B && s.S) ? "as before"
                               : locked      ? "Unl&ock clipboard"
                                             : "L&ock clipboard";
      EXPECT_EQ(lock->text(), expected) << lock->objectName().toStdString();
    }
  };

  for (const auto& bank : tableBanks) {
    SCOPED_TRACE(bank.name);
    TLetters s;
    s.B = true;
    s.L = bank.kind == bkLinked;
    s.C = !s.L || (bank.access & baCopying);
    s.M = !s.L || (bank.access & baModifying);
    TreeView1(f)->setCurrentItem(Node(bank.name));
    checkBankSide(s, &bank);

    Focus(ClipGrid(f));
    std::vector<TClip> listed = bank.empty ? std::vector<TClip>{} : kClips;
    if (listed.empty()) {
      ClipGrid(f)->SetRow(1);
      checkClipSide(s, false);
    }
    for (const TClip& clip : listed) {
      SCOPED_TRACE("clipboard " + std::to_string(clip.Number));
      ClipGrid(f)->setCurrentCell(-1, -1);
      SelectClip(clip.Number);
      ASSERT_EQ(f.CurrentSlot(), clip.Number);
      TLetters c = s;
      c.S = true;
      c.F = clip.Type != Named && clip.Number != 8;
      const int type = clip.Type == Named ? ctText : clip.Number == 8 ? ctData : clip.Type;
      c.E = type == ctText || type == ctGraphics || type == ctRTF;
      checkClipSide(c, clip.Locked || bank.allLocked);
    }
  }

  // The two nodes that are no bank.
  for (QTreeWidgetItem* node : {BanksRootNode(f), StdClipboardNode(f)}) {
    SCOPED_TRACE(node->text(0).toStdString());
    TLetters s;
    s.R = node == BanksRootNode(f);
    TreeView1(f)->setCurrentItem(node);
    checkBankSide(s, nullptr);
    Focus(ClipGrid(f));
    ClipGrid(f)->SetRow(1);
    checkClipSide(s, false);
  }
}

}  // namespace
}  // namespace kestrix::test
