// The launcher program in a Wayland session of a headless sway, no X display: the compositor's
// virtual keyboard types its keys and data-control carries the clipboard. The focused program is
// wayland_key_client, which copies its selection on Ctrl+C and tells what Ctrl+V pasted; the
// notifications go to a stand-in service of this test on the session bus.
#include <QApplication>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QStandardPaths>
#include <QTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/AppId.h"
#include "platform/linux/AppScope.h"
#include "platform/linux/DesktopNotifier.h"
#include "launcher/Launcher.h"
#include "platform/linux/DesktopServices.h"
#include "launcher/LauncherHome.h"
#include "launcher/ManagerNotice.h"
#include "launcher/MenuWindow.h"
#include "launcher/NotificationStandIn.h"
#include "platform/ClipTransfer.h"
#include "support/HeadlessCompositor.h"
#include "support/HostileOwners.h"
#include "support/ScopedEnv.h"
#include "support/WaylandPrograms.h"
#include "support/TestPortal.h"
#include "platform/wayland/DataControlSelectionWatch.h"
#include "platform/wayland/ShortcutTrigger.h"
#include "platform/wayland/ToplevelFocus.h"
#include "platform/wayland/VirtualKeyboard.h"

namespace kestrix {
namespace {

constexpr int WaitMs = 10000;

using test::StoredText;

// The environment of a launcher of `home` on the test's sway: the compositor's socket named by
// its whole path, so that the runtime folder, which holds the one-instance lock, is the home's.
QProcessEnvironment LauncherEnvironment(const test::TLauncherHome& home) {
  const test::THeadlessCompositor& sway = *test::SessionSway();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KESTRIX_HOME", QString::fromStdString(home.Dir.Path()));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.Dir.Path()));
  env.insert("WAYLAND_DISPLAY", QString::fromStdString(sway.RuntimeDir() + "/" + sway.Socket()));
  env.insert("XDG_SESSION_TYPE", "wayland");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("DISPLAY");
  return env;
}

// wayland_key_client, its output gathered line by line; killed with the object.
class TKeyClient {
 public:
  explicit TKeyClient(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(WAYLAND_KEY_CLIENT_PATH, arguments);
  }
  ~TKeyClient() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  // True once the client has said `line`; lines said before count.
  bool Said(const std::string& line, int timeoutMs = WaitMs) {
    return QTest::qWaitFor(
        [&] {
          while (process_.canReadLine())
            lines_.push_back(process_.readLine().trimmed().toStdString());
          return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
        },
        timeoutMs);
  }
  // How often the client has said `line` so far.
  int Times(const std::string& line) {
    while (process_.canReadLine()) lines_.push_back(process_.readLine().trimmed().toStdString());
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
  }
  std::string Lines() const {
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }

