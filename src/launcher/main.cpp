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
#include "launcher/GnomeBinder.h"
#include "launcher/Launcher.h"
#include "launcher/LauncherCommandLine.h"
#include "launcher/LauncherService.h"
#include "launcher/SingleInstance.h"
#include "platform/AppDir.h"
#include "platform/SessionKind.h"
#include "platform/linux/PortalRequest.h"
#include "platform/linux/PortalShortcuts.h"
#include "platform/linux/RemoteDesktopKeys.h"
#include "platform/linux/WaylandClipboard.h"
#include "platform/linux/X11GlobalKeys.h"
#include "platform/linux/X11SelectionWatch.h"
#include "platform/wayland/DataControlSelectionWatch.h"
#include "platform/wayland/ToplevelFocus.h"
#include "platform/wayland/VirtualKeyboard.h"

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
  if (request.Kind == kestrix::TLauncherRequest::BindGnome ||
      request.Kind == kestrix::TLauncherRequest::UnbindGnome) {
    QCoreApplication app(argc, argv);
    const kestrix::TLoadedOptions loaded = kestrix::LoadOptions(kestrix::ResolveAppDir());
    const std::string error = kestrix::ChangeGnomeShortcuts(
        loaded.Options, QCoreApplication::applicationFilePath().toStdString(),
        request.Kind == kestrix::TLauncherRequest::BindGnome);
    if (error.empty()) return 0;
    std::fprintf(stderr, "kestrix: %s\n", error.c_str());
    return 1;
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
  // toolkit runs on its X server when it lacks its Wayland plugin, or on some desktops). There
  // the desktop's portal binds shortcuts where it offers that, and keys are typed where the
  // compositor lets a program do so.
  std::unique_ptr<kestrix::TX11GlobalKeys> x11Keys;
  std::unique_ptr<kestrix::TVirtualKeyboard> virtualKeyboard;
  std::unique_ptr<kestrix::TPortalShortcuts> portal;
  std::unique_ptr<kestrix::TRemoteDesktopKeys> remoteDesktop;
  std::unique_ptr<kestrix::TToplevelFocus> focus;
  std::unique_ptr<kestrix::ISelectionWatch> watch;
  kestrix::IGlobalKeys* keys = nullptr;
  kestrix::IKeySender* sender = nullptr;
  const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
  const char* sessionType = std::getenv("XDG_SESSION_TYPE");
  if (kestrix::GlobalShortcutsPossible(QGuiApplication::platformName().toStdString(),
                                       waylandDisplay, sessionType)) {
    x11Keys = std::make_unique<kestrix::TX11GlobalKeys>();
    if (x11Keys->Available()) {
      keys = x11Keys.get();
      sender = x11Keys.get();
    }
    auto x11Watch = std::make_unique<kestrix::TX11SelectionWatch>();
    if (x11Watch->Available()) watch = std::move(x11Watch);
  } else if (kestrix::InWaylandSession(waylandDisplay, sessionType)) {
    // The launcher belongs to the manager's application, whose desktop entry names both.
    kestrix::RegisterWithPortal(kestrix::PortalApplicationId);
    // The desktop binds the shortcuts where it offers the portal for it.
    if (kestrix::TPortalShortcuts::Offered()) {
      portal = std::make_unique<kestrix::TPortalShortcuts>();
      keys = portal.get();
    }
  }
  if (!x11Keys && kestrix::InWaylandSession(waylandDisplay, sessionType) &&
      kestrix::ProcessClipboardRoute() == kestrix::TClipboardRoute::DataControl) {
    // A wlroots compositor: its virtual keyboard types the keys, and data-control tells that
    // the focused program took the clipboard after a Ctrl+C. Without the keyboard, the user
    // presses the keys.
    auto keyboard = std::make_unique<kestrix::TVirtualKeyboard>();
    auto dataControlWatch = std::make_unique<kestrix::TDataControlSelectionWatch>();
    if (keyboard->Available() && dataControlWatch->Available()) {
      virtualKeyboard = std::move(keyboard);
      sender = virtualKeyboard.get();
      watch = std::move(dataControlWatch);
      auto toplevels = std::make_unique<kestrix::TToplevelFocus>();
      if (toplevels->Available()) focus = std::move(toplevels);
    }
  }
  if (!x11Keys && !sender && kestrix::InWaylandSession(waylandDisplay, sessionType) &&
      kestrix::TRemoteDesktopKeys::Offered()) {
    // GNOME and KDE Plasma: the desktop's remote desktop portal types them, once granted.
    remoteDesktop = std::make_unique<kestrix::TRemoteDesktopKeys>(
        kestrix::TRemoteDesktopKeys::DefaultTokenFile());
    sender = remoteDesktop.get();
  }
  kestrix::TDesktopNotifier notifier;
  kestrix::TLauncher launcher(kestrix::ResolveAppDir(), notifier, keys, watch.get(), sender);
  launcher.SetFocusWatch(focus.get());
  launcher.SetMenusInWindow(!x11Keys && kestrix::InWaylandSession(waylandDisplay, sessionType));
  if (portal) portal->SetOnRefused([&launcher] { launcher.ShortcutsRefused(); });
  if (remoteDesktop) {
    remoteDesktop->SetOnRefused([&launcher] { launcher.KeysRefused(); });
    remoteDesktop->Start();
  }
  launcher.Start();
  kestrix::TLauncherService service(launcher);
  service.Register();
  if (request.Kind == kestrix::TLauncherRequest::Act) {
    QTimer::singleShot(0, &launcher, [&] { launcher.RunCommand(request.Action, request.Number); });
  }
  return app.exec();
}
