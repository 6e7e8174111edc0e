// kestrix, the resident launcher: one per user, without a main window.
#include <QApplication>
#include <QGuiApplication>

#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

#include "launcher/DesktopNotifier.h"
#include "launcher/Launcher.h"
#include "launcher/SingleInstance.h"
#include "platform/AppDir.h"
#include "platform/SessionKind.h"
#include "platform/linux/X11GlobalKeys.h"

namespace {
int signalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}
}  // namespace

int main(int argc, char** argv) {
  // A second start leaves quietly, before it shows anything.
  if (!kestrix::TakeSingleInstanceLock(kestrix::LauncherLockPath())) return 0;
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
  if (kestrix::GlobalShortcutsPossible(QGuiApplication::platformName().toStdString(),
                                       std::getenv("WAYLAND_DISPLAY"),
                                       std::getenv("XDG_SESSION_TYPE"))) {
    keys = std::make_unique<kestrix::TX11GlobalKeys>();
    if (!keys->Available()) keys.reset();
  }
  kestrix::TDesktopNotifier notifier;
  kestrix::TLauncher launcher(kestrix::ResolveAppDir(), notifier, keys.get());
  launcher.Start();
  return app.exec();
}
