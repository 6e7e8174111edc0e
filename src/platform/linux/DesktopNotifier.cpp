#include "platform/linux/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "platform/linux/DBusLauncherNotices.h"

namespace kestrix {

void TDesktopNotifier::Notify(const std::string& body) {
  if (!SessionBusConfigured()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(NotificationsService), QString::fromLatin1(NotificationsPath),
      QString::fromLatin1(NotificationsService), QStringLiteral("Notify"));
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
  call << QStringLiteral("Kestrix") << 0u << QString() << QStringLiteral("Kestrix")
       << QString::fromStdString(body) << QStringList() << QVariantMap() << -1;
  bus.send(call);
}

}  // namespace kestrix
