#pragma once
// A runtime folder in which a launcher "runs": its one-instance lock is held by the test process
// for its whole life. A manager started with this XDG_RUNTIME_DIR and its autostart on then
// starts no launcher of its own, which would outlive the test.
#include <fcntl.h>
#include <sys/file.h>

#include <string>

#include "support/TempDir.h"

namespace kestrix::test {

inline const std::string& RuntimeDirWithLauncher() {
  static const TTempDir folder;
  static const bool held = [] {
    const int fd =
        ::open((folder / "kestrix-launcher.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;  // kept open until the process ends
  }();
  (void)held;
  return folder.Path();
}

}  // namespace kestrix::test
