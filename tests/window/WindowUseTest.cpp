// The main window as a user meets it: the current row, the grid's scrolling and lock clicks,
// right-clicks, tool buttons after commands, and card text typed up to the close.
#include <QAction>
#include <QContextMenuEvent>
#include <QDate>
#include <QLocale>
#include <chrono>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "support/FormFixture.h"
#include "platform/linux/QtDialogs.h"
#include "store/CommandRules.h"
#include "window/Termination.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

class WindowUseTest : public FormTest {
 protected:
  WindowUseTest() { platform.Dialogs.Strict = true; }

  void Focus(QWidget* widget) {
    QApplication::setActiveWindow(form.get());
    widget->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(widget->hasFocus()) << widget->objectName().toStdString();
  }
  // A click apart in time from the one before, so that no two make a double-click.
  static void Click(QWidget* widget, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(widget, button, {}, pos, QApplication::doubleClickInterval() + 50);
    // The desktop follows a right-click with the request for a context menu.
    if (button == Qt::RightButton) {
      QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
      QApplication::sendEvent(widget, &menu);
    }
    QApplication::processEvents();
  }
  int RowOf(int number) const {
    for (int row = 1; row < ClipGrid(*form)->RowCount(); ++row)
      if (ClipGrid(*form)->Cell(gcNumber, row) == QString::number(number)) return row;
    return 0;
  }
  // Every clipboard tool button as the rules give it for the current bank and clipboard.
  void ExpectClipButtonsFollowTheState(const char* after) {
    TForm1& f = *form;
    const bool row = !ClipGrid(f)->Cell(0, ClipGrid(f)->Row()).isEmpty();
    const TAllowedClipCommands allowed = ClipCommands(f.SelectedBank(), f.CurrentSlot());
    EXPECT_TRUE(ToolBar(f, "ToolBar2")->isVisible()) << after;
    EXPECT_EQ(Button(f, "TBCopyClip")->isEnabled(), row && allowed.Copy) << after;
    EXPECT_EQ(Button(f, "TBPasteClip")->isEnabled(), row && allowed.Paste) << after;
    EXPECT_EQ(Button(f, "TBClearClip")->isEnabled(), row && allowed.Clear) << after;
    EXPECT_EQ(Button(f, "TBLockClip")->isEnabled(), row && allowed.Lock) << after;
    EXPECT_EQ(Button(f, "TBRenameClip")->isEnabled(), row && allowed.Rename) << after;
    EXPECT_EQ(Button(f, "TBEditContents")->isEnabled(), row && allowed.Edit) << after;
    EXPECT_TRUE(Button(f, "TBStartText")->isEnabled()) << after;
  }
};

TEST_F(WindowUseTest, AFirstRowIsCurrentAfterStartAndAfterABankChange) {
  WriteOptions(
      0, {MakeBank("Work", bkLocal, 0, {}, {0, 3}), MakeBank("Other", bkLocal, 0, {}, {5, 6})});
  TForm1& f = Start();
  EXPECT_EQ(ClipGrid(f)->Row(), 1);
  EXPECT_EQ(f.CurrentSlot(), 0);
  EXPECT_EQ(Memo1(f)->toPlainText(), "text 0") << "the viewer shows the current clipboard";
  emit Menu(f, "Clipboards1")->aboutToShow();
  ASSERT_TRUE(Action(f, "Copytostandardclipboard1")->isEnabled());
  ASSERT_TRUE(Action(f, "Clearclipboard1")->isEnabled());
  Action(f, "Copytostandardclipboard1")->trigger();
  EXPECT_EQ(platform.Clipboard.Bytes(CF_TEXT), std::string("text 0\0", 7));
  QTest::mouseClick(ClipGrid(f)->viewport(), Qt::LeftButton, {},
                    ClipGrid(f)->CellRect(gcLock, 1).center());
  EXPECT_FALSE(f.SelectedBank()->IsLocked(0)) << "taking the first row is no click of the user's";

  TreeView1(f)->setCurrentItem(BanksRootNode(f)->child(1));
  EXPECT_EQ(f.CurrentSlot(), 5);
  // Through the root node (one empty row) and back: still a current row.
  TreeView1(f)->setCurrentItem(BanksRootNode(f));
  EXPECT_EQ(ClipGrid(f)->Row(), 1);
  TreeView1(f)->setCurrentItem(BanksRootNode(f)->child(0));
  EXPECT_EQ(f.CurrentSlot(), 0);
}

