#pragma once
// System-wide shortcuts through the desktop's GlobalShortcuts portal, the way a Wayland session
// offers them: one portal session per run, every shortcut bound under a stable name with what it
// does and its stored keys as the keys we would like, listed both when the session is made and when
// it binds (KDE Plasma 5.27 binds only the former). The desktop may ask the user, and may choose
// other keys; those it reports are the ones that work, and the stored ones stay stored. A shortcut
// counts as bound only when the answer lists it and, where KDE's shortcut service keeps the
// bindings (its answer names keys it could not have), when that service holds it with keys.
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/GlobalKeys.h"
#include "platform/linux/PortalShortcutList.h"

namespace kestrix {

class TPortalShortcuts : public QObject, public IGlobalKeys {
  Q_OBJECT
 public:
  TPortalShortcuts();
  ~TPortalShortcuts() override;

  // Whether the session bus has a portal that offers global shortcuts.
  static bool Offered();

  // False once the portal refused the shortcuts or the user declined them.
  bool Available() const override { return !refused_; }
  // Binds in the background: nothing is known to be held by others yet, so nothing is returned.
  // A list equal to the one bound already is not bound again; a changed one is bound in a new
  // session.
  std::vector<int> Grab(const std::vector<TShortcutRequest>& shortcuts) override;
  std::string Trigger(int index) const override;
  void SetOnActivated(std::function<void(int index)> onActivated) override;
  // Waits for the portal to say that the shortcut pressed last was let go.
  void WaitForRelease(int timeoutMs) override;
  void SetBusy(bool busy) override { busy_ = busy; }
  std::vector<TBinding> Bindings() const override;
  void SetOnBound(std::function<void()> onBound) override { onBound_ = std::move(onBound); }

  // Called once, when the portal refuses the shortcuts or the user declines them.
  void SetOnRefused(std::function<void()> onRefused) { onRefused_ = std::move(onRefused); }

 private slots:
  void OnActivated(const QDBusMessage& message);
  void OnDeactivated(const QDBusMessage& message);
  void OnShortcutsChanged(const QDBusMessage& message);

 private:
  // Brings the portal's bindings in line with the shortcuts asked for.
  void Sync();
  void CreateSession();
  void CloseSession();
  void Bind();
  void Refuse();
  void TakeTriggers(const QVariant& shortcuts);
  TPortalShortcutList PortalList(const std::vector<TShortcutRequest>& shortcuts) const;
  // KDE's shortcut service: whether it holds `shortcut` of this session with keys, and who else
  // has its keys.
  TBinding KdeBinding(const TShortcutRequest& shortcut) const;
  // Lets go of what earlier sessions of ours left bound in KDE's shortcut service, which would
  // keep their keys from this session's shortcuts.
  void ForgetEarlierKdeBindings() const;
  int IndexOf(const QString& id) const;

  std::vector<TShortcutRequest> shortcuts_;
  std::vector<TShortcutRequest> created_;  // the list the session was made with
  std::vector<TShortcutRequest> bound_;
  std::map<std::string, std::string> triggers_;  // by name, as the portal reported them
  std::vector<std::string> granted_;             // the names the portal's answer listed
  bool answered_ = false;                        // the portal answered for bound_
  QString session_;
  QString token_;
  bool creating_ = false;
  bool binding_ = false;
  bool refused_ = false;
  bool busy_ = false;
  int sessions_ = 0;
  QString pressed_;  // the name of the shortcut held down now, empty when none is
  std::function<void(int)> onActivated_;
  std::function<void()> onRefused_;
  std::function<void()> onBound_;
};

}  // namespace kestrix
