// A new user's keys and pointer on the real X server, under openbox (run under xvfb-run): the
// close question during a paste, F3 and F1 where the focus is, the tool bars after a find hit,
// the empty bank's hint, and dragging a clipboard onto another bank. xdotool presses the keys
// and moves the pointer; the window is the test's own, over the real clipboard.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/Help.h"
#include "store/ClipFile.h"
#include "support/Openbox.h"
#include "support/X11FormFixture.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

class FirstDayKeys : public X11FormTest {
 protected:
  void SetUp() override {
    X11FormTest::SetUp();
    if (IsSkipped()) return;
    if (!HasProgram("xdotool")) GTEST_SKIP() << "no xdotool";
    openbox = std::make_unique<TOpenbox>();
    if (const QString missing = OpenboxMissing(*openbox); !missing.isEmpty())
      GTEST_SKIP() << missing.toStdString();
  }
  // The window ends before openbox, which would otherwise hand its focus around on the way out.
  void TearDown() override {
    form.reset();
    X11FormTest::TearDown();
  }

  // The window up, framed and given the keyboard by the window manager.
  TForm1& StartFocused() {
    TForm1& f = StartOnX11();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.isActiveWindow(); }, 5000));
    return f;
  }

  // Runs `program` while the window, and any dialog it opens meanwhile, keeps handling events.
  // False when it failed or was still running after 30 s (a window it waits for never came).
  static bool Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) return false;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
      process.kill();
      process.waitForFinished();
    }
    const bool ran = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ran) {
      ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                    << process.readAllStandardError().toStdString();
    }
    return ran;
  }
  static bool Xdo(const QStringList& arguments) { return Run("xdotool", arguments); }
  static bool Keys(const QString& keys) {
    return Xdo(QStringList{"key", "--delay", "80"} + keys.split(' '));
  }
  // Presses `keys`, which open a dialog; waits for the window named `title` and presses
  // `keysThere`, which the window manager gives it. One process for all: the dialog runs its own
  // event loop inside the wait for the first keys, so a second wait would only begin once the
  // dialog has gone.
  static bool KeysThenIn(const QString& keys, const QString& title, const QString& keysThere) {
    return Run("sh",
               {"-c", "xdotool key --delay 80 " + keys +
                          " && xdotool search --sync --onlyvisible --name '^" + title +
                          "$' >/dev/null && sleep 0.3 && xdotool key --delay 80 " + keysThere});
  }

  // A point inside `rect` of `viewport`, on screen: near its left end, as a wide last column
  // reaches past the viewport's edge.
  static QPoint Inside(const QWidget* viewport, const QRect& rect) {
    const QRect shown = rect.intersected(viewport->rect());
    return viewport->mapToGlobal(
        QPoint(shown.left() + std::min(shown.width() / 2, 30), shown.center().y()));
  }
  static bool Click(const QPoint& at) {
    return Xdo(
        {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  }
  // Presses the left button at `from`, moves to `to` in steps, as a hand does, and lets go;
  // with Shift held throughout when `shift`.
  static bool Drag(const QPoint& from, const QPoint& to, bool shift) {
    QStringList steps;
    const auto moveTo = [&](const QPoint& at) {
      steps << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep"
            << "0.1";
    };
    if (shift)
      steps << "keydown"
            << "shift";
    moveTo(from);
    steps << "mousedown"
          << "1";
    // Past the drag distance first, then on to the target, which takes the drop.
    moveTo(from + QPoint(0, 20));
    steps << "sleep"
          << "0.3";
    for (int i = 1; i <= 4; ++i) moveTo(from + (to - from) * i / 4);
    steps << "sleep"
          << "0.3"
          << "mouseup"
          << "1";
    if (shift)
      steps << "keyup"
            << "shift";
    return Xdo(steps);
  }

  QTreeWidgetItem* Node(const std::string& bankName) const { return BankNode(*form, bankName); }
  QPoint NodeCentre(const std::string& bankName) const {
    QTreeWidget* tree = TreeView1(*form);
    return Inside(tree->viewport(), tree->visualItemRect(Node(bankName)));
  }
  QPoint RowCentre(int row) const {
    TStringGrid* grid = ClipGrid(*form);
    return Inside(grid->viewport(), grid->CellRect(gcDescription, row));
  }
  QLineEdit* FindEdit() const { return Control<QLineEdit>(*form, "FindEdit"); }
  QString FindCount() const { return Control<QLabel>(*form, "FindCount")->text(); }
  bool FindCountBecomes(const QString& text) const {
    return QTest::qWaitFor([&] { return FindCount() == text; }, 5000);
  }

  std::unique_ptr<TOpenbox> openbox;
};

// Exit while a paste still waits for a slow owner asks about the paste; No keeps the window and
// lets the paste finish.
TEST_F(FirstDayKeys, ExitDuringAPasteAsksAboutThePaste) {
  WriteOptions(0, {MakeBank("Work")});
  std::ofstream(home / "offer", std::ios::binary) << "late text";
  QProcess server;
  server.start(SELECTION_SERVER_PATH,
               {QString::fromStdString("UTF8_STRING=" + (home / "offer") + "@3000")});
  ASSERT_TRUE(server.waitForReadyRead(5000));
  TForm1& f = StartFocused();
  ASSERT_TRUE(Keys("alt+c p"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.CaptureRunning(); }, 5000));
  platform.Dialogs.Strict = true;
  platform.Dialogs.MessageAnswers = {TMsgResult::No};
  ASSERT_TRUE(Keys("alt+f x"));
  EXPECT_EQ(platform.Dialogs.MessageTexts(),
            std::vector<std::string>{"A paste is still reading the standard clipboard. Close "
                                     "anyway? The clipboard it fills stays as it was."});
  EXPECT_TRUE(f.isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.CaptureRunning(); }, 15000));
  EXPECT_EQ(ClipGrid(f)->Cell(gcDescription, 1), "late text");
  server.kill();
  server.waitForFinished();
}

