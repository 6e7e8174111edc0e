#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "platform/ClipTransfer.h"
#include "support/FormFixture.h"
#include "support/HeldClipLock.h"
#include "store/ClipFile.h"
#include "store/Shared.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

TEST_F(FormTest, PasteStoresTheStandardClipboardAndRefreshesTheRow) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"", "named"}, {})});
  TForm1& f = Start();
  ASSERT_EQ(ClipGrid(f)->Cell(0, 1), "named");
  ClipGrid(f)->SetRow(1);
  platform.Clipboard.Offer(CF_TEXT, std::string("Line one\r\nLine two\0", 19));
  TriggerAction(f, "Pastefromstandardclipboard1");
  ASSERT_TRUE(fs::exists(Local() + "Work.001"));
  EXPECT_EQ(ClipGrid(f)->Cell(2, 1), "text");
  EXPECT_EQ(ClipGrid(f)->Cell(5, 1), "Line oneLine two");
  const TClipSlot& slot = f.Banks().BankAt(0)->Slots[1];
  EXPECT_EQ(static_cast<std::uintmax_t>(slot.Size), fs::file_size(Local() + "Work.001"));
  EXPECT_TRUE(f.Banks().Contents(*f.Banks().BankAt(0), 1).TextData);
  EXPECT_EQ(FieldText(f.Banks().BankAt(0)->Header.Clips[1].Name), "named");
}

// The launcher or kbank is writing clipboard 1: the window neither reads nor writes it, and
// says why.
TEST_F(FormTest, PasteIntoAClipboardAnotherProgramWritesIsRefused) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"", "named"}, {})});
  TForm1& f = Start();
  ClipGrid(f)->SetRow(1);
  platform.Dialogs.Strict = true;
  platform.Clipboard.Offer(CF_TEXT, std::string("new\0", 4));
  {
    const THeldClipLock launcher(Local() + "Work.001");
    ASSERT_TRUE(launcher.Held);
    platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
    TriggerAction(f, "Pastefromstandardclipboard1");
    EXPECT_EQ(platform.Dialogs.MessageTexts(),
              (std::vector<std::string>{
                  "Clipboard 1 is being written by another program. Try again when it is done."}));
    EXPECT_FALSE(fs::exists(Local() + "Work.001"));
  }
  TriggerAction(f, "Pastefromstandardclipboard1");
  EXPECT_EQ(ClipGrid(f)->Cell(5, 1), "new");
}

// Another program cut clipboard 1's file short: Copy leaves the desktop clipboard alone, says
// the file is damaged, and the row shows the file as it is now.
TEST_F(FormTest, CopyOfADamagedClipboardSaysSoAndRefreshesTheRow) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {1})});
  TForm1& f = Start();
  ClipGrid(f)->SetRow(1);
  ASSERT_EQ(f.CurrentSlot(), 1);
  const std::string path = Local() + "Work.001";
  fs::resize_file(path, fs::file_size(path) - 2);  // the text block now runs past the end
  platform.Clipboard.Offer(CF_TEXT, std::string("before\0", 7));
  platform.Dialogs.Strict = true;
  platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
  TriggerAction(f, "Copytostandardclipboard1");
  EXPECT_EQ(platform.Dialogs.MessageTexts(),
            std::vector<std::string>{"The clipboard file " + path + " is damaged"});
  EXPECT_EQ(static_cast<std::uintmax_t>(f.Banks().BankAt(0)->Slots[1].Size), fs::file_size(path));
  EXPECT_TRUE(platform.Clipboard.IsFormatAvailable(CF_TEXT)) << "the old clipboard stays";
}

