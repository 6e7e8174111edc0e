// The manager on a real X server, driven through its keyboard by xdotool as a user would.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/BankFixture.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

extern char** environ;

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

// The manager on this display with AppDir `home`; -1 when it cannot be started.
pid_t StartManager(const TTempDir& home) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (name != "QT_QPA_PLATFORM" && name != "KESTRIX_HOME" && name != "XDG_CONFIG_HOME" &&
        name != "HOME" && name != "DBUS_SESSION_BUS_ADDRESS")
      env.push_back(text);
  }
  env.push_back("KESTRIX_HOME=" + home.Path());
  env.push_back("XDG_CONFIG_HOME=" + home.Path() + "config");
  env.push_back("HOME=/nonexistent");
  // No session bus: the notices of this manager stay away from the tests that listen there.
  env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus");
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const char* const argv[] = {MANAGER_PATH, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, MANAGER_PATH, nullptr, nullptr, const_cast<char* const*>(argv), envp.data()) != 0)
    return -1;
  return pid;
}

// The id of the visible window named exactly `title`, waiting up to 20 s for it.
std::string WaitForWindow(const std::string& title) {
  const TCommandRun run =
      RunCommand("timeout 20 xdotool search --sync --onlyvisible --name '^" + title + "$' 2>/dev/null | head -n 1");
  std::string id = run.Out;
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

// True once no visible window is named exactly `title`, waiting up to 10 s.
bool WindowGone(const std::string& title) {
  for (int i = 0; i < 200; ++i) {
    if (RunCommand("xdotool search --onlyvisible --name '^" + title + "$' >/dev/null 2>&1").Exit != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void Keys(const std::string& window, const std::string& keys) {
  ASSERT_EQ(RunCommand("xdotool windowfocus --sync " + window + " && xdotool key --delay 50 " + keys).Exit, 0) << keys;
}

TEST(ManagerOnX11, SettingsConfirmedWithEnterReachTheOptionsFileAtClose) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs an X server: run under xvfb-run";
  ASSERT_EQ(RunCommand("command -v xdotool >/dev/null").Exit, 0) << "xdotool is missing (scripts/install-deps.sh)";

  TTempDir home;
  fs::create_directory(home / "LOCAL");
  const pid_t pid = StartManager(home);
  ASSERT_GT(pid, 0);
  const std::string main = WaitForWindow("Kestrix PRO manager");
  if (main.empty()) kill(pid, SIGKILL);
  ASSERT_FALSE(main.empty()) << "the main window did not appear";

  Keys(main, "alt+f s");  // File > Settings...
  const std::string settings = WaitForWindow("Settings");
  if (settings.empty()) kill(pid, SIGKILL);
  ASSERT_FALSE(settings.empty()) << "the settings dialog did not appear";
  Keys(settings, "Return");  // Ok
  EXPECT_TRUE(WindowGone("Settings"));
  Keys(main, "alt+f x");  // File > Exit

  int status = 0;
  for (int i = 0; i < 400 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the manager did not close";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::vector<std::uint8_t> options = ReadBytes(home / "options.dat");
  ASSERT_EQ(options.size(), 11460u);
  std::int32_t clipCount = 0, descriptionLength = 0;
  std::memcpy(&clipCount, options.data() + 72, 4);
  std::memcpy(&descriptionLength, options.data() + 24, 4);
  EXPECT_EQ(clipCount, 10) << "a fresh record's 20 is bounded by Ok";
  EXPECT_EQ(descriptionLength, 64);
}

}  // namespace
}  // namespace kestrix::test
