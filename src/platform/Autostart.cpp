#include "platform/Autostart.h"

#include <cstdlib>
#include <filesystem>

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
  if (!options.Autostart) {
    RemoveFile(entryPath);
    return;
  }
  std::error_code ignored;
  std::filesystem::create_directories(startupFolder, ignored);
  WriteShortcut(entryPath, "Kestrix", programDir + "kestrix", {}, programDir);
}

std::string SaveAutostart(const TOptionsRecord& options, const TEnvLookup& env,
                          const std::string& programDir) {
  auto folder = StartupFolder(env);
  if (!folder) return "Cannot find registry keys.";
  UpdateAutostart(options, *folder, programDir);
  return {};
}

}  // namespace kestrix
