#pragma once
// The main window over the real X11 clipboard (run under xvfb-run), the other host services
// scripted; with xclip as the other program on the clipboard. Skipped without a display.
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "platform/linux/DesktopServices.h"
#include "support/FormFixture.h"

namespace kestrix::test {

// What `program` printed; our own event loop keeps serving the clipboard while it runs.
inline QByteArray RunProgram(const QString& program, const QStringList& arguments,
                             const QByteArray& input = {}, int timeoutMs = 20000) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted(5000)) return {};
  if (!input.isNull()) process.write(input);
  process.closeWriteChannel();
  if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs))
    process.kill();
  return process.readAllStandardOutput();
}

// Puts `text` on the clipboard with xclip and waits until xclip owns it: xclip returns before its
// background copy has taken the clipboard, which may then take it from whatever comes next.
inline bool XclipOwns(const QByteArray& text) {
  RunProgram("xclip", {"-selection", "clipboard", "-i"}, text);
  return QTest::qWaitFor(
      [&] {
        return RunProgram("xclip", {"-selection", "clipboard", "-o"}) == text;
      },
      5000);
}

inline bool HasProgram(const QString& name) {
  return !RunProgram("sh", {"-c", "command -v " + name}).isEmpty();
}

class X11FormTest : public FormTest {
 protected:
  // The window goes before the clipboard it was given.
  ~X11FormTest() override { form.reset(); }
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || QGuiApplication::platformName() != "xcb")
      GTEST_SKIP() << "no X display";
    if (!HasProgram("xclip")) GTEST_SKIP() << "no xclip";
  }
  void TearDown() override {
    // Another owner ends any background server that is still offering.
    if (!IsSkipped()) {
      EXPECT_TRUE(XclipOwns("done"));
    }
  }
  // The window over the real clipboard; the other services stay scripted.
  TForm1& StartOnX11() {
    form.Make(real, home.Path());
    form->show();
    QApplication::processEvents();
    return *form;
  }
  const std::unique_ptr<IClipboard> clipboardOwned = TDesktopServices::OfProcess().MakeClipboard();
  IClipboard& clipboard = *clipboardOwned;
  TPlatform real{platform.Dialogs,  clipboard,      platform.ClipboardWatcher,
                 platform.Launcher, platform.Shell, platform.Help};
};

}  // namespace kestrix::test
