// The window with the real X11 clipboard (run under xvfb-run): a slow owner does not hold the
// window up, what the window put on the clipboard outlives it, and a capture by kbank shows in
// the grid. Skipped without a display.
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <fstream>

#include "FormFixture.h"
#include "platform/linux/QtClipboard.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

QByteArray RunProgram(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted(5000)) return {};
  if (!input.isNull()) process.write(input);
  process.closeWriteChannel();
  // Our own event loop keeps serving the clipboard while the program reads it.
  if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000)) process.kill();
  return process.readAllStandardOutput();
}

class WindowX11Clipboard : public FormTest {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no X display";
    if (RunProgram("sh", {"-c", "command -v xclip"}).isEmpty()) GTEST_SKIP() << "no xclip";
  }
  void TearDown() override {
    // Another owner ends any background server that is still offering.
    if (!IsSkipped()) RunProgram("xclip", {"-selection", "clipboard", "-i"}, "done");
  }
  // The window over the real clipboard; the other services stay scripted.
  TForm1& StartOnX11() {
    form = std::make_unique<TForm1>(real, home.Path());
    form->show();
    QApplication::processEvents();
    return *form;
  }
  TQtClipboard clipboard;
  TPlatform real{platform.Dialogs, clipboard, platform.ClipboardWatcher, platform.Launcher,
                 platform.Shell, platform.Help};
};

TEST_F(WindowX11Clipboard, ASlowOwnerDoesNotHoldUpTheWindow) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"slow"}, {})});
  std::ofstream(home / "offer", std::ios::binary) << "late text";
  QProcess server;
  server.start(SELECTION_SERVER_PATH, {QString::fromStdString("UTF8_STRING=" + (home / "offer") + "@3000")});
  ASSERT_TRUE(server.waitForReadyRead(5000));
  TForm1& f = StartOnX11();
  f.ClipGrid->SetRow(1);
  f.Pastefromstandardclipboard1Click();
  bool shown = false;
  auto probe = QObject::connect(f.Clipboards1, &QMenu::aboutToShow, [&] { shown = true; });
  QTimer::singleShot(0, [&] { f.Clipboards1->popup(f.mapToGlobal(QPoint(10, 10))); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 10000));
  QObject::disconnect(probe);
  EXPECT_TRUE(f.CaptureJob) << "the menu opened while the owner was still converting";
  f.Clipboards1->hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.CaptureJob; }, 15000));
  EXPECT_EQ(f.ClipGrid->Cell(5, 1), "late text");
  server.kill();
  server.waitForFinished();
}

TEST_F(WindowX11Clipboard, WhatTheWindowPutStaysPasteableAfterItCloses) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})});
  TForm1& f = StartOnX11();
  f.ClipGrid->SetRow(1);
  f.Copytostandardclipboard1Click();
  ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
  f.close();
  form.reset();
  // No clipboard manager runs here: a background kbank has taken the offer over.
  EXPECT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }, 5000));
  EXPECT_EQ(RunProgram("xclip", {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"}), "text 0");
}

TEST_F(WindowX11Clipboard, ACaptureByKbankShowsInTheGrid) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {2})});
  TForm1& f = StartOnX11();
  ASSERT_EQ(f.ClipGrid->Cell(5, 1), "text 2");
  RunProgram("xclip", {"-selection", "clipboard", "-i"}, "from kbank");
  RunProgram(KBANK_PATH, {"capture", QString::fromStdString(Local() + "Work.clb"), "2"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.ClipGrid->Cell(5, 1) == QString("from kbank"); }, 10000)) << f.ClipGrid->Cell(5, 1).toStdString();
}

}  // namespace
}  // namespace kestrix::test
