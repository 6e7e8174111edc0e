// kbank's way into kbank-clipboard.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/Commands.h"

namespace kestrix::cli {

namespace {
// Beside kbank in a build tree; under PREFIX/libexec/kestrix/ when installed in PREFIX/bin/.
std::string FindClipboardProgram() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path folder = self.parent_path();
  for (const fs::path& candidate :
       {folder / "kbank-clipboard", folder / ".." / "libexec" / "kestrix" / "kbank-clipboard"}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate.lexically_normal().string();
  }
  return {};
}
}  // namespace

int RunClipboardProgram(char** argv) {
  const std::string program = FindClipboardProgram();
  if (program.empty()) return Fail(std::string(argv[1]) + ": kbank-clipboard is not installed");
  execv(program.c_str(), argv);
  return Fail(std::string(argv[1]) + ": cannot run " + program + ": " + std::strerror(errno));
}

}  // namespace kestrix::cli
