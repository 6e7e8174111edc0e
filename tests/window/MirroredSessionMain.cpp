// Tests of a Wayland session whose compositor offers no data-control but mirrors its clipboard to
// the X server it runs for older programs (as some desktops do): a headless weston stands for the
// compositor and the X server of xvfb-run for the mirror. The toolkit runs offscreen, as it would
// run on the compositor: whatever it is, the window must reach the clipboard through X11.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/HeadlessCompositor.h"
#include "support/PrivateSessionBus.h"

namespace kestrix::test {
namespace {
std::unique_ptr<THeadlessCompositor> weston;
std::string display;
}  // namespace
// Why the session could not be made; empty when it was.
std::string MirroredSessionMissing() {
  if (display.empty()) return "no X display";
  if (!weston || !weston->Running()) return "no headless weston: " + (weston ? weston->Why() : "");
  return {};
}
}  // namespace kestrix::test

int main(int argc, char** argv) {
  using kestrix::test::THeadlessCompositor;
  ::testing::InitGoogleTest(&argc, argv);
  const auto bus = kestrix::test::EnterTestSession(::testing::GTEST_FLAG(list_tests));
  const char* display = std::getenv("DISPLAY");
  if (display) kestrix::test::display = display;
  if (!::testing::GTEST_FLAG(list_tests) && !kestrix::test::display.empty()) {
    kestrix::test::weston =
        std::make_unique<THeadlessCompositor>(THeadlessCompositor::TKind::Weston);
    if (kestrix::test::weston->Running()) {
      kestrix::test::weston->Enter();
      setenv("DISPLAY", kestrix::test::display.c_str(), 1);
    }
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int code;
  {
    QApplication app(argc, argv);
    code = RUN_ALL_TESTS();
  }
  kestrix::test::weston.reset();
  return code;
}