 private:
  QProcess process_;
  std::vector<std::string> lines_;
};

// kestrix with a command, run to its end while this test keeps answering on the bus.
int RunKestrix(const QProcessEnvironment& env, const QStringList& arguments,
               QString* output = nullptr) {
  QProcess command;
  command.setProcessEnvironment(env);
  command.setProcessChannelMode(output ? QProcess::ForwardedErrorChannel
                                       : QProcess::ForwardedChannels);
  command.start(KESTRIX_PATH, arguments);
  if (!command.waitForStarted(5000)) return -1;
  if (!QTest::qWaitFor([&] { return command.state() == QProcess::NotRunning; }, WaitMs)) return -1;
  if (output) *output = QString::fromUtf8(command.readAllStandardOutput());
  return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
}

// Once the launcher just started answers on the bus: a command sent before it holds the lock
// would become the launcher itself.
bool Serving(const QProcessEnvironment& env) {
  QString status;
  return QTest::qWaitFor([&] { return RunKestrix(env, {"--status"}, &status) == 0; }, WaitMs);
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Shown(const TNotificationService& notifications, const std::string& body) {
  return QTest::qWaitFor(
      [&] {
        return std::find(notifications.Bodies.begin(), notifications.Bodies.end(), body) !=
               notifications.Bodies.end();
      },
      WaitMs);
}

// The keys as a desktop's shortcut service reads them: modifiers, then the key's symbol name.
TEST(ShortcutTrigger, ModifiersThenTheKeysName) {
  constexpr std::uint16_t CtrlAlt = xmControl | xmMod1;
  const std::pair<TKeyCombination, const char*> cases[] = {
      {{'q', CtrlAlt}, "CTRL+ALT+q"},
      {{'5', CtrlAlt | xmShift}, "CTRL+ALT+SHIFT+5"},
      {{0xffc2, xmControl | xmShift}, "CTRL+SHIFT+F5"},
      {{0xff0d, xmMod1}, "ALT+Return"},
  };
  for (const auto& [key, text] : cases) EXPECT_EQ(ShortcutTriggerText(key), text) << text;
}

// The application of a systemd unit, as a portal without the registry reads it from the caller's
// cgroup path: the forms desktops and systemd give, escapes undone; no application elsewhere.
TEST(UnitApplication, AsThePortalReadsItFromTheCgroupPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/user.slice/user-0.slice/user@0.service/app.slice/app-com.orvendel.Kestrix-42.scope",
       "com.orvendel.Kestrix"},
      {"/user.slice/user-1000.slice/user@1000.service/app.slice/"
       "app-gnome-org.gnome.Evolution\\x2dalarm\\x2dnotify-2437.scope",
       "org.gnome.Evolution-alarm-notify"},
      {"/app.slice/app-com.orvendel.Kestrix@autostart.service", "com.orvendel.Kestrix"},
      {"/app.slice/app-org.kde.konsole.service", "org.kde.konsole"},
      {"/app.slice/app-kestrix\\x2dmanager-7.scope", "kestrix-manager"},
      {"/user.slice/user-0.slice/session-3.scope", ""},
      {"/", ""},
      {"", ""},
  };
  for (const auto& [path, application] : cases)
    EXPECT_EQ(UnitApplication(path), application) << path;
}

class LauncherOnWayland : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::SessionSway() || !test::SessionSway()->Running())
      GTEST_SKIP() << (test::SessionSway() ? test::SessionSway()->Why() : "no compositor");
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
      GTEST_SKIP() << "needs a session bus: run under dbus-run-session";
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
    ASSERT_TRUE(
        bus_->registerObject(NotificationsPath, &notifications, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus_->registerService(NotificationsService));
    home.WriteWorkBank({}, {}, {{3, "third words"}});
    home.WriteOptions({"work"});
  }
  void TearDown() override {
    if (launcher.state() != QProcess::NotRunning) {
      launcher.terminate();
      if (!launcher.waitForFinished(5000)) launcher.kill();
      launcher.waitForFinished(5000);
    }
    if (bus_) {
      bus_->unregisterService(NotificationsService);
      bus_->unregisterObject(NotificationsPath);
    }
  }
  void StartLauncher() { StartLauncher(LauncherEnvironment(home)); }
  void StartLauncher(const QProcessEnvironment& env) {
    launcher.setProcessEnvironment(env);
    launcher.setProcessChannelMode(QProcess::ForwardedChannels);
    launcher.start(KESTRIX_PATH, {});
    ASSERT_TRUE(launcher.waitForStarted(5000));
  }

  test::TLauncherHome home;
  TNotificationService notifications;
  QProcess launcher;

 private:
  std::unique_ptr<QDBusConnection> bus_;
};

