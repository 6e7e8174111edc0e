// Our own selection reader against an owner that answers late, never, or in INCR pieces: every
// stored block matches its target byte for byte, and a target that cannot be read is left out
// and named, never stored empty or under another name. Skipped without a display.
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <chrono>

#include "platform/HtmlFormat.h"
#include "platform/linux/QtClipboard.h"
#include "store/BankFormat.h"
#include "store/ClipFile.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

// The test owner of the clipboard (tests/support/SelectionServer.cpp), running while in scope.
class TSelectionServer {
 public:
  explicit TSelectionServer(const QStringList& arguments) {
    process_.start(SELECTION_SERVER_PATH, arguments);
    ready_ = process_.waitForReadyRead(5000) && process_.readLine().startsWith("ready");
  }
  ~TSelectionServer() {
    process_.kill();
    process_.waitForFinished();
  }
  bool Ready() const { return ready_; }

 private:
  QProcess process_;
  bool ready_ = false;
};

// Sets an environment variable for the life of the object.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value, 1);
  }
  ~TScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

class X11SelectionReading : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || QGuiApplication::platformName() != "xcb")
      GTEST_SKIP() << "no X display";
  }
  QString File(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return QString::fromStdString(dir / name);
  }
  test::TTempDir dir;
};

std::map<std::string, std::string> ByName(const TClipboardSnapshot& snapshot) {
  std::map<std::string, std::string> blocks;
  for (const auto& f : snapshot.Formats) {
    std::string key = f.Format == CF_TEXT ? "CF_TEXT" : f.Format == CF_DIB ? "CF_DIB" : f.Name;
    EXPECT_FALSE(blocks.count(key)) << key << " stored twice";
    blocks[key] = std::string(reinterpret_cast<const char*>(f.Data.Data()), f.Data.Size());
  }
  return blocks;
}

TEST_F(X11SelectionReading, SlowAndIncrementalTargetsArriveWholeUnderTheirOwnNames) {
  std::string big(50 * 1024 * 1024, '\0');
  std::mt19937 random(7);
  for (auto& byte : big) byte = static_cast<char>(random());
  const std::string text = "Grüße, мир";
  const std::string html = "<b>bold</b>";
  // The text answers after 6 s, past the point where a reader that gives up early would file the
  // next answer under it.
  TSelectionServer server({"text/plain;charset=utf-8=" + File("text", text) + "@6000",
                           "application/x-kestrix-big=" + File("big", big),
                           "text/html=" + File("html", html)});
  ASSERT_TRUE(server.Ready());

  TClipboardProgress progress;
  TClipboardSnapshot snapshot = ReadX11Clipboard(progress);
  ASSERT_TRUE(snapshot.Readable);
  EXPECT_TRUE(snapshot.LeftOut.empty());
  auto blocks = ByName(snapshot);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks["CF_TEXT"], text + '\0');
  EXPECT_TRUE(blocks["application/x-kestrix-big"] == big);
  EXPECT_EQ(HtmlFromHtmlFormat(blocks[HtmlFormatName]), html);
  EXPECT_GE(progress.Bytes(), big.size());
}

TEST_F(X11SelectionReading, ATargetThatNeverAnswersIsLeftOutAndNamed) {
  TScopedEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", "1");
  // The text first: once a type has been silent for a whole timeout, the capture reads no more.
  TSelectionServer server({"UTF8_STRING=" + File("text", "kept"),
                           "application/x-never=" + File("never", "zzz") + "@-1"});
  ASSERT_TRUE(server.Ready());

  TClipboardProgress progress;
  TClipboardSnapshot snapshot = ReadX11Clipboard(progress);
  ASSERT_TRUE(snapshot.Readable);
  EXPECT_EQ(snapshot.LeftOut, std::vector<std::string>{"application/x-never"});
  auto blocks = ByName(snapshot);
  EXPECT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks["CF_TEXT"], std::string("kept") + '\0');
}

