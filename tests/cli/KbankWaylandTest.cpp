// kbank capture and kbank put in a Wayland session without an X display: on a headless sway
// through data-control (WaylandMain), and on a compositor without data-control, where kbank says
// why it cannot help.
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ClipTransfer.h"
#include "platform/HtmlFormat.h"
#include "store/BankFormat.h"
#include "store/ClipFile.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/EncodedImage.h"
#include "support/HeadlessCompositor.h"
#include "support/HostileOwners.h"
#include "support/HtmlCopies.h"
#include "support/ProcessesNaming.h"
#include "support/RunCommand.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WaylandPrograms.h"

namespace kestrix {
namespace {

using test::RunProgram;
using test::TProgramRun;

constexpr char BackgroundRefused[] =
    "kbank: This desktop lets no program use the clipboard in the background; use the manager's "
    "window.\n";

TProgramRun Kbank(const QStringList& arguments) { return RunProgram(KBANK_PATH, arguments); }

std::string BlockText(const THandle& block) {
  const auto& bytes = block.Bytes();
  return {bytes.begin(), bytes.end()};
}

const TStoredFormat* Find(const std::vector<TStoredFormat>& formats, std::uint32_t id,
                          const std::string& name = {}) {
  for (const TStoredFormat& f : formats)
    if (name.empty() ? f.Id == id : f.Name == name) return &f;
  return nullptr;
}

// A picture whose rows differ and need padding: its DIB, decoded while the rest of a capture's
// file is written, must come out bottom-up as the toolkit makes it.
QByteArray Png() {
  QImage image(37, 23, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb(7 * x, 11 * y, (x * y + 5) % 256));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class KbankWayland : public ::testing::Test {
 protected:
  void SetUp() override {
    const test::THeadlessCompositor* sway = test::SessionSway();
    if (!sway || !sway->Running())
      GTEST_SKIP() << "no headless sway: " << (sway ? sway->Why() : std::string("none"));
    test::WriteBank(dir.Path(), test::MakeHeader("Work", {"", "", "Named"}));
  }
  QString Bank() const { return QString::fromStdString(dir / "Work.clb"); }
  std::string Clip(int number) const { return dir / ("Work.00" + std::to_string(number)); }
  QString File(const std::string& name, const QByteArray& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes.toStdString();
    return QString::fromStdString(dir / name);
  }
  std::vector<TStoredFormat> Stored(int number) {
    std::vector<TStoredFormat> formats;
    EXPECT_EQ(ReadStoredFormats(Clip(number), formats), TPutResult::Put);
    return formats;
  }

  test::TTempDir dir;
};

TEST_F(KbankWayland, TextCopiedWithWlCopyIsStoredIntoTheNamedClipboard) {
  ASSERT_TRUE(test::WlCopy("copied on Wayland"));
  TProgramRun capture = Kbank({"capture", Bank(), "2"});
  ASSERT_EQ(capture.Exit, 0) << capture.Err.toStdString();
  EXPECT_EQ(capture.Err, "");
  const auto formats = Stored(2);
  ASSERT_TRUE(Find(formats, CF_TEXT));
  EXPECT_EQ(BlockText(Find(formats, CF_TEXT)->Data), std::string("copied on Wayland") + '\0');
  // The clipboard keeps its name.
  TProgramRun show = Kbank({"show", Bank()});
  EXPECT_NE(show.Out.indexOf("02  Named"), -1) << show.Out.toStdString();
}

// What wl-copy (one type, `wl-copy -t text/html`, which offers the markup as text/plain too) and
// other owners offer is stored as our X11 reader and the toolkit's clipboard store it
// (tests/platform/X11HtmlCopyTest.cpp): an HTML copy's plain text is its page's text.
TEST_F(KbankWayland, HtmlCopiesAreStoredAsOnEveryOtherRoute) {
  for (const test::THtmlCopy& copy : test::HtmlCopies()) {
    SCOPED_TRACE(copy.Name);
    std::unique_ptr<test::TOfferProcess> offer;
    if (copy.Offer.size() == 1) {
      ASSERT_TRUE(test::WlCopy(QByteArray::fromStdString(copy.Offer[0].Bytes),
                               QString::fromStdString(copy.Offer[0].Type)));
    } else {
      QStringList arguments;
      int n = 0;
      for (const test::TOfferedBytes& type : copy.Offer)
        arguments << QString::fromStdString(type.Type) + "=" +
                         File("offered-" + std::to_string(n++),
                              QByteArray::fromStdString(type.Bytes));
      offer = test::StartOffer(arguments);
      ASSERT_TRUE(offer);
    }
    TProgramRun capture = Kbank({"capture", Bank(), "3"});
    ASSERT_EQ(capture.Exit, 0) << capture.Err.toStdString();
    EXPECT_EQ(capture.Err, "");
    EXPECT_EQ(test::ReadStoredCopy(Clip(3)), copy.Stored);
  }
}

TEST_F(KbankWayland, AThreeTypeOfferIsStoredWholeEachTypeUnderItsOwnName) {
  const QByteArray png = Png();
  auto offer = test::StartOffer({"text/plain=" + File("text", "three types"),
                                 "text/html=" + File("html", "<b>three</b> types"),
                                 "image/png=" + File("png", png)});
  ASSERT_TRUE(offer);
  TProgramRun capture = Kbank({"capture", Bank(), "4"});
  ASSERT_EQ(capture.Exit, 0) << capture.Err.toStdString();
  EXPECT_EQ(capture.Err, "");
  const auto formats = Stored(4);
  ASSERT_TRUE(Find(formats, CF_TEXT));
  EXPECT_EQ(BlockText(Find(formats, CF_TEXT)->Data), std::string("three types") + '\0');
  ASSERT_TRUE(Find(formats, 0, HtmlFormatName));
  EXPECT_EQ(HtmlFromHtmlFormat(BlockText(Find(formats, 0, HtmlFormatName)->Data)),
            "<b>three</b> types");
  ASSERT_TRUE(Find(formats, 0, "PNG"));
  EXPECT_EQ(BlockText(Find(formats, 0, "PNG")->Data), png.toStdString());
  ASSERT_TRUE(Find(formats, CF_DIB)) << "the picture is also kept as a DIB";
  EXPECT_TRUE(BlockText(Find(formats, CF_DIB)->Data) ==
              test::DibFromImage(QImage::fromData(png), 24));
}

TEST_F(KbankWayland, ATypeThatNeverAnswersIsLeftOutAndNamedWithinTheDeadline) {
  test::TEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", "1");
  auto offer = test::StartOffer(
      {"text/plain=" + File("text", "kept"), "application/x-kestrix-silent=never"});
  ASSERT_TRUE(offer);
  const auto start = std::chrono::steady_clock::now();
  TProgramRun capture = Kbank({"capture", Bank(), "1"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(capture.Exit, 0) << capture.Err.toStdString();
  EXPECT_EQ(capture.Err, "kbank: Some formats could not be read: application/x-kestrix-silent\n");
  EXPECT_LT(seconds, 5.0);
  const auto formats = Stored(1);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(BlockText(formats[0].Data), std::string("kept") + '\0');
}

// Owners that never answer some types (tests/support/HostileOwners.h; under Wayland one
// `application/x-never` before `text/plain` is the first): the text is asked first and stored
// wherever it answers, the types never asked are named as not read, and all costs one deadline.
TEST_F(KbankWayland, CaptureAsksTheTextFirstOfHostileOwners) {
  test::TEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", test::HostileOwnerTimeout);
  std::vector<test::THostileOwner> owners = test::HostileOwners();
  owners.insert(owners.begin(), {"application/x-never before text/plain",
                                 {{"application/x-never", "", true}, {"text/plain", "kept"}},
                                 "kept",
                                 {"application/x-never"}});
  test::WriteTextClip(Clip(4), "before");
  for (const test::THostileOwner& owner : owners) {
    SCOPED_TRACE(owner.Name);
    const auto before = test::ReadBytes(Clip(4));
    auto offer = test::StartOffer(test::HostileOwnerArguments(owner, dir.Path(), false));
    ASSERT_TRUE(offer);
    const auto start = std::chrono::steady_clock::now();
    TProgramRun capture = Kbank({"capture", Bank(), "4"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, test::HostileOwnerSeconds);
    std::string named = "kbank: Some formats could not be read: ";
    for (std::size_t i = 0; i < owner.LeftOut.size(); ++i)
      named += (i ? ", " : "") + owner.LeftOut[i];
    named += "\n";
    if (owner.Text.empty()) {
      EXPECT_EQ(capture.Exit, 1);
      EXPECT_EQ(capture.Err.toStdString(), "kbank: cannot read the desktop clipboard\n" + named);
      EXPECT_EQ(test::ReadBytes(Clip(4)), before);
    } else {
      EXPECT_EQ(capture.Exit, 0);
      EXPECT_EQ(capture.Err.toStdString(), named);
      const auto formats = Stored(4);
      ASSERT_EQ(formats.size(), 1u);
      EXPECT_EQ(BlockText(formats[0].Data), owner.Text + '\0');
    }
  }
}

TEST_F(KbankWayland, AnEmptyClipboardIsToldApart) {
  test::WriteTextClip(Clip(1), "kept");
  const auto before = test::ReadBytes(Clip(1));
  ASSERT_EQ(RunProgram("wl-copy", {"--clear"}).Exit, 0);
  TProgramRun capture = Kbank({"capture", Bank(), "1"});
  EXPECT_EQ(capture.Exit, 1);
  EXPECT_EQ(capture.Err, "kbank: the desktop clipboard is empty\n");
  EXPECT_EQ(test::ReadBytes(Clip(1)), before);
}

TEST_F(KbankWayland, PutOffersAStoredHtmlClipboardAlsoAfterKbankHasEnded) {
  const std::string html = "<p>caf\xC3\xA9 &amp; <b>more</b></p>\n<!-- kept as it is -->";
  ASSERT_TRUE(WriteStoredFormats(
      Clip(3), {{CF_TEXT, "", THandle::FromBytes("cafe & more", 12)},
                {0xC000, HtmlFormatName,
                 THandle::FromBytes(MakeHtmlFormat(html).data(), MakeHtmlFormat(html).size())}}));
  ASSERT_TRUE(test::WlCopy("before the put"));
  // kbank returns at once (RunProgram would time out on a child that kept its pipes); what it put
  // is served by its background child.
  TProgramRun put = Kbank({"put", Bank(), "3"});
  ASSERT_EQ(put.Exit, 0) << put.Err.toStdString();
  const QStringList types = test::WlPasteTypes();
  EXPECT_TRUE(types.contains("text/html")) << types.join(' ').toStdString();
  EXPECT_TRUE(types.contains("text/plain;charset=utf-8")) << types.join(' ').toStdString();
  EXPECT_EQ(test::WlPaste("text/html").toStdString(), html);
  EXPECT_EQ(test::WlPaste("text/plain"), "cafe & more");
  // Another program takes the clipboard: the background child has no more to do.
  ASSERT_TRUE(test::WlCopy("after the put"));
}

// A picture whose blocks are left in the clipboard file while it is served: the PNG goes to a
// reader byte for byte, and every other image type, or a PNG that was not stored, is made from
// the DIB when asked for.
TEST_F(KbankWayland, APictureIsPutBackAsStoredAndMadeIntoOtherTypesOnRequest) {
  QImage picture(1200, 1200, QImage::Format_RGB32);  // its DIB is past StreamedBlockSize
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
  const std::string dib = test::DibFromImage(picture, 24);
  ASSERT_GE(dib.size(), StreamedBlockSize);
  const QByteArray png = test::WithPrivateChunk(test::Encoded(picture, "PNG"), StreamedBlockSize);
  struct TCase {
    const char* name;
    std::vector<TStoredFormat> stored;
  } cases[] = {
      {"PNG and DIB",
       {{0xC000, "PNG", THandle::FromBytes(png.constData(), static_cast<std::size_t>(png.size()))},
        {CF_DIB, "", THandle::FromBytes(dib.data(), dib.size())}}},
      {"DIB only", {{CF_DIB, "", THandle::FromBytes(dib.data(), dib.size())}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteStoredFormats(Clip(7), c.stored));
    TProgramRun put = Kbank({"put", Bank(), "7"});
    ASSERT_EQ(put.Exit, 0) << put.Err.toStdString();
    const QStringList types = test::WlPasteTypes();
    for (const char* type : {"image/png", "image/bmp", "image/jpeg"})
      EXPECT_TRUE(types.contains(type)) << type << " in " << types.join(' ').toStdString();
    EXPECT_EQ(types.count("image/png"), 1);

    const QByteArray read = test::WlPaste("image/png");
    if (c.stored.size() == 2)
      EXPECT_TRUE(read == png) << "the stored PNG, not " << read.size() << " other bytes";
    else
      EXPECT_EQ(QImage::fromData(read, "PNG").convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(
        QImage::fromData(test::WlPaste("image/bmp"), "BMP").convertToFormat(QImage::Format_RGB32),
        picture);
    EXPECT_EQ(QImage::fromData(test::WlPaste("image/jpeg"), "JPEG").size(), picture.size());
    ASSERT_TRUE(test::WlCopy("in between"));
  }
}

// Ten puts at once: each returns 0, the servers whose offer was replaced end, and once another
// program takes the clipboard no server is left.
TEST_F(KbankWayland, RacingPutsLeaveNoServerOnceAnotherProgramOwnsTheClipboard) {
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
  std::vector<std::string> left;
  for (int i = 0; i < 100; ++i) {
    left = test::ProcessesNaming(KBANK_PATH, dir.Path());
    if (left.size() <= 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(left.size(), 1u) << testing::PrintToString(left);
  EXPECT_TRUE(test::WlPaste("text/plain").startsWith("put "));

  ASSERT_TRUE(test::WlCopy("taken"));
  for (int i = 0; i < 100 && !(left = test::ProcessesNaming(KBANK_PATH, dir.Path())).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
  for (const std::string& server : left) ::kill(std::stoi(server), SIGKILL);  // no run leaves them
}

TEST(KbankWithoutDataControl, RefusesWithAMessageInsteadOfAborting) {
  test::THeadlessCompositor weston(test::THeadlessCompositor::TKind::Weston);
  if (!weston.Running()) GTEST_SKIP() << weston.Why();
  test::TTempDir dir;
  test::WriteBank(dir.Path(), test::MakeHeader("Work"));
  test::WriteTextClip(dir / "Work.000", "stored");
  const std::string bank = dir / "Work.clb";
  for (const char* command : {"capture", "put"}) {
    SCOPED_TRACE(command);
    const auto run = test::RunCommandSplit(weston.ShellEnv() + "env -u QT_QPA_PLATFORM " +
                                           KBANK_PATH + " " + command + " '" + bank + "' 0");
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, BackgroundRefused);
  }
}

}  // namespace
}  // namespace kestrix
