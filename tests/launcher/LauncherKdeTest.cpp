// The launcher program against the real services of a KDE Plasma session (support/KdeStack.h):
// KWin, whose kglobalaccel keeps the global shortcuts, and the desktop portal with KDE's backend.
// What the portal's answers say is checked against what kglobalaccel really holds.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "launcher/LauncherHome.h"
#include "launcher/ManagerNotice.h"
#include "launcher/NotificationStandIn.h"
#include "platform/AppId.h"
#include "platform/linux/DesktopNotifier.h"
#include "platform/linux/RemoteDesktopKeys.h"
#include "support/KdeStack.h"
#include "support/ScopedEnv.h"
#include "support/UnitCgroup.h"
#include "support/WaylandPrograms.h"

namespace kestrix {
namespace {

constexpr int WaitMs = 15000;

// Qt's key codes, as kglobalaccel keeps them.
constexpr int QtCtrl = 0x04000000, QtAlt = 0x08000000, QtShift = 0x02000000;

QDBusMessage AskKde(const QString& path, const QString& interface, const QString& method,
                    const QList<QVariant>& arguments) {
  QDBusMessage call =
      QDBusMessage::createMethodCall("org.kde.kglobalaccel", path, interface, method);
  call.setArguments(arguments);
  return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

QDBusMessage AskKglobalaccel(const QString& method, const QList<QVariant>& arguments) {
  return AskKde("/kglobalaccel", "org.kde.KGlobalAccel", method, arguments);
}

// The components whose name ends in `suffix`: a session's component is named after the
// application, if known, and the session's token.
QStringList ComponentsEndingIn(const QString& suffix) {
  qDBusRegisterMetaType<QList<QStringList>>();
  const QDBusMessage reply = AskKglobalaccel("allMainComponents", {});
  QStringList names;
  if (reply.type() != QDBusMessage::ReplyMessage) return names;
  for (const QStringList& component : qdbus_cast<QList<QStringList>>(reply.arguments()[0]))
    if (!component.isEmpty() && component[0].endsWith(suffix)) names << component[0];
  return names;
}

// The keys kglobalaccel holds for `action` of `component`.
QList<int> KdeKeys(const QString& component, const QString& action) {
  const QDBusReply<QList<int>> reply =
      AskKglobalaccel("shortcut", {QStringList{component, action, QString(), QString()}});
  QList<int> keys = reply.isValid() ? reply.value() : QList<int>();
  keys.removeAll(0);
  return keys;
}

// Every action of `component` with the keys kglobalaccel holds for it, by its friendly name (the
// description the launcher gave).
std::map<std::string, QList<int>> KdeActions(const QString& component) {
  const QDBusMessage reply =
      AskKglobalaccel("allActionsForComponent", {QStringList{component, "", "", ""}});
  std::map<std::string, QList<int>> actions;
  if (reply.type() != QDBusMessage::ReplyMessage) return actions;
  for (const QStringList& action : qdbus_cast<QList<QStringList>>(reply.arguments()[0]))
    if (action.size() >= 4) actions[action[3].toStdString()] = KdeKeys(component, action[1]);
  return actions;
}

// The status lines of `status` by what the shortcut does: the third field.
std::map<std::string, std::string> StatusStates(const QString& status) {
  std::map<std::string, std::string> states;
  for (const QString& line : status.split('\n')) {
    const QStringList fields = line.split('\t');
    if (fields.size() == 3) states[fields[1].toStdString()] = fields[2].toStdString();
  }
  return states;
}

class LauncherOnKde : public ::testing::Test {
 protected:
  void SetUp() override {
    stack_ = std::make_unique<test::TKdeStack>();
    if (!stack_->Running()) GTEST_SKIP() << "no KDE Plasma stack: " << stack_->Why();
    wayland_ = std::make_unique<test::TEnv>("WAYLAND_DISPLAY", stack_->WaylandDisplay());
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(
        bus.registerObject(NotificationsPath, &notifications, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(NotificationsService));
    home.WriteWorkBank({}, {}, {{3, "third words"}});
    home.WriteOptions({"work"});
  }
  void TearDown() override {
    if (launcher.state() != QProcess::NotRunning) {
      launcher.terminate();
      if (!launcher.waitForFinished(5000)) launcher.kill();
      launcher.waitForFinished(5000);
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(NotificationsService);
    bus.unregisterObject(NotificationsPath);
    stack_.reset();
  }
  QProcessEnvironment Env() const {
    QProcessEnvironment env = stack_->Environment();
    env.insert("KESTRIX_HOME", QString::fromStdString(home.Dir.Path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
  }
  void StartLauncher() { StartLauncher(Env()); }
  void StartLauncher(const QProcessEnvironment& env) {
    launcher.setProcessEnvironment(env);
    launcher.setProcessChannelMode(QProcess::ForwardedChannels);
    launcher.start(KESTRIX_PATH, {});
    ASSERT_TRUE(launcher.waitForStarted(5000));
  }
  // `kestrix --status` once the desktop has answered for every shortcut; empty when it did not.
  QString AnsweredStatus() {
    QString status;
    static_cast<void>(QTest::qWaitFor(
        [&] {
          QProcess command;
          command.setProcessEnvironment(Env());
          command.start(KESTRIX_PATH, {"--status"});
          if (!command.waitForFinished(WaitMs) || command.exitCode() != 0) return false;
          status = QString::fromUtf8(command.readAllStandardOutput());
          return status.contains("\theld\n") && !status.contains("asked of the desktop");
        },
        WaitMs));
    return status;
  }
  // The component of the launcher's shortcuts in kglobalaccel, once it is there.
  QString LauncherComponent() {
    QStringList found;
    static_cast<void>(QTest::qWaitFor(
        [&] {
          found = ComponentsEndingIn("kestrix_shortcuts1");
          return !found.isEmpty();
        },
        WaitMs));
    return found.isEmpty() ? QString() : found[0];
  }

  test::TKdeStack& Stack() { return *stack_; }

  test::TLauncherHome home;
  TNotificationService notifications;
  QProcess launcher;

 private:
  std::unique_ptr<test::TKdeStack> stack_;
  std::unique_ptr<test::TEnv> wayland_;
};

// The portal of KDE Plasma 5.27 binds what the session was made with: the launcher's shortcuts
// reach kglobalaccel with their stored keys, and --status calls held exactly those kglobalaccel
// holds with keys.
TEST_F(LauncherOnKde, ShortcutsReachKglobalaccelWithTheirKeysAndStatusSaysSo) {
  StartLauncher();
  const QString component = LauncherComponent();
  ASSERT_FALSE(component.isEmpty()) << "no component of the launcher in kglobalaccel";
  const std::pair<const char*, int> expected[] = {
      {"paste-menu", QtCtrl | QtAlt | 'Q'},
      {"copy-menu", QtCtrl | QtAlt | 'W'},
      {"copy-empty", QtCtrl | QtAlt | 'E'},
      {"card", QtCtrl | QtAlt | 'P'},
      {"banks", QtCtrl | QtAlt | 'B'},
      {"paste-3", QtCtrl | QtAlt | '3'},
      {"copy-5", QtCtrl | QtAlt | QtShift | '5'},
  };
  for (const auto& [action, key] : expected) {
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return KdeKeys(component, action) == QList<int>{key}; }, WaitMs))
        << action << " holds " << KdeKeys(component, action).size() << " keys";
  }

  const std::map<std::string, std::string> states = StatusStates(AnsweredStatus());
  const std::map<std::string, QList<int>> held = KdeActions(component);
  ASSERT_GE(states.size(), 25u);
  for (const auto& [description, state] : states) {
    const auto kept = held.find(description);
    EXPECT_EQ(state == "held", kept != held.end() && !kept->second.isEmpty())
        << description << ": " << state;
  }
  EXPECT_TRUE(notifications.Bodies.empty()) << notifications.Bodies.front();
}

// A changed list of shortcuts is bound in a session of its own, whose component in kglobalaccel is
// another: what the earlier session left there is let go, so that its keys are free for the new
// session and the shortcuts no longer asked for hold no keys.
TEST_F(LauncherOnKde, ShortcutsBoundAnewLeaveNothingOfTheEarlierSessionInKglobalaccel) {
  StartLauncher();
  const QString first = LauncherComponent();
  ASSERT_FALSE(first.isEmpty());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return KdeKeys(first, "paste-3") == QList<int>{QtCtrl | QtAlt | '3'}; }, WaitMs));

