// The session bus a test program runs on is its own: a desktop's services (portal, notifications,
// accessibility) can neither be met there nor started on demand in place of a test's stand-in.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrix {
namespace {

TEST(TestSessionBus, OffersNoServiceToStartAndReachesTheProgramsStarted) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected()) << "the test program has no bus of its own";
  const QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
  ASSERT_TRUE(startable.isValid()) << startable.error().message().toStdString();
  EXPECT_EQ(startable.value(), QStringList{"org.freedesktop.DBus"});

  // A name the test holds is what a program it starts finds there.
  ASSERT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
  QProcess asker;
  asker.start("dbus-send",
              {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
               "org.freedesktop.DBus.GetNameOwner", "string:org.freedesktop.portal.Desktop"});
  ASSERT_TRUE(asker.waitForFinished(10000));
  EXPECT_EQ(asker.exitCode(), 0) << asker.readAllStandardError().toStdString();
  EXPECT_NE(asker.readAllStandardOutput().indexOf(bus.baseService().toUtf8()), -1);
  bus.unregisterService("org.freedesktop.portal.Desktop");
}

}  // namespace
}  // namespace kestrix
