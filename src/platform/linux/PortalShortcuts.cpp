#include "platform/linux/PortalShortcuts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QKeySequence>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

#include "platform/linux/PortalRequest.h"
#include "platform/linux/PortalShortcutList.h"
#include "platform/wayland/ShortcutTrigger.h"

namespace kestrix {

namespace {

constexpr char ShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char SessionTokenStem[] = "kestrix_shortcuts";
constexpr char KdeShortcutsService[] = "org.kde.kglobalaccel";
constexpr char KdeShortcutsPath[] = "/kglobalaccel";
constexpr char KdeShortcutsInterface[] = "org.kde.KGlobalAccel";

QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

bool SameShortcuts(const std::vector<TShortcutRequest>& a, const std::vector<TShortcutRequest>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Id != b[i].Id || !(a[i].Key == b[i].Key)) return false;
  return true;
}

bool KdeShortcutsRun() {
  QDBusConnectionInterface* bus = Bus().interface();
  return bus && bus->isServiceRegistered(KdeShortcutsService);
}

QDBusMessage AskKde(const char* method, const QList<QVariant>& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(KdeShortcutsService, KdeShortcutsPath,
                                                     KdeShortcutsInterface, method);
  call.setArguments(arguments);
  return Bus().call(call, QDBus::Block, 5000);
}

template <typename T>
T KdeAnswer(const char* method, const QList<QVariant>& arguments) {
  const QDBusReply<T> reply = AskKde(method, arguments);
  return reply.isValid() ? reply.value() : T();
}

// KDE's portal names the component of a session after the application and the session's token,
// the token alone when it knows no application. "" when `component` is no session of ours.
QString OurSessionToken(const QString& component) {
  static const QRegularExpression ours(QString("(%1\\d+)$").arg(SessionTokenStem));
  const QRegularExpressionMatch match = ours.match(component);
  return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

void RegisterPortalShortcutList() {
  static const bool registered = [] {
    qDBusRegisterMetaType<TPortalShortcut>();
    qDBusRegisterMetaType<TPortalShortcutList>();
    // KDE's shortcut service lists its components and their actions so.
    qDBusRegisterMetaType<QList<QStringList>>();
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
  if (refused_ || creating_ || binding_) return;  // their answers sync again
  if (!session_.isEmpty() && SameShortcuts(shortcuts_, bound_)) return;
  // A desktop may bind what the session was made with and nothing else (KDE Plasma 5.27): a list
  // that changed while the session was being made gets a session of its own too.
  if (!session_.isEmpty() && bound_.empty() && SameShortcuts(shortcuts_, created_)) {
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
  granted_.clear();
  answered_ = false;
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

TPortalShortcutList TPortalShortcuts::PortalList(
    const std::vector<TShortcutRequest>& shortcuts) const {
  TPortalShortcutList list;
  for (const TShortcutRequest& shortcut : shortcuts) {
    QVariantMap properties{{"description", QString::fromStdString(shortcut.Description)}};
    const std::string trigger = ShortcutTriggerText(shortcut.Key);
    if (!trigger.empty()) properties["preferred_trigger"] = QString::fromStdString(trigger);
    list.append({QString::fromStdString(shortcut.Id), properties});
  }
  return list;
}

void TPortalShortcuts::CreateSession() {
  creating_ = true;
  // A name of its own for each session: the one closed before may not be gone yet.
  token_ = QString("%1%2").arg(SessionTokenStem).arg(++sessions_);
  created_ = shortcuts_;
  if (KdeShortcutsRun()) ForgetEarlierKdeBindings();
  CreatePortalSession(this, ShortcutsInterface, token_,
                      [this](const QString& session) {
                        creating_ = false;
                        session_ = session;
                        if (session_.isEmpty()) {
                          Refuse();
                          return;
                        }
                        Sync();
                      },
                      {{"shortcuts", QVariant::fromValue(PortalList(shortcuts_))}});
}

void TPortalShortcuts::Bind() {
  binding_ = true;
  const std::vector<TShortcutRequest> asked = shortcuts_;
  TPortalRequest::Ask(this, ShortcutsInterface, "BindShortcuts",
                      {QVariant::fromValue(QDBusObjectPath(session_)),
                       QVariant::fromValue(PortalList(asked)), QString(), QVariantMap()},
                      [this, asked](unsigned code, const QVariantMap& results) {
                        binding_ = false;
                        if (code != 0) {
                          Refuse();
                          return;
                        }
                        bound_ = asked;
                        answered_ = true;
                        TakeTriggers(results.value("shortcuts"));
                        Sync();  // the list may have changed meanwhile
                        if (SameShortcuts(shortcuts_, bound_) && onBound_) onBound_();
                      });
}

void TPortalShortcuts::TakeTriggers(const QVariant& shortcuts) {
  if (!shortcuts.canConvert<QDBusArgument>()) return;
  const auto list = qdbus_cast<TPortalShortcutList>(shortcuts.value<QDBusArgument>());
  triggers_.clear();
  granted_.clear();
  for (const TPortalShortcut& shortcut : list) {
    granted_.push_back(shortcut.Id.toStdString());
    const QString trigger = shortcut.Properties.value("trigger_description").toString();
    if (!trigger.isEmpty()) triggers_[shortcut.Id.toStdString()] = trigger.toStdString();
  }
}

std::vector<TBinding> TPortalShortcuts::Bindings() const {
  const bool answered = answered_ && SameShortcuts(shortcuts_, bound_);
  const bool kde = answered && !refused_ && KdeShortcutsRun();
  std::vector<TBinding> bindings;
  for (const TShortcutRequest& shortcut : shortcuts_) {
    if (refused_) {
      bindings.push_back(TBinding::Declined);
    } else if (!answered) {
      bindings.push_back(TBinding::Asked);
    } else if (std::find(granted_.begin(), granted_.end(), shortcut.Id) == granted_.end()) {
      bindings.push_back(TBinding::Declined);
    } else {
      bindings.push_back(kde ? KdeBinding(shortcut) : TBinding::Held);
    }
  }
  return bindings;
}

TBinding TPortalShortcuts::KdeBinding(const TShortcutRequest& shortcut) const {
  const QString id = QString::fromStdString(shortcut.Id);
  const QString components[] = {PortalApplicationId + token_, token_};
  for (const QString& component : components) {
    const QList<int> keys =
        KdeAnswer<QList<int>>("shortcut", {QStringList{component, id, QString(), QString()}});
    if (std::any_of(keys.begin(), keys.end(), [](int key) { return key != 0; }))
      return TBinding::Held;
  }
  // The service keeps no keys for a shortcut whose keys another component has.
  const QKeySequence wanted =
      QKeySequence::fromString(QString::fromStdString(ShortcutTriggerText(shortcut.Key)));
  if (wanted.isEmpty()) return TBinding::Declined;
  const QStringList holder = KdeAnswer<QStringList>("action", {wanted[0].toCombined()});
  return !holder.isEmpty() && OurSessionToken(holder[0]) != token_ ? TBinding::Taken
                                                                   : TBinding::Declined;
}

void TPortalShortcuts::ForgetEarlierKdeBindings() const {
  std::vector<std::string> wanted;
  for (const TShortcutRequest& shortcut : shortcuts_) wanted.push_back(shortcut.Id);
  const QDBusMessage components = AskKde("allMainComponents", {});
  if (components.type() != QDBusMessage::ReplyMessage || components.arguments().isEmpty()) return;
  const auto list = qdbus_cast<QList<QStringList>>(components.arguments()[0]);
  for (const QStringList& component : list) {
    if (component.isEmpty()) continue;
    const QString token = OurSessionToken(component[0]);
    if (token.isEmpty()) continue;
    const QDBusMessage actions = AskKde(
        "allActionsForComponent", {QStringList{component[0], QString(), QString(), QString()}});
    if (actions.type() != QDBusMessage::ReplyMessage || actions.arguments().isEmpty()) continue;
    for (const QStringList& action : qdbus_cast<QList<QStringList>>(actions.arguments()[0])) {
      if (action.size() < 2) continue;
      // This session's own shortcuts keep the keys the user may have given them.
      if (token == token_ &&
          std::find(wanted.begin(), wanted.end(), action[1].toStdString()) != wanted.end())
        continue;
      QDBusMessage forget = QDBusMessage::createMethodCall(KdeShortcutsService, KdeShortcutsPath,
                                                           KdeShortcutsInterface, "unregister");
      forget << component[0] << action[1];
      Bus().call(forget, QDBus::Block, 5000);
    }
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