TEST_F(FormTest, CaptureReadsInTheBackgroundWhileTheWindowAnswers) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"", "named"}, {})});
  TForm1& f = Start();
  ClipGrid(f)->setFocus();
  ClipGrid(f)->SetRow(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  platform.Clipboard.Reader = [released](TClipboardProgress& progress) {
    progress.Start("image/png");
    progress.Add(1234);
    released.wait();  // a slow owner: the reading holds here until the test lets it go
    TClipboardSnapshot snapshot;
    snapshot.Readable = true;
    snapshot.Formats.push_back({CF_TEXT, "", THandle::FromBytes("late\0", 5)});
    snapshot.LeftOut = {"application/x-slow"};
    return snapshot;
  };
  TriggerAction(f, "Pastefromstandardclipboard1");
  EXPECT_EQ(ClipGrid(f)->Cell(5, 1), "Reading...");
  EXPECT_FALSE(Button(f, "TBPasteClip")->isEnabled())
      << "no second capture into the same clipboard";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return StatusPanel1(f)->text() == QString("Reading image/png: 1234 bytes"); }, 10000))
      << StatusPanel1(f)->text().toStdString();

  // The window's own loop opens a menu while the reading is still held: nothing waits for it.
  bool pasteOffered = true, shown = false;
  auto probe = QObject::connect(Menu(f, "Clipboards1"), &QMenu::aboutToShow, [&] {
    shown = true;
    pasteOffered = Action(f, "Pastefromstandardclipboard1")->isEnabled();
  });
  QTimer::singleShot(0, [&] { Menu(f, "Clipboards1")->popup(f.mapToGlobal(QPoint(10, 10))); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 10000));
  QObject::disconnect(probe);
  EXPECT_TRUE(f.CaptureRunning()) << "the capture was still reading";
  EXPECT_FALSE(pasteOffered) << "the clipboard being captured offers no commands";
  Menu(f, "Clipboards1")->hide();
  // Nor is its bank renamed, deleted or cleared under it: the capture would write under the old
  // name, or fill a clipboard just cleared.
  emit Menu(f, "Banks1")->aboutToShow();
  for (const char* command : {"Renamebank1", "Deletebank1", "Clearbank1"})
    EXPECT_FALSE(Action(f, command)->isEnabled()) << command;
  EXPECT_TRUE(Action(f, "Lockbank1")->isEnabled());

  release.set_value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.CaptureRunning(); }, 10000));
  EXPECT_EQ(ClipGrid(f)->Cell(5, 1), "late");
  EXPECT_EQ(StatusPanel1(f)->text(), "Some formats could not be read: application/x-slow");
  EXPECT_TRUE(Button(f, "TBCopyClip")->isEnabled());
  EXPECT_EQ(FieldText(f.Banks().BankAt(0)->Header.Clips[1].Name), "named");
  EXPECT_EQ(ReadBytes(Local() + "Work.001").size(), sizeof(TClipFileHeader) + 4 + 4 + 5);
  emit Menu(f, "Banks1")->aboutToShow();
  EXPECT_TRUE(Action(f, "Renamebank1")->isEnabled());
}

// Every type offered failed: the clipboard cannot be read (not "empty"), and the status names them.
TEST_F(FormTest, ACaptureThatReadNothingOfferedSaysCannotReadAndNamesIt) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"", "named"}, {})});
  TForm1& f = Start();
  ClipGrid(f)->SetRow(1);
  platform.Clipboard.Reader = [](TClipboardProgress&) {
    TClipboardSnapshot snapshot;
    snapshot.LeftOut = {"text/plain"};
    return snapshot;
  };
  TriggerAction(f, "Pastefromstandardclipboard1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.CaptureRunning(); }, 10000));
  EXPECT_EQ(StatusPanel1(f)->text(),
            "Cannot read the standard clipboard. Some formats could not be read: text/plain");
  EXPECT_FALSE(fs::exists(Local() + "Work.001"));
}

TEST_F(FormTest, AClipboardFileChangedByAnotherProgramIsReadAgain) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {3, 5})});
  TForm1& f = Start();
  ASSERT_EQ(ClipGrid(f)->Cell(5, 1), "text 3");
  // As kbank capture or the launcher would: the file is replaced under the window.
  WriteTextClip(Local() + "Work.003", "captured elsewhere");
  fs::remove(Local() + "Work.005");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ClipGrid(f)->Cell(5, 1) == QString("captured elsewhere"); }, 10000))
      << ClipGrid(f)->Cell(5, 1).toStdString();
  EXPECT_EQ(ClipGrid(f)->RowCount(), 2) << "clipboard 5 is gone";
  EXPECT_EQ(static_cast<std::uintmax_t>(f.Banks().BankAt(0)->Slots[3].Size),
            fs::file_size(Local() + "Work.003"));
}

