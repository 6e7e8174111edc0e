// The launcher as a user meets it: the program runs on the X server, xdotool presses the real
// keys, and a line edit of this test holds the focus, copying its selected text on Ctrl+C and
// showing what Ctrl+V pasted. Notifications go to a stand-in notification service of this test,
// and the tray icon to a stand-in tray (a status notifier watcher on the session bus).
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/linux/DesktopNotifier.h"
#include "launcher/LauncherHome.h"
#include "launcher/NotificationStandIn.h"
#include "platform/ClipTransfer.h"
#include "platform/linux/Xcb.h"
#include "support/FormFixture.h"

namespace kestrix {

// A desktop's tray as the session bus shows it to programs: it takes the status notifier items
// that programs register and has a host that shows them.
class TTrayWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
 public:
  std::vector<QString> Items;  // the bus names of the registered items
  bool HostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }
 public slots:
  void RegisterStatusNotifierItem(const QString& service) { Items.push_back(service); }
};

namespace {

constexpr char WatcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char WatcherPath[] = "/StatusNotifierWatcher";
constexpr char ItemPath[] = "/StatusNotifierItem";

constexpr std::uint32_t SymNine = '9', SymOne = '1';
constexpr std::uint16_t CtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// Counts the presses of one key with exactly these modifiers that reach `widget`.
class TKeyCounter : public QObject {
 public:
  TKeyCounter(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, int& count)
      : key_(key), modifiers_(modifiers), count_(count) {
    widget.installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* press = static_cast<QKeyEvent*>(event);
      if (press->key() == key_ && press->modifiers() == modifiers_) ++count_;
    }
    return false;
  }

 private:
  int key_;
  Qt::KeyboardModifiers modifiers_;
  int& count_;
};

// Grabs on the root window as another program would, and tells whether a key is grabbed.
class TXKeys {
 public:
  TXKeys() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
  }
  ~TXKeys() {
    xcb_key_symbols_free(symbols_);
    xcb_disconnect(connection_);
  }
  // True when the grab succeeded; a held key is let go again unless `keep`.
  bool TryGrab(std::uint32_t keySym, std::uint16_t modifiers, bool keep) {
    const std::vector<std::uint8_t> codes = KeyCodesOf(symbols_, keySym);
    if (codes.empty()) return false;
    const xcb_keycode_t code = codes[0];
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, code,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    if (error) return false;
    if (!keep) xcb_ungrab_key(connection_, code, root_, modifiers);
    xcb_flush(connection_);
    return true;
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  xcb_key_symbols_t* symbols_ = nullptr;
};

