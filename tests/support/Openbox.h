#pragma once
// Openbox on the test's X server (run under xvfb-run), so that windows are framed, placed and
// given the focus as on a user's desktop.
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include <functional>

namespace kestrix::test {

inline QString Xprop(const QStringList& arguments) {
  QProcess process;
  process.start("xprop", arguments);
  process.waitForFinished(10000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Handles events until `ready` holds; false when it does not within a minute.
inline bool WaitUntil(const std::function<bool()>& ready) {
  for (int i = 0; i < 1200 && !ready(); ++i) QTest::qWait(50);
  return ready();
}

// The name of the window manager that runs on the display, "" when none does.
inline QString WindowManagerName() {
  const QString check = Xprop({"-root", "_NET_SUPPORTING_WM_CHECK"});
  const qsizetype hash = check.indexOf("# ");
  if (hash < 0) return {};
  const QString window = check.mid(hash + 2).trimmed();
  const QString name = Xprop({"-id", window, "_NET_WM_NAME"});
  const qsizetype quote = name.indexOf('"');
  return quote < 0 ? QString() : name.mid(quote + 1).section('"', 0, 0);
}

// Whether openbox has set up the screen. It names itself on the root window early in its start;
// the work area is among the last things it sets.
inline bool OpenboxStarted() {
  return WindowManagerName() == "Openbox" &&
         Xprop({"-root", "_NET_WORKAREA"}).contains(QLatin1Char('='));
}

// Openbox, started for the test unless it runs already, and ended with it.
class TOpenbox {
 public:
  TOpenbox() {
    if (OpenboxStarted()) {
      managing_ = true;
      return;
    }
    process_.start("openbox", {"--sm-disable"});
    managing_ = process_.waitForStarted(10000) && WaitUntil([this] {
                  return process_.state() == QProcess::NotRunning || OpenboxStarted();
                }) &&
                process_.state() == QProcess::Running;
    // Even then a window mapped at once was seen never to be shown on a new display: the test's
    // windows wait until a window of ours is.
    for (int i = 0; managing_ && i < 20; ++i) {
      QWindow probe;
      probe.resize(8, 8);
      probe.show();
      if (QTest::qWaitForWindowExposed(&probe, 1000)) break;
    }
  }
  ~TOpenbox() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    process_.waitForFinished(10000);
  }
  TOpenbox(const TOpenbox&) = delete;
  TOpenbox& operator=(const TOpenbox&) = delete;
  bool Managing() const { return managing_; }

 private:
  QProcess process_;
  bool managing_ = false;
};

// Why openbox cannot manage this test's display, "" when it does.
inline QString OpenboxMissing(const TOpenbox& openbox) {
  if (QGuiApplication::platformName() != "xcb") return "needs an X server: run under xvfb-run";
  if (QStandardPaths::findExecutable("openbox").isEmpty()) return "openbox is not installed";
  if (!openbox.Managing()) return "another window manager runs on this display";
  return {};
}

}  // namespace kestrix::test