TEST_F(LauncherOnWayland, CommandsPasteIntoAndCopyFromTheFocusedProgram) {
  // A program with nothing selected has the window; the seat gets a keyboard, and the window the
  // keyboard's focus, once the launcher has made its virtual one.
  auto plain = std::make_unique<TKeyClient>(QStringList{});
  ASSERT_TRUE(plain->Said("mapped")) << plain->Lines();
  StartLauncher();
  ASSERT_TRUE(plain->Said("focused")) << plain->Lines();
  const QProcessEnvironment env = LauncherEnvironment(home);

  EXPECT_EQ(RunKestrix(env, {"--paste", "3"}), 0);
  EXPECT_TRUE(plain->Said("pasted third words")) << plain->Lines();

  // Ctrl+C reaches the program, which takes no clipboard: nothing is stored, and the notice
  // says why.
  EXPECT_EQ(RunKestrix(env, {"--copy", "6"}), 0);
  EXPECT_TRUE(plain->Said("nothing selected")) << plain->Lines();
  EXPECT_TRUE(Shown(notifications, "Nothing was copied: the program had nothing selected."));
  EXPECT_FALSE(std::filesystem::exists(home.Clip("work", 6)));

  // A program with a selection takes the window and the focus.
  plain.reset();
  TKeyClient chosen({"chosen words"});
  ASSERT_TRUE(chosen.Said("focused")) << chosen.Lines();
  EXPECT_EQ(RunKestrix(env, {"--copy", "5"}), 0);
  EXPECT_TRUE(chosen.Said("copied")) << chosen.Lines();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return StoredText(home.Clip("work", 5)) == "chosen words"; }, WaitMs))
      << StoredText(home.Clip("work", 5));
  EXPECT_TRUE(Shown(notifications, "Copied into clipboard 5 of work"));

  // What it copied is pasted back into it from clipboard 5.
  EXPECT_EQ(RunKestrix(env, {"--paste", "5"}), 0);
  EXPECT_TRUE(chosen.Said("pasted chosen words")) << chosen.Lines();
}

// Where the desktop offers the GlobalShortcuts portal, the launcher binds every shortcut there,
// under its name, with what it does and its stored keys as the keys it would like; the keys the
// desktop chose are the ones it names, and the stored ones stay in "options.dat".
TEST_F(LauncherOnWayland, PortalShortcutsAreBoundWithTheStoredKeysAndRunTheirActions) {
  test::TTestPortal portal;
  portal.DesktopTriggers["paste-menu"] = "LOGO+v";
  ASSERT_TRUE(portal.Register());
  const std::vector<std::uint8_t> options = FileBytes(home.Dir / "options.dat");
  TKeyClient client(QStringList{});
  ASSERT_TRUE(client.Said("mapped")) << client.Lines();
  StartLauncher();
  ASSERT_TRUE(client.Said("focused")) << client.Lines();
  ASSERT_TRUE(QTest::qWaitFor([&] { return portal.Binds == 1; }, WaitMs));
  EXPECT_EQ(portal.Sessions, 1);
  // The desktop keeps the shortcuts under the manager's application, told before anything else.
  EXPECT_EQ(portal.RegisteredAppId, KestrixAppId);
  EXPECT_FALSE(portal.AskedBeforeRegistering);

  // The five of the options, the history menu's, and twenty digit shortcuts, listed when the
  // session is made too: a desktop may bind only those (KDE Plasma 5.27).
  ASSERT_EQ(portal.Bound.size(), 26);
  ASSERT_EQ(portal.Created.size(), portal.Bound.size());
  for (int i = 0; i < portal.Bound.size(); ++i) {
    EXPECT_EQ(portal.Created[i].Id, portal.Bound[i].Id);
    EXPECT_EQ(portal.Created[i].Properties, portal.Bound[i].Properties) << i;
  }
  struct TExpected {
    const char* Id;
    const char* Description;
    const char* Trigger;
  };
  const TExpected expected[] = {
      {"paste-menu", "Paste menu", "CTRL+ALT+q"},
      {"copy-menu", "Copy menu", "CTRL+ALT+w"},
      {"copy-empty", "Copy into the first empty clipboard", "CTRL+ALT+e"},
      {"card", "Personal card menu", "CTRL+ALT+p"},
      {"banks", "Banks menu", "CTRL+ALT+b"},
      {"history-menu", "History menu", "CTRL+ALT+h"},
      {"paste-3", "Paste clipboard 3", "CTRL+ALT+3"},
      {"copy-5", "Copy into clipboard 5", "CTRL+ALT+SHIFT+5"},
  };
  for (const TExpected& e : expected) {
    const auto found = std::find_if(portal.Bound.begin(), portal.Bound.end(),
                                    [&](const TPortalShortcut& s) { return s.Id == e.Id; });
    ASSERT_NE(found, portal.Bound.end()) << e.Id;
    EXPECT_EQ(found->Properties.value("description").toString().toStdString(), e.Description)
        << e.Id;
    EXPECT_EQ(found->Properties.value("preferred_trigger").toString().toStdString(), e.Trigger)
        << e.Id;
  }

  const QProcessEnvironment env = LauncherEnvironment(home);
  // The desktop's answer comes after its dialog: the keys it chose are named from then on.
  QString status;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return RunKestrix(env, {"--status"}, &status) == 0 &&
               status.contains("LOGO+v\tPaste menu\theld\n");
      },
      WaitMs))
      << status.toStdString();
  EXPECT_TRUE(status.contains("CTRL+ALT+3\tPaste clipboard 3\theld\n")) << status.toStdString();

  portal.Press("paste-3");
  EXPECT_TRUE(client.Said("pasted third words")) << client.Lines();
  EXPECT_EQ(FileBytes(home.Dir / "options.dat"), options);
  EXPECT_TRUE(notifications.Bodies.empty()) << notifications.Bodies.front();

  // The manager turned the digit shortcuts off and closed: the five and the history menu's are
  // bound anew, in a session of their own; a digit shortcut no longer bound does nothing.
  home.Options.DigitShortcuts = 0;
  home.WriteOptions({"work"});
  ASSERT_TRUE(test::PostNotice(lmClosed));
  ASSERT_TRUE(QTest::qWaitFor([&] { return portal.Binds == 2; }, WaitMs));
  EXPECT_EQ(portal.Sessions, 2);
  EXPECT_EQ(portal.Bound.size(), 6);
  EXPECT_EQ(portal.Created.size(), 6);
  portal.Press("paste-3");
  QTest::qWait(300);
  EXPECT_EQ(client.Times("pasted third words"), 1) << client.Lines();
}