bool Xdotool(const QStringList& arguments) {
  QProcess process;
  process.start("xdotool", arguments);
  if (!process.waitForStarted(5000)) return false;
  while (process.state() != QProcess::NotRunning) QTest::qWait(10);  // keep serving the clipboard
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

using test::StoredText;

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool ContainsPart(const std::vector<std::string>& list, const std::string& part) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

// A property of a tray item, read over the bus.
QVariant ItemProperty(const QString& service, const char* name) {
  QDBusMessage get =
      QDBusMessage::createMethodCall(service, ItemPath, "org.freedesktop.DBus.Properties", "Get");
  get << QString("org.kde.StatusNotifierItem") << QString(name);
  const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments()[0].value<QDBusVariant>().variant();
}

// The sizes of the item's icon pictures that are whole (width x height ARGB pixels).
std::vector<int> IconPictureWidths(const QString& service) {
  std::vector<int> widths;
  const QVariant pixmaps = ItemProperty(service, "IconPixmap");
  if (!pixmaps.canConvert<QDBusArgument>()) return widths;
  const QDBusArgument pictures = pixmaps.value<QDBusArgument>();
  pictures.beginArray();
  while (!pictures.atEnd()) {
    int width = 0, height = 0;
    QByteArray pixels;
    pictures.beginStructure();
    pictures >> width >> height >> pixels;
    pictures.endStructure();
    if (width > 0 && height > 0 && pixels.size() == width * height * 4) widths.push_back(width);
  }
  pictures.endArray();
  return widths;
}

// The labels of a menu layout (id, properties, children) and of all its children, in order.
void CollectLabels(const QDBusArgument& node, std::vector<std::string>& labels) {
  int id = 0;
  QVariantMap properties;
  node.beginStructure();
  node >> id >> properties;
  if (properties.contains("label")) labels.push_back(properties["label"].toString().toStdString());
  node.beginArray();
  while (!node.atEnd()) {
    QDBusVariant child;
    node >> child;
    CollectLabels(child.variant().value<QDBusArgument>(), labels);
  }
  node.endArray();
  node.endStructure();
}

// The labels of the item's menu as the tray shows them (access keys marked with "_").
std::vector<std::string> MenuLabels(const QString& service) {
  std::vector<std::string> labels;
  const QString menuPath = ItemProperty(service, "Menu").value<QDBusObjectPath>().path();
  if (menuPath.isEmpty()) return labels;
  QDBusMessage layout =
      QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "GetLayout");
  layout << 0 << -1 << QStringList();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(layout, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return labels;
  CollectLabels(reply.arguments()[1].value<QDBusArgument>(), labels);
  return labels;
}

// Stand-ins for the desktop's notification service and tray, on this test's session bus.
class TDesktopServices {
 public:
  TDesktopServices() : bus_(QDBusConnection::sessionBus()) {
    Ready =
        bus_.registerObject(NotificationsPath, &Notifications, QDBusConnection::ExportAllSlots) &&
        bus_.registerService(NotificationsService) &&
        bus_.registerObject(
            WatcherPath, &Tray,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
        bus_.registerService(WatcherService);
  }
  ~TDesktopServices() {
    bus_.unregisterService(WatcherService);
    bus_.unregisterObject(WatcherPath);
    bus_.unregisterService(NotificationsService);
    bus_.unregisterObject(NotificationsPath);
  }
  bool Ready = false;
  TNotificationService Notifications;
  TTrayWatcher Tray;

 private:
  QDBusConnection bus_;
};

// The environment of a launcher of `home`, in an X session: its one-instance lock in the home.
QProcessEnvironment LauncherEnvironment(const test::TLauncherHome& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KESTRIX_HOME", QString::fromStdString(home.Dir.Path()));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.Dir.Path()));
  // The test runs on its own X server, whatever session it was started from.
  env.remove("WAYLAND_DISPLAY");
  env.insert("XDG_SESSION_TYPE", "x11");
  return env;
}

// The launcher program on this X server, beside stand-ins for the desktop's notification and tray
// services on the session bus.
class LauncherOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb")
      GTEST_SKIP() << "needs an X server: run under xvfb-run";
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
      GTEST_SKIP() << "needs a session bus: run under dbus-run-session";
    desktop = std::make_unique<TDesktopServices>();
    ASSERT_TRUE(desktop->Ready);
  }
  std::unique_ptr<TDesktopServices> desktop;
};

