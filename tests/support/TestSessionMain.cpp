// Entry point of the tests without a toolkit of their own that start our programs: those run in
// the tests' session, so that what they post on the bus and do with the clipboard stays away
// from the desktop's.
#include <gtest/gtest.h>

#include "support/PrivateSessionBus.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const auto bus = kestrix::test::EnterTestSession(::testing::GTEST_FLAG(list_tests));
  return RUN_ALL_TESTS();
}
