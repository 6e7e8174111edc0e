#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/BankFixture.h"
#include "support/TempDir.h"

extern char** environ;

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

// True once the process catches `signal` (its handler is installed), read from /proc.
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return mask & (1ULL << (signal - 1));
    }
  }
  return false;
}

pid_t StartManager(const TTempDir& home) {
  const std::string kestrixHome = "KESTRIX_HOME=" + home.Path();
  const std::string config = "XDG_CONFIG_HOME=" + home.Path() + "config";
  const char* const env[] = {kestrixHome.c_str(), config.c_str(), "QT_QPA_PLATFORM=offscreen",
                             "HOME=/nonexistent", nullptr};
  const char* const argv[] = {MANAGER_PATH, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, MANAGER_PATH, nullptr, nullptr, const_cast<char* const*>(argv),
                  const_cast<char* const*>(env)) != 0) {
    return -1;
  }
  return pid;
}

class ManagerProcess : public ::testing::TestWithParam<int> {};

TEST_P(ManagerProcess, TerminationSignalClosesTheWindowTheNormalWay) {
  TTempDir home;
  fs::create_directory(home / "LOCAL");
  WriteBank(home / "LOCAL/", "Work");
  for (const char* name : {"tmp.htm", "tmp.txt"}) WriteBytes(home / name, Bytes("x"));

  const pid_t pid = StartManager(home);
  ASSERT_GT(pid, 0);
  // Waits for the handler, not for a time: the signal may come as early as it likes after that.
  for (int i = 0; i < 600 && !Catches(pid, GetParam()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(Catches(pid, GetParam()));
  ASSERT_EQ(kill(pid, GetParam()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of closing";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(fs::exists(home / "options.dat"));
  EXPECT_EQ(fs::file_size(home / "options.dat"), 11460u);
  EXPECT_FALSE(fs::exists(home / "tmp.htm"));
  EXPECT_FALSE(fs::exists(home / "tmp.txt"));
}

INSTANTIATE_TEST_SUITE_P(Signals, ManagerProcess, ::testing::Values(SIGTERM, SIGINT));

}  // namespace
}  // namespace kestrix::test
