#include "store/ClipWriteLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "base/UniqueFd.h"

namespace kestrix {

namespace {

struct THeldLock {
  TUniqueFd Fd;  // the lock lasts while it is open
  int Holders = 0;
};

// The locks this process holds, by lock file: flock(2) would refuse a second descriptor of the
// same process, and the manager's capture hands its lock on to the write that ends it.
std::mutex heldMutex;
std::map<std::string, THeldLock>& HeldLocks() {
  static std::map<std::string, THeldLock> held;
  return held;
}

// The user's runtime directory, or a private folder in /tmp without one.
std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/";
  const std::string folder = "/tmp/kestrix-locks-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  // In the shared /tmp the name may have been made by another user: use it only if it is ours.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    return {};
  return folder + "/";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Locks the file `path`, made if need be. A holder removes the file before it lets go, so a lock
// taken on a file that is no longer under the name guards nothing: then the name is tried again.
// False with `fd` open when another process holds the lock, with `fd` closed when no lock file
// can be made here.
bool Take(const std::string& path, TUniqueFd& fd) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    // O_NOFOLLOW: in a shared /tmp another user could otherwise point the name elsewhere.
    fd.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.IsOpen()) return false;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    struct stat locked {
    }, named{};
    if (::fstat(fd.Get(), &locked) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        SameFile(locked, named))
      return true;
  }
  return false;  // the name keeps changing under us: as if another process held it
}

}  // namespace

std::string ClipLockFilePath(const std::string& clipFilePath) {
  const std::size_t slash = clipFilePath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : clipFilePath.substr(0, slash + 1);
  const std::string name =
      slash == std::string::npos ? clipFilePath : clipFilePath.substr(slash + 1);
  struct stat info {};
  if (name.empty() || ::stat(folder.c_str(), &info) != 0) return {};
  const std::string lockFolder = LockFolder();
  if (lockFolder.empty()) return {};
  // File names are at most 255 bytes: a long one is named by its hash.
  const std::string shownName =
      name.size() <= 160 ? name : std::to_string(std::hash<std::string>{}(name));
  return lockFolder + "kestrix-clip-" + std::to_string(info.st_dev) + "-" +
         std::to_string(info.st_ino) + "-" + shownName + ".lock";
}

TClipWriteLock::TClipWriteLock(const std::string& clipFilePath)
    : key_(ClipLockFilePath(clipFilePath)) {
  if (key_.empty()) {
    held_ = true;
    return;
  }
  std::lock_guard guard(heldMutex);
  THeldLock& lock = HeldLocks()[key_];
  if (lock.Holders == 0 && !Take(key_, lock.Fd)) {
    const bool unguarded = !lock.Fd.IsOpen();
    HeldLocks().erase(key_);
    key_.clear();
    held_ = unguarded;  // no lock can be made here: nobody else can take one either
    return;
  }
  ++lock.Holders;
  held_ = true;
}

TClipWriteLock::~TClipWriteLock() {
  if (key_.empty()) return;
  std::lock_guard guard(heldMutex);
  auto found = HeldLocks().find(key_);
  if (found == HeldLocks().end() || --found->second.Holders > 0) return;
  // Removed while still locked: a process that opened it meanwhile finds its lock on a file
  // no longer named and takes the name again, so the runtime folder keeps no file per clipboard
  // ever written.
  ::unlink(key_.c_str());
  HeldLocks().erase(found);
}

void RemoveReleasedClipLocks() {
  const std::string folder = LockFolder();
  if (folder.empty()) return;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("kestrix-clip-") || !name.ends_with(".lock")) continue;
    const std::string path = entry.path().string();
    {
      std::lock_guard guard(heldMutex);
      if (HeldLocks().contains(path)) continue;  // ours, in use
    }
    TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.IsOpen() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // in use
    struct stat locked {
    }, named{};
    if (::fstat(fd.Get(), &locked) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        SameFile(locked, named))
      ::unlink(path.c_str());
  }
}

std::string ClipBeingChangedText(int number) {
  return "Clipboard " + std::to_string(number) + " is being changed in the manager.";
}

std::string ClipBeingWrittenText(int number) {
  return "Clipboard " + std::to_string(number) +
         " is being written by another program. Try again when it is done.";
}

}  // namespace kestrix
