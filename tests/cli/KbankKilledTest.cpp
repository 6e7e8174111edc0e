// kbank on the real X11 clipboard, killed with SIGKILL at each of its file operations (the
// kill_point shim), with xclip as the other program: the clipboard file is the old one or the new
// one, whole, and the next kbank finds nothing in its way and leaves nothing behind.
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;
using TFiles = std::set<std::string>;

TFiles FilesIn(const std::string& directory) {
  TFiles names;
  for (const auto& item : fs::directory_iterator(directory)) names.insert(item.path().filename());
  return names;
}

// Runs a program and waits for it: its exit code, or -1 when it was killed or did not end.
int RunWaiting(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
               const QByteArray& input = {}) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  if (!process.waitForStarted(5000)) return -1;
  if (!input.isNull()) process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
    return -1;
  }
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class KbankKilled : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || QGuiApplication::platformName() != "xcb")
      GTEST_SKIP() << "no X display";
    if (RunWaiting("sh", {"-c", "command -v xclip"}, env) != 0) GTEST_SKIP() << "no xclip";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
  }
  void TearDown() override {
    if (!IsSkipped()) Offer("done");
  }
  // Offers the text with xclip, and waits until xclip owns the clipboard.
  void Offer(const QByteArray& text) {
    RunWaiting("xclip", {"-selection", "clipboard", "-i"}, env, text);
    for (int i = 0; i < 100; ++i) {
      QProcess read;
      read.start("xclip", {"-selection", "clipboard", "-o"});
      if (read.waitForFinished(2000) && read.readAllStandardOutput() == text) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  int Kbank(const QStringList& arguments, int killAt = 0) {
    QProcessEnvironment killed = env;
    if (killAt > 0) {
      killed.insert("LD_PRELOAD", KILL_POINT_PATH);
      killed.insert("KESTRIX_KILL_AT", QString::number(killAt));
    }
    return RunWaiting(KBANK_PATH, arguments, killed);
  }

  test::TTempDir tmp;
  const std::string runtime = tmp / "runtime";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

// Stopped anywhere, a capture into a bank named by its file (which takes the bank's lock between
// machines too) leaves the old clipboard or the new one; the next capture is not refused, and
// then neither the bank's folder nor the runtime folder holds anything but the bank.
TEST_F(KbankKilled, CaptureLeavesTheOldOrTheNewClipboardAndNothingInTheWay) {
  const std::string bank = tmp / "bank/";
  const QString bankFile = QString::fromStdString(bank + "Work.clb");
  Offer("the new text");
  // The new clipboard as a capture that runs whole writes it.
  fs::create_directories(bank);
  test::WriteBank(bank, "Work");
  ASSERT_EQ(Kbank({"capture", bankFile, "0"}), 0);
  const auto captured = test::ReadBytes(bank + "Work.000");
  int olds = 0, news = 0;
  for (int point = 1;; ++point) {
    ASSERT_LT(point, 200) << "the capture never ends";
    SCOPED_TRACE("stopped at file operation " + std::to_string(point));
    fs::remove_all(bank);
    fs::remove_all(runtime);
    fs::create_directories(bank);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    test::WriteBank(bank, "Work");
    test::WriteTextClip(bank + "Work.000", "the old text");
    const auto old = test::ReadBytes(bank + "Work.000");
    const int code = Kbank({"capture", bankFile, "0"}, point);
    ASSERT_NE(code, 1);
    const auto now = test::ReadBytes(bank + "Work.000");
    ASSERT_TRUE(now == old || now == captured);
    (now == old ? olds : news)++;

    EXPECT_EQ(Kbank({"capture", bankFile, "0"}), 0) << "the next capture was refused";
    EXPECT_EQ(test::ReadBytes(bank + "Work.000"), captured);
    EXPECT_EQ(FilesIn(bank), (TFiles{"Work.clb", "Work.000"}));
    EXPECT_EQ(FilesIn(runtime), TFiles{});
    if (code == 0) break;
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

}  // namespace
}  // namespace kestrix