// Shortcuts the desktop's answer leaves out are not held: --status says so, and one notification
// names them with the commands to bind in the desktop's own settings instead.
TEST_F(LauncherOnWayland, ShortcutsTheDesktopLeftOutAreNamedWithTheirCommands) {
  test::TTestPortal portal;
  portal.Withheld = {"paste-menu", "copy-5", "card"};
  ASSERT_TRUE(portal.Register());
  TKeyClient client(QStringList{});
  ASSERT_TRUE(client.Said("mapped")) << client.Lines();
  StartLauncher();
  EXPECT_TRUE(Shown(notifications,
                    "The desktop did not bind the shortcuts Ctrl+Alt+Q, Ctrl+Alt+P and "
                    "Ctrl+Alt+Shift+5. Bind \"kestrix --menu paste\", \"kestrix --menu card\" and "
                    "\"kestrix --copy 5\" to keys in the desktop's own keyboard settings instead."))
      << (notifications.Bodies.empty() ? "" : notifications.Bodies.front());
  QString status;
  ASSERT_TRUE(Serving(LauncherEnvironment(home)));
  EXPECT_EQ(RunKestrix(LauncherEnvironment(home), {"--status"}, &status), 0);
  for (const char* line :
       {"Ctrl+Alt+Q\tPaste menu\tnot bound by the desktop: declined\n",
        "Ctrl+Alt+Shift+5\tCopy into clipboard 5\tnot bound by the desktop: "
        "declined\n",
        "CTRL+ALT+w\tCopy menu\theld\n", "CTRL+ALT+3\tPaste clipboard 3\theld\n"})
    EXPECT_TRUE(status.contains(line)) << line << "\n" << status.toStdString();
  EXPECT_EQ(notifications.Bodies.size(), 1u);
}

