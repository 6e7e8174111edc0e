// Clipboards far larger than the viewer's memory, or lying about their size: their contents are
// read on another thread while the row says "Loading...", the viewer holds no more than about
// the cache's budget of them, and a lying file is damaged without a byte of it read.
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/FileIo.h"
#include "support/FormFixture.h"
#include "support/ProcessMemory.h"
#include "window/ContentsLoader.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t MB = 1 << 20;

// Holds every contents reading up at its start until Release(), and tells when one is waiting.
class THeldReadings {
 public:
  THeldReadings() {
    TContentsLoader::BeforeReading = [this](const std::atomic<bool>& cancel) {
      ++waiting_;
      // Never for ever: a test that forgot to release its reading still ends.
      for (int i = 0; i < 60000 && !released_ && !(endsOnCancel_ && cancel); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (cancel) ++cancelled_;
      --waiting_;
    };
  }
  ~THeldReadings() {
    Release();
    TContentsLoader::BeforeReading = nullptr;
  }
  void Release() { released_ = true; }
  // From now on a reading held is let go once it is cancelled.
  void EndOnCancel() { endsOnCancel_ = true; }
  bool Waiting() const { return waiting_ > 0; }
  int Cancelled() const { return cancelled_; }

 private:
  std::atomic<int> waiting_{0}, cancelled_{0};
  std::atomic<bool> endsOnCancel_{false};
  std::atomic<bool> released_{false};
};

class HugeClipboardTest : public FormTest {
 protected:
  HugeClipboardTest() {
    platform.Dialogs.Strict = true;
    WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})});
  }
  std::string ClipPath(int number) const { return Local() + "Work.00" + std::to_string(number); }

  int RowOf(TForm1& f, int number) {
    for (int row = 1; row < ClipGrid(f)->RowCount(); ++row)
      if (ClipGrid(f)->Cell(gcNumber, row) == QString::number(number)) return row;
    ADD_FAILURE() << "no row for clipboard " << number;
    return 1;
  }
  void Select(TForm1& f, int number) {
    ClipGrid(f)->SetRow(RowOf(f, number));
    ClipGrid(f)->Click();
  }
  QString Description(TForm1& f, int number) {
    return ClipGrid(f)->Cell(gcDescription, RowOf(f, number));
  }
  bool LoadingEnds(TForm1& f, int number) {
    return QTest::qWaitFor([&] { return Description(f, number) != "Loading..."; }, 60000);
  }
};

// The case of the report: a link to a 10 GB sparse file whose header declares blocks of nearly
// 4 GiB. It is longer than any clipboard file can be: nothing of it is read, and Copy says it is
// damaged.
TEST_F(HugeClipboardTest, ALinkToAHugeFileIsDamagedAndNothingOfItIsRead) {
  const std::string target = home / "huge.bin";
  WriteSparseTextClip(target, "lies", 0xFFFFFFF0u, 10ull << 30);
  fs::create_symlink(target, ClipPath(3));
  const std::uint64_t before = FileBytesRead();
  TForm1& f = Start();

  Select(f, 3);
  ASSERT_TRUE(LoadingEnds(f, 3));
  EXPECT_EQ(Description(f, 3), "huge");
  EXPECT_LT(FileBytesRead() - before, 64 * 1024u) << "only the bank and the headers";
  EXPECT_EQ(Memo1(f)->Text(), "");
  EXPECT_LT(f.Banks().CachedBytes(), MB);

  platform.Dialogs.MessageAnswers.push_back(TMsgResult::Ok);
  TriggerAction(f, "Copytostandardclipboard1");
  ASSERT_EQ(platform.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(platform.Dialogs.Messages[0].Text, "The clipboard file " + ClipPath(3) + " is damaged");
  EXPECT_LT(FileBytesRead() - before, 64 * 1024u);
}

// A clipboard of 1.5 GB, within what a clipboard file may hold and far above the cache's budget:
// the row says "Loading..." and the viewer shows nothing of the clipboard before while the
// contents are read on another thread; the window goes on meanwhile; then the first part of the
// text that the text page shows (its first 16384 lines here) is there, marked as cut, and no more
// of it is kept. A file replaced during the reading shows as it is now.
TEST_F(HugeClipboardTest, AClipboardFarAboveTheBudgetShowsItsFirstPartReadOnAnotherThread) {
  constexpr std::uint32_t blockSize = 1536 * MB;
  std::string text;
  for (int line = 0; text.size() < 3 * MB; ++line) text += "line " + std::to_string(line) + "\n";
  WriteSparseTextClip(ClipPath(5), "old " + text, blockSize);
  TForm1& f = Start();
  f.Banks().SetCacheBudget(2 * MB);
  Select(f, 0);
  ASSERT_EQ(Memo1(f)->Text(), "text 0");
  ResetPeakMemory();

  THeldReadings held;
  Select(f, 5);
  EXPECT_EQ(Description(f, 5), "Loading...");
  EXPECT_EQ(Memo1(f)->Text(), "") << "nothing of the clipboard shown before";
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.Waiting(); }, 60000));
  bool turned = false;
  QTimer::singleShot(0, [&] { turned = true; });
  QApplication::processEvents();
  EXPECT_TRUE(turned) << "the event loop runs while the contents are read";
  EXPECT_TRUE(held.Waiting());
  // Replaced meanwhile, as a capture replaces a clipboard file.
  WriteSparseTextClip(ClipPath(9), "new " + text, blockSize);
  fs::rename(ClipPath(9), ClipPath(5));
  held.Release();

  ASSERT_TRUE(LoadingEnds(f, 5));
  EXPECT_EQ(Description(f, 5), "huge");
  const QString shown = Memo1(f)->Text();
  EXPECT_TRUE(shown.startsWith("new line 0\n")) << shown.left(20).toStdString();
  EXPECT_TRUE(shown.endsWith("\nline 16383")) << shown.right(20).toStdString();
  EXPECT_EQ(shown.count(u'\n'), 16383);
  EXPECT_EQ(StatusPanel0(f)->text(),
            QString("Only the first %1 Kb of 1536 Mb shown").arg(shown.toUtf8().size() / 1024));
  EXPECT_LE(f.Banks().CachedBytes(), MB + 4096) << "no more of the text than the page shows";
  EXPECT_LT(MemoryLine("VmHWM:"), 512 * MB) << "nowhere near the 1.5 GB the clipboard holds";
}

