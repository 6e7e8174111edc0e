// The contents viewer of the main window: pages, the active page, delayed loading, the cache,
// and the desktop clipboard node.
#include <QClipboard>
#include <QLabel>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <array>

#include "support/FormFixture.h"
#include "window/HtmlNesting.h"
#include "window/PictureFit.h"
#include "window/TextMemo.h"

namespace kestrix::test {
namespace {

std::vector<std::uint8_t> Zeroed(const std::string& text) {
  auto bytes = Bytes(text);
  bytes.push_back(0);
  return bytes;
}

// A bottom-up 24-bit DIB of one colour.
std::vector<std::uint8_t> SolidDib(int width, int height, std::uint8_t red) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> dib(40 + std::size_t(stride) * height, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = std::uint8_t(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, std::uint32_t(width));
  put32(8, std::uint32_t(height));
  dib[12] = 1;
  dib[14] = 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) dib[40 + std::size_t(y) * stride + 3 * x + 2] = red;
  return dib;
}

const std::string kHtmlHeader = "Version:0.9\r\nStartHTML:00000071\r\nEndHTML:00000140\r\n";

enum TRow { rText = 1, rHtml, rRtf, rPicture, rData, rEmpty, rHtml2, rBigPicture, rHtmlNoMarkup };

class ViewerTest : public FormTest {
 protected:
  void SetUp() override {
    const std::string bank = Local() + "Work.00";
    WriteClip(bank + "0", ctText, "t", {{CF_TEXT, "", Zeroed("plain text")}});
    WriteClip(bank + "1", ctHTML, "h",
              {{CF_TEXT, "", Zeroed("html as text")},
               {0xC001, HtmlFormatName,
                Zeroed(kHtmlHeader + "<html><body><p>First page</p></body></html>")}});
    WriteClip(bank + "2", ctRTF, "r",
              {{CF_TEXT, "", Zeroed("rtf as text")},
               {0xC002, RtfFormatName,
                Zeroed("{\\rtf1\\ansi\\ansicpg1251 {\\b \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}}")}});
    WriteClip(bank + "3", ctGraphics, "p", {{CF_DIB, "", SolidDib(3, 2, 200)}});
    WriteClip(bank + "4", ctData, "d", {{0xC003, "Something else", Zeroed("data")}});
    WriteClip(bank + "6", ctHTML, "h2",
              {{0xC001, HtmlFormatName,
                Zeroed(kHtmlHeader + "<html><body><p>Second page</p></body></html>")}});
    WriteClip(bank + "7", ctGraphics, "big", {{CF_DIB, "", SolidDib(500, 400, 90)}});
    WriteClip(bank + "8", ctHTML, "raw", {{0xC001, HtmlFormatName, Zeroed("no markup here")}});
    WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"", "", "", "", "", "named but empty"})});
  }

  TForm1& StartSized() {
    TForm1& f = Start();
    f.resize(800, 600);
    QApplication::processEvents();
    return f;
  }

  void Select(TForm1& f, int row) {
    ClipGrid(f)->SetRow(row);
    ClipGrid(f)->Click();
  }

  static std::vector<int> VisibleTabs(const TForm1& f) {
    std::vector<int> visible;
    for (int page = vpText; page <= vpRtf; ++page) {
      const int index = Viewer(f)->indexOf(
          std::array{TabSheet(f, 0), TabSheet(f, 1), TabSheet(f, 2), TabSheet(f, 3)}[page]);
      EXPECT_EQ(Viewer(f)->isTabVisible(index), Viewer(f)->isTabEnabled(index));
      if (Viewer(f)->isTabVisible(index)) visible.push_back(page);
    }
    return visible;
  }

  static int Active(const TForm1& f) {
    const QWidget* pages[] = {TabSheet(f, 0), TabSheet(f, 1), TabSheet(f, 2), TabSheet(f, 3)};
    for (int page = vpText; page <= vpRtf; ++page)
      if (Viewer(f)->currentWidget() == pages[page]) return page;
    return -1;
  }

  static int Loads(const TForm1& f) {
    return f.ViewerLoads(0) + f.ViewerLoads(1) + f.ViewerLoads(2) + f.ViewerLoads(3);
  }

  // Waits for the delayed page loading to happen.
  static void WaitForTimer(TForm1& f) {
    ASSERT_TRUE(Timer1(f)->isActive());
    EXPECT_EQ(Timer1(f)->interval(), 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Timer1(f)->isActive(); }, 5000));
  }
};