  home.Options.DigitShortcuts = 0;
  home.WriteOptions({"work"});
  ASSERT_TRUE(test::PostNotice(lmClosed));
  QStringList second;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        second = ComponentsEndingIn("kestrix_shortcuts2");
        return !second.isEmpty() &&
               KdeKeys(second[0], "paste-menu") == QList<int>{QtCtrl | QtAlt | 'Q'};
      },
      WaitMs))
      << "the new session did not get Ctrl+Alt+Q";
  EXPECT_TRUE(KdeKeys(first, "paste-3").isEmpty());
  EXPECT_TRUE(KdeKeys(first, "paste-menu").isEmpty());
  const std::map<std::string, std::string> states = StatusStates(AnsweredStatus());
  EXPECT_EQ(states.at("Paste menu"), "held");
  EXPECT_EQ(states.count("Paste clipboard 3"), 0u);
  EXPECT_TRUE(notifications.Bodies.empty()) << notifications.Bodies.front();
}

// Started in a unit of its application, as Plasma starts an autostarted program, the launcher is
// known to the portal (1.16, which has no registry) by its id: kglobalaccel keeps its shortcuts
// under the application.
TEST_F(LauncherOnKde, InAUnitOfItsApplicationTheLauncherIsKnownByItsId) {
  const test::TUnitCgroup unit("app-" + std::string(KestrixAppId) + "-" +
                               std::to_string(::getpid()) + ".scope");
  if (!unit.Made()) GTEST_SKIP() << unit.Why();
  launcher.setChildProcessModifier([&unit] { unit.Join(); });
  StartLauncher();
  const QString component = LauncherComponent();
  EXPECT_EQ(component, QString(KestrixAppId) + "kestrix_shortcuts1");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return KdeKeys(component, "paste-menu") == QList<int>{QtCtrl | QtAlt | 'Q'}; },
      WaitMs));
  EXPECT_EQ(StatusStates(AnsweredStatus())["Paste menu"], "held");
  // Out of the cgroup before it is removed.
  launcher.terminate();
  ASSERT_TRUE(launcher.waitForFinished(5000));
}

