// kestrix, the resident launcher: one per user, without a main window. With a command
// (--paste N, --copy N, --menu WHICH, --status) it hands that to the running launcher, or
// becomes the launcher first when none runs.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "launcher/GnomeBinder.h"
#include "launcher/Launcher.h"
#include "launcher/LauncherCommandLine.h"
#include "launcher/LauncherService.h"
#include "launcher/SingleInstance.h"
#include "platform/AppDir.h"
#include "platform/AppId.h"
#include "platform/linux/DesktopServices.h"
#include "store/ClipWriteLock.h"

namespace {
int signalPipe[2] = {-1, -1};

// How long a command waits for a starting launcher to answer on the bus.
constexpr int AnswerWaitMs = 10000;
// Longer than any look at the lock lasts, short enough for a second start to leave unseen.
constexpr int LockLookWaitMs = 1000;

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
  if (request.Kind == kestrix::TLauncherRequest::BindGnome ||
      request.Kind == kestrix::TLauncherRequest::UnbindGnome) {
    QCoreApplication app(argc, argv);
    const std::string appDir = kestrix::ResolveAppDir();
    const kestrix::TLoadedOptions loaded = kestrix::LoadOptions(appDir);
    const std::string error = kestrix::ChangeGnomeShortcuts(
        loaded.Options, QCoreApplication::applicationFilePath().toStdString(),
        request.Kind == kestrix::TLauncherRequest::BindGnome,
        kestrix::LoadHistorySettings(appDir).Keep);
    if (error.empty()) return 0;
    std::fprintf(stderr, "kestrix: %s\n", error.c_str());
    return 1;
  }
  // A start waits out a look at the lock by another process; a command acts at once.
  const int lockWaitMs = request.Kind == kestrix::TLauncherRequest::Start ? LockLookWaitMs : 0;
  if (!kestrix::TakeSingleInstanceLock(kestrix::LauncherLockPath(), lockWaitMs)) {
    // A second start leaves quietly, before it shows anything; a command goes to the first.
    if (request.Kind == kestrix::TLauncherRequest::Start) return 0;
    QCoreApplication app(argc, argv);
    return kestrix::AskRunningLauncher(request, AnswerWaitMs);
  }
  if (request.Kind == kestrix::TLauncherRequest::Status) {
    std::fprintf(stderr, "kestrix: the launcher is not running\n");
    return 1;
  }

  // What writers killed before left (their clipboard locks) goes, as at the manager's start.
  kestrix::RemoveReleasedClipLocks();
  // The manager's application: its menu entry, the windows' Wayland app id and X11 instance name.
  setenv("RESOURCE_NAME", kestrix::KestrixAppId, 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Kestrix");
  QGuiApplication::setDesktopFileName(kestrix::KestrixAppId);
  QApplication::setQuitOnLastWindowClosed(false);
  // SIGTERM (a logout) and SIGINT end the event loop the normal way; a signal handler may
  // only leave a byte in a pipe.
  if (::pipe2(signalPipe, O_CLOEXEC) == 0) {
    std::signal(SIGTERM, OnTerminate);
    std::signal(SIGINT, OnTerminate);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  }

  // The session's keys, watches, clipboard and notifier, as the composition root picks them.
  const kestrix::TDesktopServices& desktop = kestrix::TDesktopServices::OfProcess();
  const std::unique_ptr<kestrix::TLauncherDesktop> services = desktop.MakeLauncherDesktop();
  const std::unique_ptr<kestrix::INotifier> notifier = desktop.MakeNotifier();
  const std::unique_ptr<kestrix::IClipboard> clipboard = desktop.MakeClipboard();
  kestrix::TLauncher launcher(kestrix::ResolveAppDir(), *notifier, *clipboard, services->Keys(),
                              services->Watch(), services->Sender());
  launcher.SetFocusWatch(services->Focus());
  launcher.SetMenusInWindow(services->MenusInWindow());
  launcher.SetClipboardChanges(services->Changes());
  services->Start([&launcher] { launcher.ShortcutsRefused(); },
                  [&launcher] { launcher.KeysRefused(); });
  launcher.Start();
  kestrix::TLauncherService service(launcher);
  service.Register();
  if (request.Kind == kestrix::TLauncherRequest::Act) {
    QTimer::singleShot(0, &launcher, [&] { launcher.RunCommand(request.Action, request.Number); });
  }
  return app.exec();
}