TEST_F(ViewerTest, PagesAndTheActivePageFollowTheClipboard) {
  struct TCase {
    const char* Name;
    int Row;
    std::vector<int> Visible;
    int Active;  // -1: no page shows
  };
  const TCase cases[] = {
      {"text", rText, {vpText}, vpText},
      {"text and HTML of type HTML", rHtml, {vpText, vpHtml}, vpHtml},
      {"text and RTF of type RTF", rRtf, {vpText, vpRtf}, vpRtf},
      {"picture", rPicture, {vpPicture}, vpPicture},
      {"data", rData, {}, -1},
      {"empty", rEmpty, {}, -1},
  };
  TForm1& f = StartSized();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int loadsBefore = Loads(f);
    Select(f, c.Row);
    EXPECT_EQ(VisibleTabs(f), c.Visible);
    if (c.Active >= 0) {
      EXPECT_EQ(Active(f), c.Active);
      EXPECT_TRUE(Viewer(f)->currentWidget()->isVisible());
    } else {
      EXPECT_EQ(Loads(f), loadsBefore) << "nothing is loaded";
      EXPECT_FALSE(Viewer(f)->currentWidget()->isVisible()) << "no page shows";
    }
    EXPECT_EQ(StatusPanel1(f)->text(), "Ready");
  }
  EXPECT_EQ(Browser(f) != nullptr, true) << "made when the HTML page was first needed";
}

TEST_F(ViewerTest, BrowserIsMadeOnlyWhenFirstNeeded) {
  TForm1& f = StartSized();
  Select(f, rText);
  Select(f, rPicture);
  EXPECT_EQ(Browser(f), nullptr);
  Select(f, rHtml);
  ASSERT_NE(Browser(f), nullptr);
  EXPECT_EQ(Browser(f)->parentWidget(), Panel3(f));
}

TEST_F(ViewerTest, TextAndPicturesLoadAtOnceHtmlAndRtf150msLater) {
  TForm1& f = StartSized();
  Select(f, rText);
  EXPECT_EQ(Memo1(f)->toPlainText(), "plain text");

  Select(f, rPicture);
  EXPECT_EQ(StatusPanel0(f)->text(), "Size: 3x2");
  EXPECT_EQ(Image1(f)->pixmap().toImage().pixel(1, 1), qRgb(200, 0, 0));

  Select(f, rHtml);
  EXPECT_EQ(f.ViewerLoads(vpHtml), 0);
  WaitForTimer(f);
  EXPECT_EQ(f.ViewerLoads(vpHtml), 1);
  EXPECT_EQ(StatusPanel0(f)->text(), "") << "other pages empty the size";
  EXPECT_EQ(Browser(f)->toPlainText(), "First page");
  EXPECT_EQ(ReadBytes(home / "tmp.htm"), Bytes("<html><body><p>First page</p></body></html>"));

  // Switching to the text page shows the text at once.
  Viewer(f)->setCurrentWidget(TabSheet(f, 0));
  EXPECT_EQ(Memo1(f)->toPlainText(), "html as text");

  Select(f, rRtf);
  EXPECT_EQ(f.ViewerLoads(vpRtf), 0);
  WaitForTimer(f);
  EXPECT_EQ(f.ViewerLoads(vpRtf), 1);
  EXPECT_EQ(RichEdit1(f)->toPlainText(), QString::fromUtf8("Привет"));
  EXPECT_EQ(StatusPanel1(f)->text(), "Ready");
}

TEST_F(ViewerTest, ALineOfAMegabyteAndDeeplyNestedHtmlShowAtOnce) {
  // The emoji's two halves lie on either side of the first piece's end.
  const std::string line = std::string(TTextMemo::MaxPieceLength - 1, 'a') + "\xf0\x9f\x98\x80" +
                           std::string(1 << 20, 'b');
  const std::string text = line + "\nsecond line";
  WriteClip(Local() + "Work.009", ctText, "long", {{CF_TEXT, "", Zeroed(text)}});
  std::string page = kHtmlHeader;
  for (int i = 0; i < 30000; ++i) page += "<div>";
  page += "deep text";
  for (int i = 0; i < 30000; ++i) page += "</div>";
  WriteClip(Local() + "Work.005", ctHTML, "deep", {{0xC001, HtmlFormatName, Zeroed(page)}});
  TForm1& f = StartSized();
  // The line is within what the page shows: this is how it is laid out, not how it is cut.
  f.SetTextPageLimit({2u << 20, 16384});
  auto rowOf = [&f](int number) {
    for (int row = 1; row < ClipGrid(f)->RowCount(); ++row)
      if (ClipGrid(f)->Cell(gcNumber, row) == QString::number(number)) return row;
    return 0;
  };

  Select(f, rowOf(9));
  QTextDocument* document = Memo1(f)->document();
  ASSERT_GT(document->blockCount(), 2) << "the long line is laid out in pieces";
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    ASSERT_LE(block.length(), TTextMemo::MaxPieceLength + 2) << block.blockNumber();
  EXPECT_TRUE(document->begin().text().endsWith(QString::fromUtf8("\xf0\x9f\x98\x80")))
      << "a character is never cut";
  Memo1(f)->grab();  // lays out and paints what shows
  EXPECT_EQ(Memo1(f)->Text(), QString::fromStdString(text));
  Memo1(f)->selectAll();
  Memo1(f)->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(text))
      << "copied whole, without the pieces' breaks";
  // Across the first pieces' joint: what was selected, without a break.
  QTextCursor part(document);
  part.setPosition(TTextMemo::MaxPieceLength - 5);
  part.setPosition(TTextMemo::MaxPieceLength + 10, QTextCursor::KeepAnchor);
  Memo1(f)->setTextCursor(part);
  Memo1(f)->copy();
  EXPECT_EQ(QApplication::clipboard()->text(),
            QString::fromStdString(text).mid(TTextMemo::MaxPieceLength - 5, 14));

  Select(f, rowOf(5));
  WaitForTimer(f);
  EXPECT_EQ(Browser(f)->toPlainText(), "deep text");
  const std::vector<std::uint8_t> written = ReadBytes(home / "tmp.htm");
  const std::string shown(written.begin(), written.end());
  std::size_t opened = 0;
  for (std::size_t at = shown.find("<div>"); at != std::string::npos;
       at = shown.find("<div>", at + 1))
    ++opened;
  EXPECT_EQ(opened, std::size_t(MaxHtmlNesting));
}

