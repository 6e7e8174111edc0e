#pragma once
// A desktop portal that offers global shortcuts and remote desktop sessions, on the session bus of
// the test, for the launcher's tests: it keeps what the launcher binds and asks, answers as a
// desktop that grants (with keys of its own choosing where told) or as a user who declines, and
// presses shortcuts.
#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/PortalShortcutList.h"
#include "support/UnitCgroup.h"

namespace kestrix::test {

class TTestPortal;

// Its remote desktop interface, beside the shortcuts one on the same object. It answers a key a
// moment after it came, as a portal that first hands the key on to the desktop.
class TRemoteDesktopAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
  Q_PROPERTY(uint version READ Version)

 public:
  explicit TRemoteDesktopAdaptor(TTestPortal& portal);
  uint Version() const;

 public slots:
  QDBusObjectPath CreateSession(const QVariantMap& options);
  QDBusObjectPath SelectDevices(const QDBusObjectPath& session, const QVariantMap& options);
  QDBusObjectPath Start(const QDBusObjectPath& session, const QString& parentWindow,
                        const QVariantMap& options);
  void NotifyKeyboardKeysym(const QDBusObjectPath& session, const QVariantMap& options, int keysym,
                            uint state, const QDBusMessage& message);

 private:
  TTestPortal& portal_;
};

// Its registry of host applications.
class TRegistryAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.host.portal.Registry")

 public:
  explicit TRegistryAdaptor(TTestPortal& portal);

 public slots:
  void Register(const QString& appId, const QVariantMap& options);

 private:
  TTestPortal& portal_;
};

class TTestPortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
  Q_PROPERTY(uint version READ Version)

 public:
  // `registry`: whether it offers the registry of host applications (portals from 1.18 on); one
  // without takes a caller's application from its systemd unit.
  explicit TTestPortal(bool registry = true);
  ~TTestPortal() override;
  // Takes the portal's name and object on the session bus; false when another has them.
  bool Register();

  // The answer to BindShortcuts: 0 granted, 1 declined by the user, 2 refused.
  unsigned BindAnswer = 0;
  // Keys the desktop reports instead of the ones asked for, by shortcut name.
  std::map<QString, QString> DesktopTriggers;
  // Shortcuts the desktop leaves out of its answer, by name.
  std::vector<QString> Withheld;

  QString RegisteredAppId;
  QString CallerAppId;  // the application of the unit the last CreateSession's caller ran in
  bool AskedBeforeRegistering = false;  // a session was asked for before the registration
  int Sessions = 0;
  int Binds = 0;
  TPortalShortcutList Bound;    // the last list bound
  TPortalShortcutList Created;  // the shortcuts the last CreateSession listed

  // Presses and lets go the shortcut `id` of the launcher's session.
  void Press(const QString& id);

  // Remote desktop: the version offered (restore tokens from 2 on), the token the next grant
  // gives, whether the user declines, and what was asked: the options of each SelectDevices, and
  // each key typed as "KEYSYM down" or "KEYSYM up".
  unsigned RemoteDesktopVersion = 2;
  QString RestoreToken;
  bool DeclineRemoteDesktop = false;
  std::vector<QVariantMap> DeviceSelections;
  int RemoteStarts = 0;
  std::vector<std::string> Keys;
  // Keys that came before the key ahead of them was answered: a real portal hands each call on
  // from a worker thread of its own, so such keys may reach the desktop in another order.
  int KeysAheadOfAnswers = 0;
  int UnansweredKeys = 0;  // keys whose answer is still to come

  uint Version() const { return 1; }

 public slots:
  QDBusObjectPath CreateSession(const QVariantMap& options);
  QDBusObjectPath BindShortcuts(const QDBusObjectPath& session,
                                const kestrix::TPortalShortcutList& shortcuts,
                                const QString& parentWindow, const QVariantMap& options);

 private:
  friend class TRemoteDesktopAdaptor;
  friend class TRegistryAdaptor;
  // The request object of a call, and its Response sent once the call has been answered.
  QDBusObjectPath Respond(const QVariantMap& options, unsigned code, const QVariantMap& results);
  // The session object a call's options ask for.
  QString SessionPath(const QVariantMap& options);
  QString session_;
  QString remoteSession_;
  bool registered_ = false;
};

// The user's systemd manager on the session bus, as far as a program starting a transient scope
// for itself meets it: the units asked for and the processes to put there, which it moves into a
// unit-like cgroup of that name where cgroups can be had (root).
class TTestSystemd : public QDBusVirtualObject {
 public:
  ~TTestSystemd() override;
  bool Register();
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString&) const override { return {}; }

  std::vector<QString> Units;
  std::vector<uint> Pids;
  bool Moved = false;
  std::string WhyNotMoved;

 private:
  std::vector<std::unique_ptr<TUnitCgroup>> cgroups_;
  bool registered_ = false;
};

}  // namespace kestrix::test
