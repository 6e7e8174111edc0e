// kbank capture and kbank put against the real X11 clipboard, with xclip as the other program.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ClipTransfer.h"
#include "platform/HtmlFormat.h"
#include "platform/linux/ClipboardMapping.h"
#include "platform/linux/DesktopServices.h"
#include "store/BankFormat.h"
#include "store/ClipFile.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/ProcessesNaming.h"
#include "support/TempDir.h"
#include "support/EncodedImage.h"

namespace kestrix {
namespace {

using test::DibFromImage;

struct TRun {
  int Exit = -1;
  QByteArray Out, Err;
};

TRun RunProgram(const QString& program, const QStringList& arguments,
                const QByteArray& input = {}) {
  QProcess process;
  process.start(program, arguments);
  TRun run;
  if (!process.waitForStarted(5000)) return run;
  if (!input.isNull()) process.write(input);
  process.closeWriteChannel();
  // A background child that kept our pipes would show up here as a time-out.
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.Exit = process.exitCode();
  run.Out = process.readAllStandardOutput();
  run.Err = process.readAllStandardError();
  return run;
}

TRun Kbank(const QStringList& arguments) { return RunProgram(KBANK_PATH, arguments); }

QByteArray XclipReads(const QString& type) {
  return RunProgram("xclip", {"-selection", "clipboard", "-o", "-t", type}).Out;
}
// Offers `bytes` with xclip and waits until xclip owns the clipboard: it returns before its
// background copy has taken it.
void XclipOffers(const QString& type, const QByteArray& bytes) {
  RunProgram("xclip", {"-selection", "clipboard", "-t", type, "-i"}, bytes);
  for (int i = 0; i < 100 && XclipReads(type) != bytes; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

QByteArray Png() {
  QImage image(6, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) image.setPixel(x, y, qRgb(40 * x, 60 * y, 90));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class KbankClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || QGuiApplication::platformName() != "xcb")
      GTEST_SKIP() << "no X display";
    if (RunProgram("sh", {"-c", "command -v xclip"}).Out.isEmpty()) GTEST_SKIP() << "no xclip";
    test::WriteBank(dir.Path(), test::MakeHeader("Work", {"", "", "Named"}));
  }
  void TearDown() override {
    // Someone else takes the clipboard, so a serving kbank ends.
    if (!IsSkipped()) XclipOffers("text/plain", "done");
  }
  QString Bank() const { return QString::fromStdString(dir / "Work.clb"); }
  std::string Clip(int number) const { return dir / ("Work.00" + std::to_string(number)); }

  test::TTempDir dir;
};

TEST_F(KbankClipboard, EveryOfferedTypeSurvivesCaptureAndPut) {
  const QByteArray binary("\x00\x01\x02\xFF custom", 11);
  struct TCase {
    QString type;
    QByteArray bytes;
    std::uint8_t clipType;
    std::string description;
  } cases[] = {
      {"UTF8_STRING", "Line one\nLine two", ctText, "Line oneLine two"},
      {"text/html", "<p>para</p>", ctHTML, "para"},  // described by the text of its page
      {"text/rtf", "{\\rtf1 r}", ctRTF, ""},
      {"image/png", Png(), ctGraphics, "6x4x24"},
      {"application/x-kestrix-custom", binary, ctData, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type.toStdString());
    XclipOffers(c.type, c.bytes);
    TRun capture = Kbank({"capture", Bank(), "2"});
    ASSERT_EQ(capture.Exit, 0) << capture.Err.toStdString();
    TReadFile file;
    TClipFileHeader header;
    ASSERT_TRUE(OpenClipFile(Clip(2), file, header));
    EXPECT_EQ(header.ClipType, c.clipType);
    EXPECT_EQ(FieldText(header.Description), c.description);

    XclipOffers("text/plain", "something else");
    TRun put = Kbank({"put", Bank(), "2"});
    ASSERT_EQ(put.Exit, 0) << put.Err.toStdString();
    QString type = c.type == "UTF8_STRING" ? "text/plain" : c.type;
    EXPECT_EQ(XclipReads(type), c.bytes);
  }
}

TEST_F(KbankClipboard, APictureIsStoredAsTheWindowStoresIt) {
  // A PNG without a resolution of its own: its DIB takes the screen's, as in the window.
  QImage image(41, 30, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(6 * x, 8 * y, (x * y) % 256));
  QByteArray png = test::Encoded(image, "PNG");
  ASSERT_FALSE(png.isEmpty());
  if (qsizetype at = png.indexOf("pHYs"); at >= 4) png.remove(at - 4, 4 + 4 + 9 + 4);
  ASSERT_FALSE(png.contains("pHYs"));

  XclipOffers("image/png", png);
  TRun capture = Kbank({"capture", Bank(), "2"});
  ASSERT_EQ(capture.Exit, 0) << capture.Err.toStdString();
  std::vector<TStoredFormat> stored;
  ASSERT_EQ(ReadStoredFormats(Clip(2), stored), TPutResult::Put);

  QMimeData offer;
  offer.setData("image/png", png);
  const std::vector<TFormatData> expected = FormatsFromMime(offer, ProcessFormatRegistry());
  ASSERT_EQ(stored.size(), expected.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stored[i].Id == CF_DIB, expected[i].Format == CF_DIB);
    EXPECT_TRUE(stored[i].Data.Bytes() == expected[i].Data.Bytes())
        << "the block as the window makes it";
  }
}

TEST_F(KbankClipboard, ManyFormatsAtOnceComeBackFromASecondCapture) {
  const QByteArray png = Png();
  QImage picture = QImage::fromData(png);
  const std::string dib = DibFromImage(picture, 24);
  const std::string html = "<html><body><!--StartFragment-->x<!--EndFragment--></body></html>";
  auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  test::WriteBytes(Clip(5),
                   test::MakeClipFile(
                       ctHTML, "x",
                       {
                           {CF_TEXT, "", bytes(std::string("x") + '\0')},
                           {0xC010, "HTML Format", bytes(MakeHtmlFormat(html))},
                           {0xC011, "Rich Text Format", bytes("{\\rtf1 x}")},
                           {0xC012, "PNG", bytes(png.toStdString())},
                           {CF_DIB, "", bytes(dib)},
                           {0xC013, "application/x-kestrix-custom", bytes(std::string("\0\1", 2))},
                       }));
  // kbank put offers them all at once; kbank capture takes them from it; the second put serves
  // what the capture stored.
  ASSERT_EQ(Kbank({"put", Bank(), "5"}).Exit, 0);
  TRun capture = Kbank({"capture", Bank(), "6"});
  ASSERT_EQ(capture.Exit, 0) << capture.Err.toStdString();
  XclipOffers("text/plain", "in between");
  ASSERT_EQ(Kbank({"put", Bank(), "6"}).Exit, 0);

  EXPECT_EQ(XclipReads("text/plain"), "x");
  EXPECT_EQ(XclipReads("text/html").toStdString(), html);
  EXPECT_EQ(XclipReads("text/rtf"), "{\\rtf1 x}");
  EXPECT_EQ(XclipReads("image/png"), png);
  EXPECT_EQ(XclipReads("application/x-kestrix-custom"), QByteArray("\0\1", 2));
  QImage bmp = QImage::fromData(XclipReads("image/bmp"));
  EXPECT_EQ(bmp.convertToFormat(QImage::Format_RGB32),
            picture.convertToFormat(QImage::Format_RGB32));

  TReadFile file;
  TClipFileHeader header;
  ASSERT_TRUE(OpenClipFile(Clip(6), file, header));
  EXPECT_EQ(header.ClipType, ctHTML);
  EXPECT_EQ(FieldText(header.Description), "x");
}

// A picture whose blocks are left in the clipboard file while it is served: the PNG goes to a
// reader byte for byte, and every other image type, or a PNG that was not stored, is made from
// the DIB when asked for.
TEST_F(KbankClipboard, APictureIsPutBackAsStoredAndMadeIntoOtherTypesOnRequest) {
  QImage picture(1200, 1200, QImage::Format_RGB32);  // its DIB is past StreamedBlockSize
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
  const std::string dib = DibFromImage(picture, 24);
  ASSERT_GE(dib.size(), StreamedBlockSize);
  const QByteArray png = test::WithPrivateChunk(test::Encoded(picture, "PNG"), StreamedBlockSize);
  const std::uint32_t pngId = ProcessFormatRegistry().Register("PNG");
  struct TCase {
    const char* name;
    std::vector<TStoredFormat> stored;
  } cases[] = {
      {"PNG and DIB",
       {{pngId, "PNG", THandle::FromBytes(png.constData(), static_cast<std::size_t>(png.size()))},
        {CF_DIB, "", THandle::FromBytes(dib.data(), dib.size())}}},
      {"DIB only", {{CF_DIB, "", THandle::FromBytes(dib.data(), dib.size())}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteStoredFormats(Clip(7), c.stored));
    TRun put = Kbank({"put", Bank(), "7"});
    ASSERT_EQ(put.Exit, 0) << put.Err.toStdString();
    const QByteArray targets = XclipReads("TARGETS");
    for (const char* type : {"image/png", "image/bmp", "image/jpeg"})
      EXPECT_TRUE(targets.contains(type)) << type << " in " << targets.toStdString();

    const QByteArray read = XclipReads("image/png");
    if (c.stored.size() == 2)
      EXPECT_TRUE(read == png) << "the stored PNG, not " << read.size() << " other bytes";
    else
      EXPECT_EQ(QImage::fromData(read, "PNG").convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(
        QImage::fromData(XclipReads("image/bmp"), "BMP").convertToFormat(QImage::Format_RGB32),
        picture);
    EXPECT_EQ(QImage::fromData(XclipReads("image/jpeg"), "JPEG").size(), picture.size());
    XclipOffers("text/plain", "in between");
  }
}

TEST_F(KbankClipboard, RefusalsLeaveTheClipboardFileAlone) {
  test::WriteTextClip(Clip(1), "kept");
  const auto before = test::ReadBytes(Clip(1));
  struct TCase {
    QStringList arguments;
  } cases[] = {
      {{"capture", Bank(), "12"}},
      {{"capture", Bank(), "x"}},
      {{"capture", QString::fromStdString(dir / "Absent.clb"), "1"}},
      {{"capture", Bank()}},
      {{"put", Bank(), "3"}},  // no clipboard file
  };
  XclipOffers("text/plain", "offered");
  for (const auto& c : cases) {
    TRun run = Kbank(c.arguments);
    EXPECT_EQ(run.Exit, 1) << c.arguments.join(' ').toStdString();
    EXPECT_TRUE(run.Err.startsWith("kbank: ")) << run.Err.toStdString();
  }
  EXPECT_EQ(test::ReadBytes(Clip(1)), before);
  EXPECT_EQ(XclipReads("text/plain"), "offered");

  // An empty desktop clipboard: xclip serves one request and goes, leaving no owner.
  RunProgram("xclip", {"-selection", "clipboard", "-loops", "1", "-i"}, "once");
  XclipReads("text/plain");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  TRun empty = Kbank({"capture", Bank(), "1"});
  EXPECT_EQ(empty.Exit, 1);
  EXPECT_EQ(empty.Err.toStdString(), "kbank: the desktop clipboard is empty\n");
  EXPECT_EQ(test::ReadBytes(Clip(1)), before);
}

// The kbank processes still running whose command line names `path` (a background server of a
// put is a child with its parent's command line).
std::vector<std::string> KbanksOn(const std::string& path) {
  return test::ProcessesNaming(KBANK_PATH, path);
}

// Ten puts at once: each returns 0, the servers that do not own the clipboard (they never got it,
// or lost it to the next one) end, the last owner serves until another program takes the
// clipboard, and then no server is left.
TEST_F(KbankClipboard, RacingPutsLeaveNoServerOnceAnotherProgramOwnsTheClipboard) {
  constexpr int Puts = 10;
  for (int n = 0; n < Puts; ++n) test::WriteTextClip(Clip(n), "put " + std::to_string(n));
  std::vector<std::unique_ptr<QProcess>> puts;
  for (int n = 0; n < Puts; ++n) {
    puts.push_back(std::make_unique<QProcess>());
    puts.back()->start(KBANK_PATH, {"put", Bank(), QString::number(n)});
  }
  for (int n = 0; n < Puts; ++n) {
    ASSERT_TRUE(puts[n]->waitForFinished(20000)) << n;
    EXPECT_EQ(puts[n]->exitCode(), 0) << n << puts[n]->readAllStandardError().toStdString();
  }
  // Only the owner is left: the clipboard is one of the puts', served by one process.
  std::vector<std::string> left;
  for (int i = 0; i < 100; ++i) {
    left = KbanksOn(dir.Path());
    if (left.size() <= 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(left.size(), 1u) << testing::PrintToString(left);
  EXPECT_TRUE(XclipReads("text/plain").startsWith("put ")) << XclipReads("text/plain").data();

  XclipOffers("text/plain", "taken");
  for (int i = 0; i < 100 && !(left = KbanksOn(dir.Path())).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
  EXPECT_EQ(XclipReads("text/plain"), "taken");
  for (const std::string& server : left) ::kill(std::stoi(server), SIGKILL);  // no run leaves them
}

}  // namespace
}  // namespace kestrix
