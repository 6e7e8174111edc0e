#include "launcher/ManagerProcess.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace kestrix {

bool ProgramRunning(const std::string& name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    std::string exe = std::filesystem::read_symlink(entry.path() / "exe", linkError).string();
    if (linkError) continue;  // another user's process, or one that has just ended
    constexpr std::string_view deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.ends_with(deleted))
      exe.resize(exe.size() - deleted.size());
    if (std::filesystem::path(exe).filename() == name) return true;
  }
  return false;
}

}  // namespace kestrix
