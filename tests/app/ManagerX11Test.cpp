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

#include "options/Options.h"
#include "support/BankFixture.h"
#include "support/RunCommand.h"
#include "support/SpawnWithEnvironment.h"
#include "support/StandInLauncher.h"
#include "support/TempDir.h"

extern char** environ;

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

// The manager on this display with AppDir `home`; -1 when it cannot be started.
pid_t StartManager(const TTempDir& home) {
  return SpawnWithEnvironment(MANAGER_PATH,
                              {"QT_QPA_PLATFORM", "KESTRIX_HOME=" + home.Path(),
                               "XDG_CONFIG_HOME=" + home.Path() + "config", "HOME=/nonexistent",
                               "XDG_RUNTIME_DIR=" + RuntimeDirWithLauncher(),
                               // No session bus: the notices of this manager stay away from the
                               // tests that listen there.
                               "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"});
}

// The id of the visible window named exactly `title`, waiting up to 20 s for it.
std::string WaitForWindow(const std::string& title) {
  const TCommandRun run = RunCommand("timeout 20 xdotool search --sync --onlyvisible --name '^" +
                                     title + "$' 2>/dev/null | head -n 1");
  std::string id = run.Out;
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

// True once no visible window is named exactly `title`, waiting up to 10 s.
bool WindowGone(const std::string& title) {
  for (int i = 0; i < 200; ++i) {
    if (RunCommand("xdotool search --onlyvisible --name '^" + title + "$' >/dev/null 2>&1").Exit !=
        0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void Keys(const std::string& window, const std::string& keys) {
  ASSERT_EQ(
      RunCommand("xdotool windowfocus --sync " + window + " && xdotool key --delay 50 " + keys)
          .Exit,
      0)
      << keys;
}

// The title the window manager shows (_NET_WM_NAME).
std::string ShownTitle(const std::string& window) {
  std::string out = RunCommand("xprop -id " + window + " _NET_WM_NAME 2>/dev/null").Out;
  const std::size_t open = out.find('"'), close = out.rfind('"');
  return open == std::string::npos || close <= open ? out : out.substr(open + 1, close - open - 1);
}

bool HasDisplayAndTools() {
  const char* display = std::getenv("DISPLAY");
  return display && *display &&
         RunCommand(
             "command -v xdotool >/dev/null && command -v xclip >/dev/null && command -v xprop "
             ">/dev/null")
                 .Exit == 0;
}

// "options.dat" with the defaults and these banks.
void WriteOptions(const TTempDir& home, const std::vector<TBankListEntry>& entries) {
  TOptionsRecord options;
  SetDefaultOptions(options);
  options.BankCount = static_cast<std::int32_t>(entries.size());
  WriteOptionsFile(home / "options.dat", options, entries);
}

// The manager started on `home` with its main window up; the test fails when it is not.
struct TRunningManager {
  pid_t Pid = -1;
  std::string Window;
  explicit TRunningManager(const TTempDir& home) : Pid(StartManager(home)) {
    if (Pid > 0) Window = WaitForWindow("Kestrix PRO manager");
  }
  ~TRunningManager() {
    if (Pid > 0 && waitpid(Pid, nullptr, WNOHANG) == 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }
  bool Up() const { return Pid > 0 && !Window.empty(); }
};

TEST(ManagerOnX11, CopyRightAfterTheStartPutsClipboardZeroOnTheClipboard) {
  if (!HasDisplayAndTools())
    GTEST_SKIP() << "needs an X server, xdotool and xclip: run under xvfb-run";
  TTempDir home;
  fs::create_directory(home / "LOCAL");
  WriteBank(home / "LOCAL/", MakeHeader("Work"));
  WriteTextClip(home / "LOCAL/Work.000", "first clipboard");
  WriteTextClip(home / "LOCAL/Work.001", "second clipboard");
  WriteOptions(home, {MakeEntry("Work")});
  // Other text on the clipboard first: only the manager's copy can bring clipboard 0's there,
  // whatever an earlier test left behind.
  ASSERT_EQ(
      RunCommand("printf 'before the copy' | xclip -selection clipboard -i >/dev/null 2>&1").Exit,
      0);
  // xclip returns before its background copy has taken the clipboard.
  std::string before;
  for (int i = 0; i < 100 && before != "before the copy"; ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    before = RunCommand("timeout 5 xclip -o -selection clipboard 2>/dev/null").Out;
  }
  ASSERT_EQ(before, "before the copy");
  TRunningManager manager(home);
  ASSERT_TRUE(manager.Up()) << "the main window did not appear";
  EXPECT_EQ(ShownTitle(manager.Window), "Kestrix PRO manager") << "the caption alone";

  Keys(manager.Window, "alt+c c");  // Clipboards > Copy to standard clipboard, no row clicked
  std::string pasted;
  for (int i = 0; i < 100 && pasted != "first clipboard"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pasted = RunCommand("timeout 5 xclip -o -selection clipboard 2>/dev/null").Out;
  }
  EXPECT_EQ(pasted, "first clipboard");
  Keys(manager.Window, "alt+f x");
  EXPECT_EQ(WaitForExit(manager.Pid), 0);
}

// A program of the tests started in the background with its standard output into `out`.
pid_t StartPrinting(const std::vector<std::string>& command, const std::string& out) {
  std::string line = "exec";
  for (const std::string& word : command) line += " '" + word + "'";
  line += " >'" + out + "' 2>&1";
  const char* const argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return -1;
  return pid;
}

std::string FileText(const std::string& path) {
  return RunCommand("cat '" + path + "' 2>/dev/null").Out;
}

TEST(ManagerOnX11, OnExitAClipboardManagerGetsTheClipboardWholeAndOnce) {
  if (!HasDisplayAndTools())
    GTEST_SKIP() << "needs an X server, xdotool and xclip: run under xvfb-run";
  TTempDir home;
  fs::create_directory(home / "LOCAL");
  fs::create_directory(home / "saved");
  WriteBank(home / "LOCAL/", MakeHeader("Work"));
  // Larger than one X request: the manager gets it in INCR pieces, which the toolkit's own
  // hand-over at exit would refuse.
  std::string large(20 * 1024 * 1024, '-');
  for (std::size_t i = 0; i < large.size(); i += 1000)
    large[i] = static_cast<char>('a' + i / 1000 % 26);
  WriteTextClip(home / "LOCAL/Work.000", large);
  WriteOptions(home, {MakeEntry("Work")});
  const std::string lines = home / "manager.out";
  const pid_t clipboardManager =
      StartPrinting({FAKE_CLIPBOARD_MANAGER_PATH, home / "saved"}, lines);
  ASSERT_GT(clipboardManager, 0);
  for (int i = 0; i < 100 && FileText(lines).find("ready") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(FileText(lines).find("ready"), std::string::npos);

  TRunningManager manager(home);
  ASSERT_TRUE(manager.Up()) << "the main window did not appear";
  Keys(manager.Window, "alt+c c");  // Copy to standard clipboard
  const std::string start = large.substr(0, 32);
  std::string pasted;
  for (int i = 0; i < 100 && pasted != start; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pasted = RunCommand(
                 "timeout 5 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | head -c 32")
                 .Out;
  }
  ASSERT_EQ(pasted, start);
  Keys(manager.Window, "alt+f x");
  EXPECT_EQ(WaitForExit(manager.Pid), 0);

  EXPECT_TRUE(FileText(home / "saved/UTF8_STRING") == large) << "the text came whole";
  const std::string said = FileText(lines);
  std::size_t saves = 0;
  for (std::size_t at = said.find("saved"); at != std::string::npos;
       at = said.find("saved", at + 1))
    ++saves;
  EXPECT_EQ(saves, 1u) << said;
  kill(clipboardManager, SIGTERM);
  waitpid(clipboardManager, nullptr, 0);
}

TEST(ManagerOnX11, CardTextBeingTypedWhenTheSignalComesIsSaved) {
  if (!HasDisplayAndTools())
    GTEST_SKIP() << "needs an X server, xdotool and xclip: run under xvfb-run";
  TTempDir home;
  fs::create_directory(home / "LOCAL");
  TRunningManager manager(home);
  ASSERT_TRUE(manager.Up()) << "the main window did not appear";

  // The "Personal Card" page, the second field's contents, typed without Enter.
  Keys(manager.Window, "ctrl+Tab Down Right");
  ASSERT_EQ(RunCommand("xdotool type --delay 30 'Elm Street'").Exit, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(manager.Pid, SIGTERM), 0);
  ASSERT_EQ(WaitForExit(manager.Pid), 0);
  const std::vector<std::uint8_t> bytes = ReadBytes(home / "options.dat");
  TOptionsRecord saved;
  ASSERT_EQ(bytes.size(), sizeof saved);
  std::memcpy(&saved, bytes.data(), sizeof saved);
  EXPECT_EQ(std::string(saved.CardContents[1]), "Elm Street");
}

TEST(ManagerOnX11, TheSignalEndsStartUpBoxesAfterTheFirst) {
  if (!HasDisplayAndTools())
    GTEST_SKIP() << "needs an X server, xdotool and xclip: run under xvfb-run";
  TTempDir home;
  fs::create_directory(home / "LOCAL");
  std::vector<TBankListEntry> missing;
  for (int i = 0; i < 200; ++i) missing.push_back(MakeEntry("Gone" + std::to_string(i)));
  WriteOptions(home, missing);
  const pid_t pid = StartManager(home);
  ASSERT_GT(pid, 0);
  const std::string box = WaitForWindow("Error");
  if (box.empty()) kill(pid, SIGKILL);
  ASSERT_FALSE(box.empty()) << "the first missing bank's box did not appear";
  EXPECT_EQ(ShownTitle(box), "Error") << "the caption alone";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(pid), 0) << "closed without anyone answering the other 199 boxes";
  const std::vector<std::uint8_t> bytes = ReadBytes(home / "options.dat");
  TOptionsRecord saved;
  ASSERT_GE(bytes.size(), sizeof saved);
  std::memcpy(&saved, bytes.data(), sizeof saved);
  EXPECT_NE(saved.WindowWidth, 0) << "the close saved the options as usual";
}

TEST(ManagerOnX11, SettingsConfirmedWithEnterReachTheOptionsFileAtClose) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs an X server: run under xvfb-run";
  ASSERT_EQ(RunCommand("command -v xdotool >/dev/null").Exit, 0)
      << "xdotool is missing (scripts/install-deps.sh)";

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

// A new user's keys: File > Export with the bank on screen goes straight on to the file to
// write (the bank is chosen), and Alt+C, N, T opens "Create new clipboard" and makes a text one,
// which asks for its editor.
TEST(ManagerOnX11, ExportAndCreateNewByTheirMenuLetters) {
  if (!HasDisplayAndTools())
    GTEST_SKIP() << "needs an X server, xdotool and xclip: run under xvfb-run";
  TTempDir home;
  fs::create_directory(home / "LOCAL");
  WriteBank(home / "LOCAL/", MakeHeader("Work"));
  WriteTextClip(home / "LOCAL/Work.000", "first clipboard");
  WriteOptions(home, {MakeEntry("Work")});
  const TRunningManager manager(home);
  ASSERT_TRUE(manager.Up()) << "the main window did not appear";

  Keys(manager.Window, "alt+f e");
  const std::string exporting = WaitForWindow("Banks export");
  ASSERT_FALSE(exporting.empty()) << "the export dialog did not appear";
  Keys(exporting, "Return");  // Export...
  const std::string saving = WaitForWindow("Save As");
  EXPECT_FALSE(saving.empty()) << "no file dialog: no bank was chosen";
  if (!saving.empty()) Keys(saving, "Escape");
  Keys(exporting, "Escape");
  ASSERT_TRUE(WindowGone("Banks export"));

  Keys(manager.Window, "alt+c n t");
  const std::string editorChoice = WaitForWindow("Edit file...");
  EXPECT_FALSE(editorChoice.empty()) << "\"Create new clipboard\" did not open on its letter";
  if (!editorChoice.empty()) Keys(editorChoice, "Escape");
}

}  // namespace
}  // namespace kestrix::test
