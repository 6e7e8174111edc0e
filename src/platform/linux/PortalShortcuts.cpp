#include "platform/linux/PortalShortcuts.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QTimer>

#include "platform/linux/PortalRequest.h"
#include "platform/linux/PortalShortcutList.h"
#include "platform/wayland/ShortcutTrigger.h"

namespace kestrix {

namespace {

constexpr char ShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";

QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

}  // namespace

void RegisterPortalShortcutList() {
  static const bool registered = [] {
    qDBusRegisterMetaType<TPortalShortcut>();
    qDBusRegisterMetaType<TPortalShortcutList>();
    return true;
  }();
  (void)registered;
}

TPortalShortcuts::TPortalShortcuts() {
  RegisterPortalShortcutList();
  QDBusConnection bus = Bus();
  bus.connect(PortalService, PortalPath, ShortcutsInterface, "Activated", this,
              SLOT(OnActivated(QDBusMessage)));
  bus.connect(PortalService, PortalPath, ShortcutsInterface, "Deactivated", this,
              SLOT(OnDeactivated(QDBusMessage)));
  bus.connect(PortalService, PortalPath, ShortcutsInterface, "ShortcutsChanged", this,
              SLOT(OnShortcutsChanged(QDBusMessage)));
}

TPortalShortcuts::~TPortalShortcuts() {
  // The session ends with the run; the desktop keeps the bindings for the next one.
  CloseSession();
}

bool TPortalShortcuts::Offered() { return PortalInterfaceVersion(ShortcutsInterface) > 0; }

std::vector<int> TPortalShortcuts::Grab(const std::vector<TShortcutRequest>& shortcuts) {
  shortcuts_ = shortcuts;
  Sync();
  return {};
}

void TPortalShortcuts::Sync() {
  auto same = [](const std::vector<TShortcutRequest>& a, const std::vector<TShortcutRequest>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].Id != b[i].Id || !(a[i].Key == b[i].Key)) return false;
    return true;
  };
  if (refused_ || creating_ || binding_) return;  // their answers sync again
  if (!session_.isEmpty() && same(shortcuts_, bound_)) return;
  if (!session_.isEmpty() && bound_.empty()) {
    Bind();
    return;
  }
  // A portal binds a session's shortcuts once: a changed list gets a session of its own.
  CloseSession();
  CreateSession();
}

void TPortalShortcuts::CloseSession() {
  if (session_.isEmpty()) return;
  Bus().call(QDBusMessage::createMethodCall(PortalService, session_,
                                            "org.freedesktop.portal.Session", "Close"),
             QDBus::NoBlock);
  session_.clear();
  bound_.clear();
  triggers_.clear();
}

std::string TPortalShortcuts::Trigger(int index) const {
  if (index < 0 || index >= static_cast<int>(shortcuts_.size())) return {};
  const auto found = triggers_.find(shortcuts_[static_cast<std::size_t>(index)].Id);
  return found == triggers_.end() ? std::string() : found->second;
}

void TPortalShortcuts::SetOnActivated(std::function<void(int)> onActivated) {
  onActivated_ = std::move(onActivated);
}

void TPortalShortcuts::WaitForRelease(int timeoutMs) {
  if (pressed_.isEmpty()) return;
  QEventLoop loop;
  QTimer tick;
  connect(&tick, &QTimer::timeout, &loop, [&] {
    if (pressed_.isEmpty()) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  tick.start(5);
  loop.exec();
  pressed_.clear();  // a release never reported is not waited for again
}

void TPortalShortcuts::CreateSession() {
  creating_ = true;
  // A name of its own for each session: the one closed before may not be gone yet.
  CreatePortalSession(this, ShortcutsInterface, QString("kestrix_shortcuts%1").arg(++sessions_),
                      [this](const QString& session) {
                        creating_ = false;
                        session_ = session;
                        if (session_.isEmpty()) {
                          Refuse();
                          return;
                        }
                        Sync();
                      });
}

void TPortalShortcuts::Bind() {
  binding_ = true;
  const std::vector<TShortcutRequest> asked = shortcuts_;
  TPortalShortcutList list;
  for (const TShortcutRequest& shortcut : asked) {
    QVariantMap properties{{"description", QString::fromStdString(shortcut.Description)}};
    const std::string trigger = ShortcutTriggerText(shortcut.Key);
    if (!trigger.empty()) properties["preferred_trigger"] = QString::fromStdString(trigger);
    list.append({QString::fromStdString(shortcut.Id), properties});
  }
  TPortalRequest::Ask(this, ShortcutsInterface, "BindShortcuts",
                      {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(list),
                       QString(), QVariantMap()},
                      [this, asked](unsigned code, const QVariantMap& results) {
                        binding_ = false;
                        if (code != 0) {
                          Refuse();
                          return;
                        }
                        bound_ = asked;
                        TakeTriggers(results.value("shortcuts"));
                        Sync();  // the list may have changed meanwhile
                      });
}

void TPortalShortcuts::TakeTriggers(const QVariant& shortcuts) {
  if (!shortcuts.canConvert<QDBusArgument>()) return;
  const auto list = qdbus_cast<TPortalShortcutList>(shortcuts.value<QDBusArgument>());
  triggers_.clear();
  for (const TPortalShortcut& shortcut : list) {
    const QString trigger = shortcut.Properties.value("trigger_description").toString();
    if (!trigger.isEmpty()) triggers_[shortcut.Id.toStdString()] = trigger.toStdString();
  }
}

void TPortalShortcuts::Refuse() {
  creating_ = binding_ = false;
  if (refused_) return;
  refused_ = true;
  if (onRefused_) onRefused_();
}

int TPortalShortcuts::IndexOf(const QString& id) const {
  for (std::size_t i = 0; i < shortcuts_.size(); ++i)
    if (QString::fromStdString(shortcuts_[i].Id) == id) return static_cast<int>(i);
  return -1;
}

void TPortalShortcuts::OnActivated(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2 || PortalHandleText(arguments[0]) != session_ || refused_) return;
  const QString id = arguments[1].toString();
  const int index = IndexOf(id);
  if (index < 0 || busy_) return;
  pressed_ = id;
  if (onActivated_) onActivated_(index);
}

void TPortalShortcuts::OnDeactivated(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2 || PortalHandleText(arguments[0]) != session_) return;
  if (arguments[1].toString() == pressed_) pressed_.clear();
}

void TPortalShortcuts::OnShortcutsChanged(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2 || PortalHandleText(arguments[0]) != session_) return;
  TakeTriggers(arguments[1]);
}

}  // namespace kestrix
