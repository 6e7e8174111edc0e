// The manager as a process: what its start skips, and a termination signal that ends it the
// normal way.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "options/Options.h"
#include "support/BankFixture.h"
#include "support/StandInLauncher.h"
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

pid_t StartManager(const TTempDir& home, const std::vector<std::string>& more = {}) {
  std::vector<std::string> strings = {"KESTRIX_HOME=" + home.Path(),
                                      "XDG_CONFIG_HOME=" + home.Path() + "config",
                                      "QT_QPA_PLATFORM=offscreen", "HOME=/nonexistent"};
  strings.insert(strings.end(), more.begin(), more.end());
  const bool ownRuntime = std::any_of(more.begin(), more.end(), [](const std::string& variable) {
    return variable.starts_with("XDG_RUNTIME_DIR=");
  });
  if (!ownRuntime) strings.push_back("XDG_RUNTIME_DIR=" + RuntimeDirWithLauncher());
  std::vector<char*> env;
  for (std::string& variable : strings) env.push_back(variable.data());
  env.push_back(nullptr);
  const char* const argv[] = {MANAGER_PATH, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, MANAGER_PATH, nullptr, nullptr, const_cast<char* const*>(argv),
                  env.data()) != 0) {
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

// The exit status, or -1 when the process has not ended within `seconds` (it is then killed).
int WaitAtMost(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Sends SIGTERM and waits, a minute at most, for the process to close the normal way.
::testing::AssertionResult ClosesOnSignal(pid_t pid) {
  if (kill(pid, SIGTERM) != 0) return ::testing::AssertionFailure() << "no such process";
  const int status = WaitAtMost(pid, 60);
  if (status == -1) return ::testing::AssertionFailure() << "it hung";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return ::testing::AssertionFailure() << "it ended with status " << status;
  return ::testing::AssertionSuccess();
}

// Writes "options.dat" naming bank Work, so that its clipboards are read at start and the first
// is shown.
void WriteOptionsWithWork(const TTempDir& home) {
  TOptionsRecord record;
  SetDefaultOptions(record);
  record.BankCount = 1;
  std::vector<std::uint8_t> options(sizeof record + sizeof(TBankListEntry));
  const TBankListEntry entry = MakeEntry("Work");
  std::memcpy(options.data(), &record, sizeof record);
  std::memcpy(options.data() + sizeof record, &entry, sizeof entry);
  WriteBytes(home / "options.dat", options);
}

// The contents of the clipboard shown at start come from a folder that stopped answering: their
// reading never ends, and a termination signal still closes the manager the normal way.
TEST(ManagerStart, ASignalEndsTheManagerWhileAContentsReadingHangs) {
  TTempDir home;
  fs::create_directory(home / "LOCAL");
  WriteBank(home / "LOCAL/", "Work");
  WriteSparseTextClip(home / "LOCAL/Work.000", "first part", 64u << 20);
  WriteOptionsWithWork(home);
  const std::string stalled = home / "stalled";
  const pid_t pid = StartManager(
      home, {std::string("LD_PRELOAD=") + STALL_READ_PATH, "KESTRIX_STALL_FILE=/LOCAL/Work.000",
             "KESTRIX_STALL_FROM=" + std::to_string(ClipFileHeaderSize),
             "KESTRIX_STALL_MARK=" + stalled});
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 1200 && !(fs::exists(stalled) && Catches(pid, SIGTERM)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!fs::exists(stalled)) kill(pid, SIGKILL);
  ASSERT_TRUE(fs::exists(stalled)) << "the contents were never read";

  EXPECT_TRUE(ClosesOnSignal(pid)) << "the close waits for the reading";
  EXPECT_TRUE(fs::is_regular_file(home / "options.dat"));
}

TEST(ManagerStart, NamedPipesInPlaceOfFilesAreSkipped) {
  for (const char* pipe : {"options.dat", "LOCAL/Work.003"}) {
    SCOPED_TRACE(pipe);
    TTempDir home;
    fs::create_directory(home / "LOCAL");
    WriteBank(home / "LOCAL/", "Work");
    WriteTextClip(home / "LOCAL/Work.001", "kept");
    WriteOptionsWithWork(home);
    fs::remove(home / pipe);
    ASSERT_EQ(mkfifo((home / pipe).c_str(), 0644), 0);

    const pid_t pid = StartManager(home);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 600 && !Catches(pid, SIGTERM); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Taken as soon as the start is over; a start stuck on the pipe never ends.
    EXPECT_TRUE(ClosesOnSignal(pid));
    // At the close the options are written; a pipe in their place gives way to the file.
    EXPECT_TRUE(fs::is_regular_file(home / "options.dat"));
    EXPECT_TRUE(fs::is_regular_file(home / "LOCAL/Work.001"));
  }
}

// The launchers (the program "kestrix" beside the manager) started with this runtime folder.
std::vector<pid_t> LaunchersIn(const std::string& runtime) {
  std::vector<pid_t> found;
  const std::string launcher = (fs::path(MANAGER_PATH).parent_path() / "kestrix").string();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    if (fs::read_symlink(entry.path() / "exe", error) != launcher) continue;
    std::ifstream environ(entry.path() / "environ");
    std::string variable;
    while (std::getline(environ, variable, '\0')) {
      if (variable == "XDG_RUNTIME_DIR=" + runtime) found.push_back(std::stoi(name));
    }
  }
  return found;
}

bool LockHeld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (fd >= 0) ::close(fd);
  return held;
}

// With autostart on (the default) and no launcher running, the manager's start starts one,
// which stays after the manager; a manager started beside it starts no second one.
TEST(ManagerStart, StartsTheLauncherWhenAutostartIsOnAndNoneRuns) {
  const TTempDir home, again, runtime;
  const std::string lock = runtime / "kestrix-launcher.lock";
  const pid_t first = StartManager(home, {"XDG_RUNTIME_DIR=" + runtime.Path()});
  ASSERT_GT(first, 0);
  bool started = false;
  for (int i = 0; i < 600 && !started; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    started = LockHeld(lock) && LaunchersIn(runtime.Path()).size() == 1;
  }
  EXPECT_TRUE(started) << "no launcher runs";
  EXPECT_TRUE(ClosesOnSignal(first));
  const std::vector<pid_t> launchers = LaunchersIn(runtime.Path());
  EXPECT_EQ(launchers.size(), 1u) << "the launcher stays";

  const pid_t second = StartManager(again, {"XDG_RUNTIME_DIR=" + runtime.Path()});
  ASSERT_GT(second, 0);
  std::size_t most = 0;
  for (int i = 0; i < 150 || (i < 600 && !Catches(second, SIGTERM)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    most = std::max(most, LaunchersIn(runtime.Path()).size());
  }
  EXPECT_EQ(most, 1u) << "a second launcher was started";
  EXPECT_TRUE(ClosesOnSignal(second));
  for (pid_t launcher : launchers) {
    kill(launcher, SIGTERM);
    for (int i = 0; i < 200 && fs::exists("/proc/" + std::to_string(launcher)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace
}  // namespace kestrix::test
