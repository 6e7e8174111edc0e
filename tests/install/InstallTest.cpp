#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/AppDir.h"
#include "platform/AppId.h"
#include "platform/DesktopEntry.h"
#include "platform/Help.h"
#include "support/BankFixture.h"
#include "support/RunCommand.h"
#include "support/ScriptedPlatform.h"
#include "support/StandInLauncher.h"
#include "support/TempDir.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A prefix with a blank in it, so the desktop entry's quoting is put to the test too.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TCommandRun run = RunCommand("'" CMAKE_COMMAND_PATH "' --install '" BUILD_DIR "' --prefix '" +
                                 prefix() + "' 2>&1");
    ASSERT_EQ(run.Exit, 0) << run.Out;
  }
  std::string prefix() const { return dir / "pre fix/"; }
  std::string bin() const { return prefix() + "bin/"; }

  TTempDir dir;
};

std::string Text(const std::string& path) {
  auto bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Width and height from a PNG's header chunk; (0, 0) when it is no PNG.
std::pair<int, int> PngSize(const std::string& path) {
  auto bytes = ReadBytes(path);
  if (bytes.size() < 24 || Text(path).compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto be32 = [&bytes](std::size_t at) {
    return int(bytes[at]) << 24 | int(bytes[at + 1]) << 16 | int(bytes[at + 2]) << 8 |
           bytes[at + 3];
  };
  return {be32(16), be32(20)};
}

Strings Names(const std::string& folder) {
  Strings names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(InstallTest, ProgramsHelpManualsIconsAndAValidMenuEntry) {
  EXPECT_EQ(Names(bin()), (Strings{"kbank", "kestrix", "kestrix-manager"}));
  for (const char* program : {"kestrix-manager", "kbank", "kestrix"}) {
    EXPECT_EQ(access((bin() + program).c_str(), X_OK), 0) << program;
  }
  EXPECT_EQ(RunCommand("'" + bin() + "kbank' --version").Out, "kbank " KESTRIX_VERSION "\n");
  EXPECT_EQ(RunCommand("'" + bin() + "kestrix-manager' --version").Out,
            "kestrix-manager " KESTRIX_VERSION "\n");
  TCommandRunSplit help = RunCommandSplit("'" + bin() + "kbank' --help");
  EXPECT_EQ(help.Exit, 0);
  for (const char* command : {"show", "compress", "decompress", "export", "import", "list", "lock",
                              "unlock", "name", "capture", "put"}) {
    EXPECT_NE(help.Out.find("\n  kbank " + std::string(command) + " "), std::string::npos)
        << command << " missing from:\n"
        << help.Out;
  }

  // The clipboard commands run in the program under libexec/: an error of the command itself
  // shows it was found and started, and kbank alone loads no windowing library.
  EXPECT_EQ(access((prefix() + "libexec/kestrix/kbank-clipboard").c_str(), X_OK), 0);
  TCommandRunSplit put = RunCommandSplit("'" + bin() + "kbank' put /nonexistent.clb 7");
  EXPECT_EQ(put.Exit, 1);
  EXPECT_EQ(put.Err, "kbank: /nonexistent.clb is not a bank file or cannot be read\n");
  EXPECT_EQ(RunCommand("ldd '" + bin() + "kbank' | grep -c libQt").Out, "0\n");

  // A manual page for each program, compressed, that man reads without a warning and whose NAME
  // line the whatis database takes.
  const std::string manuals = prefix() + "share/man/man1/";
  EXPECT_EQ(Names(manuals), (Strings{"kbank.1.gz", "kestrix-manager.1.gz", "kestrix.1.gz"}));
  for (const std::string program : {"kestrix-manager", "kestrix", "kbank"}) {
    const std::string page = manuals + program + ".1.gz";
    EXPECT_EQ(Text(page).substr(0, 2), "\x1f\x8b") << page;
    TCommandRunSplit man = RunCommandSplit(
        "LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z '" + page +
        "' >/dev/null");
    EXPECT_EQ(man.Exit, 0) << page;
    EXPECT_EQ(man.Err, "") << page;
    const std::string whatis = RunCommand("lexgrog '" + page + "'").Out;
    EXPECT_EQ(whatis.rfind(page + ": \"" + program + " - ", 0), 0u) << whatis;
  }
  EXPECT_EQ(Text(prefix() + "share/icons/hicolor/scalable/apps/kestrix.svg").find("<svg"), 0u);
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(PngSize(prefix() + "share/icons/hicolor/" + name + "/apps/kestrix.png"),
              std::make_pair(size, size))
        << name;
  }

  const std::string entryPath = prefix() + "share/applications/" + KestrixAppId + ".desktop";
  TCommandRun validate = RunCommand("desktop-file-validate '" + entryPath + "' 2>&1");
  EXPECT_EQ(validate.Exit, 0);
  EXPECT_EQ(validate.Out, "");
  auto entry = ReadDesktopEntry(entryPath);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Name, "Kestrix PRO manager");
  EXPECT_EQ(entry->Target(), bin() + "kestrix-manager");
  EXPECT_EQ(entry->Icon, "kestrix");
  EXPECT_NE(Text(entryPath).find("\nCategories=Utility;\n"), std::string::npos);

  // The help pages are found from the installed program, apart from the user's data.
  TTestPlatform platform;
  THtmlHelp installedHelp(ProgramFilesDir(bin()), platform.Shell, platform.Dialogs);
  installedHelp.ShowHelp(HelpContextManager);
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
  EXPECT_EQ(platform.Shell.Urls, Strings{HelpUrl(prefix() + "share/kestrix/", HelpContextManager)});
  EXPECT_TRUE(fs::exists(prefix() + "share/kestrix/HELP/kestrix.html"));
}

// True once the process catches `signal` (its handler is installed), read from /proc.
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      return std::stoull(line.substr(7), nullptr, 16) & (1ULL << (signal - 1));
    }
  }
  return false;
}

