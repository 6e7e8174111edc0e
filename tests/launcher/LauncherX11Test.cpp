// The launcher as a user meets it: the program runs on the X server, xdotool presses the real
// keys, and a line edit of this test holds the focus, copying its selected text on Ctrl+C and
// showing what Ctrl+V pasted. Notifications go to a stand-in notification service of this test.
#include <QDBusConnection>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

#include "launcher/DesktopNotifier.h"
#include "launcher/LauncherHome.h"
#include "platform/ClipTransfer.h"

namespace kestrix {

class TNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  std::vector<std::string> Bodies;
 public slots:
  uint Notify(const QString&, uint, const QString&, const QString&, const QString& body,
              const QStringList&, const QVariantMap&, int) {
    Bodies.push_back(body.toStdString());
    return static_cast<uint>(Bodies.size());
  }
};

namespace {

constexpr std::uint32_t kSymNine = '9', kSymOne = '1';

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
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(symbols_, keySym), &std::free);
    if (!codes) return false;
    const xcb_keycode_t code = codes.get()[0];
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, code,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (error) {
      std::free(error);
      return false;
    }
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

std::string StoredText(const std::string& clipFile) {
  std::vector<TStoredFormat> formats;
  if (ReadStoredFormats(clipFile, formats) != TPutResult::Put) return "(none)";
  for (const TStoredFormat& f : formats)
    if (f.Id == CF_TEXT) return std::string(reinterpret_cast<const char*>(f.Data.Data()));
  return "(no text)";
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(LauncherOnX11, ShortcutsPasteAndCopyWithTheFocusedProgram) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server: run under xvfb-run";
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs a session bus: run under dbus-run-session";
  QDBusConnection bus = QDBusConnection::sessionBus();
  TNotificationService notifications;
  ASSERT_TRUE(bus.registerObject(NotificationsPath, &notifications, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(bus.registerService(NotificationsService));

  test::TLauncherHome home;
  home.WriteWorkBank({}, {0}, {{1, "pasted from one"}});
  test::WriteBank(home.Local(), "other");
  test::WriteTextClip(home.Clip("other", 1), "from the other bank");
  SetFieldText(home.Options.CardContents[1], "Smith");
  home.WriteOptions({"work", "other"});

  // Another program holds Alt+9 before the launcher starts.
  TXKeys x;
  ASSERT_TRUE(x.TryGrab(kSymNine, XCB_MOD_MASK_1, true));

  QProcess launcher;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KESTRIX_HOME", QString::fromStdString(home.Dir.Path()));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.Dir.Path()));  // its one-instance lock
  launcher.setProcessEnvironment(env);
  launcher.setProcessChannelMode(QProcess::ForwardedChannels);
  launcher.start(KESTRIX_PATH, {});
  ASSERT_TRUE(launcher.waitForStarted(5000));
  // Ready once Ctrl+1 is taken.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !x.TryGrab(kSymOne, XCB_MOD_MASK_CONTROL, false); }, 10000));

  // A second start leaves at once, quietly.
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(KESTRIX_PATH, {});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(launcher.state(), QProcess::Running);

  QLineEdit client;
  client.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&client));
  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(client.winId())}));
  ASSERT_TRUE(QTest::qWaitForWindowActive(&client));

  // Ctrl+1 pastes clipboard 1 of the current bank.
  ASSERT_TRUE(Xdotool({"key", "ctrl+1"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.text() == "pasted from one"; }, 5000)) << client.text().toStdString();

  // Alt+3 takes the selected text into clipboard 3. The keys stay down meanwhile: the launcher
  // lets them go itself, so Ctrl+C does not reach the line edit as Ctrl+Alt+C.
  client.setText("chosen words");
  client.selectAll();
  ASSERT_TRUE(Xdotool({"keydown", "alt+3"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return StoredText(home.Clip("work", 3)) == "chosen words"; }, 5000));
  ASSERT_TRUE(Xdotool({"keyup", "alt+3"}));
  EXPECT_EQ(client.text(), "chosen words");

  // Ctrl+E takes it into the first clipboard that is empty and not locked: 2.
  client.setText("into the first free one");
  client.selectAll();
  ASSERT_TRUE(Xdotool({"key", "ctrl+e"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return StoredText(home.Clip("work", 2)) == "into the first free one"; }, 5000));

  // Ctrl+Q: the paste menu at the pointer; its access key 3 pastes clipboard 3.
  client.clear();
  ASSERT_TRUE(Xdotool({"key", "ctrl+q"}));
  ASSERT_TRUE(Xdotool({"search", "--sync", "--onlyvisible", "--classname", "kestrix"}));
  ASSERT_TRUE(Xdotool({"key", "3"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.text() == "chosen words"; }, 5000)) << client.text().toStdString();

  // Ctrl+W: copies the selection, then the menu of all ten; 4 stores it there.
  client.setText("through the copy menu");
  client.selectAll();
  ASSERT_TRUE(Xdotool({"key", "ctrl+w"}));
  ASSERT_TRUE(Xdotool({"search", "--sync", "--onlyvisible", "--classname", "kestrix"}));
  ASSERT_TRUE(Xdotool({"key", "4"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return StoredText(home.Clip("work", 4)) == "through the copy menu"; }, 5000));

  // Ctrl+P: the personal card; its second field ("Last name") is the first that holds something.
  client.clear();
  ASSERT_TRUE(Xdotool({"key", "ctrl+p"}));
  ASSERT_TRUE(Xdotool({"search", "--sync", "--onlyvisible", "--classname", "kestrix"}));
  ASSERT_TRUE(Xdotool({"key", "Down", "Return"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.text() == "Smith"; }, 5000)) << client.text().toStdString();

  // Ctrl+B: the banks; the second becomes current, and Ctrl+1 pastes from it.
  client.clear();
  ASSERT_TRUE(Xdotool({"key", "ctrl+b"}));
  ASSERT_TRUE(Xdotool({"search", "--sync", "--onlyvisible", "--classname", "kestrix"}));
  ASSERT_TRUE(Xdotool({"key", "Down", "Down", "Return"}));
  QTest::qWait(200);
  ASSERT_TRUE(Xdotool({"key", "ctrl+1"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.text() == "from the other bank"; }, 5000)) << client.text().toStdString();

  EXPECT_TRUE(QTest::qWaitFor([&] { return Contains(notifications.Bodies, "Copied into clipboard 4 of work"); }, 5000));
  EXPECT_TRUE(Contains(notifications.Bodies, "Copied into clipboard 2 of work"));
  EXPECT_TRUE(Contains(notifications.Bodies, "Copied into clipboard 3 of work"));
  EXPECT_TRUE(Contains(notifications.Bodies, "The shortcut Alt+9 is already used by another program."));

  launcher.terminate();
  EXPECT_TRUE(launcher.waitForFinished(5000));
  EXPECT_EQ(launcher.exitCode(), 0);
  bus.unregisterService(NotificationsService);
  bus.unregisterObject(NotificationsPath);
}

}  // namespace
}  // namespace kestrix

#include "LauncherX11Test.moc"