// The whole capture has one deadline: silent owners cost one timeout in all, and what is not
// read by then is left out, named, without being asked for.
TEST_F(X11SelectionReading, SilentTypesCostOneTimeoutInAll) {
  TScopedEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", "2");
  TSelectionServer server({"UTF8_STRING=" + File("text", "kept"),
                           "application/x-one=" + File("one", "1") + "@-1",
                           "application/x-two=" + File("two", "2") + "@-1",
                           "application/x-three=" + File("three", "3") + "@-1"});
  ASSERT_TRUE(server.Ready());
  const auto started = std::chrono::steady_clock::now();
  TClipboardProgress progress;
  TClipboardSnapshot snapshot = ReadX11Clipboard(progress);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(snapshot.Readable);
  std::set<std::string> leftOut(snapshot.LeftOut.begin(), snapshot.LeftOut.end());
  EXPECT_EQ(leftOut, (std::set<std::string>{"application/x-one", "application/x-two",
                                            "application/x-three"}));
  EXPECT_EQ(ByName(snapshot)["CF_TEXT"], std::string("kept") + '\0');
  // One timeout of 2 s, not three; the bound leaves room for a loaded machine.
  EXPECT_LT(took, std::chrono::milliseconds(5500));
}

// A type that would take the clipboard file past what its 32-bit sizes can say is left out and
// named, sent whole or in pieces; the rest of the capture goes on.
TEST_F(X11SelectionReading, ATypeOverTheSizeLimitIsLeftOutAndNamed) {
  TScopedEnv limit("KESTRIX_CLIPBOARD_LIMIT", "100000");
  TSelectionServer server({"UTF8_STRING=" + File("text", "kept"),
                           "application/x-whole=" + File("whole", std::string(150000, 'w')),
                           "application/x-pieces=" + File("pieces", std::string(2000000, 'p'))});
  ASSERT_TRUE(server.Ready());
  TClipboardProgress progress;
  TClipboardSnapshot snapshot = ReadX11Clipboard(progress);
  ASSERT_TRUE(snapshot.Readable);
  std::set<std::string> leftOut(snapshot.LeftOut.begin(), snapshot.LeftOut.end());
  EXPECT_EQ(leftOut, (std::set<std::string>{"application/x-whole (too large)",
                                            "application/x-pieces (too large)"}));
  auto blocks = ByName(snapshot);
  EXPECT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks["CF_TEXT"], std::string("kept") + '\0');
}

TEST_F(X11SelectionReading, KbankCaptureReportsWhatItLeftOutAndWhenItCannotReadAtAll) {
  TScopedEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", "1");
  test::WriteBank(dir.Path(), test::MakeHeader("Work"));
  const QString bank = QString::fromStdString(dir / "Work.clb");
  auto kbank = [&](int& exitCode, QByteArray& err) {
    QProcess process;
    process.start(KBANK_PATH, {"capture", bank, "4"});
    ASSERT_TRUE(process.waitForFinished(20000));
    exitCode = process.exitCode();
    err = process.readAllStandardError();
  };
  int exitCode = -1;
  QByteArray err;
  {
    TSelectionServer server({"text/plain=" + File("text", "kept"),
                             "application/x-never=" + File("never", "zzz") + "@-1"});
    ASSERT_TRUE(server.Ready());
    kbank(exitCode, err);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(err.toStdString(), "kbank: Some formats could not be read: application/x-never\n");
    auto file = test::ReadBytes(dir / "Work.004");
    ASSERT_GE(file.size(), sizeof(TClipFileHeader));
    TClipFileHeader header;
    std::memcpy(&header, file.data(), sizeof header);
    EXPECT_EQ(header.FormatCount, 1u);
    EXPECT_EQ(header.ClipType, ctText);
  }
  const auto before = test::ReadBytes(dir / "Work.004");
  {
    TSelectionServer server({"--no-targets", "text/plain=" + File("text", "other")});
    ASSERT_TRUE(server.Ready());
    kbank(exitCode, err);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(err.toStdString(), "kbank: cannot read the desktop clipboard\n");
    EXPECT_EQ(test::ReadBytes(dir / "Work.004"), before);
  }
  {
    // Its only type stays silent: that clipboard cannot be read, which is not "empty", and the
    // type is named.
    TSelectionServer server({"text/plain=" + File("text", "never") + "@-1"});
    ASSERT_TRUE(server.Ready());
    kbank(exitCode, err);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(err.toStdString(),
              "kbank: cannot read the desktop clipboard\n"
              "kbank: Some formats could not be read: text/plain\n");
    EXPECT_EQ(test::ReadBytes(dir / "Work.004"), before);
  }
}

}  // namespace
}  // namespace kestrix
