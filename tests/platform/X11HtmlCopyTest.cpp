// HTML copies and addresses inside the copying program on the real X11 clipboard (under
// xvfb-run): kbank capture through our own selection reader and a capture through the toolkit's
// clipboard store the same blocks (tests/support/HtmlCopies.h), which a Wayland capture stores
// too (tests/cli/KbankWaylandTest.cpp). Skipped without a display or xclip.
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/ClipTransfer.h"
#include "platform/linux/ToolkitClipboard.h"
#include "store/Banks.h"
#include "support/BankFixture.h"
#include "support/HtmlCopies.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

class X11HtmlCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || QGuiApplication::platformName() != "xcb")
      GTEST_SKIP() << "no X display";
    if (Run("sh", {"-c", "command -v xclip"}).isEmpty()) GTEST_SKIP() << "no xclip";
    std::filesystem::create_directory(home / "LOCAL");
    test::WriteBank(home / "LOCAL/", test::MakeHeader("Work"));
    auto entry = test::MakeEntry("Work");
    banks.LoadBanks(&entry, 1);
  }
  void TearDown() override {
    StopOwner();
    if (!IsSkipped()) Offer({{"text/plain", "done"}});  // ends the last xclip
  }

  static QByteArray Run(const QString& program, const QStringList& arguments,
                        const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) return {};
    if (!input.isNull()) process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
  }

  // The copy's owner takes the clipboard: xclip for one type, as a user runs it, selection_server
  // for several. True once the toolkit has heard of the change.
  bool Offer(const std::vector<test::TOfferedBytes>& offer) {
    bool changed = false;
    const auto connection = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                                             [&] { changed = true; });
    StopOwner();
    if (offer.size() == 1) {
      Run("xclip", {"-selection", "clipboard", "-t", QString::fromStdString(offer[0].Type), "-i"},
          QByteArray::fromStdString(offer[0].Bytes));
    } else {
      QStringList arguments;
      int n = 0;
      for (const test::TOfferedBytes& type : offer) {
        const std::string file = home / ("offered-" + std::to_string(n++));
        std::ofstream(file, std::ios::binary) << type.Bytes;
        arguments << QString::fromStdString(type.Type + "=" + file);
      }
      owner_ = std::make_unique<QProcess>();
      owner_->start(SELECTION_SERVER_PATH, arguments);
      if (!owner_->waitForReadyRead(5000) || !owner_->readLine().startsWith("ready")) return false;
    }
    const QDeadlineTimer deadline(5000);
    while (!changed && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const bool heard = changed;
    QObject::disconnect(connection);
    return heard;
  }

  std::string Clip(int number) { return banks.ClipFilePathByFileName(*banks.BankAt(0), number); }

  test::TTempDir home;
  TBanks banks{home.Path()};

 private:
  void StopOwner() {
    if (!owner_) return;
    owner_->kill();
    owner_->waitForFinished();
    owner_.reset();
  }
  std::unique_ptr<QProcess> owner_;
};

TEST_F(X11HtmlCopy, OurReaderAndTheToolkitsClipboardStoreTheSameBlocks) {
  for (const test::THtmlCopy& copy : test::HtmlCopies()) {
    SCOPED_TRACE(copy.Name);
    ASSERT_TRUE(Offer(copy.Offer));

    const QByteArray err =
        Run("sh", {"-c", QString("'%1' capture '%2' 1 2>&1")
                             .arg(KBANK_PATH)
                             .arg(QString::fromStdString(home / "LOCAL/Work.clb"))});
    EXPECT_EQ(err.toStdString(), "");
    EXPECT_EQ(test::ReadStoredCopy(Clip(1)), copy.Stored) << "kbank capture, our own reader";

    TToolkitClipboard toolkit;
    ASSERT_EQ(CaptureClipboard(toolkit, banks, *banks.BankAt(0), 2), TCaptureResult::Captured);
    EXPECT_EQ(test::ReadStoredCopy(Clip(2)), copy.Stored) << "the toolkit's clipboard";
  }
}

}  // namespace
}  // namespace kestrix