// An empty bank, or the Standard Clipboard node with nothing on the desktop clipboard, shows a
// line that says what to do: no blank highlighted row, no clipboard to act on.
TEST_F(WindowUseTest, NothingToListShowsAHintLineAndNoClipboard) {
  WriteOptions(0, {MakeBank("Empty"), MakeBank("Work", bkLocal, 0, {}, {0})});
  TForm1& f = Start();
  TStringGrid* grid = ClipGrid(f);
  Focus(grid);
  EXPECT_TRUE(grid->NothingListed());
  EXPECT_EQ(grid->NothingListedHint(), "Copy something in another program, then press Ctrl+V here");
  EXPECT_EQ(f.CurrentSlot(), -1);
  f.UpdateActions();
  for (const char* command : {"Copytostandardclipboard1", "Clearclipboard1", "Lockclipboard1",
                              "Renameclipboard1", "Editcontents1"})
    EXPECT_FALSE(Action(f, command)->isEnabled()) << command;
  EXPECT_TRUE(Action(f, "Pastefromstandardclipboard1")->isEnabled());
  // Drawn as a hint, not as a selected row: no highlight anywhere in the line.
  const QImage drawn = grid->viewport()->grab().toImage();
  const QRect line = grid->CellRect(0, 1);
  const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
  for (int x = line.left(); x < grid->viewport()->width(); x += 7)
    ASSERT_NE(drawn.pixelColor(x, line.bottom() - 1), highlight) << "x " << x;

  // The hint's own advice, with the real key: the bank then lists its first clipboard.
  platform.Clipboard.Offer(CF_TEXT, std::string("first\0", 6));
  QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.CaptureRunning(); }, 10000));
  EXPECT_FALSE(grid->NothingListed());
  EXPECT_EQ(f.CurrentSlot(), 0);

  TreeView1(f)->setCurrentItem(StdClipboardNode(f));
  EXPECT_TRUE(grid->NothingListed());
  EXPECT_EQ(grid->NothingListedHint(), "") << "the desktop clipboard holds \"first\"";
  platform.Clipboard.Contents.clear();
  platform.ClipboardWatcher.Fire();
  EXPECT_EQ(grid->NothingListedHint(),
            "The standard clipboard is empty. Copy something in another program to see it here");
  EXPECT_EQ(f.CurrentSlot(), -1);
}

TEST_F(WindowUseTest, GridScrollsOnlyVerticallyAndTheLockClickHitsWhatIsUnderThePointer) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {1, 2, 3})});
  TForm1& f = Start();
  TBankItem* work = f.SelectedBank();
  Focus(ClipGrid(f));
  QScrollBar* sideways = ClipGrid(f)->horizontalScrollBar();
  // A click on the wide description of row 2, then Up: the name column stays in view.
  Click(ClipGrid(f)->viewport(), ClipGrid(f)->CellRect(gcDescription, 2).topLeft() + QPoint(40, 4));
  ASSERT_EQ(ClipGrid(f)->Row(), 2);
  EXPECT_EQ(ClipGrid(f)->currentColumn(), 0);
  QTest::keyClick(ClipGrid(f), Qt::Key_Up);
  ASSERT_EQ(ClipGrid(f)->Row(), 1);
  EXPECT_EQ(ClipGrid(f)->currentColumn(), 0);
  EXPECT_EQ(sideways->value(), 0);
  EXPECT_EQ(ClipGrid(f)->columnViewportPosition(gcName), 0);
  // Sideways keys move nothing, and never show the hidden columns.
  for (auto key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_End, Qt::Key_Left})
    QTest::keyClick(ClipGrid(f), key);
  EXPECT_EQ(ClipGrid(f)->Row(), 1);
  EXPECT_EQ(ClipGrid(f)->currentColumn(), 0);
  EXPECT_EQ(sideways->value(), 0);
  EXPECT_TRUE(ClipGrid(f)->isColumnHidden(gcLockMark));
  EXPECT_TRUE(ClipGrid(f)->isColumnHidden(gcNumber));
  EXPECT_EQ(f.CurrentSlot(), 1) << "the hidden number column still answers";
  // Whole rows are selected.
  EXPECT_TRUE(
      ClipGrid(f)->selectionModel()->isRowSelected(ClipGrid(f)->currentRow(), QModelIndex()));
  // The description text of the current row is no lock image, even where the lock column
  // would lie had the grid scrolled.
  sideways->setValue(sideways->maximum());
  EXPECT_EQ(sideways->value(), 0) << "the grid does not scroll sideways at all";
  Click(ClipGrid(f)->viewport(), ClipGrid(f)->CellRect(gcDescription, 1).topLeft() + QPoint(4, 4));
  EXPECT_FALSE(work->IsLocked(1));
  Click(ClipGrid(f)->viewport(), ClipGrid(f)->CellRect(gcLock, 1).center());
  EXPECT_TRUE(work->IsLocked(1)) << "the lock image of the current row still locks";
}

