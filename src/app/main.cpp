// kestrix-manager, the manager's entry point: AppDir, the application title, the main window,
// the event loop.
// SIGTERM and SIGINT close the main window the normal way, so a logout or Ctrl+C loses nothing.
#include <QApplication>
#include <QIcon>
#include <QProcess>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/AppDir.h"
#include "platform/AppId.h"
#include "platform/Autostart.h"
#include "platform/ManagerInstance.h"
#include "platform/linux/DBusManagerBus.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/QtDialogs.h"
#include "commands/WindowComposer.h"
#include "window/Termination.h"

namespace {
int signalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// From here on a SIGTERM or SIGINT only leaves a byte in the pipe; the event loop turns it into
// a close once the window exists, however early the signal came.
bool CatchTerminationSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so it works without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestrix-manager %s\n", KESTRIX_VERSION);
      return 0;
    }
  }
  // Under X11 the windows' instance name (WM_CLASS's first part), which GNOME Shell matches to the
  // menu entry's name: the application's id. Taken when the first window is made; the programs
  // this one starts later get none of it.
  setenv("RESOURCE_NAME", kestrix::KestrixAppId, 1);
  QApplication app(argc, argv);
  // Under X11 also the class of every window (WM_CLASS "com.orvendel.Kestrix", "Orvendel Kestrix
  // 2.0"): the menu entry's StartupWMClass names it, so that docks match the window to the entry.
  // It is the title of a window that has none of its own.
  QApplication::setApplicationName("Orvendel Kestrix 2.0");
  // Set, and empty: Qt would otherwise add the application's name to every window title, so
  // that no title were its caption alone.
  QApplication::setApplicationDisplayName(QString());
  // Every window's icon (_NET_WM_ICON under X11), drawn from the SVG carried in the program.
  QApplication::setWindowIcon(QIcon(":/kestrix.svg"));
  // The menu entry com.orvendel.Kestrix.desktop: on Wayland the window's app id, by which the
  // desktop matches it to the entry and its icon.
  QGuiApplication::setDesktopFileName(kestrix::KestrixAppId);
  const std::string appDir = kestrix::ResolveAppDir();
  // One manager per data folder: a second one brings the first to the front and leaves, before
  // it reads or writes anything of the folder. Decided before termination signals are caught:
  // one that is refused holds nothing, and a signal ends it while it shows why.
  kestrix::TDBusManagerBus bus;
  kestrix::TManagerInstance instance;
  switch (instance.Decide(appDir, bus)) {
    case kestrix::TManagerInstance::Run: break;
    case kestrix::TManagerInstance::Activated: return 0;
    case kestrix::TManagerInstance::Refused: {
      std::fprintf(stderr, "kestrix-manager: %s\n", instance.Message().c_str());
      kestrix::TQtDialogs dialogs;
      kestrix::ShowError(dialogs, instance.Message());
      return 1;
    }
  }
  const bool catching = CatchTerminationSignals();

  kestrix::TLinuxPlatform services(kestrix::ProgramFilesDir(kestrix::ProgramDir()));
  kestrix::TTermination termination([&services] { services.Dialogs.AnswerCancelFromNowOn(); });
  // Listening before the window is made: a signal during start-up's message boxes ends them.
  if (catching) {
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &termination, [&termination] {
      char byte;
      [[maybe_unused]] ssize_t got = ::read(signalPipe[0], &byte, 1);
      termination.Request();
    });
  }
  auto manager = std::make_unique<kestrix::TWindowComposer>(services.Platform, appDir);
  kestrix::TForm1& window = manager->Window();
  termination.SetWindow(&window, [&window] { window.CloseAtOnce(); });
  bus.OnActivate([&window] { kestrix::BringToFront(window); });

  // Autostart promises a running launcher, but the desktop starts it only at the next login:
  // until then the manager starts it, unless one runs already.
  if (manager->Window().Options().Autostart != 0 && !kestrix::LauncherRunning())
    QProcess::startDetached(QString::fromStdString(kestrix::ProgramDir() + "kestrix"), {});

  manager->Window().show();
  unsetenv("RESOURCE_NAME");
  const int result = app.exec();
  manager.reset();
  return result;
}