// A portal without the registry of host applications (before 1.18) takes a program's application
// from its systemd unit: the launcher, started in no unit of its own, asks the user's systemd
// manager for a transient scope named for the application, before its first question.
TEST_F(LauncherOnWayland, WithoutThePortalsRegistryTheLauncherMovesIntoAScopeOfItsApplication) {
  test::TTestPortal portal(false);
  ASSERT_TRUE(portal.Register());
  test::TTestSystemd systemd;
  ASSERT_TRUE(systemd.Register());
  StartLauncher();
  ASSERT_TRUE(QTest::qWaitFor([&] { return portal.Binds == 1; }, WaitMs));
  const uint pid = static_cast<uint>(launcher.processId());
  EXPECT_EQ(systemd.Units,
            std::vector<QString>{QString("app-%1-%2.scope").arg(KestrixAppId).arg(pid)});
  EXPECT_EQ(systemd.Pids, std::vector<uint>{pid});
  EXPECT_TRUE(portal.RegisteredAppId.isEmpty());
  const bool moved = systemd.Moved;
  if (moved) {
    EXPECT_EQ(portal.CallerAppId, KestrixAppId) << "the scope was made after the question";
  }
  launcher.terminate();
  ASSERT_TRUE(launcher.waitForFinished(5000));
  if (!moved) GTEST_SKIP() << "the scope's cgroup could not be made: " << systemd.WhyNotMoved;
}

// A user who declines, or a portal that refuses, leaves the desktop's own commands, and one
// notification says so.
TEST_F(LauncherOnWayland, DeclinedPortalShortcutsLeaveTheCommandsWithOneNotice) {
  for (unsigned answer : {1u, 2u}) {
    SCOPED_TRACE(answer);
    test::TTestPortal portal;
    portal.BindAnswer = answer;
    ASSERT_TRUE(portal.Register());
    notifications.Bodies.clear();
    TKeyClient client(QStringList{});
    ASSERT_TRUE(client.Said("mapped")) << client.Lines();
    StartLauncher();
    ASSERT_TRUE(client.Said("focused")) << client.Lines();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications.Bodies.empty(); }, WaitMs));
    EXPECT_NE(notifications.Bodies[0].find("did not grant the launcher its shortcuts"),
              std::string::npos)
        << notifications.Bodies[0];
    EXPECT_NE(notifications.Bodies[0].find("kestrix --paste N"), std::string::npos);

    const QProcessEnvironment env = LauncherEnvironment(home);
    EXPECT_EQ(RunKestrix(env, {"--paste", "3"}), 0);
    EXPECT_TRUE(client.Said("pasted third words")) << client.Lines();
    EXPECT_EQ(notifications.Bodies.size(), 1u);
    launcher.terminate();
    ASSERT_TRUE(launcher.waitForFinished(5000));
  }
}

// Where the compositor lets no program type (GNOME, KDE Plasma), the desktop's remote desktop
// portal types the keys: a session with the keyboard alone, asked for when keys are first needed
// (not at start, where the desktop would announce a remote control session for nothing), granted
// once; the restore token it gives is kept, and the next run hands it back so that the user is
// not asked again.
TEST_F(LauncherOnWayland, TheRemoteDesktopPortalTypesTheKeysAndItsGrantIsKept) {
  test::TTestPortal portal;
  portal.RestoreToken = "first grant";
  ASSERT_TRUE(portal.Register());
  // A Wayland session whose compositor this test does not reach: no virtual keyboard.
  QProcessEnvironment env = LauncherEnvironment(home);
  env.remove("WAYLAND_DISPLAY");
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.Dir / "config"));
  StartLauncher(env);
  ASSERT_TRUE(Serving(env));
  EXPECT_TRUE(portal.DeviceSelections.empty()) << "a remote desktop session asked for at start";
  EXPECT_EQ(RunKestrix(env, {"--paste", "3"}), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return portal.RemoteStarts == 1; }, WaitMs));
  ASSERT_EQ(portal.DeviceSelections.size(), 1u);
  EXPECT_EQ(portal.DeviceSelections[0], (QVariantMap{{"types", 1u}, {"persist_mode", 2u}}))
      << "the keyboard alone, kept until the user takes it back";

  // Granted once the token is kept.
  const std::string tokenFile = home.Dir / "config/kestrix/remote-desktop-token";
  auto kept = [&](const std::string& token) {
    return QTest::qWaitFor(
        [&] {
          std::ifstream in(tokenFile);
          return std::string(std::istreambuf_iterator<char>(in), {}) == token;
        },
        WaitMs);
  };
  ASSERT_TRUE(kept("first grant"));
  const std::vector<std::string> ctrlV = {"65507 down", "118 down", "118 up", "65507 up"};
  // Each answered, so that the launcher waits for none when it is stopped.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return portal.Keys == ctrlV && portal.UnansweredKeys == 0; }, WaitMs))
      << portal.Keys.size();
  EXPECT_EQ(portal.KeysAheadOfAnswers, 0) << "keys sent before the portal answered the one before";
  EXPECT_TRUE(notifications.Bodies.empty() ||
              notifications.Bodies.back().find("Ctrl+V") == std::string::npos)
      << "no request to press the keys by hand";

  launcher.terminate();
  ASSERT_TRUE(launcher.waitForFinished(5000));
  portal.RestoreToken = "second grant";
  StartLauncher(env);
  ASSERT_TRUE(Serving(env));
  EXPECT_EQ(RunKestrix(env, {"--paste", "3"}), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return portal.RemoteStarts == 2; }, WaitMs));
  ASSERT_EQ(portal.DeviceSelections.size(), 2u);
  EXPECT_EQ(portal.DeviceSelections[1].value("restore_token").toString(), "first grant");
  EXPECT_TRUE(kept("second grant")) << "each grant's token replaces the one used";
}

