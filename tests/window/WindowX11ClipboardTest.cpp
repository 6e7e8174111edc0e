// The window with the real X11 clipboard (run under xvfb-run): a slow owner does not hold the
// window up, what the window put on the clipboard outlives it, and a capture by kbank shows in
// the grid. Skipped without a display.
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/HostileOwners.h"
#include "support/X11FormFixture.h"
#include "support/ProcessMemory.h"
#include "support/ScopedEnv.h"
#include "platform/ClipTransfer.h"
#include "store/ClipFile.h"
#include "platform/HtmlFormat.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

class WindowX11Clipboard : public X11FormTest {
 protected:
  // Starts the window, puts clipboard 0 on the standard clipboard and closes the window: what
  // happens to the offer then is the test's.
  void CopyClipboardZeroAndClose() {
    TForm1& f = StartOnX11();
    ClipGrid(f)->SetRow(1);
    TriggerAction(f, "Copytostandardclipboard1");
    ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
    f.close();
    form.reset();
  }
};

TEST_F(WindowX11Clipboard, ASlowOwnerDoesNotHoldUpTheWindow) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"slow"}, {})});
  std::ofstream(home / "offer", std::ios::binary) << "late text";
  QProcess server;
  server.start(SELECTION_SERVER_PATH,
               {QString::fromStdString("UTF8_STRING=" + (home / "offer") + "@3000")});
  ASSERT_TRUE(server.waitForReadyRead(5000));
  TForm1& f = StartOnX11();
  ClipGrid(f)->SetRow(1);
  TriggerAction(f, "Pastefromstandardclipboard1");
  bool shown = false;
  auto probe = QObject::connect(Menu(f, "Clipboards1"), &QMenu::aboutToShow, [&] { shown = true; });
  QTimer::singleShot(0, [&] { Menu(f, "Clipboards1")->popup(f.mapToGlobal(QPoint(10, 10))); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 10000));
  QObject::disconnect(probe);
  EXPECT_TRUE(f.CaptureRunning()) << "the menu opened while the owner was still converting";
  Menu(f, "Clipboards1")->hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.CaptureRunning(); }, 15000));
  EXPECT_EQ(ClipGrid(f)->Cell(5, 1), "late text");
  server.kill();
  server.waitForFinished();
}

// Owners that never answer some types (tests/support/HostileOwners.h) against the window's Paste:
// the text is asked first and stored wherever it answers, and the status bar names the types
// left out, those never asked as not read.
TEST_F(WindowX11Clipboard, PasteAsksTheTextFirstOfHostileOwners) {
  const TEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", HostileOwnerTimeout);
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})});
  TForm1& f = StartOnX11();
  for (const THostileOwner& owner : HostileOwners()) {
    SCOPED_TRACE(owner.Name);
    QProcess server;
    server.start(SELECTION_SERVER_PATH, HostileOwnerArguments(owner, home.Path(), true));
    ASSERT_TRUE(server.waitForReadyRead(5000));
    ClipGrid(f)->SetRow(1);
    const QString before = ClipGrid(f)->Cell(5, 1);
    TriggerAction(f, "Pastefromstandardclipboard1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.CaptureRunning(); }, 15000));
    std::string named = "Some formats could not be read: ";
    for (std::size_t i = 0; i < owner.LeftOut.size(); ++i)
      named += (i ? ", " : "") + owner.LeftOut[i];
    if (owner.Text.empty()) {
      EXPECT_EQ(ClipGrid(f)->Cell(5, 1), before);
      EXPECT_EQ(StatusPanel1(f)->text().toStdString(),
                "Cannot read the standard clipboard. " + named);
    } else {
      EXPECT_EQ(ClipGrid(f)->Cell(5, 1), QString::fromStdString(owner.Text));
      EXPECT_EQ(StatusPanel1(f)->text().toStdString(), named);
    }
    server.kill();
    server.waitForFinished();
  }
}

