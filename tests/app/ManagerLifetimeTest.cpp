// The manager as a process: what its start skips, and a termination signal that ends it the
// normal way.
#include <gtest/gtest.h>
#include <fcntl.h>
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
#include "support/RunCommand.h"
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

// `errorLog`: a file that takes what the manager prints on stderr.
pid_t StartManager(const TTempDir& home, const std::vector<std::string>& more = {},
                   const std::string& errorLog = {}) {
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
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errorLog.empty())
    posix_spawn_file_actions_addopen(&actions, 2, errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, MANAGER_PATH, &actions, nullptr,
                                  const_cast<char* const*>(argv), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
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
  // The record and the one bank of LOCAL/, which the start adopted.
  EXPECT_EQ(fs::file_size(home / "options.dat"), 11460u + 519u);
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

// The banks "options.dat" lists, as the launcher reads them.
std::vector<std::string> ListedBanks(const TTempDir& home) {
  const TLoadedOptions loaded = LoadOptions(home.Path());
  std::vector<std::string> names;
  for (int i = 0; i < loaded.Banks->BankCount(); ++i)
    names.push_back(loaded.Banks->BankAt(i)->Name());
  return names;
}

// The manager up to its window, with its termination handler in place.
pid_t StartManagerAndWait(const TTempDir& home) {
  const pid_t pid = StartManager(home);
  for (int i = 0; pid > 0 && i < 600 && !Catches(pid, SIGTERM); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return pid;
}

// Another process lists a bank while the manager is open; the manager's close writes its own
// list, and the bank stays listed (it used to write its list whole and drop the bank).
TEST(ManagerStore, ABankAnotherProcessListedSurvivesTheManagersClose) {
  TTempDir home;
  fs::create_directory(home / "LOCAL");
  WriteBank(home / "LOCAL/", "Work");
  WriteOptionsWithWork(home);
  const pid_t pid = StartManagerAndWait(home);
  ASSERT_TRUE(pid > 0 && Catches(pid, SIGTERM));
  ASSERT_EQ(
      RunCommand(std::string(BANK_OPERATION_PATH) + " " + home.Path() + " create Second").Exit, 0);
  ASSERT_EQ(ListedBanks(home), (std::vector<std::string>{"Work", "Second"}));
  EXPECT_TRUE(ClosesOnSignal(pid));
  EXPECT_EQ(ListedBanks(home), (std::vector<std::string>{"Work", "Second"}));
}

TEST(ManagerStore, ABankMadeWithKbankNewIsListedAfterTheNextStart) {
  TTempDir home;
  fs::create_directory(home / "LOCAL");
  WriteBank(home / "LOCAL/", "Work");
  WriteOptionsWithWork(home);
  ASSERT_EQ(RunCommand(std::string(KBANK_PATH) + " new " + home / "LOCAL/Fresh").Exit, 0);
  const pid_t pid = StartManagerAndWait(home);
  ASSERT_TRUE(pid > 0 && Catches(pid, SIGTERM));
  // Listed at the start already, not only at the close. The signal handler may be in place
  // before the start has looked through LOCAL/: the listing is waited for, not the close.
  std::vector<std::string> listed;
  for (int i = 0; i < 200 && listed.size() < 2; ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    listed = ListedBanks(home);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"Work", "Fresh"}));
  EXPECT_TRUE(ClosesOnSignal(pid));
  EXPECT_EQ(ListedBanks(home), (std::vector<std::string>{"Work", "Fresh"}));
}

// Without a session bus the lock in the folder decides: a second manager on it says why (on
// stderr, and in a message box) and touches nothing of the folder; the first goes on.
TEST(OneManagerPerFolder, WithoutABusTheSecondSaysWhyAndLeavesTheFolderAlone) {
  TTempDir home;
  fs::create_directory(home / "LOCAL");
  WriteBank(home / "LOCAL/", "Work");
  WriteOptionsWithWork(home);
  const pid_t first = StartManagerAndWait(home);
  ASSERT_TRUE(first > 0 && Catches(first, SIGTERM));
  const auto optionsBefore = ReadBytes(home / "options.dat");

  const std::string log = home / "second.log";
  const pid_t second = StartManager(home, {}, log);
  ASSERT_GT(second, 0);
  // Its own line among what the toolkit prints.
  std::string said;
  for (int i = 0; i < 400 && said.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    said = RunCommand("grep '^kestrix-manager: ' " + log).Out;
  }
  EXPECT_EQ(said, "kestrix-manager: Another Kestrix manager (process " + std::to_string(first) +
                      ") is already open on the data folder " + home.Path() +
                      ". Only one manager may use a data folder at a time; without a session bus "
                      "it cannot be brought to the front.\n");
  // It waits in its message box; a termination signal ends it, as nothing of it needs saving.
  EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0);
  kill(second, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadBytes(home / "options.dat"), optionsBefore);
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first manager ended";
  EXPECT_TRUE(ClosesOnSignal(first));
}

}  // namespace
}  // namespace kestrix::test
