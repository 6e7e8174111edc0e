// Find across all banks in the window: Ctrl+F opens the bar, typing searches, the first match's
// bank and clipboard are shown, F3 and Shift+F3 step through the matches, Esc closes.
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>

#include "support/FormFixture.h"

namespace kestrix::test {
namespace {

class FindCommandsTest : public FormTest {
 protected:
  FindCommandsTest() { platform.Dialogs.Strict = true; }

  QWidget* Bar() const { return Control<QWidget>(*form, "FindBar"); }
  QLineEdit* Edit() const { return Control<QLineEdit>(*form, "FindEdit"); }
  QString Count() const { return Control<QLabel>(*form, "FindCount")->text(); }
  // Waits for the worker's reports to be shown.
  bool CountBecomes(const QString& text) const {
    return QTest::qWaitFor([&] { return Count() == text; }, 5000);
  }
  std::string Shown() const {
    return form->SelectedBank()->FileName() + " " + std::to_string(form->CurrentSlot());
  }
  std::vector<std::uint8_t> WithZero(const std::string& text) {
    std::vector<std::uint8_t> bytes = Bytes(text);
    bytes.push_back(0);
    return bytes;
  }
};

TEST_F(FindCommandsTest, TypingFindsAndF3StepsThroughAllBanks) {
  const TBankListEntry homeBank =
      MakeBank("Home", bkLocal, 0, {"", "", "", "", "", "", "", "Apple notes"});
  WriteTextClip(Local() + "Home.002", "nothing here");
  WriteTextClip(Local() + "Home.007", "notes");
  const TBankListEntry work = MakeBank("Work");
  WriteTextClip(Local() + "Work.001", "an apple a day");
  WriteClip(
      Local() + "Work.004", ctHTML, "",
      {{FirstRegisteredFormat, "HTML Format", WithZero("<p class=apple><b>APPLE</b> pie</p>")}});
  WriteOptions(1, {homeBank, work});
  TForm1& f = Start();
  ASSERT_EQ(f.SelectedBank()->FileName(), "Work");
  ASSERT_TRUE(Bar()->isHidden());

  QTest::keyClick(&f, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(Bar()->isVisible());
  ASSERT_TRUE(Edit()->hasFocus());
  QTest::keyClicks(Edit(), "APPLE");
  ASSERT_TRUE(CountBecomes("1 of 3")) << Count().toStdString();
  EXPECT_EQ(Shown(), "Home 7");  // found by its name, in the first bank of the list
  EXPECT_EQ(TreeView1(f)->currentItem()->text(0), "Home");
  EXPECT_EQ(Memo1(f)->toPlainText(), "notes");
  EXPECT_TRUE(Edit()->hasFocus()) << "the user goes on typing";

  QTest::keyClick(Edit(), Qt::Key_F3);
  EXPECT_EQ(Count(), "2 of 3");
  EXPECT_EQ(Shown(), "Work 1");
  EXPECT_EQ(Memo1(f)->toPlainText(), "an apple a day");
  QTest::keyClick(Edit(), Qt::Key_Return);
  EXPECT_EQ(Shown(), "Work 4");
  QTest::keyClick(Edit(), Qt::Key_F3);
  EXPECT_EQ(Shown(), "Home 7") << "after the last, the first";
  QTest::keyClick(Edit(), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Count(), "3 of 3");
  EXPECT_EQ(Shown(), "Work 4");

  // The class attribute holds "apple" too, but only the page's text counts.
  QTest::keyClicks(Edit(), " pie");
  ASSERT_TRUE(CountBecomes("1 of 1")) << Count().toStdString();
  EXPECT_EQ(Shown(), "Work 4");
  Edit()->setText("no such words");
  ASSERT_TRUE(CountBecomes("Not found")) << Count().toStdString();

  QTest::keyClick(Edit(), Qt::Key_Escape);
  EXPECT_TRUE(Bar()->isHidden());
  EXPECT_TRUE(ClipGrid(f)->hasFocus());

  // From the menu, the bar opens with its text again, selected, and searched anew.
  WriteTextClip(Local() + "Home.003", "no such words, after all");
  TriggerAction(f, "Find1");
  ASSERT_TRUE(Bar()->isVisible());
  EXPECT_EQ(Edit()->selectedText(), "no such words");
  ASSERT_TRUE(CountBecomes("1 of 1")) << Count().toStdString();
  EXPECT_EQ(Shown(), "Home 3");
}

// With the bar open, F3 steps through the matches only in the bar's field and in the grid; in
// the tree it still opens the bank's information.
TEST_F(FindCommandsTest, F3StepsOnlyWhereTheUserSearches) {
  const TBankListEntry work = MakeBank("Work");
  WriteTextClip(Local() + "Work.001", "apple");
  WriteTextClip(Local() + "Work.004", "apple pie");
  WriteOptions(0, {work});
  TForm1& f = Start();
  TriggerAction(f, "Find1");
  QTest::keyClicks(Edit(), "apple");
  ASSERT_TRUE(CountBecomes("1 of 2")) << Count().toStdString();
  ClipGrid(f)->setFocus();
  QTest::keyClick(ClipGrid(f), Qt::Key_F3);
  EXPECT_EQ(Count(), "2 of 2");
  QTest::keyClick(ClipGrid(f), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Count(), "1 of 2");

  TreeView1(f)->setFocus();
  int informationShown = 0;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) return;
    EXPECT_EQ(dialog->windowTitle(), "Bank Information");
    ++informationShown;
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  poll.start();
  QTest::keyClick(TreeView1(f), Qt::Key_F3);
  poll.stop();
  EXPECT_EQ(informationShown, 1);
  EXPECT_EQ(Count(), "1 of 2") << "the tree's F3 is not the bar's";
}

// A hit in another bank selects its node, but the focus stays in the field: no tool bar offers
// its buttons there.
TEST_F(FindCommandsTest, AHitInAnotherBankLeavesTheToolBarsToTheFocus) {
  const TBankListEntry first = MakeBank("Home"), work = MakeBank("Work");
  WriteTextClip(Local() + "Work.002", "apple");
  WriteOptions(0, {first, work});
  TForm1& f = Start();
  QTest::keyClick(TreeView1(f), Qt::Key_F, Qt::ControlModifier);
  QTest::keyClicks(Edit(), "apple");
  ASSERT_TRUE(CountBecomes("1 of 1")) << Count().toStdString();
  ASSERT_EQ(Shown(), "Work 2");
  EXPECT_TRUE(Edit()->hasFocus());
  for (const char* bar : {"ToolBar1", "ToolBar2"}) {
    for (QToolButton* button : ToolBar(f, bar)->findChildren<QToolButton*>()) {
      if (button->objectName().startsWith("TB")) {
        EXPECT_FALSE(button->isVisibleTo(&f) && button->isEnabled())
            << bar << " " << button->objectName().toStdString();
      }
    }
  }
  QTest::keyClick(Edit(), Qt::Key_Escape);
  EXPECT_TRUE(Button(f, "TBCopyClip")->isVisibleTo(&f) && Button(f, "TBCopyClip")->isEnabled())
      << "back on the grid, the clipboard tool bar";
}

TEST_F(FindCommandsTest, UnreadableClipboardsAreCountedInTheBar) {
  const TBankListEntry work = MakeBank("Work");
  WriteTextClip(Local() + "Work.000", "a word");
  WriteBytes(Local() + "Work.001", Bytes("damaged"));
  WriteOptions(0, {work});
  TForm1& f = Start();
  TriggerAction(f, "Find1");
  QTest::keyClicks(Edit(), "word");
  ASSERT_TRUE(CountBecomes("1 of 1; 1 clipboard could not be read")) << Count().toStdString();
}

// Closing the window while a search still reads: the search is cancelled and joined before the
// window goes, and none of its reports reaches the gone window.
TEST_F(FindCommandsTest, ClosingTheWindowDuringASearchJoinsIt) {
  // Clipboards of 64 MB (sparse files): each takes the search a while.
  const TBankListEntry big = MakeBank("Big");
  for (int i = 0; i < 10; ++i)
    WriteSparseTextClip(Local() + "Big.00" + std::to_string(i), "huge", 64u << 20);
  WriteOptions(0, {big});
  TForm1& f = Start();
  QTest::keyClick(&f, Qt::Key_F, Qt::ControlModifier);
  QTest::keyClicks(Edit(), "needle");
  ASSERT_TRUE(Count().contains("Searching")) << Count().toStdString();
  const auto start = std::chrono::steady_clock::now();
  f.CloseAtOnce();
  form.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  QApplication::processEvents();  // a report queued for the gone window would land here
}

}  // namespace
}  // namespace kestrix::test