TEST_F(WindowX11Clipboard, WhatTheWindowPutStaysPasteableAfterItCloses) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})});
  ASSERT_NO_FATAL_FAILURE(CopyClipboardZeroAndClose());
  // No clipboard manager runs here: a background kbank has taken the offer over.
  EXPECT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }, 5000));
  EXPECT_EQ(RunProgram("xclip", {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"}), "text 0");
}

// The bytes a program reads of the clipboard's `target`, counted as they come.
std::uint64_t BytesOfTarget(const char* target) {
  const QByteArray count = RunProgram(
      "sh", {"-c", QString("xclip -o -selection clipboard -t %1 | wc -c").arg(target)}, {}, 120000);
  return count.trimmed().toULongLong();
}

// A clipboard of 512 MB put on the clipboard is served from its file a piece at a time: a
// program gets all of it while this process's memory grows far less; a file cut short under the
// offer ends the transfer where the file ends. A large text goes the same way, up to its zero.
TEST_F(WindowX11Clipboard, AHugeClipboardIsServedFromItsFileAPieceAtATime) {
  constexpr std::uint32_t size = 512u << 20;
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {})});
  const std::string clip = Local() + "Work.000";
  WriteSparseClip(clip, ctData, {0xC001, "application/x-kestrix-huge", Bytes("head")}, size);
  std::string text;
  for (int line = 0; text.size() < (5u << 20); ++line)
    text += "line " + std::to_string(line) + " \xc3\xa9t\xc3\xa9\n";
  WriteClip(Local() + "Work.001", ctText, "text",
            {{CF_TEXT, "", Bytes(text + std::string("\0after the zero", 15))}});
  TForm1& f = StartOnX11();
  ClipGrid(f)->SetRow(1);
  ResetPeakMemory();
  const std::uint64_t before = MemoryLine("VmRSS:");
  TriggerAction(f, "Copytostandardclipboard1");
  ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());

  EXPECT_EQ(BytesOfTarget("application/x-kestrix-huge"), size);
  const std::uint64_t growth = MemoryLine("VmHWM:") - before;
#ifdef __SANITIZE_ADDRESS__
  // AddressSanitizer keeps freed blocks aside, up to 256 MB, to catch their later use.
  constexpr std::uint64_t quarantine = 256u << 20;
#else
  constexpr std::uint64_t quarantine = 0;
#endif
  EXPECT_LT(growth, (64u << 20) + quarantine) << "the block was held in memory";
  std::printf("peak memory growth while serving %u MB: %.1f MB\n", size >> 20, growth / 1048576.0);

  const std::uint64_t kept = 3u << 20;
  std::filesystem::resize_file(clip, ClipFileHeaderSize + 4 + 1 + 26 + 4 + kept);
  EXPECT_EQ(BytesOfTarget("application/x-kestrix-huge"), kept);

  ClipGrid(f)->SetRow(2);
  TriggerAction(f, "Copytostandardclipboard1");
  EXPECT_EQ(RunProgram("xclip", {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"}),
            QByteArray::fromStdString(text));
}

// A block served from its file is all there for a capture of the window's own offer, and is
// handed over whole when the window closes: the background kbank serves it from the file it was
// given.
TEST_F(WindowX11Clipboard, AHugeBlockIsCapturedAgainAndStaysPasteableAfterTheWindowCloses) {
  constexpr std::uint32_t size = 16u << 20;
  const std::string huge = "application/x-kestrix-huge";
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"", "copy"}, {})});
  WriteSparseClip(Local() + "Work.000", ctData, {0xC001, huge, Bytes("head")}, size);
  TForm1& f = StartOnX11();
  ClipGrid(f)->SetRow(1);
  TriggerAction(f, "Copytostandardclipboard1");
  ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
  ClipGrid(f)->SetRow(2);
  TriggerAction(f, "Pastefromstandardclipboard1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.CaptureRunning(); }, 15000));
  const auto blocks = ListClipFormats(Local() + "Work.001");
  const auto block = std::find_if(blocks.begin(), blocks.end(),
                                  [&](const TFormatBlockInfo& b) { return b.Name == huge; });
  ASSERT_NE(block, blocks.end());
  EXPECT_EQ(block->DataSize, size);

  f.close();
  form.reset();
  EXPECT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }, 5000));
  EXPECT_EQ(BytesOfTarget(huge.c_str()), size);
}

