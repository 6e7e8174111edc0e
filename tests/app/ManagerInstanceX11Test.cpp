// One manager per data folder, on a real X server with a session bus (run under
// dbus-run-session and xvfb-run): a second manager on a folder brings the first window to the
// front and leaves; managers on different folders run side by side.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/BankFixture.h"
#include "support/RunCommand.h"
#include "support/SpawnWithEnvironment.h"
#include "support/StandInLauncher.h"
#include "support/TempDir.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

bool HasDisplayBusAndTools() {
  const char* display = std::getenv("DISPLAY");
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return display && *display && bus && *bus &&
         RunCommand("command -v xdotool >/dev/null && command -v xwininfo >/dev/null").Exit == 0;
}

// The manager on this display and this session bus, with AppDir `home`.
pid_t StartManager(const TTempDir& home) {
  // A stand-in launcher runs: the manager, its autostart on, starts none that would outlive
  // the test.
  return SpawnWithEnvironment(MANAGER_PATH,
                              {"QT_QPA_PLATFORM", "KESTRIX_HOME=" + home.Path(),
                               "XDG_CONFIG_HOME=" + home.Path() + "config", "HOME=/nonexistent",
                               "XDG_RUNTIME_DIR=" + RuntimeDirWithLauncher()});
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The main window of the manager `pid`, waiting up to 20 s for it; empty when none came.
std::string WindowOf(pid_t pid) {
  return Trimmed(RunCommand("timeout 20 xdotool search --sync --all --onlyvisible --pid " +
                            std::to_string(pid) +
                            " --name '^Kestrix PRO manager$' 2>/dev/null | head -n 1")
                     .Out);
}

std::string FocusedWindow() {
  return Trimmed(RunCommand("xdotool getwindowfocus 2>/dev/null").Out);
}

// The windows that are direct children of the root, bottom first, as decimal ids.
std::vector<std::string> StackingOrder() {
  std::istringstream lines(RunCommand("xwininfo -root -children 2>/dev/null").Out);
  std::vector<std::string> order;
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t at = line.find("0x");
    if (at == std::string::npos || line.find("children:") != std::string::npos) continue;
    order.push_back(std::to_string(std::stoul(line.substr(at), nullptr, 16)));
  }
  // xwininfo lists the top first.
  return {order.rbegin(), order.rend()};
}

bool Above(const std::string& upper, const std::string& lower) {
  const std::vector<std::string> order = StackingOrder();
  const auto u = std::find(order.begin(), order.end(), upper);
  const auto l = std::find(order.begin(), order.end(), lower);
  return u != order.end() && l != order.end() && u > l;
}

// Ends a manager the normal way; its exit status, or -1.
int Close(pid_t pid) {
  kill(pid, SIGTERM);
  return WaitForExit(pid);
}

TEST(OneManagerPerFolder, ASecondManagerRaisesTheFirstAndLeavesAndOtherFoldersRunBeside) {
  if (!HasDisplayBusAndTools())
    GTEST_SKIP() << "needs an X server, a session bus, xdotool and xwininfo: run under "
                    "dbus-run-session and xvfb-run";
  TTempDir one, other;
  for (const TTempDir* home : {&one, &other}) {
    fs::create_directory(*home / "LOCAL");
    WriteBank(*home / "LOCAL/", "Work");
  }
  const pid_t first = StartManager(one);
  ASSERT_GT(first, 0);
  const std::string firstWindow = WindowOf(first);
  ASSERT_FALSE(firstWindow.empty()) << "the first manager's window did not appear";
  // Another data folder: a manager of its own, beside the first.
  const pid_t beside = StartManager(other);
  ASSERT_GT(beside, 0);
  const std::string besideWindow = WindowOf(beside);
  ASSERT_FALSE(besideWindow.empty()) << "the manager of the other folder did not run";
  ASSERT_EQ(
      RunCommand("xdotool windowraise " + besideWindow + " windowfocus --sync " + besideWindow)
          .Exit,
      0);
  ASSERT_EQ(FocusedWindow(), besideWindow);
  ASSERT_TRUE(Above(besideWindow, firstWindow));

  const auto started = std::chrono::steady_clock::now();
  const pid_t second = StartManager(one);
  ASSERT_GT(second, 0);
  int status = -1;
  for (int i = 0; i < 200 && waitpid(second, &status, WNOHANG) != second; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto took = std::chrono::steady_clock::now() - started;
  if (!WIFEXITED(status)) {
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the second manager did not leave within 10 s";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  RecordProperty(
      "second_manager_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_EQ(RunCommand("xdotool search --all --onlyvisible --pid " + std::to_string(second) +
                       " >/dev/null 2>&1")
                .Exit,
            1)
      << "the second manager showed a window";

  std::string focused;
  for (int i = 0; i < 100 && (focused = FocusedWindow()) != firstWindow; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(focused, firstWindow) << "the first window was not activated";
  EXPECT_TRUE(Above(firstWindow, besideWindow)) << "the first window was not raised";

  EXPECT_EQ(waitpid(beside, nullptr, WNOHANG), 0) << "the other folder's manager ended";
  EXPECT_EQ(Close(first), 0);
  EXPECT_EQ(Close(beside), 0);
}

}  // namespace
}  // namespace kestrix::test
