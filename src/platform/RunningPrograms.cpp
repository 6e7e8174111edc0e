#include "platform/RunningPrograms.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/UniqueFd.h"

namespace kestrix {

namespace {

namespace fs = std::filesystem;

std::string Canonical(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  return error ? std::string() : resolved.string();
}

// A /proc file reports no size and its process may end while it is read (the read then fails
// with ESRCH): read what there is, up to a bound, and take a failure as an empty file.
std::string ProcFileBytes(const fs::path& path) {
  constexpr std::size_t most = 1 << 20;
  TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string bytes;
  if (!fd.IsOpen()) return bytes;
  char buffer[4096];
  while (bytes.size() < most) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::vector<std::string> CommandLineOf(const fs::path& process) {
  const std::string bytes = ProcFileBytes(process / "cmdline");
  std::vector<std::string> words;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    words.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The program and the script an interpreter runs: argv[0] and the first argument after it that
// is not an option, resolved from the process's working directory.
bool RunsScript(const fs::path& process, const std::string& target) {
  const std::vector<std::string> words = CommandLineOf(process);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0 && words[i].starts_with('-')) continue;
    if (words[i].find('/') != std::string::npos && Canonical(process / "cwd" / words[i]) == target)
      return true;
    if (i > 0) break;
  }
  return false;
}

}  // namespace

bool ProgramRunning(const std::string& program) {
  if (program.empty()) return false;
  const bool byName = program.find('/') == std::string::npos;
  const std::string target = byName ? program : Canonical(program);
  if (target.empty()) return false;
  // Processes come and go while /proc is listed: step with error codes, never exceptions.
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    std::string exe = fs::read_symlink(entry.path() / "exe", linkError).string();
    if (linkError) continue;  // another user's process, or one that has just ended
    constexpr std::string_view deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.ends_with(deleted))
      exe.resize(exe.size() - deleted.size());
    if (byName ? fs::path(exe).filename() == program : exe == target) return true;
    if (!byName && RunsScript(entry.path(), target)) return true;
  }
  return false;
}

}  // namespace kestrix