// A user who declines the remote desktop session, asked at the first paste, pastes by hand, told
// so once.
TEST_F(LauncherOnWayland, WithoutAGrantToTypeThePasteIsLeftToTheUser) {
  test::TTestPortal portal;
  portal.DeclineRemoteDesktop = true;
  ASSERT_TRUE(portal.Register());
  QProcessEnvironment env = LauncherEnvironment(home);
  env.remove("WAYLAND_DISPLAY");
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.Dir / "config"));
  StartLauncher(env);
  ASSERT_TRUE(Serving(env));
  EXPECT_EQ(RunKestrix(env, {"--paste", "3"}), 0);
  EXPECT_TRUE(Shown(notifications,
                    "The desktop did not let the launcher type the paste and copy keys: press "
                    "Ctrl+V yourself when a notice says that a clipboard is ready."));
  EXPECT_TRUE(Shown(notifications, "Clipboard 3 is on the clipboard: press Ctrl+V to paste it."));
  EXPECT_EQ(RunKestrix(env, {"--paste", "3"}), 0);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return std::count(notifications.Bodies.begin(), notifications.Bodies.end(),
                          "Clipboard 3 is on the clipboard: press Ctrl+V to paste it.") == 2;
      },
      WaitMs));
  EXPECT_EQ(portal.RemoteStarts, 1) << "asked once";
  EXPECT_TRUE(portal.Keys.empty());
}

// The first node of sway's tree (as `swaymsg -t get_tree` prints it) named `name`, with where it
// sits: "floating" or "tiled", and its rectangle and the output's; empty when there is none.
struct TSwayNode {
  std::string Placing;
  QRect Rect, Output;
};
TSwayNode FindSwayNode(const test::THeadlessCompositor& sway, const QString& name) {
  QProcess query;
  query.start("sh", {"-c", QString::fromStdString("swaymsg -s \"$(ls " + sway.RuntimeDir() +
                                                  "/sway-ipc.*.sock | head -n 1)\" -t get_tree")});
  if (!query.waitForFinished(5000)) return {};
  const QByteArray out = query.readAllStandardOutput();
  const QJsonObject root = QJsonDocument::fromJson(out).object();
  TSwayNode found;
  std::function<bool(const QJsonObject&, const QRect&, const char*)> look =
      [&](const QJsonObject& node, const QRect& output, const char* placing) {
        const auto rect = [](const QJsonObject& r) {
          return QRect(r["x"].toInt(), r["y"].toInt(), r["width"].toInt(), r["height"].toInt());
        };
        const QRect here =
            node["type"].toString() == "output" ? rect(node["rect"].toObject()) : output;
        if (node["name"].toString() == name) {
          found = {placing, rect(node["rect"].toObject()), here};
          return true;
        }
        for (const QJsonValue& child : node["nodes"].toArray())
          if (look(child.toObject(), here, "tiled")) return true;
        for (const QJsonValue& child : node["floating_nodes"].toArray())
          if (look(child.toObject(), here, "floating")) return true;
        return false;
      };
  look(root, {}, "tiled");
  return found;
}

