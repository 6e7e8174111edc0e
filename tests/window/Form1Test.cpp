#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "options/HistorySettings.h"
#include "store/History.h"
#include "support/FormFixture.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

TEST_F(FormTest, FirstStartWithoutOptionsFile) {
  TForm1& f = Start();
  EXPECT_EQ(f.windowTitle(), "Kestrix PRO manager");
  ASSERT_EQ(TreeView1(f)->topLevelItemCount(), 2);
  EXPECT_EQ(TreeView1(f)->topLevelItem(0)->text(0), "Kestrix banks");
  EXPECT_EQ(TreeView1(f)->topLevelItem(1)->text(0), "Standard Clipboard");
  EXPECT_EQ(BanksRootNode(f)->childCount(), 0);
  EXPECT_TRUE(BanksRootNode(f)->isExpanded());
  EXPECT_EQ(CardGrid(f)->Cell(0, 1), "Name");
  EXPECT_EQ(CardGrid(f)->Cell(0, 5), "City");
  EXPECT_EQ(CardGrid(f)->Cell(0, 0), " Field");
  EXPECT_EQ(ClipGrid(f)->Cell(0, 0), " Clipboard");
  EXPECT_EQ(ClipGrid(f)->Cell(5, 0), " Description");
  EXPECT_EQ(ClipGrid(f)->ColWidth(5), 4096);
  EXPECT_TRUE(ToolBar(f, "ToolBar1")->isVisible());
  EXPECT_FALSE(ToolBar(f, "ToolBar2")->isVisible());
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
  // The start notice goes out before anything is read, and the window joined the chain last.
  ASSERT_EQ(platform.Launcher.Posts.size(), 1u);
  EXPECT_EQ(platform.Launcher.Posts[0].WParam, lmStarted);
  EXPECT_EQ(platform.Launcher.Posts[0].LParam, 0x10111213);
  EXPECT_EQ(platform.Launcher.Registered, std::vector<std::string>{"Kestrix message"});
  EXPECT_TRUE(platform.ClipboardWatcher.Joined());
  EXPECT_FALSE(fs::exists(home / "options.dat")) << "nothing is written before the close";
}

TEST_F(FormTest, TreeNodesAndTheSelectedBankAtStart) {
  struct Case {
    int currentBank;
    int selectedIndex;  // -1: the banks root node
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 0}, {7, 0}, {-1, -1}, {-5, 0}};
  for (const auto& c : cases) {
    form.reset();
    WriteOptions(c.currentBank, {
                                    MakeBank("Local"),
                                    MakeBank("Net", bkNetwork),
                                });
    TForm1& f = Start();
    ASSERT_EQ(BanksRootNode(f)->childCount(), 2);
    EXPECT_EQ(BanksRootNode(f)->child(0)->text(0), "Local");
    EXPECT_EQ(BanksRootNode(f)->child(0)->data(0, Qt::UserRole).toInt(), tiLocal);
    EXPECT_EQ(BanksRootNode(f)->child(1)->data(0, Qt::UserRole).toInt(), tiNetwork);
    if (c.selectedIndex < 0) {
      EXPECT_EQ(TreeView1(f)->currentItem(), BanksRootNode(f)) << c.currentBank;
      EXPECT_EQ(f.SelectedBank(), nullptr);
    } else {
      EXPECT_EQ(f.SelectedBank(), f.Banks().BankAt(c.selectedIndex)) << c.currentBank;
    }
  }
}

// A bank another program lists while the window is open (kbank import) joins the tree by itself,
// and the status bar names it.
TEST_F(FormTest, ABankAnotherProgramListsJoinsTheTree) {
  WriteOptions(0, {MakeBank("Work")});
  TForm1& f = Start();
  ASSERT_EQ(BanksRootNode(f)->childCount(), 1);
  const TBankListEntry imported = MakeBank("Imported");
  WriteOptions(0, {MakeEntry("Work"), imported});
  ASSERT_TRUE(QTest::qWaitFor([&] { return BanksRootNode(f)->childCount() == 2; }, 5000));
  EXPECT_EQ(BanksRootNode(f)->child(1)->text(0), "Imported");
  EXPECT_EQ(f.Banks().BankAt(1)->Name(), "Imported");
  EXPECT_EQ(f.statusBar()->currentMessage(), "Banks another program listed were added: Imported");
}

