#include "platform/ManagerInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace kestrix {

namespace {

// The folder as the file system names it, so that two spellings of one folder (a link, "..")
// give one manager.
std::string CanonicalFolder(const std::string& folder) {
  char resolved[PATH_MAX];
  if (!::realpath(folder.c_str(), resolved)) return folder;
  std::string path = resolved;
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The process number the running manager wrote into the lock file; empty when there is none.
std::string HolderOf(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  std::string pid;
  for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) pid += text[i];
  return pid;
}

}  // namespace

std::string ManagerBusName(const std::string& appDir) {
  // FNV-1a, 64 bits: a bus name element may not start with a digit, hence the letter.
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : CanonicalFolder(appDir)) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  static const char digits[] = "0123456789abcdef";
  std::string name = "Kestrix.Manager.F";
  for (int shift = 60; shift >= 0; shift -= 4) name += digits[(hash >> shift) & 0xF];
  return name;
}

TManagerInstance::TDecision TManagerInstance::Decide(const std::string& appDir, IManagerBus& bus,
                                                     int waitMs) {
  const std::string name = ManagerBusName(appDir);
  const bool busAvailable = bus.Available();
  TUniqueFd fd(
      ::open((appDir + ManagerLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  int lockError = 0;
  if (fd.IsOpen() && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) lockError = errno;
  if (!fd.IsOpen() || (lockError != 0 && lockError != EWOULDBLOCK)) {
    // No lock to be had in this folder (it cannot be written, or takes no locks): the bus name
    // alone decides, and without a bus nothing does.
    if (!busAvailable || bus.Claim(name)) return Run;
    return bus.Activate(name) ? Activated : Run;
  }
  if (lockError == 0) {
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.Get(), 0) == 0) {
      [[maybe_unused]] const ssize_t written = ::pwrite(fd.Get(), pid.data(), pid.size(), 0);
    }
    lock_ = std::move(fd);
    if (busAvailable) bus.Claim(name);
    return Run;
  }
  const std::string holder = HolderOf(fd.Get());
  if (busAvailable) {
    // The running manager takes its name just after its lock: it may be starting still.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      if (bus.Activate(name)) return Activated;
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  message_ = "Another Kestrix manager" + (holder.empty() ? "" : " (process " + holder + ")") +
             " is already open on the data folder " + appDir +
             ". Only one manager may use a data folder at a time" +
             (busAvailable ? ", and it did not answer."
                           : "; without a session bus it cannot be brought to the front.");
  return Refused;
}

}  // namespace kestrix
