// Preloaded into a program under test (LD_PRELOAD): kills it with SIGKILL just before its Nth
// call that changes a file (KESTRIX_KILL_AT=N), as a crash or a power cut would stop it there.
// Tests sweep N from 1 until the program ends by itself, and look at what each stop left.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

long KillAt() {
  static const long at = [] {
    const char* value = std::getenv("KESTRIX_KILL_AT");
    return value ? std::atol(value) : 0L;
  }();
  return at;
}

std::atomic<long> calls{0};

void Step() {
  if (KillAt() > 0 && ++calls == KillAt()) ::kill(::getpid(), SIGKILL);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t count) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  Step();
  return next(fd, data, count);
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  Step();
  return next(fd, data, count, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t count, off64_t offset) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  Step();
  return next(fd, data, count, offset);
}

int ftruncate(int fd, off_t length) {
  static auto next = Next<int (*)(int, off_t)>("ftruncate");
  Step();
  return next(fd, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  static auto next = Next<int (*)(int, int, off_t, off_t)>("fallocate");
  Step();
  return next(fd, mode, offset, length);
}

int rename(const char* from, const char* to) {
  static auto next = Next<int (*)(const char*, const char*)>("rename");
  Step();
  return next(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  Step();
  return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  Step();
  return next(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  static auto next = Next<int (*)(const char*, const char*)>("link");
  Step();
  return next(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  Step();
  return next(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
  static auto next = Next<int (*)(const char*)>("unlink");
  Step();
  return next(path);
}

int unlinkat(int dir, const char* path, int flags) {
  static auto next = Next<int (*)(int, const char*, int)>("unlinkat");
  Step();
  return next(dir, path, flags);
}

}  // extern "C"
