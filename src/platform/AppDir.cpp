#include "platform/AppDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/ShellFolders.h"

namespace kestrix {

namespace {

// Makes every missing folder of `path` private to the user, as the XDG rules ask of the
// folders a program makes there. Failures show later, when a file cannot be written.
void MakeUserFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
  ::mkdir(path.c_str(), 0700);
}

// Installed programs have their files in PREFIX/share/kestrix and the clipboard helper in
// PREFIX/libexec/kestrix. Either tells: with a prefix of ~/.local the first is also the user's
// data folder, which a user may delete to start afresh.
bool IsInstalled(const std::string& programDir) {
  std::error_code ec;
  const auto helpers = std::filesystem::path(WithTrailingSlash(programDir) + "../libexec/kestrix");
  return std::filesystem::is_directory(InstalledDataDir(programDir), ec) ||
         std::filesystem::is_directory(helpers.lexically_normal(), ec);
}

}  // namespace

std::string WithTrailingSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string ProgramDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return WithTrailingSlash(std::filesystem::current_path(ec).string());
  return WithTrailingSlash(exe.parent_path().string());
}

std::string InstalledDataDir(const std::string& programDir) {
  auto dir = std::filesystem::path(WithTrailingSlash(programDir) + "../share/kestrix/");
  return WithTrailingSlash(dir.lexically_normal().string());
}

std::string ProgramFilesDir(const std::string& programDir) {
  return IsInstalled(programDir) ? InstalledDataDir(programDir) : WithTrailingSlash(programDir);
}

std::string ResolveAppDir(const std::string& programDir) {
  if (const char* home = std::getenv("KESTRIX_HOME"); home && *home) {
    return WithTrailingSlash(home);
  }
  // Root may write anywhere, so writability alone does not tell a build tree from /usr/bin.
  if (!IsInstalled(programDir) && ::access(programDir.c_str(), W_OK) == 0) {
    return WithTrailingSlash(programDir);
  }
  std::string dataDir = DataHomeFolder() + "/kestrix";
  MakeUserFolders(dataDir);
  return dataDir + "/";
}

std::string ResolveAppDir() { return ResolveAppDir(ProgramDir()); }

}  // namespace kestrix