// The paste menu's window floats in the middle of the output at its own small size, over the
// tiled program it pastes into, which keeps its whole tile.
TEST_F(LauncherOnWayland, TheMenuWindowFloatsSmallInTheMiddle) {
  if (QStandardPaths::findExecutable("swaymsg").isEmpty()) GTEST_SKIP() << "no swaymsg";
  TKeyClient client(QStringList{});
  ASSERT_TRUE(client.Said("mapped")) << client.Lines();
  // The launcher's windows on the compositor itself, not on the tests' offscreen platform.
  QProcessEnvironment env = LauncherEnvironment(home);
  env.insert("QT_QPA_PLATFORM", "wayland");
  StartLauncher(env);
  ASSERT_TRUE(client.Said("focused")) << client.Lines();
  QProcess menu;
  menu.setProcessEnvironment(LauncherEnvironment(home));
  menu.setProcessChannelMode(QProcess::MergedChannels);
  menu.start(KESTRIX_PATH, {"--menu", "paste"});
  TSwayNode shown;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        shown = FindSwayNode(*test::SessionSway(), "Kestrix");
        return !shown.Placing.empty();
      },
      WaitMs))
      << "no menu window in sway's tree: " << menu.readAll().toStdString();
  EXPECT_EQ(shown.Placing, "floating");
  EXPECT_LT(shown.Rect.width(), shown.Output.width() / 2);
  EXPECT_LT(shown.Rect.height(), shown.Output.height() * 3 / 4);
  EXPECT_LE((shown.Rect.center() - shown.Output.center()).manhattanLength(), 4)
      << "menu at " << shown.Rect.x() << "," << shown.Rect.y() << " " << shown.Rect.width() << "x"
      << shown.Rect.height() << " on " << shown.Output.width() << "x" << shown.Output.height();
  launcher.terminate();
  menu.waitForFinished(WaitMs);
}

class TRecordingNotifier : public INotifier {
 public:
  void Notify(const std::string& body) override { Shown.push_back(body); }
  std::vector<std::string> Shown;
};

// Keys go only to the window that had the focus when the action started: a window that took the
// focus meanwhile (here while the paste menu's window is open) gets nothing, and a notice says
// why. The launcher runs in this test's process, its menu on the offscreen platform.
TEST_F(LauncherOnWayland, NothingIsPastedIntoAWindowThatTookTheFocusMeanwhile) {
  TKeyClient first(QStringList{});
  ASSERT_TRUE(first.Said("mapped")) << first.Lines();
  TVirtualKeyboard keyboard;
  ASSERT_TRUE(keyboard.Available());
  TDataControlSelectionWatch watch;
  TToplevelFocus focus;
  ASSERT_TRUE(focus.Available());
  ASSERT_TRUE(first.Said("focused")) << first.Lines();

  TRecordingNotifier notifier;
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  TLauncher inProcess(home.Dir.Path(), notifier, *clipboard, nullptr, &watch, &keyboard);
  inProcess.SetMenusInWindow(true);
  inProcess.SetFocusWatch(&focus);
  inProcess.Start();

  std::unique_ptr<TKeyClient> second;
  bool chosen = false;
  QTimer::singleShot(100, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() != MenuWindowName || !widget->isVisible()) continue;
      second = std::make_unique<TKeyClient>(QStringList{});
      if (!second->Said("focused")) return;
      QTest::keyClick(widget, Qt::Key_3);
      chosen = true;
    }
  });
  inProcess.Run({TLauncherAction::Paste, -1});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(notifier.Shown.back(), "The focus moved to another window: nothing was pasted.");
  QTest::qWait(500);
  EXPECT_EQ(second->Times("pasted third words"), 0) << second->Lines();
  EXPECT_EQ(first.Times("pasted third words"), 0) << first.Lines();

  // The first window has the focus again: pastes reach it.
  second.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.Times("focused") == 2; }, WaitMs))
      << first.Lines();
  inProcess.Run({TLauncherAction::PasteNumber, 3});
  EXPECT_TRUE(first.Said("pasted third words")) << first.Lines();
}

