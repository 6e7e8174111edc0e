// Entry point of the Qt tests: one QApplication (offscreen unless a platform is chosen) for all,
// on a session bus of the program's own.
#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/PrivateSessionBus.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const auto bus = kestrix::test::EnterTestSession(::testing::GTEST_FLAG(list_tests));
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
