#include "store/TempFile.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/FileIo.h"

namespace kestrix {

namespace {

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir && *dir ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

// Removes the files of `prefix` whose process has ended. Only files of this user, named exactly
// as this class names them, are touched.
void RemoveOrphans(const std::string& directory, const std::string& prefix) {
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(directory, ec)) {
    const std::string name = item.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size() || name.size() != dash + 7) continue;
    const std::string digits = name.substr(prefix.size(), dash - prefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    struct stat st {};
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (::lstat(item.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    RemoveFile(item.path().string());
  }
}

}  // namespace

void RemoveOrphanTempFiles(const std::string& prefix) { RemoveOrphans(TempDirectory(), prefix); }

TTempFile::TTempFile(const std::string& prefix) {
  const std::string directory = TempDirectory();
  RemoveOrphans(directory, prefix);
  std::string pattern = directory + prefix + std::to_string(::getpid()) + "-XXXXXX";
  fd_.Reset(::mkstemp(pattern.data()));
  if (fd_.IsOpen()) path_ = pattern;
}

bool TTempFile::Close() { return fd_.Close(); }

void TTempFile::Remove() {
  Close();
  if (!path_.empty()) RemoveFile(path_);
  path_.clear();
}

}  // namespace kestrix