// The focused program's Ctrl+C makes an owner that never answers some types (data_control_offer)
// take the clipboard.
class THostileCopy : public IKeySender, public ISelectionWatch {
 public:
  explicit THostileCopy(QStringList owner) : owner_(std::move(owner)) {}
  void WaitForRelease(int) override {}
  void StartedByCommand() override {}
  void SendCtrlKey(std::uint32_t keySym) override {
    if (keySym == 'c') offer_ = test::StartOffer(owner_);
  }
  void Mark() override { offer_.reset(); }
  bool WaitForNewOwner(int) override { return offer_ != nullptr; }

 private:
  QStringList owner_;
  std::unique_ptr<test::TOfferProcess> offer_;
};

// Owners that never answer some types (tests/support/HostileOwners.h) against the launcher's copy
// through data-control: the text is asked first and stored wherever it answers, and the notice
// names the types left out, those never asked as not read.
TEST(LauncherCopyOnWayland, StoresTheTextOfHostileOwnersAndNamesTheTypesLeftOut) {
  if (!test::SessionSway() || !test::SessionSway()->Running())
    GTEST_SKIP() << (test::SessionSway() ? test::SessionSway()->Why() : "no compositor");
  const test::TEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", test::HostileOwnerTimeout);
  test::TLauncherHome home;
  home.WriteWorkBank({}, {}, {{4, "before"}});
  home.WriteOptions({"work"});
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  for (const test::THostileOwner& owner : test::HostileOwners()) {
    SCOPED_TRACE(owner.Name);
    THostileCopy program(test::HostileOwnerArguments(owner, home.Dir.Path(), false));
    TRecordingNotifier notices;
    TLauncher launcher(home.Dir.Path(), notices, *clipboard, nullptr, &program, &program);
    launcher.Start();
    notices.Shown.clear();  // what Start said of the shortcuts
    launcher.CopyNumber(4);
    std::string named = "Some formats could not be read: ";
    for (std::size_t i = 0; i < owner.LeftOut.size(); ++i)
      named += (i ? ", " : "") + owner.LeftOut[i];
    if (owner.Text.empty()) {
      EXPECT_EQ(notices.Shown, std::vector<std::string>{
                                   "Nothing was copied: the clipboard cannot be read. " + named});
      EXPECT_EQ(test::StoredText(home.Clip("work", 4)), "before");
    } else {
      EXPECT_EQ(notices.Shown,
                std::vector<std::string>{"Copied into clipboard 4 of work. " + named});
      EXPECT_EQ(test::StoredText(home.Clip("work", 4)), owner.Text);
      test::WriteTextClip(home.Clip("work", 4), "before");
    }
  }
}

}  // namespace
}  // namespace kestrix

namespace kestrix {
namespace {

// Another program copying with wl-copy while the launcher runs: the copies come through
// data-control, with no window of ours focused, and History holds them newest first.
TEST_F(LauncherOnWayland, HistoryKeepsWlCopysCopiesNewestFirst) {
  StartLauncher();
  auto history = [&] {
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i) texts.push_back(StoredText(home.Clip("History", i)));
    return texts;
  };
  const std::string none = "(none)";
  // The launcher listens once it has started: the first copy is made again until it is heard
  // (a copy the same as the newest adds nothing).
  bool heard = false;
  for (int attempt = 0; attempt < 20 && !heard; ++attempt) {
    ASSERT_TRUE(test::WlCopy("one"));
    heard = QTest::qWaitFor([&] { return history()[0] == "one"; }, 500);
  }
  ASSERT_TRUE(heard) << "the launcher never recorded a copy";
  for (const char* text : {"two", "three"}) {
    ASSERT_TRUE(test::WlCopy(text));
    ASSERT_TRUE(QTest::qWaitFor([&] { return history()[0] == text; }, WaitMs)) << history()[0];
  }
  EXPECT_EQ(history(), (std::vector<std::string>{"three", "two", "one", none}));
  // The bank is listed beside the user's.
  const TLoadedOptions loaded = LoadOptions(home.Dir.Path() + "/");
  ASSERT_EQ(loaded.Banks->BankCount(), 2);
  EXPECT_EQ(loaded.Banks->BankAt(1)->Name(), "History");
}

}  // namespace
}  // namespace kestrix
