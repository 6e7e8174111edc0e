// Qt tests of the host-service layer: a QApplication on whatever platform the environment
// names (offscreen when it names none, so listing the tests needs no display), then every test,
// on a session bus of the program's own.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/linux/DBusLauncherNotices.h"
#include "support/PrivateSessionBus.h"

int main(int argc, char** argv) {
  // The program that posts both launcher notices and ends at once, for the test that they
  // still arrive.
  if (argc == 2 && std::strcmp(argv[1], "--post-notices-and-end") == 0) {
    QCoreApplication app(argc, argv);
    kestrix::TDBusLauncherNotices notices;
    std::uint32_t message = notices.RegisterMessage(kestrix::LauncherMessageName);
    notices.PostBroadcast(message, kestrix::lmStarted, kestrix::ManagerTag);
    notices.PostBroadcast(message, kestrix::lmClosed, kestrix::ManagerTag);
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  const auto bus = kestrix::test::EnterTestSession(::testing::GTEST_FLAG(list_tests));
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