TEST_F(InstallTest, InstalledManagerKeepsTheUserDataInTheXdgDataFolder) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display";
  // A launcher program for the autostart entry to name, unless the real one was installed.
  if (!fs::exists(bin() + "kestrix")) WriteBytes(bin() + "kestrix", Bytes("#!/bin/sh\n"));
  const Strings programs = Names(bin());

  // The user's environment as the desktop gives it: no KESTRIX_HOME, no XDG folders set.
  const std::string home = dir / "home";
  fs::create_directory(home);
  // A stand-in launcher runs: the manager, its autostart on, starts none that would outlive
  // the test.
  std::vector<std::string> env = {"HOME=" + home, "PATH=/usr/bin:/bin",
                                  "XDG_RUNTIME_DIR=" + test::RuntimeDirWithLauncher()};
  for (const char* name : {"DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  std::vector<char*> envp;
  for (auto& variable : env) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const std::string manager = bin() + "kestrix-manager";
  char* const argv[] = {const_cast<char*>(manager.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, manager.c_str(), nullptr, nullptr, argv, envp.data()), 0);

  // It closes the normal way on SIGTERM once its handler is there.
  for (int i = 0; i < 600 && !Catches(pid, SIGTERM); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(Catches(pid, SIGTERM));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string data = home + "/.local/share/kestrix/";
  ASSERT_TRUE(fs::exists(data + "options.dat"));
  EXPECT_EQ(fs::file_size(data + "options.dat"), 11460u);
  EXPECT_EQ(fs::status(data).permissions(), fs::perms::owner_all);
  EXPECT_EQ(Names(bin()), programs) << "nothing of the user's among the programs";
  auto autostart = ReadDesktopEntry(home + "/.config/autostart/Kestrix.desktop");
  ASSERT_TRUE(autostart);
  EXPECT_EQ(autostart->Target(), bin() + "kestrix");
}

// The value of `key` in the [Desktop Entry] group of the entry at `path`; nullopt without it.
std::optional<std::string> EntryValue(const std::string& path, const std::string& key) {
  std::istringstream lines(Text(path));
  bool inGroup = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] == '[') inGroup = line == "[Desktop Entry]";
    if (inGroup && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

// The quoted strings of an xprop answer, in order: `WM_CLASS(STRING) = "a", "b"` gives a and b.
Strings QuotedStrings(const std::string& text) {
  Strings words;
  for (std::size_t open = text.find('"'); open != std::string::npos;) {
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    words.push_back(text.substr(open + 1, close - open - 1));
    open = text.find('"', close + 1);
  }
  return words;
}

// Docks and task bars find the menu entry of a window, and the entry's icon, by its WM_CLASS
// under X11: the installed manager's window names the installed entry, and has an icon of its own
// for those that show the window's.
TEST_F(InstallTest, InstalledManagerWindowNamesTheMenuEntryAndHasAnIcon) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs an X server: run under xvfb-run";
  ASSERT_EQ(RunCommand("command -v xdotool >/dev/null && command -v xprop >/dev/null").Exit, 0)
      << "xdotool or xprop is missing (scripts/install-deps.sh)";
  const std::string entryPath = prefix() + "share/applications/" + KestrixAppId + ".desktop";
  const std::optional<std::string> windowClass = EntryValue(entryPath, "StartupWMClass");
  ASSERT_TRUE(windowClass) << "the menu entry names no StartupWMClass";

  // Its data in a folder of the test's, and no session bus: its notices stay away from the
  // tests that listen there.
  const std::string home = dir / "home";
  fs::create_directories(home + "/data/LOCAL");
  std::vector<std::string> env = {
      "HOME=" + home, "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + test::RuntimeDirWithLauncher(),
      "KESTRIX_HOME=" + home + "/data", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"};
  for (const char* name : {"DISPLAY", "XAUTHORITY"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  std::vector<char*> envp;
  for (auto& variable : env) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // Started as the menu starts it: by the full path its Exec names.
  ASSERT_TRUE(ReadDesktopEntry(entryPath));
  const std::string manager = ReadDesktopEntry(entryPath)->Target();
  ASSERT_EQ(manager, bin() + "kestrix-manager");
  char* const argv[] = {const_cast<char*>(manager.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, manager.c_str(), nullptr, nullptr, argv, envp.data()), 0);

  std::string window = RunCommand("timeout 20 xdotool search --sync --onlyvisible --pid " +
                                  std::to_string(pid) + " 2>/dev/null | head -n 1")
                           .Out;
  while (!window.empty() && (window.back() == '\n' || window.back() == '\r')) window.pop_back();
  if (window.empty()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    FAIL() << "the main window did not appear";
  }

  // Instance and class: the entry's file name (which GNOME Shell matches too) and the entry's
  // StartupWMClass.
  const std::string wmClass = RunCommand("xprop -id " + window + " WM_CLASS").Out;
  EXPECT_EQ(QuotedStrings(wmClass), (Strings{fs::path(entryPath).stem(), *windowClass})) << wmClass;

  // _NET_WM_ICON holds the icon at one size or more, as xprop shows them: "Icon (W x H):".
  const std::string icon = RunCommand("xprop -id " + window + " _NET_WM_ICON").Out;
  EXPECT_EQ(icon.rfind("_NET_WM_ICON(CARDINAL) = ", 0), 0u) << icon.substr(0, 200);
  int largest = 0;
  for (std::size_t at = icon.find("Icon ("); at != std::string::npos;
       at = icon.find("Icon (", at + 1)) {
    largest = std::max(largest, std::atoi(icon.c_str() + at + 6));
  }
  EXPECT_GE(largest, 32) << "no icon of 32 x 32 or larger: " << icon.substr(0, 200);

  // SIGTERM closes it the normal way.
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(pid), 0);
  EXPECT_TRUE(fs::exists(home + "/data/options.dat")) << "the close saved the options";
}

}  // namespace
}  // namespace kestrix::test