// The launcher makes the bank History and moves copies into it while the window is open: the
// tree shows it with its own picture, and the grid follows each move, names and all.
TEST_F(FormTest, TheHistoryBankJoinsTheTreeAndItsGridFollowsTheLauncher) {
  WriteOptions(0, {MakeBank("Work")});
  TForm1& f = Start();
  // The launcher, another process, with its own reading of the folder.
  TLoadedOptions launcher = LoadOptions(home.Path() + "/");
  THistorySettings settings;
  std::string error;
  TBankItem* history = FindOrMakeHistoryBank(*launcher.Banks, settings, error);
  ASSERT_NE(history, nullptr) << error;
  auto copy = [&](const std::string& text) {
    return MoveIntoHistory(*launcher.Banks, *history, [&](const std::string& stage) {
      WriteTextClip(stage, text);
      return true;
    });
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return BanksRootNode(f)->childCount() == 2; }, 5000));
  QTreeWidgetItem* node = BanksRootNode(f)->child(1);
  EXPECT_EQ(node->text(0), "History");
  EXPECT_EQ(node->icon(0).cacheKey(), TreeImage(tiHistory).cacheKey());
  EXPECT_NE(BanksRootNode(f)->child(0)->icon(0).cacheKey(), TreeImage(tiHistory).cacheKey());
  TreeView1(f)->setCurrentItem(node);
  ASSERT_EQ(f.SelectedBank(), f.Banks().BankAt(1));

  auto rows = [&] {
    std::vector<std::string> shown;
    for (int row = 1; row < ClipGrid(f)->RowCount(); ++row)
      shown.push_back((ClipGrid(f)->Cell(0, row) + ": " + ClipGrid(f)->Cell(5, row)).toStdString());
    return shown;
  };
  ASSERT_EQ(copy("one"), THistoryMove::Moved);
  ASSERT_EQ(copy("two"), THistoryMove::Moved);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return rows() == std::vector<std::string>{"clipboard 00: two", "clipboard 01: one"};
      },
      5000))
      << rows().size();
  // Named and pinned by the launcher's side: the name moves with its clipboard, the pin stays.
  launcher.Banks->RenameClip(history, 0, "named");
  launcher.Banks->SetClipLock(history, 1, true);
  ASSERT_TRUE(launcher.Banks->SaveBankHeader(*history));
  ASSERT_EQ(copy("three"), THistoryMove::Moved);
  const std::vector<std::string> expected{"clipboard 00: three", "clipboard 01: one", "named: two"};
  EXPECT_TRUE(QTest::qWaitFor([&] { return rows() == expected; }, 5000)) << rows().back();
  EXPECT_TRUE(f.Banks().BankAt(1)->IsLocked(1));
}

// The banks not shown at start are read when first shown: what another program wrote there
// meanwhile (a clipboard filled, one named) is what the grid lists, and the watch of the folder
// then follows that bank too.
TEST_F(FormTest, ABankChangedBeforeItIsFirstShownShowsItsNewContents) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0}), MakeBank("Notes", bkLocal, 0, {}, {0})});
  TForm1& f = Start();
  ASSERT_EQ(f.SelectedBank(), f.Banks().BankAt(0));
  WriteBank(Local(), MakeHeader("Notes", {"", "later"}));
  WriteTextClip(Local() + "Notes.001", "written later");

  TreeView1(f)->setCurrentItem(BanksRootNode(f)->child(1));
  ASSERT_EQ(ClipGrid(f)->RowCount(), 3);
  EXPECT_EQ(ClipGrid(f)->Cell(0, 2), "later");
  EXPECT_EQ(ClipGrid(f)->Cell(5, 2), "written later");

  WriteTextClip(Local() + "Notes.002", "and more");
  EXPECT_TRUE(QTest::qWaitFor([&] { return ClipGrid(f)->RowCount() == 4; }, 5000));
  EXPECT_EQ(ClipGrid(f)->Cell(5, 3), "and more");
}

