#include "platform/linux/AppScope.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QRegularExpression>

#include <unistd.h>

#include <cctype>
#include <fstream>

#include "platform/linux/PortalRequest.h"

namespace kestrix::systemd {

// A unit's property as StartTransientUnit takes them, (sv); and the auxiliary units, (sa(sv)).
struct TUnitProperty {
  QString Name;
  QDBusVariant Value;
};
using TUnitProperties = QList<TUnitProperty>;
struct TAuxUnit {
  QString Name;
  TUnitProperties Properties;
};
using TAuxUnits = QList<TAuxUnit>;

QDBusArgument& operator<<(QDBusArgument& argument, const TUnitProperty& property) {
  argument.beginStructure();
  argument << property.Name << property.Value;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, TUnitProperty& property) {
  argument.beginStructure();
  argument >> property.Name >> property.Value;
  argument.endStructure();
  return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const TAuxUnit& unit) {
  argument.beginStructure();
  argument << unit.Name << unit.Properties;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, TAuxUnit& unit) {
  argument.beginStructure();
  argument >> unit.Name >> unit.Properties;
  argument.endStructure();
  return argument;
}

}  // namespace kestrix::systemd

Q_DECLARE_METATYPE(kestrix::systemd::TUnitProperty)
Q_DECLARE_METATYPE(kestrix::systemd::TAuxUnit)

namespace kestrix {

namespace {

using namespace systemd;

constexpr char Systemd[] = "org.freedesktop.systemd1";
constexpr char SystemdPath[] = "/org/freedesktop/systemd1";
constexpr char SystemdManager[] = "org.freedesktop.systemd1.Manager";
constexpr int JobWaitMs = 2000;

QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

std::string Unescaped(const std::string& name) {
  std::string text;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      text += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      text += name[i];
    }
  }
  return text;
}

bool PortalHasRegistry() {
  // Introspected, not asked through an interface of the portal: any question of ours makes the
  // portal look up our application, once for the connection.
  QDBusMessage introspect = QDBusMessage::createMethodCall(
      PortalService, PortalPath, "org.freedesktop.DBus.Introspectable", "Introspect");
  const QDBusMessage reply = Bus().call(introspect, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments()[0].toString().contains("org.freedesktop.host.portal.Registry");
}

bool MoveIntoScope(const QString& unit) {
  qDBusRegisterMetaType<TUnitProperty>();
  qDBusRegisterMetaType<TUnitProperties>();
  qDBusRegisterMetaType<TAuxUnit>();
  qDBusRegisterMetaType<TAuxUnits>();
  QDBusMessage call =
      QDBusMessage::createMethodCall(Systemd, SystemdPath, SystemdManager, "StartTransientUnit");
  const TUnitProperties properties{
      {"PIDs", QDBusVariant(QVariant::fromValue(QList<uint>{static_cast<uint>(::getpid())}))}};
  call << unit << QString("fail") << QVariant::fromValue(properties)
       << QVariant::fromValue(TAuxUnits());
  const QDBusMessage reply = Bus().call(call, QDBus::Block, JobWaitMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return false;
  // The move is done when the job is; seen here as this process's own cgroup.
  for (int waited = 0; waited < JobWaitMs; waited += 10) {
    if (OwnCgroupPath().ends_with("/" + unit.toStdString())) return true;
    ::usleep(10000);
  }
  return false;
}

}  // namespace

std::string UnitApplication(const std::string& cgroupPath) {
  const std::string unit = cgroupPath.substr(cgroupPath.rfind('/') + 1);
  // Whole-name matches, as systemd's own naming rules for application units read.
  static const QRegularExpression service(QRegularExpression::anchoredPattern(
      QStringLiteral(R"(app-(?:[[:alnum:]]+-)?(.+?)(?:@.*)?\.service)")));
  static const QRegularExpression scope(QRegularExpression::anchoredPattern(
      QStringLiteral(R"(app-(?:[[:alnum:]]+-)?(.+?)-[[:alnum:]]*\.scope)")));
  const QString name = QString::fromStdString(unit);
  for (const QRegularExpression* pattern : {&service, &scope}) {
    const QRegularExpressionMatch match = pattern->match(name);
    if (match.hasMatch()) return Unescaped(match.captured(1).toStdString());
  }
  return {};
}

std::string OwnCgroupPath() {
  std::ifstream in("/proc/self/cgroup");
  std::string line, named;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) == 0 && line.size() > 4) return line.substr(3);
    if (line.find(":name=systemd:") != std::string::npos)
      named = line.substr(line.find(":name=systemd:") + 14);
  }
  return named;
}

TAppIdentity MakeKnownToPortals(const char* appId) {
  if (PortalHasRegistry()) {
    RegisterWithPortal(appId);
    return TAppIdentity::Registered;
  }
  if (UnitApplication(OwnCgroupPath()) == appId) return TAppIdentity::InOwnUnit;
  QDBusConnectionInterface* bus = Bus().interface();
  if (!bus || !bus->isServiceRegistered(Systemd)) return TAppIdentity::Unknown;
  const QString unit = QString("app-%1-%2.scope").arg(appId).arg(::getpid());
  return MoveIntoScope(unit) ? TAppIdentity::Scoped : TAppIdentity::Unknown;
}

}  // namespace kestrix
