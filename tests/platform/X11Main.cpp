// Tests that want the real X server: without DISPLAY the application still starts (offscreen)
// so that the tests can report themselves skipped. The session bus is the program's own.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/PrivateSessionBus.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const auto bus = kestrix::test::EnterTestSession(::testing::GTEST_FLAG(list_tests));
  // On the X server also where the desktop names another platform for its programs.
  const char* display = std::getenv("DISPLAY");
  setenv("QT_QPA_PLATFORM", display && *display ? "xcb" : "offscreen", 1);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