// With the find bar open, F3 steps through the matches in the bar's field and in the grid, and
// opens the bank's information in the tree. A hit in another bank leaves the focus in the field,
// and no tool bar offers its buttons there.
TEST_F(FirstDayKeys, F3StepsWhereTheUserSearchesAndTheToolBarsFollowTheFocus) {
  platform.Dialogs.Strict = true;
  WriteOptions(0, {MakeBank("Home", bkLocal, 0, {}, {0}), MakeBank("Work")});
  WriteTextClip(Local() + "Work.001", "apple");
  WriteTextClip(Local() + "Work.004", "apple pie");
  TForm1& f = StartFocused();
  ASSERT_TRUE(Keys("ctrl+f"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return FindEdit()->hasFocus(); }, 5000));
  ASSERT_TRUE(Xdo({"type", "--delay", "60", "apple"}));
  ASSERT_TRUE(FindCountBecomes("1 of 2")) << FindCount().toStdString();
  ASSERT_EQ(f.SelectedBank()->FileName(), "Work");
  EXPECT_TRUE(FindEdit()->hasFocus());
  for (const char* bar : {"ToolBar1", "ToolBar2"}) {
    for (QToolButton* button : ToolBar(f, bar)->findChildren<QToolButton*>()) {
      if (button->objectName().startsWith("TB")) {
        EXPECT_FALSE(button->isVisibleTo(&f) && button->isEnabled())
            << bar << " " << button->objectName().toStdString();
      }
    }
  }

  ASSERT_TRUE(Keys("F3"));
  EXPECT_TRUE(FindCountBecomes("2 of 2")) << "in the field";
  ASSERT_TRUE(Click(RowCentre(1)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ClipGrid(f)->hasFocus(); }, 5000));
  ASSERT_TRUE(Keys("shift+F3"));
  EXPECT_TRUE(FindCountBecomes("1 of 2")) << "in the grid";
  EXPECT_TRUE(Button(f, "TBCopyClip")->isVisibleTo(&f) && Button(f, "TBCopyClip")->isEnabled())
      << "the grid's tool bar, with the focus there";

  ASSERT_TRUE(Click(NodeCentre("Work")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return TreeView1(f)->hasFocus(); }, 5000));
  QString dialogTitle;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QWidget* dialog = QApplication::activeModalWidget()) dialogTitle = dialog->windowTitle();
  });
  poll.start();
  // F3, then Return in the dialog that must have come: the chain fails without it.
  EXPECT_TRUE(KeysThenIn("F3", "Bank Information", "Return"));
  poll.stop();
  EXPECT_EQ(dialogTitle, "Bank Information");
  EXPECT_EQ(FindCount(), "1 of 2") << "the tree's F3 is not the bar's";
}