TEST_F(FormTest, PasteOfAnEmptyClipboardOrIntoALinkedBankWithoutRightChangesNothing) {
  WriteOptions(
      0, {MakeBank("Work", bkLocal, 0, {}, {3}), MakeBank("Linked", bkLinked, baPasting, {}, {3})});
  TForm1& f = Start();
  const auto before = ReadBytes(Local() + "Work.003");
  ClipGrid(f)->SetRow(1);
  TriggerAction(f, "Pastefromstandardclipboard1");  // the standard clipboard holds nothing
  EXPECT_EQ(ReadBytes(Local() + "Work.003"), before);
  EXPECT_EQ(ClipGrid(f)->Cell(5, 1), "text 3");

  platform.Clipboard.Offer(CF_TEXT, std::string("new\0", 4));
  TreeView1(f)->setCurrentItem(BanksRootNode(f)->child(1));
  const auto linkedBefore = ReadBytes(Local() + "Linked.003");
  ClipGrid(f)->SetRow(1);
  ExpectDisabled(f, "Pastefromstandardclipboard1");
  form.Commands().Capture().Pastefromstandardclipboard1Click();
  EXPECT_EQ(ReadBytes(Local() + "Linked.003"), linkedBefore);
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
}

TEST_F(FormTest, PasteThatCannotWriteKeepsTheOldClipboardAndSaysSo) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {3})});
  TForm1& f = Start();
  const auto before = ReadBytes(Local() + "Work.003");
  ClipGrid(f)->SetRow(1);
  platform.Clipboard.Offer(CF_TEXT, std::string("new\0", 4));
  // The clipboard file cannot be replaced while a directory stands in for the bank's folder.
  fs::rename(Local(), home / "LOCAL.moved");
  fs::create_directory(Local());
  fs::create_directory(Local() + "Work.003");
  TriggerAction(f, "Pastefromstandardclipboard1");
  ASSERT_EQ(platform.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(platform.Dialogs.Messages[0].Caption, "Error");
  EXPECT_EQ(ClipGrid(f)->Cell(5, 1), "text 3");
  EXPECT_EQ(ReadBytes(home / "LOCAL.moved/Work.003"), before);
}

TEST_F(FormTest, CopyPutsEveryStoredFormatBack) {
  MakeBank("Work", bkLocal, 0, {}, {});
  WriteClip(Local() + "Work.002", ctHTML, "",
            {{CF_TEXT, "", Bytes(std::string("hi\0", 3))},
             {0xC0AB, "HTML Format", Bytes("Version:0.9\r\n<b>hi</b>")}});
  WriteOptions(0, {MakeEntry("Work")});
  TForm1& f = Start();
  ClipGrid(f)->SetRow(1);
  TriggerAction(f, "Copytostandardclipboard1");
  // Then the mark of our own offer, which keeps a history from recording the paste again.
  ASSERT_EQ(platform.Clipboard.Contents.size(), 3u);
  EXPECT_EQ(platform.Clipboard.Contents[0].Format, CF_TEXT);
  EXPECT_EQ(platform.Clipboard.FormatName(platform.Clipboard.Contents[1].Format), "HTML Format");
  EXPECT_EQ(platform.Clipboard.FormatName(platform.Clipboard.Contents[2].Format),
            OwnOfferFormatName);
  EXPECT_FALSE(platform.Clipboard.IsOpen);
}

}  // namespace
}  // namespace kestrix::test

