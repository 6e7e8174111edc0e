#include "platform/linux/DesktopServices.h"

#include <QGuiApplication>

#include <cstdlib>
#include <string_view>

#include "platform/AppId.h"
#include "platform/linux/AppScope.h"
#include "platform/linux/ClipboardWatchers.h"
#include "platform/linux/DataControlClipboard.h"
#include "platform/linux/DesktopNotifier.h"
#include "platform/linux/PortalRequest.h"
#include "platform/linux/PortalShortcuts.h"
#include "platform/linux/RemoteDesktopKeys.h"
#include "platform/linux/ToolkitClipboard.h"
#include "platform/linux/WaylandClipboard.h"
#include "platform/linux/X11Clipboard.h"
#include "platform/linux/X11GlobalKeys.h"
#include "platform/linux/ToolkitSelectionWatch.h"
#include "platform/linux/X11SelectionWatch.h"
#include "platform/wayland/DataControlClient.h"
#include "platform/wayland/DataControlSelectionWatch.h"
#include "platform/wayland/ToplevelFocus.h"
#include "platform/wayland/VirtualKeyboard.h"

namespace kestrix {

namespace {

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::string ToolkitPlatform() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return QGuiApplication::platformName().toStdString();
  const char* asked = Env("QT_QPA_PLATFORM");
  return asked ? asked : "";
}

}  // namespace

const TDesktopServices& TDesktopServices::OfProcess() {
  static const TDesktopServices services;
  return services;
}

TDesktopServices::TDesktopServices() {
  facts_.WaylandDisplay = Env("WAYLAND_DISPLAY");
  facts_.SessionType = Env("XDG_SESSION_TYPE");
  facts_.X11Display = Env("DISPLAY");
  // Asked of the compositor once: connecting costs a round trip.
  if (facts_.WaylandDisplay && InWaylandSession(facts_.WaylandDisplay, facts_.SessionType))
    facts_.DataControl = TDataControlClient().Kind() != TDataControlKind::None;
}

TDesktopPlan TDesktopServices::Plan() const {
  TSessionFacts facts = facts_;
  facts.ToolkitPlatform = ToolkitPlatform();
  return PlanDesktop(facts);
}

bool TDesktopServices::DesktopReachable() const {
  return facts_.X11Display || facts_.WaylandDisplay || Env("QT_QPA_PLATFORM");
}

bool TDesktopServices::ToolkitStandsIn() const {
  return kestrix::ToolkitStandsIn(ToolkitPlatform());
}

std::unique_ptr<IClipboard> TDesktopServices::MakeClipboard() const {
  switch (Plan().Clipboard) {
    case TClipboardKind::DataControl: return std::make_unique<TDataControlClipboard>();
    case TClipboardKind::X11: return std::make_unique<TX11Clipboard>();
    case TClipboardKind::MirroredX11: return std::make_unique<TMirroredX11Clipboard>();
    case TClipboardKind::Toolkit: break;
  }
  return std::make_unique<TToolkitClipboard>();
}

std::unique_ptr<IClipboardWatcher> TDesktopServices::MakeClipboardWatcher() const {
  switch (Plan().Changes) {
    case TChangeSource::DataControl:
      return std::make_unique<TListeningClipboardWatcher>(
          TClipboardChangeThread::TSource::DataControl);
    case TChangeSource::X11:
      return std::make_unique<TListeningClipboardWatcher>(TClipboardChangeThread::TSource::X11);
    case TChangeSource::Toolkit: break;
  }
  return std::make_unique<TToolkitClipboardWatcher>();
}

std::unique_ptr<INotifier> TDesktopServices::MakeNotifier() const {
  return std::make_unique<TDesktopNotifier>();
}

TSelectionReading TDesktopServices::CommandReading() const {
  switch (Plan().Command) {
    case TCommandWay::DataControl: return ReadWaylandSelection;
    case TCommandWay::X11: return ReadX11Selection;
    case TCommandWay::Toolkit:
    case TCommandWay::Refused: break;
  }
  return {};
}

void TDesktopServices::PrepareToolkitForOffer() const {
  // In a Wayland session the toolkit would take the compositor's clipboard, which it only gets
  // with the focus: the offer goes to the X server the desktop mirrors its clipboard from.
  if (Plan().Command == TCommandWay::X11) setenv("QT_QPA_PLATFORM", "xcb", 0);
}

TLauncherDesktop::~TLauncherDesktop() = default;

std::unique_ptr<TLauncherDesktop> TDesktopServices::MakeLauncherDesktop() const {
  const TDesktopPlan plan = Plan();
  auto desktop = std::make_unique<TLauncherDesktop>();
  TLauncherDesktop& d = *desktop;
  d.menusInWindow_ = plan.MenusInWindow;
  if (plan.X11Keys) {
    d.x11Keys_ = std::make_unique<TX11GlobalKeys>();
    if (d.x11Keys_->Available()) {
      d.keys_ = d.x11Keys_.get();
      d.sender_ = d.x11Keys_.get();
    }
    auto x11Watch = std::make_unique<TX11SelectionWatch>();
    if (x11Watch->Available())
      d.watch_ = std::make_unique<TToolkitSyncedWatch>(std::move(x11Watch));
  }
  // The launcher belongs to the manager's application, whose desktop entry names both; the
  // portal must know it before its first question.
  if (plan.PortalShortcuts || plan.RemoteDesktopKeys) MakeKnownToPortals(KestrixAppId);
  if (plan.PortalShortcuts) {
    if (TPortalShortcuts::Offered()) {
      d.portal_ = std::make_unique<TPortalShortcuts>();
      d.keys_ = d.portal_.get();
    }
  }
  if (plan.VirtualKeyboard) {
    // A wlroots compositor: its virtual keyboard types the keys, and data-control tells that the
    // focused program took the clipboard after a Ctrl+C. Without the keyboard, the user presses
    // the keys.
    auto keyboard = std::make_unique<TVirtualKeyboard>();
    auto dataControlWatch = std::make_unique<TDataControlSelectionWatch>();
    if (keyboard->Available() && dataControlWatch->Available()) {
      d.virtualKeyboard_ = std::move(keyboard);
      d.sender_ = d.virtualKeyboard_.get();
      d.watch_ = std::move(dataControlWatch);
      auto toplevels = std::make_unique<TToplevelFocus>();
      if (toplevels->Available()) d.focus_ = std::move(toplevels);
    }
  }
  if (plan.RemoteDesktopKeys && !d.sender_ && TRemoteDesktopKeys::Offered()) {
    // GNOME and KDE Plasma: the desktop's remote desktop portal types them, once granted.
    d.remoteDesktop_ = std::make_unique<TRemoteDesktopKeys>(TRemoteDesktopKeys::DefaultTokenFile());
    d.sender_ = d.remoteDesktop_.get();
  }
  if (plan.BackgroundChanges) d.changes_ = MakeClipboardWatcher();
  // Keys typed, and no better way to hear the focused program's answer to Ctrl+C.
  if (d.sender_ && !d.watch_) d.watch_ = std::make_unique<TToolkitSelectionWatch>();
  return desktop;
}

void TLauncherDesktop::Start(std::function<void()> shortcutsRefused,
                             std::function<void()> keysRefused) {
  if (portal_) portal_->SetOnRefused(std::move(shortcutsRefused));
  if (remoteDesktop_) remoteDesktop_->SetOnRefused(std::move(keysRefused));
}

}  // namespace kestrix