// A text of megabytes goes into the page a step at a time: the event loop runs between the
// steps, and what is in the page at the end is what one step would have made.
TEST(TextMemoTest, ATextOfMegabytesGoesInByStepsAndEndsWhole) {
  QString text;
  for (int line = 0; text.size() < 3 * TTextMemo::FillStep; ++line)
    text += QString("line %1 ").arg(line).repeated(line % 7 + 1) + (line % 3 ? "\n" : "\r\n");
  text += QString(3 * TTextMemo::MaxPieceLength, u'x') + QString::fromUtf8("\xf0\x9f\x98\x80") +
          "\nend";
  TTextMemo whole, stepped;
  whole.SetText(text.left(TTextMemo::FillStep / 2));  // one step
  EXPECT_FALSE(whole.Filling());
  whole.SetText(text);
  whole.Text();  // reading the page puts the rest in at once
  EXPECT_FALSE(whole.Filling());

  stepped.SetText(text);
  ASSERT_TRUE(stepped.Filling());
  EXPECT_LE(stepped.document()->characterCount(), TTextMemo::FillStep + 1);
  int steps = 0;
  while (stepped.Filling()) {
    bool ranBetween = false;
    QTimer::singleShot(0, [&] { ranBetween = true; });
    QCoreApplication::processEvents();
    ASSERT_TRUE(ranBetween) << "step " << steps;
    ASSERT_LT(++steps, 10);
  }
  EXPECT_GE(steps, 2);
  EXPECT_EQ(stepped.toPlainText(), whole.toPlainText());
  QString expected = text;
  expected.replace("\r\n", "\n");
  EXPECT_EQ(stepped.Text(), expected);
  ASSERT_EQ(stepped.document()->blockCount(), whole.document()->blockCount());
  for (QTextBlock a = stepped.document()->begin(), b = whole.document()->begin(); a.isValid();
       a = a.next(), b = b.next())
    ASSERT_EQ(a.userState(), b.userState()) << a.blockNumber();

  // Another text in the meantime takes the place of the rest of the first.
  stepped.SetText(text);
  stepped.SetText("short");
  QCoreApplication::processEvents();
  EXPECT_FALSE(stepped.Filling());
  EXPECT_EQ(stepped.toPlainText(), "short");
}

TEST_F(ViewerTest, MovingQuicklyLoadsOnlyTheLastHtmlClipboard) {
  TForm1& f = StartSized();
  Select(f, rHtml);
  EXPECT_TRUE(Timer1(f)->isActive());
  Select(f, rRtf);
  Select(f, rHtml2);
  EXPECT_EQ(f.ViewerLoads(vpHtml) + f.ViewerLoads(vpRtf), 0);
  WaitForTimer(f);
  EXPECT_EQ(f.ViewerLoads(vpHtml), 1);
  EXPECT_EQ(f.ViewerLoads(vpRtf), 0);
  EXPECT_EQ(Browser(f)->toPlainText(), "Second page");
}

