#include "platform/Autostart.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "base/FileIo.h"
#include "platform/DesktopEntry.h"
#include "platform/ShellFolders.h"

namespace kestrix {

TEnvLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

std::optional<std::string> StartupFolder(const TEnvLookup& env) {
  auto absolute = [](const std::optional<std::string>& value) {
    return value && !value->empty() && (*value)[0] == '/';
  };
  auto trimmed = [](std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path == "/" ? std::string() : path;
  };
  if (auto config = env("XDG_CONFIG_HOME"); absolute(config)) {
    return trimmed(*config) + "/autostart";
  }
  if (auto home = env("HOME"); absolute(home)) return trimmed(*home) + "/.config/autostart";
  return std::nullopt;
}

void UpdateAutostart(const TOptionsRecord& options, const std::string& startupFolder,
                     const std::string& programDir) {
  std::string entryPath = startupFolder + "/" + LauncherAutostartName;
  const std::string launcher = programDir + "kestrix";
  // An entry that names a program which is not there would only fail at every login.
  if (!options.Autostart || ::access(launcher.c_str(), X_OK) != 0 ||
      !std::filesystem::is_regular_file(launcher)) {
    RemoveFile(entryPath);
    return;
  }
  std::error_code ignored;
  std::filesystem::create_directories(startupFolder, ignored);
  WriteShortcut(entryPath, "Kestrix", launcher, {}, programDir);
}

std::string SaveAutostart(const TOptionsRecord& options, const TEnvLookup& env,
                          const std::string& programDir) {
  auto folder = StartupFolder(env);
  if (!folder) return NoAutostartFolderText;
  UpdateAutostart(options, *folder, programDir);
  return {};
}

std::string LauncherLockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/kestrix-launcher.lock";
  return "/tmp/kestrix-launcher-" + std::to_string(::getuid()) + ".lock";
}

bool LauncherRunning() {
  // No O_CREAT: without the file no launcher ever ran. The lock is taken only for the look, and
  // a launcher starting meanwhile leaves, as it does beside a running one: the caller then
  // starts one.
  const int fd = ::open(LauncherLockPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

}  // namespace kestrix