// F1 opens the help of the window that has the focus: the manager's, the settings' and the
// export dialog's.
TEST_F(FirstDayKeys, F1OpensTheHelpOfTheFocusedWindow) {
  platform.Dialogs.Strict = true;
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})});
  StartFocused();
  ASSERT_TRUE(Keys("F1"));
  ASSERT_TRUE(KeysThenIn("alt+f s", "Settings", "F1 Escape"));
  ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 5000));
  ASSERT_TRUE(KeysThenIn("alt+f e", "Banks export", "F1 Escape"));
  ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 5000));
  EXPECT_EQ(platform.Help.Shown,
            (std::vector<int>{HelpContextManager, HelpContextSettings, HelpContextExport}));
}

// A bank with nothing in it says what to do, and doing it with the real keys fills clipboard 0.
TEST_F(FirstDayKeys, TheEmptyBanksHintLeadsToAPaste) {
  platform.Dialogs.Strict = true;
  WriteOptions(0, {MakeBank("Empty")});
  ASSERT_TRUE(XclipOwns("copied in another program"));
  TForm1& f = StartFocused();
  TStringGrid* grid = ClipGrid(f);
  ASSERT_TRUE(grid->NothingListed());
  EXPECT_EQ(grid->NothingListedHint(), "Copy something in another program, then press Ctrl+V here");
  ASSERT_TRUE(Click(RowCentre(1)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
  EXPECT_EQ(f.CurrentSlot(), -1) << "the hint is not a clipboard to select";
  ASSERT_TRUE(Keys("ctrl+v"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return fs::exists(Local() + "Empty.000") && !f.CaptureRunning(); }, 20000));
  EXPECT_FALSE(grid->NothingListed());
  EXPECT_EQ(f.CurrentSlot(), 0);
  EXPECT_EQ(grid->Cell(gcDescription, 1), "copied in another program");
}

// A clipboard row dragged with the pointer onto another bank's node goes into that bank's first
// empty, unlocked clipboard; with Shift held it leaves its own bank.
TEST_F(FirstDayKeys, DraggingARowOntoABankCopiesOrWithShiftMovesIt) {
  platform.Dialogs.Strict = true;
  const TBankListEntry a = MakeBank("A", bkLocal, 0, {}, {0, 3});
  TBankListEntry b = MakeBank("B", bkLocal, 0, {"held"}, {1});
  {
    TBankHeader header = MakeHeader("B", {"held"});
    header.Clips[0].Flags = cfLocked;
    WriteBank(Local(), header);
  }
  WriteOptions(0, {a, b});
  TForm1& f = StartFocused();
  ASSERT_EQ(f.SelectedBank()->FileName(), "A");
  const auto third = ReadBytes(Local() + "A.003"), first = ReadBytes(Local() + "A.000");

  ASSERT_TRUE(Click(RowCentre(2)));  // clipboard 3
  ASSERT_EQ(f.CurrentSlot(), 3);
  ASSERT_TRUE(Drag(RowCentre(2), NodeCentre("B"), false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(Local() + "B.002"); }, 5000))
      << "the locked empty 0 and the filled 1 are passed over";
  EXPECT_EQ(ReadBytes(Local() + "B.002"), third);
  EXPECT_TRUE(fs::exists(Local() + "A.003")) << "a copy leaves it in its bank";

  ASSERT_TRUE(Click(RowCentre(1)));  // clipboard 0
  ASSERT_EQ(f.CurrentSlot(), 0);
  ASSERT_TRUE(Drag(RowCentre(1), NodeCentre("B"), true));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(Local() + "B.003"); }, 5000));
  EXPECT_EQ(ReadBytes(Local() + "B.003"), first);
  EXPECT_FALSE(fs::exists(Local() + "A.000")) << "Shift moved it";
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
}

}  // namespace
}  // namespace kestrix::test
