#pragma once
// The one place that picks the desktop's services for this process: the clipboard reader and
// writer, the change watcher, the launcher's keys (grabs and keys sent), the owner and focus
// watches, and the notifier. It reads the session (WAYLAND_DISPLAY, XDG_SESSION_TYPE, DISPLAY,
// what the compositor offers) once, and the toolkit's platform as it runs; the choice itself is
// PlanDesktop's (platform/SessionKind.h). The manager, the launcher and kbank-clipboard get their
// services here, and nothing else looks at the session.
#include <functional>
#include <memory>

#include "platform/Clipboard.h"
#include "platform/ClipboardViewer.h"
#include "platform/FocusWatch.h"
#include "platform/GlobalKeys.h"
#include "platform/KeySender.h"
#include "platform/Notifier.h"
#include "platform/SelectionWatch.h"
#include "platform/SessionKind.h"
#include "platform/linux/ClipboardReading.h"

namespace kestrix {

class TX11GlobalKeys;
class TPortalShortcuts;
class TRemoteDesktopKeys;
class TVirtualKeyboard;

// The launcher's keys and watches as the session offers them; null where it offers none.
class TLauncherDesktop {
 public:
  ~TLauncherDesktop();
  IGlobalKeys* Keys() const { return keys_; }
  IKeySender* Sender() const { return sender_; }
  ISelectionWatch* Watch() const { return watch_.get(); }
  IFocusWatch* Focus() const { return focus_.get(); }
  bool MenusInWindow() const { return menusInWindow_; }
  // Where another program's copies are heard, for the history; null where the session lets no
  // program watch the clipboard in the background.
  IClipboardWatcher* Changes() const { return changes_.get(); }
  // Who is told when the desktop refuses the shortcuts or the sending of keys (asked for when
  // keys are first needed).
  void Start(std::function<void()> shortcutsRefused, std::function<void()> keysRefused);

 private:
  friend class TDesktopServices;
  std::unique_ptr<TX11GlobalKeys> x11Keys_;
  std::unique_ptr<TPortalShortcuts> portal_;
  std::unique_ptr<TVirtualKeyboard> virtualKeyboard_;
  std::unique_ptr<TRemoteDesktopKeys> remoteDesktop_;
  std::unique_ptr<ISelectionWatch> watch_;
  std::unique_ptr<IFocusWatch> focus_;
  std::unique_ptr<IClipboardWatcher> changes_;
  IGlobalKeys* keys_ = nullptr;
  IKeySender* sender_ = nullptr;
  bool menusInWindow_ = false;
};

class TDesktopServices {
 public:
  // This process's, made the first time it is asked for.
  static const TDesktopServices& OfProcess();

  // The plan for the toolkit as it runs now: before it starts, the platform QT_QPA_PLATFORM asks
  // for.
  TDesktopPlan Plan() const;
  // A display of any kind, or a toolkit platform standing in for one (the tests).
  bool DesktopReachable() const;

  std::unique_ptr<IClipboard> MakeClipboard() const;
  std::unique_ptr<IClipboardWatcher> MakeClipboardWatcher() const;
  std::unique_ptr<INotifier> MakeNotifier() const;
  // Needs the toolkit's application.
  std::unique_ptr<TLauncherDesktop> MakeLauncherDesktop() const;

  // A command's way (kbank): its reading without the toolkit, for TCommandWay::DataControl and X11.
  TSelectionReading CommandReading() const;
  // Makes the toolkit that is about to start run where a command's offer must go: the X server
  // the desktop mirrors its clipboard from, for TCommandWay::X11.
  void PrepareToolkitForOffer() const;
  // True when the toolkit stands in for the desktop (a platform without one): its offer has no
  // one to serve.
  bool ToolkitStandsIn() const;

 private:
  TDesktopServices();
  TSessionFacts facts_;
};

}  // namespace kestrix
