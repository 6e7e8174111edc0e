#include "platform/linux/DBusManagerBus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>
#include <QWidget>

#include "platform/linux/DBusLauncherNotices.h"

namespace kestrix {

void TManagerBusObject::Activate() {
  QTimer::singleShot(0, this, [this] {
    if (onActivate_) onActivate_();
  });
}

TDBusManagerBus::~TDBusManagerBus() {
  if (claimed_.empty()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(QString::fromStdString(claimed_));
  bus.unregisterObject(QString::fromLatin1(LauncherSignalPath));
}

bool TDBusManagerBus::Available() {
  return SessionBusConfigured() && QDBusConnection::sessionBus().isConnected();
}

bool TDBusManagerBus::Claim(const std::string& name) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QString::fromLatin1(LauncherSignalPath), &object_,
                          QDBusConnection::ExportAllSlots))
    return false;
  if (!bus.registerService(QString::fromStdString(name))) {
    bus.unregisterObject(QString::fromLatin1(LauncherSignalPath));
    return false;
  }
  claimed_ = name;
  return true;
}

bool TDBusManagerBus::Activate(const std::string& name) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QString::fromStdString(name);
  if (!bus.interface()->isServiceRegistered(service)) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      service, QString::fromLatin1(LauncherSignalPath),
      QString::fromLatin1(LauncherSignalInterface), QString::fromLatin1(ManagerActivateMember));
  const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

void BringToFront(QWidget& window) {
  if (window.isMinimized()) window.showNormal();
  window.show();
  window.raise();
  window.activateWindow();
  // A modal dialog of the window is what the user must see and answer first.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &window) {
    modal->raise();
    modal->activateWindow();
  }
}

}  // namespace kestrix
