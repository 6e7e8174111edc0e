// The contents viewer of the main window: pages, the active page, delayed loading, the cache,
// and the desktop clipboard node.
#include <QClipboard>
#include <QLabel>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <array>

#include "FormFixture.h"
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
               {0xC001, HtmlFormatName, Zeroed(kHtmlHeader + "<html><body><p>First page</p></body></html>")}});
    WriteClip(bank + "2", ctRTF, "r",
              {{CF_TEXT, "", Zeroed("rtf as text")},
               {0xC002, RtfFormatName, Zeroed("{\\rtf1\\ansi\\ansicpg1251 {\\b \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}}")}});
    WriteClip(bank + "3", ctGraphics, "p", {{CF_DIB, "", SolidDib(3, 2, 200)}});
    WriteClip(bank + "4", ctData, "d", {{0xC003, "Something else", Zeroed("data")}});
    WriteClip(bank + "6", ctHTML, "h2",
              {{0xC001, HtmlFormatName, Zeroed(kHtmlHeader + "<html><body><p>Second page</p></body></html>")}});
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
    f.ClipGrid->SetRow(row);
    f.ClipGridClick();
  }

  static std::vector<int> VisibleTabs(const TForm1& f) {
    std::vector<int> visible;
    for (int page = vpText; page <= vpRtf; ++page) {
      const int index = f.Viewer->indexOf(std::array{f.TabSheet4, f.TabSheet5, f.TabSheet6, f.TabSheet7}[page]);
      EXPECT_EQ(f.Viewer->isTabVisible(index), f.Viewer->isTabEnabled(index));
      if (f.Viewer->isTabVisible(index)) visible.push_back(page);
    }
    return visible;
  }

  static int Active(const TForm1& f) {
    const QWidget* pages[] = {f.TabSheet4, f.TabSheet5, f.TabSheet6, f.TabSheet7};
    for (int page = vpText; page <= vpRtf; ++page)
      if (f.Viewer->currentWidget() == pages[page]) return page;
    return -1;
  }

  static int Loads(const TForm1& f) {
    return f.ViewerLoads[0] + f.ViewerLoads[1] + f.ViewerLoads[2] + f.ViewerLoads[3];
  }

  // Waits for the delayed page loading to happen.
  static void WaitForTimer(TForm1& f) {
    ASSERT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Timer1->isActive(); }, 5000));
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
      EXPECT_TRUE(f.Viewer->currentWidget()->isVisible());
    } else {
      EXPECT_EQ(Loads(f), loadsBefore) << "nothing is loaded";
      EXPECT_FALSE(f.Viewer->currentWidget()->isVisible()) << "no page shows";
    }
    EXPECT_EQ(f.StatusPanel1->text(), "Ready");
  }
  EXPECT_EQ(f.Browser != nullptr, true) << "made when the HTML page was first needed";
}

TEST_F(ViewerTest, BrowserIsMadeOnlyWhenFirstNeeded) {
  TForm1& f = StartSized();
  Select(f, rText);
  Select(f, rPicture);
  EXPECT_EQ(f.Browser, nullptr);
  Select(f, rHtml);
  ASSERT_NE(f.Browser, nullptr);
  EXPECT_EQ(f.Browser->parentWidget(), f.Panel3);
}

TEST_F(ViewerTest, TextAndPicturesLoadAtOnceHtmlAndRtf150msLater) {
  TForm1& f = StartSized();
  Select(f, rText);
  EXPECT_EQ(f.Memo1->toPlainText(), "plain text");

  Select(f, rPicture);
  EXPECT_EQ(f.StatusPanel0->text(), "Size: 3x2");
  EXPECT_EQ(f.Image1->pixmap().toImage().pixel(1, 1), qRgb(200, 0, 0));

  Select(f, rHtml);
  EXPECT_EQ(f.ViewerLoads[vpHtml], 0);
  WaitForTimer(f);
  EXPECT_EQ(f.ViewerLoads[vpHtml], 1);
  EXPECT_EQ(f.StatusPanel0->text(), "") << "other pages empty the size";
  EXPECT_EQ(f.Browser->toPlainText(), "First page");
  EXPECT_EQ(ReadBytes(home / "tmp.htm"), Bytes("<html><body><p>First page</p></body></html>"));

  // Switching to the text page shows the text at once.
  f.Viewer->setCurrentWidget(f.TabSheet4);
  EXPECT_EQ(f.Memo1->toPlainText(), "html as text");

  Select(f, rRtf);
  EXPECT_EQ(f.ViewerLoads[vpRtf], 0);
  WaitForTimer(f);
  EXPECT_EQ(f.ViewerLoads[vpRtf], 1);
  EXPECT_EQ(f.RichEdit1->toPlainText(), QString::fromUtf8("Привет"));
  EXPECT_EQ(f.StatusPanel1->text(), "Ready");
}

