#include "platform/linux/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace kestrix {

namespace {

constexpr char RequestInterface[] = "org.freedesktop.portal.Request";
constexpr unsigned Refused = 2;
// A portal that is started on demand may take a while to answer its first question.
constexpr int VersionWaitMs = 5000;

QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

QVariantMap MapOf(const QVariant& value) {
  if (value.canConvert<QDBusArgument>())
    return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
  return value.toMap();
}

}  // namespace

TPortalRequest::TPortalRequest(QObject* owner, TPortalAnswer answered)
    : QObject(owner), answered_(std::move(answered)) {}

void TPortalRequest::Ask(QObject* owner, const QString& interface, const QString& method,
                         QList<QVariant> arguments, TPortalAnswer answered) {
  static int tokens = 0;
  const QString token = QString("kestrix%1").arg(++tokens);
  auto* request = new TPortalRequest(owner, std::move(answered));
  QString sender = Bus().baseService().mid(1);  // ":1.42" -> "1_42"
  sender.replace('.', '_');
  request->Listen(QString("%1/request/%2/%3").arg(PortalPath, sender, token));

  QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.takeLast().toMap();
  options["handle_token"] = token;
  arguments.append(options);
  QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, interface, method);
  call.setArguments(arguments);
  auto* watcher = new QDBusPendingCallWatcher(Bus().asyncCall(call), request);
  connect(watcher, &QDBusPendingCallWatcher::finished, request,
          [request](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *w;
            if (reply.isError()) {
              request->Answer(Refused, {});
            } else if (reply.value().path() != request->path_) {
              // A portal older than the request path rule names its own: listen there.
              request->Listen(reply.value().path());
            }
          });
}

void TPortalRequest::Listen(const QString& path) {
  if (!path_.isEmpty())
    Bus().disconnect(PortalService, path_, RequestInterface, "Response", this,
                     SLOT(OnResponse(QDBusMessage)));
  path_ = path;
  Bus().connect(PortalService, path_, RequestInterface, "Response", this,
                SLOT(OnResponse(QDBusMessage)));
}

void TPortalRequest::OnResponse(const QDBusMessage& message) {
  if (message.path() != path_ || message.arguments().size() < 2) return;
  Answer(message.arguments()[0].toUInt(), MapOf(message.arguments()[1]));
}

void TPortalRequest::Answer(unsigned code, const QVariantMap& results) {
  Bus().disconnect(PortalService, path_, RequestInterface, "Response", this,
                   SLOT(OnResponse(QDBusMessage)));
  TPortalAnswer answered = std::move(answered_);
  answered_ = nullptr;
  deleteLater();
  if (answered) answered(code, results);
}

void CreatePortalSession(QObject* owner, const QString& interface, const QString& token,
                         std::function<void(const QString&)> created, QVariantMap options) {
  options["session_handle_token"] = token;
  TPortalRequest::Ask(
      owner, interface, "CreateSession", {options},
      [created = std::move(created)](unsigned code, const QVariantMap& results) {
        created(code == 0 ? PortalHandleText(results.value("session_handle")) : QString());
      });
}

void RegisterWithPortal(const QString& appId) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      PortalService, PortalPath, "org.freedesktop.host.portal.Registry", "Register");
  call << appId << QVariantMap();
  Bus().call(call, QDBus::Block, VersionWaitMs);
}

QString PortalHandleText(const QVariant& value) {
  if (value.canConvert<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
  return value.toString();
}

unsigned PortalInterfaceVersion(const QString& interface) {
  QDBusMessage get = QDBusMessage::createMethodCall(PortalService, PortalPath,
                                                    "org.freedesktop.DBus.Properties", "Get");
  get << interface << QString("version");
  const QDBusMessage reply = Bus().call(get, QDBus::Block, VersionWaitMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
  const unsigned version = reply.arguments()[0].value<QDBusVariant>().variant().toUInt();
  return version ? version : 1;
}

}  // namespace kestrix