TEST_F(FormTest, GridListsNamedOrFilledClipboardsOnly) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"", "", "", "", "", "", "", "notes"}, {2})});
  TForm1& f = Start();
  ASSERT_EQ(ClipGrid(f)->RowCount(), 3);
  EXPECT_EQ(ClipGrid(f)->Cell(0, 1), "clipboard 02");
  EXPECT_EQ(ClipGrid(f)->Cell(2, 1), "text");
  EXPECT_EQ(ClipGrid(f)->Cell(5, 1), "text 2");
  EXPECT_EQ(ClipGrid(f)->Cell(gcNumber, 1), "2");
  EXPECT_EQ(ClipGrid(f)->Cell(0, 2), "notes");
  EXPECT_EQ(ClipGrid(f)->Cell(2, 2), "empty");
  EXPECT_EQ(ClipGrid(f)->Cell(3, 2), "");
  EXPECT_EQ(ClipGrid(f)->Cell(gcNumber, 2), "7");
  ClipGrid(f)->SetRow(2);
  EXPECT_EQ(f.CurrentSlot(), 7);
  ClipGrid(f)->SetRow(1);
  EXPECT_EQ(f.CurrentSlot(), 2);
}

TEST_F(FormTest, BankWithNothingListedShowsOneEmptyRow) {
  WriteOptions(0, {MakeBank("Empty")});
  TForm1& f = Start();
  EXPECT_EQ(ClipGrid(f)->RowCount(), 2);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(ClipGrid(f)->Cell(c, 1), "");
  ClipGrid(f)->SetRow(1);
  EXPECT_EQ(f.CurrentSlot(), -1);
  f.UpdateActions();
  EXPECT_TRUE(Menu(f, "Createnewclipboard1")->isEnabled());
  // A paste makes the bank's first clipboard.
  EXPECT_TRUE(Action(f, "Pastefromstandardclipboard1")->isEnabled());
  EXPECT_TRUE(Action(f, "Pasteasnewclipboard1")->isEnabled());
  for (QAction* a :
       {Action(f, "Editcontents1"), Action(f, "Clearclipboard1"), Action(f, "Lockclipboard1"),
        Action(f, "Renameclipboard1"), Action(f, "Copytostandardclipboard1"),
        Menu(f, "Rearrangeclipboards1")->menuAction()}) {
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  }
}

TEST_F(FormTest, FormatSize) {
  EXPECT_EQ(TForm1::FormatSize(0), "0 bytes");
  EXPECT_EQ(TForm1::FormatSize(99999), "99999 bytes");
  EXPECT_EQ(TForm1::FormatSize(100000), "97 Kb");
  EXPECT_EQ(TForm1::FormatSize(102398976), "99999 Kb");
  EXPECT_EQ(TForm1::FormatSize(102398977), "97 Mb");
  EXPECT_EQ(TForm1::FormatSize(0xFFFFFFFFu), "4095 Mb");
}

TEST_F(FormTest, CloseWritesOptionsAndBanksBeforeTheEndNotice) {
  WriteOptions(0, {MakeBank("A"), MakeBank("B")});
  Start();
  form->Banks().SetClipLock(form->Banks().BankAt(1), 3, true);
  for (const char* name : {"tmp.htm", "tmp.txt", "tmp.bmp", "tmp.rtf"})
    WriteBytes(home / name, Bytes("x"));
  bool writtenBeforeNotice = false;
  const auto bankBefore = ReadBytes(Local() + "B.clb");
  fs::remove(home / "options.dat");
  form->close();
  // The end notice is posted at destruction; everything must be on disk by then.
  writtenBeforeNotice =
      fs::exists(home / "options.dat") && ReadBytes(Local() + "B.clb") != bankBefore;
  EXPECT_TRUE(writtenBeforeNotice);
  EXPECT_EQ(platform.Launcher.Posts.size(), 1u);
  form.reset();
  ASSERT_EQ(platform.Launcher.Posts.size(), 2u);
  EXPECT_EQ(platform.Launcher.Posts[1].WParam, lmClosed);
  EXPECT_EQ(platform.Launcher.Posts[1].LParam, 0x10111213);
  EXPECT_EQ(fs::file_size(home / "options.dat"), 11460u + 2 * 519u);
  EXPECT_EQ(ReadBytes(Local() + "B.clb")[270 + 258 * 3], cfLocked);
  for (const char* name : {"tmp.htm", "tmp.txt", "tmp.bmp", "tmp.rtf"})
    EXPECT_FALSE(fs::exists(home / name)) << name;
  EXPECT_EQ(platform.ClipboardWatcher.Left.size(), 1u);
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
}

