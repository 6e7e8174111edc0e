#pragma once
// Keys and pointer moves from the X server, as a user makes them: xdotool runs while the
// test's own event loop keeps serving the windows it acts on.
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace kestrix::test {

// True when xdotool ran with `arguments` and succeeded.
inline bool Xdotool(const QStringList& arguments) {
  QProcess process;
  process.start("xdotool", arguments);
  if (!process.waitForStarted(5000)) return false;
  while (process.state() != QProcess::NotRunning) QTest::qWait(10);
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace kestrix::test