// In the environment of the programs this test program starts, and of whatever they start in
// turn, as KESTRIX_TEST_OWNER.
const std::string Owner = std::to_string(::getpid());

// The kbank processes of ours running now, by process id: kbank, and kbank-clipboard, which serves
// an offer in the background. Only those that carry our mark: the machine may run others (the
// user's, or those of tests beside this one), which start and end as they like.
std::set<QByteArray> KbankProcesses() {
  std::set<QByteArray> ids;
  for (const QByteArray& id : RunProgram("pgrep", {"-x", "kbank|kbank-clipboard"}).split('\n')) {
    if (id.isEmpty()) continue;
    std::ifstream in("/proc/" + id.toStdString() + "/environ", std::ios::binary);
    for (std::string variable; std::getline(in, variable, '\0');)
      if (variable == "KESTRIX_TEST_OWNER=" + Owner) ids.insert(id);
  }
  return ids;
}

// The next line a helper program prints, waited for up to five seconds.
QByteArray NextLine(QProcess& process) {
  if (!QTest::qWaitFor(
          [&] {
            return process.canReadLine() || (process.waitForReadyRead(10) && process.canReadLine());
          },
          5000))
    return {};
  return process.readLine().trimmed();
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(WindowX11Clipboard, AClipboardManagerSavesWhatTheWindowPutWhenItCloses) {
  // A clipboard of several formats, one of them larger than one X request carries, so that the
  // manager gets it in INCR pieces.
  std::string large(20 * 1024 * 1024, 'x');
  for (std::size_t i = 0; i < large.size(); i += 4096)
    large[i] = static_cast<char>('a' + i / 4096 % 26);
  const std::string html =
      "<html><body><!--StartFragment--><b>saved</b><!--EndFragment--></body></html>";
  const std::string png("\x89PNG\r\n\x1a\n not decoded by anyone", 31);
  const std::string binary("\x00\x01\xFFkept", 7);
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {})});
  ASSERT_TRUE(WriteStoredFormats(
      Local() + "Work.000",
      {{CF_TEXT, "", THandle::FromBytes((large + '\0').data(), large.size() + 1)},
       {0xC000, HtmlFormatName,
        THandle::FromBytes(MakeHtmlFormat(html).data(), MakeHtmlFormat(html).size())},
       {0xC001, "PNG", THandle::FromBytes(png.data(), png.size())},
       {0xC002, "application/x-kestrix-saved", THandle::FromBytes(binary.data(), binary.size())}}));

  const std::string saved = home / "saved";
  fs::create_directory(saved);
  QProcess manager;
  manager.start(FAKE_CLIPBOARD_MANAGER_PATH, {QString::fromStdString(saved)});
  ASSERT_EQ(NextLine(manager), "ready");
  const TEnv mark("KESTRIX_TEST_OWNER", Owner);
  const std::set<QByteArray> kbanksBefore = KbankProcesses();
  ASSERT_NO_FATAL_FAILURE(CopyClipboardZeroAndClose());

  // The manager had every target before the window was gone.
  EXPECT_TRUE(NextLine(manager).startsWith("saved"));
  EXPECT_TRUE(FileText(saved + "/UTF8_STRING") == large) << "the large text came whole";
  EXPECT_EQ(FileText(saved + "/text_html"), html);
  EXPECT_EQ(FileText(saved + "/image_png"), png);
  EXPECT_EQ(FileText(saved + "/application_x-kestrix-saved"), binary);

  // The window gave the clipboard up to the manager, and started nothing to serve it instead.
  EXPECT_EQ(NextLine(manager), "owner");
  EXPECT_EQ(
      RunProgram("xclip", {"-selection", "clipboard", "-o", "-t", "application/x-kestrix-saved"})
          .toStdString(),
      binary);
  for (const QByteArray& id : KbankProcesses())
    EXPECT_TRUE(kbanksBefore.count(id)) << "a kbank was started: " << id.toStdString();
  manager.kill();
  manager.waitForFinished();
}