// Every desktop selects what is under the pointer before its pop-up opens, so a command from the
// pop-up acts on what was right-clicked, never on what happened to be selected.
TEST_F(WindowUseTest, RightClickSelectsWhatIsUnderThePointerFirst) {
  WriteOptions(
      0, {MakeBank("Work", bkLocal, 0, {}, {1, 2, 3}), MakeBank("Other", bkLocal, 0, {}, {5})});
  TForm1& f = Start();
  Focus(ClipGrid(f));
  ClipGrid(f)->SetRow(1);
  Click(ClipGrid(f)->viewport(), ClipGrid(f)->CellRect(0, 3).center(), Qt::RightButton);
  Menu(f, "PopupMenu2")->hide();
  EXPECT_EQ(ClipGrid(f)->Row(), 3);
  EXPECT_EQ(f.CurrentSlot(), 3);
  EXPECT_EQ(Memo1(f)->toPlainText(), "text 3") << "the viewer follows";
  // Below the last row: the pop-up serves the current row.
  Click(ClipGrid(f)->viewport(), QPoint(4, ClipGrid(f)->viewport()->height() - 4), Qt::RightButton);
  Menu(f, "PopupMenu2")->hide();
  EXPECT_EQ(f.CurrentSlot(), 3);

  const QRect other = TreeView1(f)->visualItemRect(BanksRootNode(f)->child(1));
  Click(TreeView1(f)->viewport(), other.center(), Qt::RightButton);
  ASSERT_EQ(f.SelectedBank()->Name(), "Other");
  platform.Dialogs.MessageAnswers = {TMsgResult::Yes};
  Action(f, "Clearbank2")->trigger();
  Menu(f, "PopupMenu1")->hide();
  EXPECT_FALSE(fs::exists(Local() + "Other.005")) << "the bank right-clicked is cleared";
  for (int slot : {1, 2, 3}) EXPECT_TRUE(fs::exists(Local() + "Work.00" + std::to_string(slot)));

  // The card keeps its rule: its pop-up serves the current row.
  PageControl1(f)->setCurrentWidget(CardGrid(f));
  CardGrid(f)->SetRow(2);
  Click(CardGrid(f)->viewport(), CardGrid(f)->CellRect(1, 6).center(), Qt::RightButton);
  Menu(f, "PopupMenu3")->hide();
  EXPECT_EQ(CardGrid(f)->Row(), 2);
  // A left click still moves it.
  Click(CardGrid(f)->viewport(), CardGrid(f)->CellRect(1, 6).center());
  EXPECT_EQ(CardGrid(f)->Row(), 6);
}

