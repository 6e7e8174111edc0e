#pragma once
// The desktop services of a KDE Plasma session, the real programs, for the tests that must meet
// them as a user's launcher does: KWin on its virtual backend (which also keeps the global
// shortcuts, as kglobalaccel), the KDE portal backend and the portal itself, all on the session
// bus of the test program, which must be a bus of the tests' own (PrivateSessionBus.h): nothing
// is started on demand there, so each service is one this object started and stops by its
// process id. The test program becomes a subreaper, so that what the services start and leave
// behind is its child too and is stopped with them.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace kestrix::test {

// A window as KWin has placed it: its caption, its frame, and the whole area of its output.
struct TKWinWindow {
  std::string Caption;
  QRect Frame, Output;
};

class TKdeStack {
 public:
  TKdeStack();
  ~TKdeStack();
  TKdeStack(const TKdeStack&) = delete;
  TKdeStack& operator=(const TKdeStack&) = delete;

  bool Running() const { return why_.empty(); }
  // Why the stack is not running: a program missing, or one that did not come up.
  const std::string& Why() const { return why_; }
  // The environment of a program of the session: KWin's socket, a Wayland session of KDE, the
  // stack's home and runtime folder.
  QProcessEnvironment Environment() const;
  // KWin's socket by its whole path.
  std::string WaylandDisplay() const;
  // The windows KWin manages now, as a script run in KWin reports them back over the bus; empty
  // when KWin does not answer.
  std::vector<TKWinWindow> Windows();

 private:
  bool Start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
             const char* busName);
  void StopAll();

  std::vector<pid_t> before_;  // this process's children before the stack started
  TTempDir dir_;
  std::string why_;
  std::vector<std::unique_ptr<QProcess>> services_;
  int scripts_ = 0;
};

}  // namespace kestrix::test
