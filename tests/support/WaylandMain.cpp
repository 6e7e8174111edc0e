// Tests in a Wayland session without an X display: a headless sway is started for the test
// program and the program pointed at it before anything asks how to reach the clipboard. The
// toolkit runs offscreen; the clipboard is reached through data-control all the same.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/HeadlessCompositor.h"
#include "support/PrivateSessionBus.h"

namespace kestrix::test {
namespace {
std::unique_ptr<THeadlessCompositor> sway;
}
const THeadlessCompositor* SessionSway() { return sway.get(); }
}  // namespace kestrix::test

int main(int argc, char** argv) {
  using kestrix::test::THeadlessCompositor;
  ::testing::InitGoogleTest(&argc, argv);
  const auto bus = kestrix::test::EnterTestSession(::testing::GTEST_FLAG(list_tests));
  // Listing the tests starts no compositor.
  if (!::testing::GTEST_FLAG(list_tests)) {
    kestrix::test::sway = std::make_unique<THeadlessCompositor>(THeadlessCompositor::TKind::Sway);
    if (kestrix::test::sway->Running()) kestrix::test::sway->Enter();
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int code;
  {
    QApplication app(argc, argv);
    code = RUN_ALL_TESTS();
  }
  kestrix::test::sway.reset();
  return code;
}