namespace kestrix::test {
namespace {

class PasteNewTest : public FormTest {
 protected:
  PasteNewTest() { platform.Dialogs.Strict = true; }
  // A local bank whose clipboards `filled` hold text, `locked` are locked and `names` named.
  void MakeWork(const std::vector<int>& filled, const std::vector<int>& locked,
                const std::vector<std::string>& names = {}) {
    TBankHeader header = MakeHeader("Work", names);
    for (int slot : locked) header.Clips[slot].Flags = cfLocked;
    WriteBank(Local(), header);
    for (int slot : filled) WriteTextClip(Local() + "Work" + ClipFileSuffix(slot), "kept");
    WriteOptions(0, {MakeEntry("Work")});
  }
  bool Exists(int slot) const { return fs::exists(Local() + "Work" + ClipFileSuffix(slot)); }
};

// A bank just made lists no clipboard: its blank row takes a paste into clipboard 0.
TEST_F(PasteNewTest, PasteIntoABankWithNoClipboardsFillsClipboardZero) {
  MakeWork({}, {});
  TForm1& f = Start();
  ClipGrid(f)->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(f.CurrentSlot(), -1);
  EXPECT_TRUE(Button(f, "TBPasteClip")->isEnabled()) << "the tool button offers it too";
  platform.Clipboard.Offer(CF_TEXT, std::string("first words\0", 12));
  TriggerAction(f, "Pastefromstandardclipboard1");
  ASSERT_TRUE(Exists(0));
  EXPECT_EQ(f.CurrentSlot(), 0) << "the new clipboard's row is current";
  EXPECT_EQ(ClipGrid(f)->Cell(gcDescription, 1), "first words");
}

// Paste as new clipboard never replaces a filled or locked clipboard; a named empty one is
// reused and keeps its name; with none left the user is told.
TEST_F(PasteNewTest, PasteAsNewTakesTheFirstFreeUnlockedClipboard) {
  MakeWork({0, 3}, {1}, {"", "", "Keep"});
  const auto kept0 = ReadBytes(Local() + "Work.000"), kept3 = ReadBytes(Local() + "Work.003");
  TForm1& f = Start();
  ClipGrid(f)->SetRow(1);
  platform.Clipboard.Offer(CF_TEXT, std::string("new\0", 4));
  for (int expected : {2, 4, 5, 6, 7, 8, 9}) {
    TriggerAction(f, "Pasteasnewclipboard1");
    ASSERT_TRUE(Exists(expected)) << expected;
    EXPECT_EQ(f.CurrentSlot(), expected);
  }
  EXPECT_FALSE(Exists(1)) << "the locked clipboard is passed over";
  EXPECT_EQ(FieldText(f.Banks().BankAt(0)->Header.Clips[2].Name), "Keep");
  EXPECT_EQ(ReadBytes(Local() + "Work.000"), kept0) << "the filled ones keep their text";
  EXPECT_EQ(ReadBytes(Local() + "Work.003"), kept3);
  platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
  TriggerAction(f, "Pasteasnewclipboard1");
  EXPECT_EQ(platform.Dialogs.MessageTexts(), std::vector<std::string>{"All clipboards are busy."});
  EXPECT_FALSE(Exists(1));
}

}  // namespace
}  // namespace kestrix::test

namespace kestrix::test {
namespace {

// Closing the window while a capture still reads: the reading is told to stop and waited for
// before the window goes, and nothing of it reaches the clipboard file.
TEST_F(FormTest, ClosingTheWindowDuringACaptureStopsTheReadingAndWaitsForIt) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"", "named"}, {1})});
  TForm1& f = Start();
  ClipGrid(f)->SetRow(1);
  const auto files = [&] {
    std::map<std::string, std::vector<std::uint8_t>> all;
    for (const auto& entry : std::filesystem::directory_iterator(Local()))
      all[entry.path().filename()] = ReadBytes(entry.path());
    return all;
  };
  const auto before = files();
  auto reading = std::make_shared<std::atomic<int>>(0);  // 1 reading, 2 stopped, 3 ended
  platform.Clipboard.Reader = [reading](TClipboardProgress& progress) {
    *reading = 1;
    progress.Start("image/png");
    // An owner that never answers; the reading ends only when it is told to stop.
    for (int i = 0; i < 60000 && !progress.Stopped(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    *reading = progress.Stopped() ? 2 : 3;
    TClipboardSnapshot snapshot;
    snapshot.Readable = true;
    snapshot.Formats.push_back({CF_TEXT, "", THandle::FromBytes("cut short\0", 10)});
    return snapshot;
  };
  TriggerAction(f, "Pastefromstandardclipboard1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return *reading == 1; }, 10000));
  ASSERT_TRUE(f.CaptureRunning());
  // File > Exit asks about the paste, not about an editor; No keeps the window and the reading.
  platform.Dialogs.Strict = true;
  platform.Dialogs.MessageAnswers = {TMsgResult::No};
  TriggerAction(f, "Exit1");
  EXPECT_EQ(platform.Dialogs.MessageTexts(),
            std::vector<std::string>{"A paste is still reading the standard clipboard. Close "
                                     "anyway? The clipboard it fills stays as it was."});
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(*reading, 1);
  const auto start = std::chrono::steady_clock::now();
  f.CloseAtOnce();
  form.reset();
  EXPECT_EQ(*reading, 2) << "the reading was stopped, and had ended when the window went";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  QApplication::processEvents();  // an outcome queued for the gone window would land here
  EXPECT_EQ(files(), before) << "nothing of the stopped reading written";
}

}  // namespace
}  // namespace kestrix::test