TEST_F(WindowUseTest, ToolButtonsFollowEveryChange) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"", "", "Named"}, {0, 1, 4})});
  TForm1& f = Start();
  Focus(ClipGrid(f));
  ClipGrid(f)->SetRow(RowOf(2));
  ExpectClipButtonsFollowTheState("selecting a named clipboard without contents");
  ASSERT_FALSE(Button(f, "TBCopyClip")->isEnabled());

  platform.Clipboard.Offer(CF_TEXT, std::string("new\0", 4));
  QTest::mouseClick(Button(f, "TBPasteClip"), Qt::LeftButton);
  ASSERT_EQ(f.SelectedBank()->Slots[2].ClipType, ctText);
  EXPECT_TRUE(Button(f, "TBCopyClip")->isEnabled());
  EXPECT_TRUE(Button(f, "TBClearClip")->isEnabled());
  ExpectClipButtonsFollowTheState("a capture");

  QTest::mouseClick(Button(f, "TBClearClip"), Qt::LeftButton);
  ASSERT_EQ(f.SelectedBank()->Slots[2].Size, 0);
  EXPECT_FALSE(Button(f, "TBCopyClip")->isEnabled());
  ExpectClipButtonsFollowTheState("a clear");

  ClipGrid(f)->SetRow(RowOf(0));
  QTest::keyClick(ClipGrid(f), Qt::Key_Delete);
  ASSERT_EQ(RowOf(0), 0) << "an unnamed cleared clipboard drops out";
  ExpectClipButtonsFollowTheState("a clear that removed the row");

  Action(f, "Bysize1")->trigger();
  ExpectClipButtonsFollowTheState("a rearrange");

  // The bank tool bar stays as the tree's selection allows when one of its buttons opens a
  // dialog that is then cancelled: the dialog takes the focus from the window for a while.
  Focus(TreeView1(f));
  platform.Dialogs.InputAnswers = {std::nullopt};
  platform.Dialogs.FileAnswers = {std::nullopt};
  for (QToolButton* button :
       {Button(f, "TBNewLocal"), Button(f, "TBNewShared"), Button(f, "TBNewLinked")}) {
    QTimer::singleShot(0, [] {
      if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    for (QToolButton* b :
         {Button(f, "TBNewLocal"), Button(f, "TBNewShared"), Button(f, "TBNewLinked"),
          Button(f, "TBDeleteBank"), Button(f, "TBClearBank"), Button(f, "TBLockBank")})
      EXPECT_TRUE(b->isEnabled()) << "after " << button->text().toStdString() << ": "
                                  << b->text().toStdString();
  }
}

TEST_F(WindowUseTest, CardTextStillBeingTypedIsSavedAtTheClose) {
  const char* const ways[] = {"close box", "Exit", "termination signal"};
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(ways[way]);
    form.reset();
    fs::remove(home / "options.dat");
    TForm1& f = Start();
    PageControl1(f)->setCurrentWidget(CardGrid(f));
    Focus(CardGrid(f));
    CardGrid(f)->setCurrentCell(2, 1);
    // As a keyboard does: each key goes to whatever has the focus, the cell's editor once the
    // first key has opened it.
    for (QChar c : QString("Elm Street")) QTest::keyClicks(QApplication::focusWidget(), QString(c));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "typing opened the cell's editor";
    ASSERT_EQ(editor->text(), "Elm Street");
    TTermination termination{[] {}};
    termination.SetWindow(&f);
    if (way == 0)
      f.close();
    else if (way == 1)
      Action(f, "Exit1")->trigger();
    else
      termination.Request();  // what the manager does on SIGTERM
    ASSERT_TRUE(QTest::qWaitFor([&f] { return !f.isVisible(); }, 5000)) << "the window closed";
    TOptionsRecord saved;
    auto bytes = ReadBytes(home / "options.dat");
    ASSERT_GE(bytes.size(), sizeof saved);
    std::memcpy(&saved, bytes.data(), sizeof saved);
    EXPECT_EQ(FieldText(saved.CardContents[2]), "Elm Street");
  }
}