TEST_F(LauncherOnX11, ShortcutsPasteAndCopyWithTheFocusedProgram) {
  TNotificationService& notifications = desktop->Notifications;

  test::TLauncherHome home;
  home.WriteWorkBank({}, {0}, {{1, "pasted from one"}, {3, "pasted from three"}});
  test::WriteBank(home.Local(), "other");
  test::WriteTextClip(home.Clip("other", 1), "from the other bank");
  SetFieldText(home.Options.CardContents[1], "Smith");
  home.WriteOptions({"work", "other"});

  // Another program holds Ctrl+Alt+9 before the launcher starts.
  TXKeys x;
  ASSERT_TRUE(x.TryGrab(SymNine, CtrlAlt, true));

  QProcess launcher;
  const QProcessEnvironment env = LauncherEnvironment(home);
  launcher.setProcessEnvironment(env);
  launcher.setProcessChannelMode(QProcess::ForwardedChannels);
  launcher.start(KESTRIX_PATH, {});
  ASSERT_TRUE(launcher.waitForStarted(5000));
  // Ready once Ctrl+Alt+1 is taken.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !x.TryGrab(SymOne, CtrlAlt, false); }, 10000));

  // A second start leaves at once, quietly.
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(KESTRIX_PATH, {});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(launcher.state(), QProcess::Running);

  // Its tray icon, the program's own picture, with the banks, "Open manager" and "Quit".
  ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->Tray.Items.empty(); }, 5000))
      << "no tray icon";
  EXPECT_EQ(desktop->Tray.Items.size(), 1u);
  EXPECT_FALSE(IconPictureWidths(desktop->Tray.Items[0]).empty());
  EXPECT_EQ(MenuLabels(desktop->Tray.Items[0]),
            (std::vector<std::string>{"work", "other", "Pause", "Open manager", "Quit"}));

  // The programs keep their own keys: Ctrl+3, Alt+3 and Ctrl+Q are nobody's.
  EXPECT_TRUE(x.TryGrab('3', XCB_MOD_MASK_CONTROL, false)) << "Ctrl+3";
  EXPECT_TRUE(x.TryGrab('3', XCB_MOD_MASK_1, false)) << "Alt+3";
  EXPECT_TRUE(x.TryGrab('q', XCB_MOD_MASK_CONTROL, false)) << "Ctrl+Q";

  QLineEdit client;
  client.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&client));
  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(client.winId())}));
  ASSERT_TRUE(QTest::qWaitForWindowActive(&client));

  // Ctrl+3 reaches the program; Ctrl+Alt+3 pastes clipboard 3 of the current bank.
  int ctrlThree = 0;
  TKeyCounter counter(client, Qt::Key_3, Qt::ControlModifier, ctrlThree);
  ASSERT_TRUE(Xdotool({"key", "ctrl+3"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ctrlThree == 1; }, 5000));
  ASSERT_TRUE(Xdotool({"key", "ctrl+alt+3"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.text() == "pasted from three"; }, 5000))
      << client.text().toStdString();

  // Ctrl+Alt+Shift+5 takes the selected text into clipboard 5. The keys stay down meanwhile: the
  // launcher lets them go itself, so Ctrl+C does not reach the line edit as Ctrl+Alt+Shift+C.
  client.setText("chosen words");
  client.selectAll();
  ASSERT_TRUE(Xdotool({"keydown", "ctrl+alt+shift+5"}));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return StoredText(home.Clip("work", 5)) == "chosen words"; }, 5000));
  ASSERT_TRUE(Xdotool({"keyup", "ctrl+alt+shift+5"}));
  EXPECT_EQ(client.text(), "chosen words");

  // With nothing selected, Ctrl+Alt+Shift+6 stores nothing, though the clipboard holds text,
  // and says so.
  client.setText("not selected");
  client.deselect();
  ASSERT_TRUE(Xdotool({"key", "ctrl+alt+shift+6"}));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return Contains(notifications.Bodies,
                        "Nothing was copied: the program had nothing selected.");
      },
      5000));
  EXPECT_FALSE(std::filesystem::exists(home.Clip("work", 6)));

  // Ctrl+Alt+E takes it into the first clipboard that is empty and not locked: 2.
  client.setText("into the first free one");
  client.selectAll();
  ASSERT_TRUE(Xdotool({"key", "ctrl+alt+e"}));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return StoredText(home.Clip("work", 2)) == "into the first free one"; }, 5000));

  // Ctrl+Alt+Q: the paste menu at the pointer; its access key 5 pastes clipboard 5.
  client.clear();
  ASSERT_TRUE(Xdotool({"key", "ctrl+alt+q"}));
  ASSERT_TRUE(Xdotool({"search", "--sync", "--onlyvisible", "--classname", "kestrix"}));
  ASSERT_TRUE(Xdotool({"key", "5"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.text() == "chosen words"; }, 5000))
      << client.text().toStdString();

  // Typed letters narrow the real pop-up and keep it open; Backspace widens it again; Enter takes
  // the row left marked.
  client.clear();
  ASSERT_TRUE(Xdotool({"key", "ctrl+alt+q"}));
  ASSERT_TRUE(Xdotool({"search", "--sync", "--onlyvisible", "--classname", "kestrix"}));
  ASSERT_TRUE(Xdotool({"type", "--delay", "40", "thrx"}));
  ASSERT_TRUE(Xdotool({"key", "BackSpace", "Return"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.text() == "pasted from three"; }, 5000))
      << "typed into the program instead: " << client.text().toStdString();

  // Ctrl+Alt+W: copies the selection, then the menu of all ten; 4 stores it there.
  client.setText("through the copy menu");
  client.selectAll();
  ASSERT_TRUE(Xdotool({"key", "ctrl+alt+w"}));
  ASSERT_TRUE(Xdotool({"search", "--sync", "--onlyvisible", "--classname", "kestrix"}));
  ASSERT_TRUE(Xdotool({"key", "4"}));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return StoredText(home.Clip("work", 4)) == "through the copy menu"; }, 5000));

  // Ctrl+Alt+P: the personal card; its second field ("Last name") is the first that holds
  // something.
  client.clear();
  ASSERT_TRUE(Xdotool({"key", "ctrl+alt+p"}));
  ASSERT_TRUE(Xdotool({"search", "--sync", "--onlyvisible", "--classname", "kestrix"}));
  ASSERT_TRUE(Xdotool({"key", "Down", "Return"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.text() == "Smith"; }, 5000))
      << client.text().toStdString();

  // The manager is open on the bank: Ctrl+Alt+Shift+7 stores, and its grid shows the new
  // contents at once.
  {
    test::TTestPlatform platform;
    test::TFormHandle manager;
    manager.Make(platform.Platform, home.Dir.Path());
    // The grid lists the clipboards that hold something, with their descriptions.
    auto listed = [&](const QString& description) {
      const TStringGrid* grid = test::ClipGrid(*manager);
      for (int row = 1; row < grid->RowCount(); ++row)
        if (grid->Cell(5, row) == description) return true;
      return false;
    };
    ASSERT_TRUE(listed("pasted from one"));
    client.setText("while the manager is open");
    client.selectAll();
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(client.winId())}));
    ASSERT_TRUE(Xdotool({"key", "ctrl+alt+shift+7"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed("while the manager is open"); }, 5000));
    EXPECT_EQ(StoredText(home.Clip("work", 7)), "while the manager is open");
  }

  // `kestrix --paste 3`, as the desktop's own shortcut would run it, pastes as Ctrl+Alt+3 does.
  client.clear();
  QProcess command;
  command.setProcessEnvironment(env);
  command.start(KESTRIX_PATH, {"--paste", "3"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return command.state() == QProcess::NotRunning; }, 10000));
  EXPECT_EQ(command.exitCode(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.text() == "pasted from three"; }, 5000))
      << client.text().toStdString();

  // Ctrl+Alt+B: the banks; the second becomes current, and Ctrl+Alt+1 pastes from it.
  client.clear();
  ASSERT_TRUE(Xdotool({"key", "ctrl+alt+b"}));
  ASSERT_TRUE(Xdotool({"search", "--sync", "--onlyvisible", "--classname", "kestrix"}));
  ASSERT_TRUE(Xdotool({"key", "Down", "Down", "Return"}));
  QTest::qWait(200);
  ASSERT_TRUE(Xdotool({"key", "ctrl+alt+1"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.text() == "from the other bank"; }, 5000))
      << client.text().toStdString();

  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Contains(notifications.Bodies, "Copied into clipboard 4 of work"); }, 5000));
  EXPECT_TRUE(Contains(notifications.Bodies, "Copied into clipboard 2 of work"));
  EXPECT_TRUE(Contains(notifications.Bodies, "Copied into clipboard 5 of work"));
  EXPECT_TRUE(Contains(notifications.Bodies, "Copied into clipboard 7 of work"));
  EXPECT_FALSE(Contains(notifications.Bodies, "Copied into clipboard 6 of work"));
  EXPECT_TRUE(Contains(notifications.Bodies,
                       "The shortcut Ctrl+Alt+9 is already used by another program."));

  launcher.terminate();
  EXPECT_TRUE(launcher.waitForFinished(5000));
  EXPECT_EQ(launcher.exitCode(), 0);
}