// A key another component holds already is not the launcher's, whatever the portal's answer
// says: --status names it taken, and one notification names it with its command.
TEST_F(LauncherOnKde, AKeyTakenBeforehandIsReportedAsTaken) {
  const QStringList other{"othertool", "grab-w", "Other tool", "Grab W"};
  const int ctrlAltW = QtCtrl | QtAlt | 'W';
  AskKglobalaccel("doRegister", {other});
  // Present, and no keys loaded from elsewhere.
  AskKglobalaccel("setShortcut", {other, QVariant::fromValue(QList<int>{ctrlAltW}), 2u | 4u});
  ASSERT_EQ(KdeKeys("othertool", "grab-w"), QList<int>{ctrlAltW});

  StartLauncher();
  const QString component = LauncherComponent();
  ASSERT_FALSE(component.isEmpty());
  const std::map<std::string, std::string> states = StatusStates(AnsweredStatus());
  EXPECT_EQ(states.at("Copy menu"), "not bound by the desktop: taken by another program");
  EXPECT_EQ(states.at("Paste menu"), "held");
  EXPECT_TRUE(KdeKeys(component, "copy-menu").isEmpty());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return std::find(notifications.Bodies.begin(), notifications.Bodies.end(),
                         "The desktop did not bind the shortcut Ctrl+Alt+W (taken by another "
                         "program). Bind \"kestrix --menu copy\" to keys in the desktop's own "
                         "keyboard settings instead.") != notifications.Bodies.end();
      },
      WaitMs))
      << (notifications.Bodies.empty() ? "no notification" : notifications.Bodies.front());
}