// A tall window lists more clipboards: new height is shared by the grid and the viewer. The
// status bar's panels are framed apart, the first wide enough for a picture's size, and every
// tool bar icon has the one size.
TEST_F(WindowUseTest, NewHeightIsSharedStatusPanelsAreApartAndToolIconsAlike) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})});
  TForm1& f = Start();
  const int grid = ClipGrid(f)->height(), viewer = Viewer(f)->height();
  f.resize(f.width(), f.height() + 400);
  QApplication::processEvents();
  const int gridGrowth = ClipGrid(f)->height() - grid, viewerGrowth = Viewer(f)->height() - viewer;
  ASSERT_GT(gridGrowth + viewerGrowth, 200) << "the window grew";
  EXPECT_NEAR(gridGrowth, viewerGrowth, 20) << "the grid takes its share as the viewer does";

  StatusPanel0(f)->setText("Size: 4000x3000");
  QApplication::processEvents();
  for (QLabel* panel : {StatusPanel0(f), StatusPanel1(f)})
    EXPECT_NE(panel->frameShape(), QFrame::NoFrame) << panel->objectName().toStdString();
  EXPECT_GE(StatusPanel0(f)->contentsRect().width(),
            StatusPanel0(f)->fontMetrics().horizontalAdvance("Size: 4000x3000"));
  EXPECT_GT(StatusPanel1(f)->geometry().left(), StatusPanel0(f)->geometry().right());

  for (QToolButton* button : f.findChildren<QToolButton*>()) {
    if (!button->objectName().startsWith("TB")) continue;
    EXPECT_EQ(button->icon().pixmap(button->iconSize()).size(), QSize(20, 20))
        << button->objectName().toStdString();
  }
}

TEST_F(WindowUseTest, AStoredLayoutLargerThanTheScreenIsFittedToIt) {
  for (std::int32_t size : {20000, INT32_MAX}) {
    SCOPED_TRACE(size);
    form.reset();
    WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {1})}, [size](TOptionsRecord& o) {
      o.WindowLeft = size;
      o.WindowTop = -size;
      o.WindowWidth = size;
      o.WindowHeight = size;
      o.TreePanelWidth = size;
      o.GridHeight = size;
      for (auto& width : o.ColumnWidths) width = size;
    });
    TForm1& f = Start();
    const QRect screen = f.screen()->geometry();
    // The platform may add its frame around the restored bounds.
    EXPECT_LE(f.width(), screen.width());
    EXPECT_LE(f.height(), screen.height());
    EXPECT_TRUE(screen.contains(f.geometry().topLeft())) << "on the screen";
    EXPECT_LE(f.TreePanelWidth(), f.width());
    EXPECT_LE(f.GridHeight(), f.height());
    for (int c = 0; c < GridLayoutColumns; ++c) EXPECT_LE(ClipGrid(f)->ColWidth(c), f.width()) << c;
    f.close();
    TOptionsRecord saved;
    auto bytes = ReadBytes(home / "options.dat");
    ASSERT_GE(bytes.size(), sizeof saved);
    std::memcpy(&saved, bytes.data(), sizeof saved);
    EXPECT_LE(saved.WindowWidth, screen.width()) << "what is saved back fits too";
    EXPECT_LE(saved.WindowHeight, screen.height());
  }
}

TEST_F(WindowUseTest, AtAFirstStartTheColumnsShowWholeSizesAndDates) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {1})});
  // The widest texts: a size of five digits and a date with two-digit day and month.
  WriteClip(Local() + "Work.002", ctText, "big",
            {{CF_TEXT, "", std::vector<std::uint8_t>(99000, 'x')}});
  fs::last_write_time(Local() + "Work.002",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
  TForm1& f = Start();
  const QFontMetrics cells = ClipGrid(f)->fontMetrics(),
                     header = ClipGrid(f)->horizontalHeader()->fontMetrics();
  ASSERT_EQ(ClipGrid(f)->Cell(3, RowOf(2)).size(), QString("99999 bytes").size())
      << ClipGrid(f)->Cell(3, RowOf(2)).toStdString();
  for (int c = 0; c < GridLayoutColumns; ++c) {
    EXPECT_GT(ClipGrid(f)->ColWidth(c), header.horizontalAdvance(ClipGrid(f)->Cell(c, 0))) << c;
    for (int row = 1; row < ClipGrid(f)->RowCount(); ++row)
      EXPECT_GT(ClipGrid(f)->ColWidth(c), cells.horizontalAdvance(ClipGrid(f)->Cell(c, row)))
          << c << " " << row;
  }
  const QString december = QLocale().toString(QDate(2026, 12, 28), QLocale::ShortFormat);
  EXPECT_GT(ClipGrid(f)->ColWidth(4), cells.horizontalAdvance(december));

  // A saved layout is restored as it is, even where it cuts texts short.
  form.reset();
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {1})}, [](TOptionsRecord& o) {
    o.WindowWidth = 700;
    o.WindowHeight = 500;
    const std::int32_t saved[] = {90, 20, 30, 40, 50};
    std::memcpy(o.ColumnWidths, saved, sizeof saved);
  });
  TForm1& again = Start();
  for (int c = 0; c < GridLayoutColumns; ++c)
    EXPECT_EQ(ClipGrid(again)->ColWidth(c), (c == 0 ? 90 : 10 + 10 * c)) << c;
}