TEST_F(ViewerTest, SelectingTheSameClipboardAgainLoadsNothing) {
  TForm1& f = StartSized();
  for (int row : {rText, rPicture, rHtml}) {
    SCOPED_TRACE(row);
    Select(f, row);
    if (Timer1(f)->isActive()) WaitForTimer(f);
    const int loads = Loads(f);
    Select(f, row);
    if (Timer1(f)->isActive()) WaitForTimer(f);
    EXPECT_EQ(Loads(f), loads);
    if (row == rPicture) {
      EXPECT_EQ(StatusPanel0(f)->text(), "Size: 3x2");
    }
  }
  // A changed clipboard marks the cache with the sentinel: the page loads again.
  f.ReloadViewer();
  const int loads = Loads(f);
  f.UpdateViewer();
  WaitForTimer(f);
  EXPECT_EQ(Loads(f), loads + 1);
}

// A large picture is fitted to the page; one taller than the page once fitted keeps its width
// beside a scroll bar and scrolls instead of being cut. A small one shows at its own size.
TEST_F(ViewerTest, LargePictureIsFittedSmallOneShownAsIs) {
  TForm1& f = StartSized();
  Select(f, rBigPicture);
  QApplication::processEvents();
  auto* scroll = Control<QScrollArea>(f, "PictureScroll");
  const QSize page = scroll->size();
  ASSERT_TRUE(page.width() < 500 || page.height() < 400)
      << "the window must be smaller than the picture";
  ASSERT_GT(FitPicture(500, 400, page.width(), page.height()).Height, page.height())
      << "the page must be wide enough that the fitted picture is taller than it";
  const int bar = scroll->verticalScrollBar()->sizeHint().width();
  const TPictureFit fit = FitPicture(500, 400, page.width() - bar, page.height());
  EXPECT_EQ(Image1(f)->geometry(), QRect(fit.Left, 0, fit.Width, fit.Height));
  EXPECT_TRUE(Image1(f)->hasScaledContents());
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "it scrolls instead of being cut";
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), fit.Height - scroll->viewport()->height());
  EXPECT_EQ(StatusPanel0(f)->text(), "Size: 500x400");

  Select(f, rPicture);
  QApplication::processEvents();
  EXPECT_EQ(Image1(f)->geometry(), QRect(QPoint(0, 0), page));
  EXPECT_FALSE(Image1(f)->hasScaledContents());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}

TEST_F(ViewerTest, HtmlWithoutMarkupIsWrittenWhole) {
  TForm1& f = StartSized();
  Select(f, rHtmlNoMarkup);
  WaitForTimer(f);
  EXPECT_EQ(ReadBytes(home / "tmp.htm"), Bytes("no markup here"));
  EXPECT_EQ(Browser(f)->toPlainText(), "no markup here");
}

TEST_F(ViewerTest, DesktopClipboardNode) {
  TForm1& f = StartSized();
  platform.Clipboard.Offer(CF_TEXT, std::string("desktop text", 13));
  platform.Clipboard.OfferRegistered(RtfFormatName, "{\\rtf1 desktop {\\i rich}}");
  TreeView1(f)->setCurrentItem(StdClipboardNode(f));
  EXPECT_EQ(VisibleTabs(f), (std::vector<int>{vpText, vpRtf}));
  EXPECT_EQ(Active(f), vpRtf);
  EXPECT_FALSE(Timer1(f)->isActive()) << "the desktop clipboard loads at once";
  EXPECT_EQ(RichEdit1(f)->toPlainText(), "desktop rich");
  EXPECT_FALSE(platform.Clipboard.IsOpen) << "held only while a page loads";
  Viewer(f)->setCurrentWidget(TabSheet(f, 0));
  EXPECT_EQ(Memo1(f)->toPlainText(), "desktop text");

  // A picture only.
  platform.Clipboard.Contents.clear();
  const auto dib = SolidDib(7, 5, 1);
  platform.Clipboard.Offer(CF_DIB, std::string(dib.begin(), dib.end()));
  platform.ClipboardWatcher.Fire();
  EXPECT_EQ(VisibleTabs(f), (std::vector<int>{vpPicture}));
  EXPECT_EQ(Active(f), vpPicture);
  EXPECT_EQ(StatusPanel0(f)->text(), "Size: 7x5");

  // Held by another program: the page keeps what it showed.
  const int loads = Loads(f);
  platform.Clipboard.OpenFails = true;
  platform.ClipboardWatcher.Fire();
  EXPECT_EQ(Loads(f), loads);
  EXPECT_EQ(Image1(f)->pixmap().size(), QSize(7, 5));
}

TEST_F(ViewerTest, BanksRootShowsNoPage) {
  TForm1& f = StartSized();
  Select(f, rText);
  TreeView1(f)->setCurrentItem(BanksRootNode(f));
  EXPECT_EQ(VisibleTabs(f), std::vector<int>{});
  EXPECT_FALSE(Viewer(f)->currentWidget()->isVisible());
}

}  // namespace
}  // namespace kestrix::test
