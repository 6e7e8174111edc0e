#include "platform/ShellFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "base/FileIo.h"

namespace kestrix {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// XDG directories must be absolute; a relative value is ignored as the convention says.
std::string AbsoluteEnv(const char* name) {
  std::string value = Env(name);
  return !value.empty() && value[0] == '/' ? value : "";
}

std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string ConfigHome() {
  std::string dir = AbsoluteEnv("XDG_CONFIG_HOME");
  return dir.empty() ? HomeFolder() + "/.config" : StripTrailingSlashes(dir);
}

// The value of XDG_DESKTOP_DIR in user-dirs.dirs: a quoted path, "$HOME/..." or absolute.
std::string DesktopFromUserDirs() {
  // Read as any other file: a named pipe in its place is skipped, not waited on.
  const auto bytes = ReadWholeFile(ConfigHome() + "/user-dirs.dirs");
  std::istringstream file(bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
  std::string line;
  while (std::getline(file, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 16, "XDG_DESKTOP_DIR=") != 0) continue;
    std::string value = line.substr(start + 16);
    if (value.size() < 2 || value.front() != '"') return {};
    std::size_t close = value.find('"', 1);
    if (close == std::string::npos) return {};
    value = value.substr(1, close - 1);
    if (value.rfind("$HOME", 0) == 0) return HomeFolder() + value.substr(5);
    return !value.empty() && value[0] == '/' ? value : "";
  }
  return {};
}

}  // namespace

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return StripTrailingSlashes(home);
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

std::string RuntimeFolder() {
  std::string dir = AbsoluteEnv("XDG_RUNTIME_DIR");
  if (dir.empty()) dir = AbsoluteEnv("TMPDIR");
  return dir.empty() ? "/tmp" : StripTrailingSlashes(dir);
}

std::string DataHomeFolder() {
  std::string dir = AbsoluteEnv("XDG_DATA_HOME");
  return dir.empty() ? HomeFolder() + "/.local/share" : StripTrailingSlashes(dir);
}

std::string DesktopFolder() {
  std::string dir = AbsoluteEnv("XDG_DESKTOP_DIR");
  if (dir.empty()) dir = DesktopFromUserDirs();
  if (dir.empty()) dir = HomeFolder() + "/Desktop";
  return StripTrailingSlashes(dir);
}

std::vector<std::string> ApplicationFolders() {
  std::vector<std::string> folders;
  folders.push_back(DataHomeFolder() + "/applications");
  std::string dataDirs = Env("XDG_DATA_DIRS");
  if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
  std::stringstream list(dataDirs);
  std::string dir;
  while (std::getline(list, dir, ':')) {
    if (dir.empty() || dir[0] != '/') continue;
    folders.push_back(StripTrailingSlashes(dir) + "/applications");
  }
  return folders;
}

}  // namespace kestrix