// A desktop's own shortcut runs `kestrix --paste 1` with no launcher running: that process becomes
// the launcher, pastes, and stays for the next shortcut.
TEST_F(LauncherOnX11, ACommandWithNoLauncherRunningStartsItAndActs) {
  test::TLauncherHome home;
  home.WriteWorkBank({}, {}, {{1, "from the command"}});
  home.WriteOptions({"work"});

  QLineEdit client;
  client.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&client));
  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(client.winId())}));
  ASSERT_TRUE(QTest::qWaitForWindowActive(&client));

  QProcess launcher;
  launcher.setProcessEnvironment(LauncherEnvironment(home));
  launcher.setProcessChannelMode(QProcess::ForwardedChannels);
  launcher.start(KESTRIX_PATH, {"--paste", "1"});
  ASSERT_TRUE(launcher.waitForStarted(5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.text() == "from the command"; }, 10000))
      << client.text().toStdString();
  EXPECT_EQ(launcher.state(), QProcess::Running) << "it stays as the launcher";
  TXKeys x;
  EXPECT_FALSE(x.TryGrab(SymOne, CtrlAlt, false)) << "and holds its shortcuts";

  launcher.terminate();
  EXPECT_TRUE(launcher.waitForFinished(5000));
}

// In a Wayland session the launcher grabs nothing, even where the toolkit reaches an X server:
// it says so and points to kbank, and keeps its tray.
TEST_F(LauncherOnX11, InAWaylandSessionNothingIsGrabbedAndTheTrayStays) {
  test::TLauncherHome home;
  home.WriteWorkBank({}, {}, {{1, "one"}});
  home.WriteOptions({"work"});

  QProcess launcher;
  QProcessEnvironment env = LauncherEnvironment(home);
  env.insert("WAYLAND_DISPLAY", "wayland-0");
  env.insert("XDG_SESSION_TYPE", "wayland");
  env.insert("QT_QPA_PLATFORM", "xcb");  // the toolkit on the session's X server
  launcher.setProcessEnvironment(env);
  launcher.setProcessChannelMode(QProcess::ForwardedChannels);
  launcher.start(KESTRIX_PATH, {});
  ASSERT_TRUE(launcher.waitForStarted(5000));

  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ContainsPart(desktop->Notifications.Bodies, "kestrix --paste N"); }, 10000));
  EXPECT_EQ(desktop->Notifications.Bodies.size(), 1u) << "said once";
  EXPECT_TRUE(ContainsPart(desktop->Notifications.Bodies, "kestrix --copy N"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->Tray.Items.empty(); }, 5000))
      << "no tray icon";
  EXPECT_EQ(MenuLabels(desktop->Tray.Items[0]),
            (std::vector<std::string>{"work", "Pause", "Open manager", "Quit"}));
  TXKeys x;
  for (std::uint32_t digit : {SymOne, SymNine})
    EXPECT_TRUE(x.TryGrab(digit, CtrlAlt, false)) << "Ctrl+Alt+" << static_cast<char>(digit);
  EXPECT_TRUE(x.TryGrab('q', CtrlAlt, false)) << "Ctrl+Alt+Q";

  launcher.terminate();
  EXPECT_TRUE(launcher.waitForFinished(5000));
  EXPECT_EQ(launcher.exitCode(), 0);
}

