// kestrix, the resident launcher: one per user, without a main window. With a command
// (--paste N, --copy N, --menu WHICH, --status) it hands that to the running launcher, or
// becomes the launcher first when none runs.
#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "launcher/DesktopNotifier.h"
#include "launcher/Launcher.h"
#include "launcher/LauncherCommandLine.h"
#include "launcher/LauncherService.h"
#include "launcher/SingleInstance.h"
#include "platform/AppDir.h"
#include "platform/SessionKind.h"
#include "platform/linux/X11GlobalKeys.h"
#include "platform/linux/X11SelectionWatch.h"

namespace {
int signalPipe[2] = {-1, -1};

// How long a command waits for a starting launcher to answer on the bus.
constexpr int AnswerWaitMs = 10000;

void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}
}  // namespace

int main(int argc, char** argv) {
  const kestrix::TLauncherRequest request =
      kestrix::ParseLauncherArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (request.Kind == kestrix::TLauncherRequest::Usage) {
    std::fprintf(stderr, "kestrix: %s\n%s", request.Error.c_str(),
                 kestrix::LauncherUsage().c_str());
    return 2;
  }
  if (request.Kind == kestrix::TLauncherRequest::Help) {
    std::fputs(kestrix::LauncherUsage().c_str(), stdout);
    return 0;
  }
  if (!kestrix::TakeSingleInstanceLock(kestrix::LauncherLockPath())) {
    // A second start leaves quietly, before it shows anything; a command goes to the first.
    if (request.Kind == kestrix::TLauncherRequest::Start) return 0;
    QCoreApplication app(argc, argv);
    return kestrix::AskRunningLauncher(request, AnswerWaitMs);
  }
  if (request.Kind == kestrix::TLauncherRequest::Status) {
    std::fprintf(stderr, "kestrix: the launcher is not running\n");
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("Kestrix");
  QApplication::setQuitOnLastWindowClosed(false);
  // SIGTERM (a logout) and SIGINT end the event loop the normal way; a signal handler may
  // only leave a byte in a pipe.
  if (::pipe2(signalPipe, O_CLOEXEC) == 0) {
    std::signal(SIGTERM, OnTerminate);
    std::signal(SIGINT, OnTerminate);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  }

  // Global grabs exist only on X11; a Wayland session gets none, however it can reach X (the
  // toolkit runs on its X server when it lacks its Wayland plugin, or on some desktops).
  std::unique_ptr<kestrix::IGlobalKeys> keys;
  std::unique_ptr<kestrix::TX11SelectionWatch> watch;
  if (kestrix::GlobalShortcutsPossible(QGuiApplication::platformName().toStdString(),
                                       std::getenv("WAYLAND_DISPLAY"),
                                       std::getenv("XDG_SESSION_TYPE"))) {
    keys = std::make_unique<kestrix::TX11GlobalKeys>();
    if (!keys->Available()) keys.reset();
    watch = std::make_unique<kestrix::TX11SelectionWatch>();
    if (!watch->Available()) watch.reset();
  }
  kestrix::TDesktopNotifier notifier;
  kestrix::TLauncher launcher(kestrix::ResolveAppDir(), notifier, keys.get(), watch.get());
  launcher.Start();
  kestrix::TLauncherService service(launcher);
  service.Register();
  if (request.Kind == kestrix::TLauncherRequest::Act) {
    QTimer::singleShot(0, &launcher, [&] { launcher.RunCommand(request.Action, request.Number); });
  }
  return app.exec();
}
