#pragma once
// A question to the desktop's portal (org.freedesktop.portal.Desktop on the session bus) whose
// answer comes later, as the Response signal of a request object: its path is known before the
// call, so that no answer is missed, however soon it comes.
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

#include "platform/AppId.h"

namespace kestrix {

inline constexpr char PortalService[] = "org.freedesktop.portal.Desktop";
inline constexpr char PortalPath[] = "/org/freedesktop/portal/desktop";
// Our application as the portal knows it: the name of the manager's desktop entry.
inline constexpr const char* PortalApplicationId = KestrixAppId;

// The answer's code: 0 granted, 1 declined by the user, 2 refused (also a call the portal did not
// take), and its results.
using TPortalAnswer = std::function<void(unsigned code, const QVariantMap& results)>;

class TPortalRequest : public QObject {
  Q_OBJECT
 public:
  // Calls `method` of the portal's `interface`; the last of `arguments` is the call's options,
  // to which the request's token is added. `answered` is called once, unless `owner` goes first.
  static void Ask(QObject* owner, const QString& interface, const QString& method,
                  QList<QVariant> arguments, TPortalAnswer answered);

 private slots:
  void OnResponse(const QDBusMessage& message);

 private:
  TPortalRequest(QObject* owner, TPortalAnswer answered);
  void Listen(const QString& path);
  void Answer(unsigned code, const QVariantMap& results);

  QString path_;
  TPortalAnswer answered_;
};

// Asks the portal's `interface` for a session of ours named `token`, with `options` of the
// interface's own; `created` gets its handle, empty when the portal refused or the user declined.
void CreatePortalSession(QObject* owner, const QString& interface, const QString& token,
                         std::function<void(const QString& session)> created,
                         QVariantMap options = {});

// Tells the portal which application this program is (the name of its desktop entry), as a
// program outside a sandbox must before its first question: the desktop shows and keeps the
// shortcuts and grants under that application. Portals without the registry are not told.
void RegisterWithPortal(const QString& appId);

// A session handle, which comes as an object path or, from older portals, as a string.
QString PortalHandleText(const QVariant& value);

// Whether the portal offers `interface` (its "version" property can be read); the version, or 0.
unsigned PortalInterfaceVersion(const QString& interface);

}  // namespace kestrix