TEST_F(ViewerTest, ALineOfAMegabyteAndDeeplyNestedHtmlShowAtOnce) {
  // The emoji's two halves lie on either side of the first piece's end.
  const std::string line = std::string(TTextMemo::MaxPieceLength - 1, 'a') + "\xf0\x9f\x98\x80" + std::string(1 << 20, 'b');
  const std::string text = line + "\nsecond line";
  WriteClip(Local() + "Work.009", ctText, "long", {{CF_TEXT, "", Zeroed(text)}});
  std::string page = kHtmlHeader;
  for (int i = 0; i < 30000; ++i) page += "<div>";
  page += "deep text";
  for (int i = 0; i < 30000; ++i) page += "</div>";
  WriteClip(Local() + "Work.005", ctHTML, "deep", {{0xC001, HtmlFormatName, Zeroed(page)}});
  TForm1& f = StartSized();
  auto rowOf = [&f](int number) {
    for (int row = 1; row < f.ClipGrid->RowCount(); ++row)
      if (f.ClipGrid->Cell(gcNumber, row) == QString::number(number)) return row;
    return 0;
  };

  Select(f, rowOf(9));
  QTextDocument* document = f.Memo1->document();
  ASSERT_GT(document->blockCount(), 2) << "the long line is laid out in pieces";
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    ASSERT_LE(block.length(), TTextMemo::MaxPieceLength + 2) << block.blockNumber();
  EXPECT_TRUE(document->begin().text().endsWith(QString::fromUtf8("\xf0\x9f\x98\x80"))) << "a character is never cut";
  f.Memo1->grab();  // lays out and paints what shows
  EXPECT_EQ(f.Memo1->Text(), QString::fromStdString(text));
  f.Memo1->selectAll();
  f.Memo1->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(text)) << "copied whole, without the pieces' breaks";
  // Across the first pieces' joint: what was selected, without a break.
  QTextCursor part(document);
  part.setPosition(TTextMemo::MaxPieceLength - 5);
  part.setPosition(TTextMemo::MaxPieceLength + 10, QTextCursor::KeepAnchor);
  f.Memo1->setTextCursor(part);
  f.Memo1->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(text).mid(TTextMemo::MaxPieceLength - 5, 14));

  Select(f, rowOf(5));
  WaitForTimer(f);
  EXPECT_EQ(f.Browser->toPlainText(), "deep text");
  const std::vector<std::uint8_t> written = ReadBytes(home / "tmp.htm");
  const std::string shown(written.begin(), written.end());
  std::size_t opened = 0;
  for (std::size_t at = shown.find("<div>"); at != std::string::npos; at = shown.find("<div>", at + 1)) ++opened;
  EXPECT_EQ(opened, std::size_t(MaxHtmlNesting));
}

// A text of megabytes goes into the page a step at a time: the event loop runs between the
// steps, and what is in the page at the end is what one step would have made.
TEST(TextMemoTest, ATextOfMegabytesGoesInByStepsAndEndsWhole) {
  QString text;
  for (int line = 0; text.size() < 3 * TTextMemo::FillStep; ++line)
    text += QString("line %1 ").arg(line).repeated(line % 7 + 1) + (line % 3 ? "\n" : "\r\n");
  text += QString(3 * TTextMemo::MaxPieceLength, u'x') + QString::fromUtf8("\xf0\x9f\x98\x80") + "\nend";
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
  EXPECT_TRUE(f.Timer1->isActive());
  Select(f, rRtf);
  Select(f, rHtml2);
  EXPECT_EQ(f.ViewerLoads[vpHtml] + f.ViewerLoads[vpRtf], 0);
  WaitForTimer(f);
  EXPECT_EQ(f.ViewerLoads[vpHtml], 1);
  EXPECT_EQ(f.ViewerLoads[vpRtf], 0);
  EXPECT_EQ(f.Browser->toPlainText(), "Second page");
}