// A termination request (SIGTERM) with real message boxes: the open box ends as its Cancel or No
// answer, no further box shows, and the window closes the normal way, saving.
class TerminationTest : public WindowUseTest {
 protected:
  TerminationTest() { qApp->installEventFilter(&boxes); }
  ~TerminationTest() override { qApp->removeEventFilter(&boxes); }

  // Counts the message boxes that show; the first one asks for the termination.
  struct TBoxWatch : QObject {
    int Shown = 0;
    std::function<void()> OnFirst;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched)) {
        if (++Shown == 1 && OnFirst) QTimer::singleShot(0, OnFirst);
        // A box nobody ends would hang the test: a second one is ended at once.
        if (Shown > 1)
          QTimer::singleShot(0, watched,
                             [box = static_cast<QMessageBox*>(watched)] { box->reject(); });
      }
      return false;
    }
  } boxes;

  TForm1& StartWithBoxes() {
    form.Make(realBoxes, home.Path());
    termination.SetWindow(form.get());
    form->show();
    QApplication::processEvents();
    return *form;
  }
  TOptionsRecord SavedOptions() {
    TOptionsRecord saved{};
    auto bytes = ReadBytes(home / "options.dat");
    if (bytes.size() >= sizeof saved) std::memcpy(&saved, bytes.data(), sizeof saved);
    return saved;
  }

  TQtDialogs dialogs;
  TPlatform realBoxes{dialogs,           platform.Clipboard, platform.ClipboardWatcher,
                      platform.Launcher, platform.Shell,     platform.Help};
  TTermination termination{[this] { dialogs.AnswerCancelFromNowOn(); }};
};

TEST_F(TerminationTest, AtStartTheFirstMissingBankBoxIsTheLast) {
  std::vector<TBankListEntry> missing;
  for (int i = 0; i < 40; ++i) missing.push_back(MakeEntry("Gone" + std::to_string(i)));
  WriteOptions(0, missing);
  ASSERT_EQ(SavedOptions().WindowWidth, 0);
  boxes.OnFirst = [this] { termination.Request(); };
  StartWithBoxes();
  EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, 5000)) << "the window closed";
  EXPECT_EQ(boxes.Shown, 1);
  EXPECT_NE(SavedOptions().WindowWidth, 0) << "the close saved the options as usual";
}

TEST_F(TerminationTest, AQuestionOpenDuringACommandIsAnsweredNo) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {1})});
  TForm1& f = StartWithBoxes();
  Focus(TreeView1(f));
  boxes.OnFirst = [this] { termination.Request(); };
  Button(f, "TBDeleteBank")->click();
  EXPECT_EQ(boxes.Shown, 1) << "the delete question showed";
  EXPECT_TRUE(fs::exists(Local() + "Work.clb")) << "ended as No: nothing deleted";
  EXPECT_TRUE(QTest::qWaitFor([&f] { return !f.isVisible(); }, 5000)) << "the window closed";
  ASSERT_EQ(SavedOptions().BankCount, 1);
  // Later boxes answer at once without showing.
  EXPECT_EQ(
      dialogs.MessageBox("Sure?", "Confirmation", TMsgIcon::Question, TMsgButtons::YesNoCancel),
      TMsgResult::Cancel);
  EXPECT_EQ(boxes.Shown, 1);
}

}  // namespace
}  // namespace kestrix::test
