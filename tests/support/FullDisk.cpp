// Preloaded into a program under test (LD_PRELOAD): the disk under KESTRIX_FULL_DIR is full. Every
// write to a file there (by the path its descriptor names, also an unnamed one made there) fails
// with ENOSPC, and so does making room ahead for one; opening and making files still works, as on
// a real full disk.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Full(int fd) {
  const char* dir = std::getenv("KESTRIX_FULL_DIR");
  if (!dir || !*dir) return false;
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  const std::string path(target, static_cast<std::size_t>(length));
  std::string prefix = dir;
  if (prefix.back() != '/') prefix += '/';
  return path.compare(0, prefix.size(), prefix) == 0;
}

template <typename T>
T Next(const char* name) {
  return reinterpret_cast<T>(::dlsym(RTLD_NEXT, name));
}

ssize_t NoSpace() {
  errno = ENOSPC;
  return -1;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return Full(fd) ? NoSpace() : next(fd, buffer, count);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return Full(fd) ? NoSpace() : next(fd, buffer, count, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  return pwrite64(fd, buffer, count, offset);
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
  static auto next = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  return Full(fd) ? NoSpace() : next(fd, pieces, count);
}

int fallocate64(int fd, int mode, off_t offset, off_t length) {
  static auto next = Next<int (*)(int, int, off_t, off_t)>("fallocate64");
  return Full(fd) ? static_cast<int>(NoSpace()) : next(fd, mode, offset, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  return fallocate64(fd, mode, offset, length);
}

}  // extern "C"
