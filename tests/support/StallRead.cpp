// Preloaded into a program under test (LD_PRELOAD): its reads of one file past its first bytes
// never return, as on a network folder whose server went away. KESTRIX_STALL_FILE names the
// file (the end of its path), KESTRIX_STALL_FROM the offset from which reads stall, and the
// first stalled read creates KESTRIX_STALL_MARK, so that the test knows the program is there.
// With KESTRIX_STALL_ERRNO those reads fail at once with that error number instead, as on a disk
// that has gone bad.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Stalls(int fd, off_t offset) {
  const char* file = std::getenv("KESTRIX_STALL_FILE");
  const char* from = std::getenv("KESTRIX_STALL_FROM");
  if (!file || !*file || offset < (from ? std::atoll(from) : 0)) return false;
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  const std::string path(target, static_cast<std::size_t>(length));
  const std::size_t suffix = std::strlen(file);
  return path.size() >= suffix && path.compare(path.size() - suffix, suffix, file) == 0;
}

[[noreturn]] void Stall() {
  if (const char* mark = std::getenv("KESTRIX_STALL_MARK")) {
    const int fd = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  // Signals are still handled on this thread: only the read never ends.
  for (;;) ::pause();
}

using TPread = ssize_t (*)(int, void*, size_t, off_t);

}  // namespace

extern "C" {

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  static auto next = reinterpret_cast<TPread>(::dlsym(RTLD_NEXT, "pread64"));
  if (Stalls(fd, offset)) {
    if (const char* error = std::getenv("KESTRIX_STALL_ERRNO")) {
      errno = std::atoi(error);
      return -1;
    }
    Stall();
  }
  return next(fd, buffer, count, offset);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  return pread64(fd, buffer, count, offset);
}

}  // extern "C"
