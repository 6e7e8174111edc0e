#include "support/TestPortal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusMessage>
#include <QTimer>

#include <algorithm>
#include <fstream>

#include "platform/linux/AppScope.h"

namespace kestrix::test {

namespace {
constexpr char Service[] = "org.freedesktop.portal.Desktop";
constexpr char Path[] = "/org/freedesktop/portal/desktop";
constexpr char Interface[] = "org.freedesktop.portal.GlobalShortcuts";
// Long enough that a key sent without waiting for the answer to the one before comes first.
constexpr int KeyAnswerDelayMs = 20;
}  // namespace

TTestPortal::TTestPortal(bool registry) {
  RegisterPortalShortcutList();
  new TRemoteDesktopAdaptor(*this);
  if (registry) new TRegistryAdaptor(*this);
}

TTestPortal::~TTestPortal() {
  if (!registered_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(Service);
  bus.unregisterObject(Path);
}

bool TTestPortal::Register() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  registered_ =
      bus.registerObject(Path, this,
                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                             QDBusConnection::ExportAdaptors) &&
      bus.registerService(Service);
  return registered_;
}

QDBusObjectPath TTestPortal::Respond(const QVariantMap& options, unsigned code,
                                     const QVariantMap& results) {
  QString sender = message().service().mid(1);
  sender.replace('.', '_');
  const QString path =
      QString("%1/request/%2/%3").arg(Path, sender, options.value("handle_token").toString());
  // After the reply, as a desktop that asks the user first.
  QTimer::singleShot(20, this, [path, code, results] {
    QDBusMessage response =
        QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
    response << code << results;
    QDBusConnection::sessionBus().send(response);
  });
  return QDBusObjectPath(path);
}

QString TTestPortal::SessionPath(const QVariantMap& options) {
  return QString("%1/session/%2/%3")
      .arg(Path, message().service().mid(1).replace('.', '_'),
           options.value("session_handle_token").toString());
}

QDBusObjectPath TTestPortal::CreateSession(const QVariantMap& options) {
  ++Sessions;
  if (RegisteredAppId.isEmpty()) AskedBeforeRegistering = true;
  session_ = SessionPath(options);
  // As a portal without the registry finds the caller's application.
  const uint pid = connection().interface()->servicePid(message().service());
  std::ifstream cgroups("/proc/" + std::to_string(pid) + "/cgroup");
  std::string line, path;
  while (std::getline(cgroups, line)) {
    const std::string here = line.substr(line.find(':', line.find(':') + 1) + 1);
    if (here.size() > 1 && (path.empty() || line.rfind("0::", 0) == 0)) path = here;
  }
  CallerAppId = QString::fromStdString(UnitApplication(path));
  Created = qdbus_cast<TPortalShortcutList>(options.value("shortcuts"));
  return Respond(options, 0, {{"session_handle", QVariant::fromValue(QDBusObjectPath(session_))}});
}

QDBusObjectPath TTestPortal::BindShortcuts(const QDBusObjectPath& session,
                                           const TPortalShortcutList& shortcuts, const QString&,
                                           const QVariantMap& options) {
  ++Binds;
  Bound = shortcuts;
  if (session.path() != session_ || BindAnswer != 0)
    return Respond(options, BindAnswer ? BindAnswer : 2, {});
  TPortalShortcutList granted;
  for (const TPortalShortcut& shortcut : shortcuts) {
    if (std::find(Withheld.begin(), Withheld.end(), shortcut.Id) != Withheld.end()) continue;
    const auto chosen = DesktopTriggers.find(shortcut.Id);
    const QString trigger = chosen != DesktopTriggers.end()
                                ? chosen->second
                                : shortcut.Properties.value("preferred_trigger").toString();
    granted.append({shortcut.Id,
                    {{"description", shortcut.Properties.value("description")},
                     {"trigger_description", trigger}}});
  }
  return Respond(options, 0, {{"shortcuts", QVariant::fromValue(granted)}});
}

void TTestPortal::Press(const QString& id) {
  for (const char* member : {"Activated", "Deactivated"}) {
    QDBusMessage signal = QDBusMessage::createSignal(Path, Interface, member);
    signal << QVariant::fromValue(QDBusObjectPath(session_)) << id << qulonglong(0)
           << QVariantMap();
    QDBusConnection::sessionBus().send(signal);
  }
}

TRemoteDesktopAdaptor::TRemoteDesktopAdaptor(TTestPortal& portal)
    : QDBusAbstractAdaptor(&portal), portal_(portal) {}

uint TRemoteDesktopAdaptor::Version() const { return portal_.RemoteDesktopVersion; }

QDBusObjectPath TRemoteDesktopAdaptor::CreateSession(const QVariantMap& options) {
  if (portal_.RegisteredAppId.isEmpty()) portal_.AskedBeforeRegistering = true;
  portal_.remoteSession_ = portal_.SessionPath(options);
  return portal_.Respond(
      options, 0,
      {{"session_handle", QVariant::fromValue(QDBusObjectPath(portal_.remoteSession_))}});
}

QDBusObjectPath TRemoteDesktopAdaptor::SelectDevices(const QDBusObjectPath&,
                                                     const QVariantMap& options) {
  QVariantMap asked = options;
  asked.remove("handle_token");
  portal_.DeviceSelections.push_back(asked);
  return portal_.Respond(options, 0, {});
}

QDBusObjectPath TRemoteDesktopAdaptor::Start(const QDBusObjectPath& session, const QString&,
                                             const QVariantMap& options) {
  ++portal_.RemoteStarts;
  if (portal_.DeclineRemoteDesktop || session.path() != portal_.remoteSession_)
    return portal_.Respond(options, 1, {});
  QVariantMap results{{"devices", 1u}};
  if (!portal_.RestoreToken.isEmpty()) results["restore_token"] = portal_.RestoreToken;
  return portal_.Respond(options, 0, results);
}

void TRemoteDesktopAdaptor::NotifyKeyboardKeysym(const QDBusObjectPath& session, const QVariantMap&,
                                                 int keysym, uint state,
                                                 const QDBusMessage& message) {
  if (session.path() != portal_.remoteSession_) return;
  portal_.Keys.push_back(std::to_string(keysym) + (state ? " down" : " up"));
  if (portal_.UnansweredKeys > 0) ++portal_.KeysAheadOfAnswers;
  ++portal_.UnansweredKeys;
  message.setDelayedReply(true);
  QTimer::singleShot(KeyAnswerDelayMs, this, [this, answer = message.createReply()] {
    --portal_.UnansweredKeys;
    QDBusConnection::sessionBus().send(answer);
  });
}

TRegistryAdaptor::TRegistryAdaptor(TTestPortal& portal)
    : QDBusAbstractAdaptor(&portal), portal_(portal) {}

void TRegistryAdaptor::Register(const QString& appId, const QVariantMap&) {
  portal_.RegisteredAppId = appId;
}

TTestSystemd::~TTestSystemd() {
  if (!registered_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService("org.freedesktop.systemd1");
  bus.unregisterObject("/org/freedesktop/systemd1");
}

bool TTestSystemd::Register() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  registered_ = bus.registerVirtualObject("/org/freedesktop/systemd1", this) &&
                bus.registerService("org.freedesktop.systemd1");
  return registered_;
}

bool TTestSystemd::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.member() != "StartTransientUnit" || message.arguments().size() < 4) return false;
  const QString unit = message.arguments()[0].toString();
  Units.push_back(unit);
  const QDBusArgument properties = message.arguments()[2].value<QDBusArgument>();
  std::vector<uint> pids;
  properties.beginArray();
  while (!properties.atEnd()) {
    QString name;
    QDBusVariant value;
    properties.beginStructure();
    properties >> name >> value;
    properties.endStructure();
    if (name == "PIDs")
      for (uint pid : qdbus_cast<QList<uint>>(value.variant())) pids.push_back(pid);
  }
  properties.endArray();
  Pids.insert(Pids.end(), pids.begin(), pids.end());
  auto cgroup = std::make_unique<TUnitCgroup>(unit.toStdString());
  Moved = cgroup->Made();
  WhyNotMoved = cgroup->Why();
  for (uint pid : pids) Moved = Moved && cgroup->Join(static_cast<pid_t>(pid));
  cgroups_.push_back(std::move(cgroup));
  connection.send(
      message.createReply(QVariant::fromValue(QDBusObjectPath("/org/freedesktop/systemd1/job/1"))));
  return true;
}

}  // namespace kestrix::test