TEST_F(WindowX11Clipboard, WhenTheClipboardManagerRefusesABackgroundKbankServes) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})});
  QProcess manager;
  manager.start(FAKE_CLIPBOARD_MANAGER_PATH, {QString::fromStdString(home.Path()), "--refuse"});
  ASSERT_EQ(NextLine(manager), "ready");
  ASSERT_NO_FATAL_FAILURE(CopyClipboardZeroAndClose());
  EXPECT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }, 5000));
  EXPECT_EQ(RunProgram("xclip", {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"}), "text 0");
  manager.kill();
  manager.waitForFinished();
}

TEST_F(WindowX11Clipboard, ACaptureByKbankShowsInTheGrid) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {2})});
  TForm1& f = StartOnX11();
  ASSERT_EQ(ClipGrid(f)->Cell(5, 1), "text 2");
  ASSERT_TRUE(XclipOwns("from kbank"));
  RunProgram(KBANK_PATH, {"capture", QString::fromStdString(Local() + "Work.clb"), "2"});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return ClipGrid(f)->Cell(5, 1) == QString("from kbank"); }, 10000))
      << ClipGrid(f)->Cell(5, 1).toStdString();
}

// A new user's first steps with the real keys: a bank with no clipboard files takes the copied
// text through the menu (Alt+C, P); Tab leads into the grid, where Ctrl+C puts the clipboard on
// the desktop's clipboard and Ctrl+V stores another program's text.
TEST_F(WindowX11Clipboard, TheUsualKeysCopyAndPasteWithARealClipboard) {
  if (RunProgram("sh", {"-c", "command -v xdotool"}).isEmpty()) GTEST_SKIP() << "no xdotool";
  WriteBank(Local(), MakeHeader("Fresh"));
  WriteOptions(0, {MakeEntry("Fresh")});
  ASSERT_TRUE(XclipOwns("copied in another program"));
  TForm1& f = StartOnX11();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  f.activateWindow();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return f.isActiveWindow() && TreeView1(f)->hasFocus(); }, 5000));
  auto keys = [](const QString& key) { RunProgram("xdotool", {"key", "--delay", "100", key}); };
  const std::string clip0 = Local() + "Fresh.000";

  keys("alt+c");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Menu(f, "Clipboards1")->isVisible(); }, 5000));
  keys("p");
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(clip0) && !f.CaptureRunning(); }, 20000));
  EXPECT_EQ(f.CurrentSlot(), 0);
  EXPECT_EQ(ClipGrid(f)->Cell(gcDescription, 1), "copied in another program");

  keys("Tab");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ClipGrid(f)->hasFocus(); }, 5000))
      << "Tab leads to the grid";
  ASSERT_TRUE(XclipOwns("something else"));
  keys("ctrl+c");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return RunProgram("xclip", {"-selection", "clipboard", "-o"}) ==
               "copied in another program";
      },
      10000))
      << "Ctrl+C put clipboard 0 on the desktop's clipboard";

  ASSERT_TRUE(XclipOwns("the next words"));
  keys("ctrl+v");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return ClipGrid(f)->Cell(gcDescription, 1) == "the next words" && !f.CaptureRunning();
      },
      20000))
      << ClipGrid(f)->Cell(gcDescription, 1).toStdString();
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
}

}  // namespace
}  // namespace kestrix::test