TEST_F(FormTest, CloseWithoutTemporaryFilesSaysNothing) {
  Start();
  form.reset();
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
  EXPECT_TRUE(fs::exists(home / "options.dat"));
  EXPECT_EQ(platform.ClipboardWatcher.Left.size(), 1u);
}

TEST_F(FormTest, ErrorsOfReadingAndWritingTheOptionsAreShownInOrder) {
  platform.Dialogs.Strict = true;
  platform.Dialogs.MessageAnswers.assign(4, TMsgResult::Ok);
  WriteOptions(0, {MakeEntry("Gone"), MakeBank("A"), MakeEntry("Lost")});
  Start();
  EXPECT_EQ(BanksRootNode(*form)->childCount(), 1);
  // At the close: no autostart folder, and a directory where "options.dat" should go.
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  fs::remove(home / "options.dat");
  fs::create_directory(home / "options.dat");
  form.reset();
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  std::vector<std::string> texts;
  for (const auto& message : platform.Dialogs.Messages) {
    texts.push_back(message.Text);
    EXPECT_EQ(message.Caption, "Error");
    EXPECT_EQ(message.Icon, TMsgIcon::Error);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Bank " + Local() + "Gone.clb is not found",
                                             "Bank " + Local() + "Lost.clb is not found",
                                             "Cannot find the autostart folder.",
                                             "Cannot save options, file I/O error"}));
  EXPECT_TRUE(fs::is_directory(home / "options.dat"));
}

TEST_F(FormTest, ClipboardChangeRefreshesOnlyWhileTheStandardClipboardNodeIsSelected) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {1, 4})});
  platform.ClipboardWatcher.JoinReturns = 77;  // another viewer follows this window
  TForm1& f = Start();
  ASSERT_EQ(ClipGrid(f)->RowCount(), 3);
  platform.ClipboardWatcher.Fire();
  EXPECT_EQ(ClipGrid(f)->RowCount(), 3) << "a bank is selected: nothing changes";
  ASSERT_EQ(platform.ClipboardWatcher.Sent.size(), 1u) << "the notice is still passed on";
  EXPECT_EQ(platform.ClipboardWatcher.Sent[0].Target, 77u);
  EXPECT_EQ(platform.ClipboardWatcher.Sent[0].Message, WM_DRAWCLIPBOARD);
  TreeView1(f)->setCurrentItem(StdClipboardNode(f));
  EXPECT_EQ(ClipGrid(f)->RowCount(), 2);
  ClipGrid(f)->SetRowCount(5);  // something for the notice to clear again
  platform.ClipboardWatcher.Fire();
  EXPECT_EQ(ClipGrid(f)->RowCount(), 2);
}

