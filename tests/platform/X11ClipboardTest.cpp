// The real X11 clipboard with xclip as the other program: what xclip offers is read through the
// layer, and what the layer publishes reads back from `xclip -o`. Skipped without a display.
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/HtmlFormat.h"
#include "platform/linux/ClipboardMapping.h"
#include "platform/linux/DesktopServices.h"
#include "store/BankFormat.h"
#include "support/EncodedImage.h"

namespace kestrix {
namespace {

using test::DibFromImage;

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display && QGuiApplication::platformName() == "xcb";
}

// Runs a program while our event loop keeps serving the clipboard; its standard output.
QByteArray RunProgram(const QString& program, const QStringList& arguments,
                      const QByteArray& input = {}) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted(5000)) return {};
  if (!input.isNull()) process.write(input);
  process.closeWriteChannel();
  QDeadlineTimer deadline(10000);
  while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    process.waitForFinished(10);
  }
  return process.readAllStandardOutput();
}

// Lets xclip take the clipboard with one offer and waits until we have seen the change.
void XclipOffers(const QString& type, const QByteArray& bytes) {
  bool changed = false;
  auto connection = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                                     [&] { changed = true; });
  RunProgram("xclip", {"-selection", "clipboard", "-t", type, "-i"}, bytes);
  QDeadlineTimer deadline(3000);
  while (!changed && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QObject::disconnect(connection);
}

QByteArray XclipReads(const QString& type) {
  return RunProgram("xclip", {"-selection", "clipboard", "-o", "-t", type});
}

QByteArray Png() {
  QImage image(4, 3, QImage::Format_ARGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) image.setPixel(x, y, qRgba(60 * x, 90 * y, 200, 100 + 40 * x));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class X11Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    if (RunProgram("sh", {"-c", "command -v xclip"}).isEmpty()) GTEST_SKIP() << "no xclip";
  }
};

TEST_F(X11Clipboard, OffersOfAnotherProgramAreRead) {
  const std::uint32_t HTML = ProcessFormatRegistry().Register(HtmlFormatName);
  const std::uint32_t RTF = ProcessFormatRegistry().Register(RtfFormatName);
  const std::uint32_t PNG = ProcessFormatRegistry().Register("PNG");
  const std::uint32_t CUSTOM = ProcessFormatRegistry().Register("application/x-kestrix-x11");
  const QByteArray png = Png();
  const QByteArray binary("\x00\x01\x02\xFF\xFEtail", 9);
  struct TCase {
    QString type;
    QByteArray bytes;
    std::vector<std::uint32_t> formats;
    std::string expectedFirst;  // the first format's block
  } cases[] = {
      // Text is kept once, as UTF-8; the wide form is made when it is put back.
      {"UTF8_STRING", "Grüße, мир", {CF_TEXT}, std::string("Grüße, мир") + '\0'},
      // HTML alone also gets the text its page shows (tests/support/HtmlCopies.h).
      {"text/html", "<b>bold</b>", {CF_TEXT, HTML}, std::string("bold") + '\0'},
      {"text/rtf", "{\\rtf1 x}", {RTF}, "{\\rtf1 x}"},
      {"image/png", png, {CF_DIB, PNG}, ""},
      {"application/x-kestrix-x11", binary, {CUSTOM}, binary.toStdString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type.toStdString());
    XclipOffers(c.type, c.bytes);
    const std::unique_ptr<IClipboard> clipboardOwned =
        TDesktopServices::OfProcess().MakeClipboard();
    IClipboard& clipboard = *clipboardOwned;
    ASSERT_TRUE(clipboard.Open());
    std::vector<std::uint32_t> formats;
    for (std::uint32_t f = clipboard.EnumFormats(0); f != 0; f = clipboard.EnumFormats(f))
      formats.push_back(f);
    EXPECT_EQ(formats, c.formats);
    if (!formats.empty() && !c.expectedFirst.empty()) {
      THandle block = clipboard.GetData(formats[0]);
      EXPECT_EQ(std::string(block.Bytes().begin(), block.Bytes().end()), c.expectedFirst);
    }
    if (c.type == "image/png" && formats.size() == 2) {
      THandle dib = clipboard.GetData(CF_DIB);
      QImage image = ImageFromDib({dib.Data(), dib.Size()});
      QImage expected = QImage::fromData(png).convertToFormat(QImage::Format_ARGB32);
      EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), expected);
      THandle pngBlock = clipboard.GetData(PNG);
      EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(pngBlock.Data()), pngBlock.Size()), png);
    }
    clipboard.Close();
  }
}

TEST_F(X11Clipboard, PublishedOfferReadsBackInEveryType) {
  const QByteArray png = Png();
  const std::string html = "<html><body><!--StartFragment-->Hi<!--EndFragment--></body></html>";
  const std::string rtf = "{\\rtf1\\ansi hi\\par}";
  const std::string binary("\x00\x10\x20\xFF", 4);
  const std::unique_ptr<IClipboard> clipboardOwned = TDesktopServices::OfProcess().MakeClipboard();
  IClipboard& clipboard = *clipboardOwned;
  ASSERT_TRUE(clipboard.Open());
  ASSERT_TRUE(clipboard.Empty());
  auto set = [&](std::uint32_t format, const std::string& bytes) {
    ASSERT_TRUE(clipboard.SetData(format, THandle::FromBytes(bytes.data(), bytes.size())));
  };
  set(CF_TEXT, std::string("Grüße") + '\0');
  set(clipboard.RegisterFormat(HtmlFormatName), MakeHtmlFormat(html));
  set(clipboard.RegisterFormat(RtfFormatName), rtf);
  set(clipboard.RegisterFormat("PNG"), png.toStdString());
  set(clipboard.RegisterFormat("application/x-kestrix-x11"), binary);
  clipboard.Close();

  EXPECT_EQ(XclipReads("UTF8_STRING"), QByteArray("Grüße"));
  EXPECT_EQ(XclipReads("text/plain"), QByteArray("Grüße"));
  EXPECT_EQ(XclipReads("text/html").toStdString(), html);
  EXPECT_EQ(XclipReads("text/rtf").toStdString(), rtf);
  EXPECT_EQ(XclipReads("application/rtf").toStdString(), rtf);
  EXPECT_EQ(XclipReads("image/png"), png);
  EXPECT_EQ(XclipReads("application/x-kestrix-x11").toStdString(), binary);
  QByteArray targets = XclipReads("TARGETS");
  for (const char* type : {"text/html", "image/png", "application/x-kestrix-x11", "UTF8_STRING"})
    EXPECT_TRUE(targets.contains(type)) << type << " in " << targets.toStdString();
}

TEST_F(X11Clipboard, PublishedPictureReadsBackAsPixels) {
  QImage image(3, 2, QImage::Format_RGB888);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) image.setPixel(x, y, qRgb(80 * x, 120 * y, 33));
  std::string dib = DibFromImage(image, 24);
  const std::unique_ptr<IClipboard> clipboardOwned = TDesktopServices::OfProcess().MakeClipboard();
  IClipboard& clipboard = *clipboardOwned;
  ASSERT_TRUE(clipboard.Open());
  clipboard.Empty();
  clipboard.SetData(CF_DIB, THandle::FromBytes(dib.data(), dib.size()));
  clipboard.Close();
  for (const char* type : {"image/png", "image/bmp"}) {
    QImage back = QImage::fromData(XclipReads(type));
    ASSERT_FALSE(back.isNull()) << type;
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32),
              image.convertToFormat(QImage::Format_RGB32))
        << type;
  }
}

}  // namespace
}  // namespace kestrix
