#include "launcher/LauncherService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include "launcher/Launcher.h"
#include "platform/linux/DBusLauncherNotices.h"
#include "store/BankFormat.h"

namespace kestrix {

TLauncherService::TLauncherService(TLauncher& launcher) : launcher_(launcher) {}

TLauncherService::~TLauncherService() {
  if (!registered_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(LauncherServiceName);
  bus.unregisterObject(LauncherServicePath);
}

bool TLauncherService::Register() {
  if (!SessionBusConfigured()) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  registered_ = bus.isConnected() &&
                bus.registerObject(LauncherServicePath, this, QDBusConnection::ExportAllSlots) &&
                bus.registerService(LauncherServiceName);
  return registered_;
}

QString TLauncherService::Run(const QString& actionName, int number) {
  const std::optional<TLauncherAction> action = ActionNamed(actionName.toStdString());
  if (!action) return QStringLiteral("unknown action");
  const bool numbered =
      *action == TLauncherAction::PasteNumber || *action == TLauncherAction::CopyNumber;
  if (numbered && (number < 0 || number >= MaxClips)) return QStringLiteral("no such clipboard");
  if (launcher_.Busy()) return QStringLiteral("the launcher is busy with another action");
  // After the answer: the action may open a menu and wait for the user.
  QTimer::singleShot(0, this, [this, action, number] { launcher_.RunCommand(*action, number); });
  return {};
}

QString TLauncherService::Status() { return QString::fromStdString(launcher_.Status()); }

int AskRunningLauncher(const TLauncherRequest& request, int waitMs) {
  if (!SessionBusConfigured() || !QDBusConnection::sessionBus().isConnected()) {
    std::fprintf(stderr, "kestrix: the session bus cannot be reached\n");
    return 1;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  // A launcher that holds the one-instance lock may not have taken its name on the bus yet.
  QElapsedTimer waited;
  waited.start();
  while (!bus.interface()->isServiceRegistered(LauncherServiceName)) {
    if (waited.elapsed() > waitMs) {
      std::fprintf(stderr, "kestrix: the running launcher does not answer\n");
      return 1;
    }
    QThread::msleep(50);
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      LauncherServiceName, LauncherServicePath, LauncherServiceInterface,
      request.Kind == TLauncherRequest::Status ? QStringLiteral("Status") : QStringLiteral("Run"));
  if (request.Kind != TLauncherRequest::Status)
    call << QString::fromStdString(ActionName(request.Action)) << request.Number;
  const QDBusReply<QString> reply = bus.call(call, QDBus::Block, waitMs);
  if (!reply.isValid()) {
    std::fprintf(stderr, "kestrix: the running launcher does not answer\n");
    return 1;
  }
  if (request.Kind == TLauncherRequest::Status) {
    std::fputs(reply.value().toUtf8().constData(), stdout);
    return 0;
  }
  if (reply.value().isEmpty()) return 0;
  std::fprintf(stderr, "kestrix: %s\n", reply.value().toUtf8().constData());
  return 1;
}

}  // namespace kestrix