// A shortcut invoked through kglobalaccel reaches the launcher as the portal's Activated: the
// paste puts clipboard 3 on the desktop's clipboard.
TEST_F(LauncherOnKde, AShortcutInvokedThroughKglobalaccelMakesTheLauncherAct) {
  ASSERT_TRUE(test::WlCopy("before"));
  StartLauncher();
  const QString component = LauncherComponent();
  ASSERT_FALSE(component.isEmpty());
  ASSERT_FALSE(AnsweredStatus().isEmpty());
  const QDBusReply<QDBusObjectPath> path = AskKglobalaccel("getComponent", {component});
  ASSERT_TRUE(path.isValid());
  AskKde(path.value().path(), "org.kde.kglobalaccel.Component", "invokeShortcut", {"paste-3"});
  EXPECT_TRUE(QTest::qWaitFor([] { return test::WlPaste("text/plain") == "third words"; }, WaitMs))
      << test::WlPaste("text/plain").toStdString();
}

// KDE's remote desktop portal types the launcher's Ctrl+V into the focused program on KWin, its
// keys in the order sent: the portal passes each on from a worker thread of its own.
TEST_F(LauncherOnKde, TheRemoteDesktopPortalTypesCtrlVIntoTheFocusedProgram) {
  QProcess client;
  client.setProcessEnvironment(Env());
  client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  client.start(WAYLAND_KEY_CLIENT_PATH, {});
  std::string said;
  auto says = [&](const std::string& line) {
    return QTest::qWaitFor(
        [&] {
          said += client.readAll().toStdString();
          return said.find(line + "\n") != std::string::npos;
        },
        WaitMs);
  };
  ASSERT_TRUE(says("focused")) << said;
  ASSERT_TRUE(test::WlCopy("typed by the portal"));
  const test::TEnv config("XDG_CONFIG_HOME", home.Dir / "config");
  TRemoteDesktopKeys keys(TRemoteDesktopKeys::DefaultTokenFile());
  ASSERT_TRUE(keys.Prepare()) << "the portal did not grant a remote desktop session";
  keys.SendCtrlKey('v');
  EXPECT_TRUE(says("pasted typed by the portal")) << said;
  client.kill();
  client.waitForFinished(5000);
}

// The paste menu's window sits in the middle of the output at its own small size where KWin
// places it.
TEST_F(LauncherOnKde, TheMenuWindowSitsSmallInTheMiddle) {
  // The launcher's windows on KWin itself, not on the tests' offscreen platform.
  QProcessEnvironment env = Env();
  env.insert("QT_QPA_PLATFORM", "wayland");
  StartLauncher(env);
  ASSERT_FALSE(AnsweredStatus().isEmpty());
  QProcess menu;
  menu.setProcessEnvironment(Env());
  menu.setProcessChannelMode(QProcess::MergedChannels);
  menu.start(KESTRIX_PATH, {"--menu", "paste"});
  test::TKWinWindow shown;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (const test::TKWinWindow& window : Stack().Windows())
          if (window.Caption == "Kestrix") shown = window;
        return !shown.Caption.empty();
      },
      WaitMs))
      << "no menu window in KWin: " << menu.readAll().toStdString();
  EXPECT_FALSE(shown.Frame.isEmpty());
  EXPECT_LT(shown.Frame.width(), shown.Output.width() / 2);
  EXPECT_LT(shown.Frame.height(), shown.Output.height() / 2);
  EXPECT_LE((shown.Frame.center() - shown.Output.center()).manhattanLength(), 4)
      << "menu at " << shown.Frame.x() << "," << shown.Frame.y() << " " << shown.Frame.width()
      << "x" << shown.Frame.height() << " on " << shown.Output.width() << "x"
      << shown.Output.height();
  launcher.terminate();
  menu.waitForFinished(WaitMs);
}

}  // namespace
}  // namespace kestrix
