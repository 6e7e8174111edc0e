#include "launcher/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kestrix {

bool TakeSingleInstanceLock(const std::string& path, int waitMs) {
  // O_NOFOLLOW: in the shared /tmp another user could otherwise point the name elsewhere.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  constexpr int StepMs = 10;
  for (int waited = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; waited += StepMs) {
    if (errno != EWOULDBLOCK || waited >= waitMs) {
      ::close(fd);
      return false;
    }
    ::usleep(StepMs * 1000);
  }
  return true;  // the descriptor stays open, and the lock held, until the process ends
}

}  // namespace kestrix
