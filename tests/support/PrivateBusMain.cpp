// Entry point of the tests without a toolkit of their own whose programs under test use the
// session bus: the bus is the test program's own, so that what those programs post stays away
// from the desktop's.
#include <gtest/gtest.h>

#include "support/PrivateSessionBus.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const auto bus = kestrix::test::TestProgramBus(::testing::GTEST_FLAG(list_tests));
  return RUN_ALL_TESTS();
}
