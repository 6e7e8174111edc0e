#include "platform/linux/DBusLauncherNotices.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>

#include <cstdlib>

namespace kestrix {

// Connecting without a bus address would make the bus library try to launch one; the notices
// are not worth that, so without an address nothing is sent.
bool SessionBusConfigured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && QFileInfo::exists(QString::fromLocal8Bit(runtime) + "/bus");
}

std::uint32_t TDBusLauncherNotices::RegisterMessage(const std::string& name) {
  if (name.empty()) return 0;
  for (const auto& [id, known] : names_)
    if (known == name) return id;
  // Registered messages take numbers from 0xC000 on, as on the system the launcher knows.
  std::uint32_t id = 0xC000 + static_cast<std::uint32_t>(names_.size());
  names_.emplace(id, name);
  return id;
}

void TDBusLauncherNotices::PostBroadcast(std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam) {
  auto found = names_.find(message);
  if (found == names_.end() || !SessionBusConfigured()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(LauncherSignalPath),
                                                   QString::fromLatin1(LauncherSignalInterface),
                                                   QString::fromLatin1(LauncherSignalMember));
  signal << QString::fromStdString(found->second) << static_cast<qulonglong>(wParam)
         << static_cast<qlonglong>(lParam);
  // send() queues the message and returns; it never waits for a receiver.
  posted_ = bus.send(signal) || posted_;
}

TDBusLauncherNotices::~TDBusLauncherNotices() {
  if (!posted_ || !QCoreApplication::instance()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Messages of one connection arrive in order, so the reply to this call means the bus has
  // every signal sent before it.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
  bus.call(call, QDBus::Block, 1000);
}

}  // namespace kestrix