TEST_F(FormTest, PersonalCard) {
  WriteOptions(-1, {}, [](TOptionsRecord& o) { SetFieldText(o.CardContents[4], "Springfield"); });
  TForm1& f = Start();
  EXPECT_EQ(CardGrid(f)->Cell(1, 5), "Springfield");
  // Rename field 0, then cancel a second rename: the first new name stays.
  platform.Dialogs.InputAnswers = {std::string("Given name"), std::nullopt};
  CardGrid(f)->SetRow(1);
  TriggerAction(f, "Renamefield1");
  TriggerAction(f, "Renamefield1");
  ASSERT_EQ(platform.Dialogs.InputPrompts.size(), 2u);
  EXPECT_EQ(platform.Dialogs.InputPrompts[0], "Renaming field|Enter the new field name:|Name");
  EXPECT_EQ(CardGrid(f)->Cell(0, 1), "Given name");
  EXPECT_EQ(CardName(f.Options(), 0), "Given name");
  // Clear field on row 5 empties field 4 and keeps its name.
  CardGrid(f)->SetRow(5);
  TriggerAction(f, "Clearfield1");
  EXPECT_EQ(CardGrid(f)->Cell(1, 5), "");
  EXPECT_EQ(CardGrid(f)->Cell(0, 5), "City");
  // 300 characters typed are saved as 256.
  CardGrid(f)->SetCell(1, 2, QString(300, 'q'));
  form.reset();
  TOptionsRecord saved;
  auto bytes = ReadBytes(home / "options.dat");
  ASSERT_GE(bytes.size(), sizeof saved);
  std::memcpy(&saved, bytes.data(), sizeof saved);
  EXPECT_EQ(FieldText(saved.CardContents[1]), std::string(256, 'q'));
  EXPECT_EQ(FieldText(saved.CardNames[0]), "Given name");
  EXPECT_EQ(FieldText(saved.CardContents[4]), "");
}

TEST_F(FormTest, CardDoubleClickRenamesOnlyOnTheNameColumn) {
  TForm1& f = Start();
  platform.Dialogs.InputAnswers = {std::string("x"), std::string("y")};
  auto doubleClickAt = [&](int col, int row) {
    const QRect cell = CardGrid(f)->CellRect(col, row);
    QCursor::setPos(CardGrid(f)->viewport()->mapToGlobal(cell.center()));
    CardGrid(f)->DblClick();
  };
  PageControl1(f)->setCurrentIndex(1);
  QApplication::processEvents();
  doubleClickAt(1, 3);
  EXPECT_TRUE(platform.Dialogs.InputPrompts.empty());
  doubleClickAt(0, 3);
  ASSERT_EQ(platform.Dialogs.InputPrompts.size(), 1u);
  EXPECT_EQ(CardGrid(f)->Cell(0, 3), "x");
}

}  // namespace
}  // namespace kestrix::test

namespace kestrix::test {
namespace {

TEST_F(FormTest, WindowLayoutIsRestoredFromTheOptions) {
  // Never saved: design size, centred on the screen.
  TForm1& f = Start();
  const QRect screen = f.screen()->geometry();
  EXPECT_EQ(f.Bounds().Width, 693);
  EXPECT_EQ(f.Bounds().Height, 490);
  EXPECT_EQ(f.Bounds().Left, (screen.width() - 693) / 2);
  EXPECT_EQ(f.Bounds().Top, (screen.height() - 490) / 2);
  form.reset();

  WriteOptions(-1, {}, [](TOptionsRecord& o) {
    o.WindowLeft = 40, o.WindowTop = 30, o.WindowWidth = 640, o.WindowHeight = 480;
    o.TreePanelWidth = 180;
    o.ColumnWidths[0] = 120;
    o.WindowState = 0;
  });
  TForm1& g = Start();
  EXPECT_EQ(g.Bounds().Left, 40);
  EXPECT_EQ(g.Bounds().Width, 640);
  EXPECT_EQ(g.TreePanelWidth(), 180);
  EXPECT_EQ(g.ColumnWidth(0), 120);
  EXPECT_EQ(g.State(), 0);
  form.reset();

  WriteOptions(-1, {}, [](TOptionsRecord& o) {
    o.WindowLeft = 40, o.WindowTop = 30, o.WindowWidth = 300, o.WindowHeight = 200;
    o.WindowState = 2;
  });
  TForm1& h = Start();
  EXPECT_EQ(h.State(), 2);
  EXPECT_NE(h.Bounds().Width, 300) << "the saved size is not applied to a maximized window";
}

}  // namespace
}  // namespace kestrix::test
