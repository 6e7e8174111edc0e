// The launcher notices as seen by another program on the session bus. Skipped without a bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/linux/DBusLauncherNotices.h"

namespace kestrix {
namespace {

class TNoticeListener : public QObject {
  Q_OBJECT
 public:
  struct TNotice {
    QString Name;
    qulonglong WParam;
    qlonglong LParam;
  };
  std::vector<TNotice> Received;

 public slots:
  void Notice(const QString& name, qulonglong wParam, qlonglong lParam) {
    Received.push_back({name, wParam, lParam});
  }
};

TEST(DBusLauncherNotices, ListenerReceivesBothNotices) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) GTEST_SKIP() << "no session bus";
  // The listener is a connection of its own, as the launcher's would be.
  QDBusConnection listenerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                              QStringLiteral("kestrix-listener"));
  ASSERT_TRUE(listenerBus.isConnected());
  TNoticeListener listener;
  ASSERT_TRUE(listenerBus.connect(QString(), LauncherSignalPath, LauncherSignalInterface,
                                  LauncherSignalMember, &listener,
                                  SLOT(Notice(QString, qulonglong, qlonglong))));

  TDBusLauncherNotices notices;
  std::uint32_t message = notices.RegisterMessage(LauncherMessageName);
  EXPECT_NE(message, 0u);
  EXPECT_EQ(notices.RegisterMessage(LauncherMessageName), message);
  notices.PostBroadcast(message, lmStarted, ManagerTag);
  notices.PostBroadcast(message, lmClosed, ManagerTag);
  notices.PostBroadcast(message + 99, lmClosed, ManagerTag);  // never registered: not sent

  QDeadlineTimer deadline(5000);
  while (listener.Received.size() < 2 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QDeadlineTimer settle(200);
  while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QDBusConnection::disconnectFromBus(QStringLiteral("kestrix-listener"));

  ASSERT_EQ(listener.Received.size(), 2u);
  EXPECT_EQ(listener.Received[0].Name, "Kestrix message");
  EXPECT_EQ(listener.Received[0].WParam, 0u);
  EXPECT_EQ(listener.Received[0].LParam, 0x10111213);
  EXPECT_EQ(listener.Received[1].WParam, 1u);
  EXPECT_EQ(listener.Received[1].LParam, 269554195);
}

TEST(DBusLauncherNotices, NoticesPostedJustBeforeTheProgramEndsArrive) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) GTEST_SKIP() << "no session bus";
  QDBusConnection listenerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                              QStringLiteral("kestrix-listener-2"));
  ASSERT_TRUE(listenerBus.isConnected());
  TNoticeListener listener;
  ASSERT_TRUE(listenerBus.connect(QString(), LauncherSignalPath, LauncherSignalInterface,
                                  LauncherSignalMember, &listener,
                                  SLOT(Notice(QString, qulonglong, qlonglong))));
  QProcess poster;
  poster.start(QCoreApplication::applicationFilePath(), {"--post-notices-and-end"});
  ASSERT_TRUE(poster.waitForFinished(10000));
  QDeadlineTimer deadline(3000);
  while (listener.Received.size() < 2 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QDBusConnection::disconnectFromBus(QStringLiteral("kestrix-listener-2"));
  ASSERT_EQ(listener.Received.size(), 2u);
  EXPECT_EQ(listener.Received[1].WParam, 1u) << "the end notice";
}

TEST(DBusLauncherNotices, WithoutABusNothingHappens) {
  const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string saved = old ? old : "";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string savedRuntime = runtime ? runtime : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", "/nonexistent-kestrix", 1);
  TDBusLauncherNotices notices;
  QElapsedTimer took;
  took.start();
  notices.PostBroadcast(notices.RegisterMessage(LauncherMessageName), lmStarted, ManagerTag);
  EXPECT_LT(took.elapsed(), 1000) << "posting never waits";
  if (old) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  runtime ? setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace kestrix

#include "DBusNoticeTest.moc"