TEST_F(ViewerTest, SelectingTheSameClipboardAgainLoadsNothing) {
  TForm1& f = StartSized();
  for (int row : {rText, rPicture, rHtml}) {
    SCOPED_TRACE(row);
    Select(f, row);
    if (f.Timer1->isActive()) WaitForTimer(f);
    const int loads = Loads(f);
    Select(f, row);
    if (f.Timer1->isActive()) WaitForTimer(f);
    EXPECT_EQ(Loads(f), loads);
    if (row == rPicture) {
      EXPECT_EQ(f.StatusPanel0->text(), "Size: 3x2");
    }
  }
  // A changed clipboard marks the cache with the sentinel: the page loads again.
  for (auto& entry : f.ViewerCache) entry = THandle::Sentinel();
  const int loads = Loads(f);
  f.UpdateViewer();
  WaitForTimer(f);
  EXPECT_EQ(Loads(f), loads + 1);
}

TEST_F(ViewerTest, LargePictureIsFittedSmallOneShownAsIs) {
  TForm1& f = StartSized();
  Select(f, rBigPicture);
  const QSize area = f.ImagePanel->size();
  ASSERT_TRUE(area.width() < 500 || area.height() < 400) << "the window must be smaller than the picture";
  const TPictureFit fit = FitPicture(500, 400, area.width(), area.height());
  EXPECT_EQ(f.Image1->geometry(), QRect(fit.Left, fit.Top, fit.Width, fit.Height));
  EXPECT_EQ(f.Image1->geometry().width(), area.width()) << "a wide picture gets the full width";
  EXPECT_TRUE(f.Image1->hasScaledContents());
  EXPECT_EQ(f.StatusPanel0->text(), "Size: 500x400");

  Select(f, rPicture);
  EXPECT_EQ(f.Image1->geometry(), QRect(QPoint(0, 0), area));
  EXPECT_FALSE(f.Image1->hasScaledContents());
}

TEST_F(ViewerTest, HtmlWithoutMarkupIsWrittenWhole) {
  TForm1& f = StartSized();
  Select(f, rHtmlNoMarkup);
  WaitForTimer(f);
  EXPECT_EQ(ReadBytes(home / "tmp.htm"), Bytes("no markup here"));
  EXPECT_EQ(f.Browser->toPlainText(), "no markup here");
}

TEST_F(ViewerTest, DesktopClipboardNode) {
  TForm1& f = StartSized();
  platform.Clipboard.Offer(CF_TEXT, std::string("desktop text", 13));
  platform.Clipboard.OfferRegistered(RtfFormatName, "{\\rtf1 desktop {\\i rich}}");
  f.TreeView1->setCurrentItem(f.StdClipboardNode);
  EXPECT_EQ(VisibleTabs(f), (std::vector<int>{vpText, vpRtf}));
  EXPECT_EQ(Active(f), vpRtf);
  EXPECT_FALSE(f.Timer1->isActive()) << "the desktop clipboard loads at once";
  EXPECT_EQ(f.RichEdit1->toPlainText(), "desktop rich");
  EXPECT_FALSE(platform.Clipboard.IsOpen) << "held only while a page loads";
  f.Viewer->setCurrentWidget(f.TabSheet4);
  EXPECT_EQ(f.Memo1->toPlainText(), "desktop text");

  // A picture only.
  platform.Clipboard.Contents.clear();
  const auto dib = SolidDib(7, 5, 1);
  platform.Clipboard.Offer(CF_DIB, std::string(dib.begin(), dib.end()));
  platform.ClipboardWatcher.Fire();
  EXPECT_EQ(VisibleTabs(f), (std::vector<int>{vpPicture}));
  EXPECT_EQ(Active(f), vpPicture);
  EXPECT_EQ(f.StatusPanel0->text(), "Size: 7x5");

  // Held by another program: the page keeps what it showed.
  const int loads = Loads(f);
  platform.Clipboard.OpenFails = true;
  platform.ClipboardWatcher.Fire();
  EXPECT_EQ(Loads(f), loads);
  EXPECT_EQ(f.Image1->pixmap().size(), QSize(7, 5));
}

TEST_F(ViewerTest, BanksRootShowsNoPage) {
  TForm1& f = StartSized();
  Select(f, rText);
  f.TreeView1->setCurrentItem(f.BanksRootNode);
  EXPECT_EQ(VisibleTabs(f), std::vector<int>{});
  EXPECT_FALSE(f.Viewer->currentWidget()->isVisible());
}

}  // namespace
}  // namespace kestrix::test
