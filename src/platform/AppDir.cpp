#include "platform/AppDir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kestrix {

std::string WithTrailingSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string ResolveAppDir() {
  if (const char* home = std::getenv("KESTRIX_HOME"); home && *home) {
    return WithTrailingSlash(home);
  }
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return WithTrailingSlash(std::filesystem::current_path(ec).string());
  return WithTrailingSlash(exe.parent_path().string());
}

}  // namespace kestrix