// Another program copying (xclip) while the launcher runs from a first start: the bank History
// is made and holds the copies newest first; a pinned (locked) clipboard stays where it is; a copy
// marked secret is stored nowhere; a repeat of the newest, and a paste from the history menu, add
// nothing.
TEST_F(LauncherOnX11, HistoryKeepsAnotherProgramsCopiesNewestFirst) {
  test::TLauncherHome home;  // no options file: a first start
  QProcess launcher;
  launcher.setProcessEnvironment(LauncherEnvironment(home));
  launcher.setProcessChannelMode(QProcess::ForwardedChannels);
  launcher.start(KESTRIX_PATH, {});
  ASSERT_TRUE(launcher.waitForStarted(5000));
  TXKeys x;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !x.TryGrab('h', CtrlAlt, false); }, 10000))
      << "Ctrl+Alt+H opens the history";

  auto copy = [](const std::string& text) {
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-i"});
    if (!xclip.waitForStarted(5000)) return false;
    xclip.write(text.data(), static_cast<qint64>(text.size()));
    xclip.closeWriteChannel();
    return xclip.waitForFinished(5000) && xclip.exitCode() == 0;
  };
  auto history = [&] {
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i) texts.push_back(test::StoredText(home.Clip("History", i)));
    return texts;
  };
  // Each copy is waited for: the next one would otherwise be read in its place.
  auto copyAndWait = [&](const std::string& text, const std::vector<std::string>& expected) {
    if (!copy(text)) return false;
    return QTest::qWaitFor([&] { return history() == expected; }, 5000);
  };
  const std::string none = "(none)";
  ASSERT_TRUE(copyAndWait("one", {"one", none, none, none, none}));
  ASSERT_TRUE(copyAndWait("two", {"two", "one", none, none, none}));
  ASSERT_TRUE(copyAndWait("three", {"three", "two", "one", none, none})) << history()[0];
  // The bank is listed for the manager and every program that reads the list.
  TLoadedOptions loaded = LoadOptions(home.Dir.Path() + "/");
  ASSERT_EQ(loaded.Banks->BankCount(), 1);
  EXPECT_EQ(loaded.Banks->BankAt(0)->Name(), "History");

  // The newest again adds nothing: the next copy finds "three" only once.
  ASSERT_TRUE(copy("three"));
  ASSERT_TRUE(copyAndWait("four", {"four", "three", "two", "one", none})) << history()[1];

  // Clipboard 1 pinned, as the manager's lock does: the next copies pass around it.
  TBankItem* bank = loaded.Banks->BankAt(0);
  loaded.Banks->SetClipLock(bank, 1, true);
  ASSERT_TRUE(loaded.Banks->SaveBankHeader(*bank));
  ASSERT_TRUE(copyAndWait("five", {"five", "three", "four", "two", "one"})) << history()[2];

  // A password manager's copy, marked secret, is kept nowhere.
  const std::string password = "correct horse battery staple";
  const std::string passwordFile = home.Dir / "password", hintFile = home.Dir / "hint";
  test::WriteBytes(passwordFile, test::Bytes(password));
  test::WriteBytes(hintFile, test::Bytes("secret"));
  QProcess owner;
  owner.start(SELECTION_SERVER_PATH,
              {"--tell", QString::fromStdString("text/plain=" + passwordFile),
               QString::fromStdString("x-kde-passwordManagerHint=" + hintFile)});
  ASSERT_TRUE(owner.waitForReadyRead(5000));
  ASSERT_TRUE(owner.readAll().contains("ready"));
  // Read by the launcher, then judged, before the next copy takes its place.
  QByteArray told;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        told += owner.readAll();
        return told.contains("answered text/plain") &&
               told.contains("answered x-kde-passwordManagerHint");
      },
      5000))
      << told.toStdString();
  ASSERT_TRUE(copyAndWait("six", {"six", "three", "five", "four", "two"})) << history()[0];
  // It ends once another program took the clipboard.
  ASSERT_TRUE(QTest::qWaitFor([&] { return owner.state() == QProcess::NotRunning; }, 5000));
  for (const auto& item : std::filesystem::recursive_directory_iterator(home.Local())) {
    const auto bytes = test::ReadBytes(item.path());
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), password.begin(), password.end()),
              bytes.end())
        << item.path();
  }

  // Ctrl+Alt+H, then 3: clipboard 3 of History is pasted, and that paste is not recorded again.
  QLineEdit client;
  client.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&client));
  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(client.winId())}));
  ASSERT_TRUE(QTest::qWaitForWindowActive(&client));
  ASSERT_TRUE(Xdotool({"key", "ctrl+alt+h"}));
  ASSERT_TRUE(Xdotool({"search", "--sync", "--onlyvisible", "--classname", "kestrix"}));
  ASSERT_TRUE(Xdotool({"key", "3"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return client.text() == "four"; }, 5000))
      << client.text().toStdString();
  ASSERT_TRUE(copyAndWait("seven", {"seven", "three", "six", "five", "four"})) << history()[2];

  launcher.terminate();
  EXPECT_TRUE(launcher.waitForFinished(5000));
  EXPECT_EQ(launcher.exitCode(), 0);
}

}  // namespace
}  // namespace kestrix

#include "LauncherX11Test.moc"
