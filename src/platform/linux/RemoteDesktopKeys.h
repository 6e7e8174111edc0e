#pragma once
// Keys typed for the focused window through the desktop's RemoteDesktop portal (GNOME, KDE
// Plasma), which lets a program type only in a session the user granted: one session per run, with
// the keyboard alone, asked for when keys are first needed (a desktop may tell the user that a
// remote control session started, which a launcher that has not typed yet should not cause). Where
// the portal's version allows, the restore token the desktop gives is kept in a file, so that the
// user is asked once and not at every login.
#include <QObject>
#include <QString>

#include <functional>
#include <string>

#include "platform/KeySender.h"

namespace kestrix {

class TRemoteDesktopKeys : public QObject, public IKeySender {
  Q_OBJECT
 public:
  // `tokenFile`: where the restore token is kept.
  explicit TRemoteDesktopKeys(std::string tokenFile);
  ~TRemoteDesktopKeys() override;

  // Whether the session bus has a portal that offers remote desktop sessions.
  static bool Offered();
  // The token file of this user: "kestrix/remote-desktop-token" in the configuration folder.
  static std::string DefaultTokenFile();

  bool CanSend() const override { return started_; }
  // Asks for the session the first time, and waits for the desktop's answer (which may ask the
  // user); true once it is granted.
  bool Prepare() override;
  // The portal tells nothing of the keys the user still holds. After a desktop's own shortcut ran
  // a command, the user is given `timeoutMs` to let go of it before keys are sent.
  void WaitForRelease(int timeoutMs) override;
  void StartedByCommand() override { byCommand_ = true; }
  void SendCtrlKey(std::uint32_t keySym) override;

  // Called once, when the portal refuses the session or the user declines it.
  void SetOnRefused(std::function<void()> onRefused) { onRefused_ = std::move(onRefused); }

 private:
  void Start();
  void SelectDevices();
  void StartSession();
  void Refuse();
  // Sends one key event, waiting for the portal's answer if asked to; true once it answered.
  bool Key(std::uint32_t keySym, bool pressed, bool waitForAnswer);

  std::string tokenFile_;
  unsigned version_ = 0;
  QString session_;
  bool asked_ = false;
  bool started_ = false;
  bool refused_ = false;
  bool byCommand_ = false;
  std::function<void()> onRefused_;
};

}  // namespace kestrix