// A text longer than the text page shows, in bytes or in lines: the page shows its first part,
// cut on a character boundary and never between a CR and its LF, and the information panel says
// how much of how much. So for a huge clipboard, of which only that part is read, for a small
// one, and for the desktop clipboard. The page's limit is made small here.
TEST_F(HugeClipboardTest, ATextShowsItsFirstPartWithinThePagesLimitAndSaysHowMuch) {
  struct TCase {
    std::string Text;
    TForm1::TTextPageLimit Limit;
    bool Huge;  // a file of 100 MB, only the first part of which is written
    QString Shown, Info;
  } const cases[] = {
      {"один\r\nдва\r\nтри\r\n",
       {64, 2},
       true,
       "один\nдва",
       "Only the first 16 bytes of 100 Mb shown"},
      // Five bytes end inside the second "ж".
      {"abжжж", {5, 10}, true, "abж", "Only the first 4 bytes of 100 Mb shown"},
      {"abcd\r\nefgh", {5, 10}, true, "abcd", "Only the first 4 bytes of 100 Mb shown"},
      {"ab\xf0\x9f\x98\x80"
       "cd",
       {5, 10},
       false,
       "ab",
       // Cut when read: of the block in the file, its zero included.
       "Only the first 2 bytes of 9 bytes shown"},
      {"a\nb\nc", {64, 2}, false, "a\nb", "Only the first 3 bytes of 5 bytes shown"},
      {"a\nb\nc", {5, 3}, false, "a\nb\nc", ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const int number = 3 + static_cast<int>(i);
    if (cases[i].Huge)
      WriteSparseTextClip(ClipPath(number), cases[i].Text, 100 * MB);
    else
      WriteTextClip(ClipPath(number), cases[i].Text);
  }
  const std::uint64_t before = FileBytesRead();
  TForm1& f = Start();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.Text);
    const int number = 3 + static_cast<int>(i);
    f.SetTextPageLimit(c.Limit);
    Select(f, number);
    ASSERT_TRUE(LoadingEnds(f, number));
    EXPECT_EQ(Memo1(f)->Text(), c.Shown);
    EXPECT_EQ(StatusPanel0(f)->text(), c.Info);
  }
  EXPECT_LT(FileBytesRead() - before, 64 * 1024u) << "the headers and the first parts only";

  f.SetTextPageLimit({5, 10});
  platform.Clipboard.Offer(CF_TEXT, std::string("abcd\r\nefgh", 11));
  TreeView1(f)->setCurrentItem(StdClipboardNode(f));
  EXPECT_EQ(Memo1(f)->Text(), "abcd") << "the desktop clipboard's text, the same way";
  EXPECT_EQ(StatusPanel0(f)->text(), "Only the first 4 bytes of 10 bytes shown");
}

// A reading whose clipboard is no longer selected when it ends shows nothing: the viewer stays
// with the clipboard chosen since, and the first row says its description again.
TEST_F(HugeClipboardTest, AReadingForAClipboardLeftMeanwhileIsDropped) {
  WriteSparseTextClip(ClipPath(5), "huge text", 64 * MB);
  TForm1& f = Start();
  THeldReadings held;
  Select(f, 5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.Waiting(); }, 60000));
  Select(f, 0);
  EXPECT_EQ(Description(f, 5), "huge");
  EXPECT_EQ(Memo1(f)->Text(), "text 0");
  held.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !held.Waiting(); }, 60000));
  QTest::qWait(50);  // a result posted by then would have arrived
  EXPECT_EQ(Memo1(f)->Text(), "text 0");
  EXPECT_EQ(Description(f, 5), "huge");
}

// Closing the window while a reading is held: the reading is told to stop and waited for, and
// nothing it read arrives at a window that has gone.
TEST_F(HugeClipboardTest, ClosingTheWindowDuringAReadingCancelsAndJoinsIt) {
  WriteSparseTextClip(ClipPath(5), "huge text", 64 * MB);
  TForm1& f = Start();
  THeldReadings held;
  held.EndOnCancel();
  Select(f, 5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.Waiting(); }, 60000));
  const auto start = std::chrono::steady_clock::now();
  f.CloseAtOnce();
  form.reset();
  EXPECT_FALSE(held.Waiting()) << "the reading has ended before the window went";
  EXPECT_EQ(held.Cancelled(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
      << "cancelled, not waited out";
  QApplication::processEvents();  // a result queued for the window would crash here
}

}  // namespace
}  // namespace kestrix::test
