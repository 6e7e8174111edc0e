#pragma once
// A clipboard's write lock held by another process, as the launcher or the manager holds it while
// it writes that clipboard: taken with flock(1), as any program may.
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "store/ClipWriteLock.h"

namespace kestrix::test {

class THeldClipLock {
 public:
  explicit THeldClipLock(const std::string& clipFile) : clipFile_(clipFile) {
    // --close: the lock stays with flock itself, which the test ends, not with its child.
    holder_.start("flock",
                  {"--close", QString::fromStdString(ClipLockFilePath(clipFile)), "sleep", "60"});
    // Probed on a descriptor of its own and never removed: a TClipWriteLock as probe would remove
    // the file it let go, and flock could then lock a file no longer under the name.
    const std::string path = ClipLockFilePath(clipFile);
    Held = holder_.waitForStarted(5000) && QTest::qWaitFor(
                                               [&] {
                                                 const int fd = ::open(path.c_str(), O_RDONLY);
                                                 const bool taken =
                                                     fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
                                                 if (fd >= 0) ::close(fd);
                                                 return taken;
                                               },
                                               5000);
  }
  // Lets go, and waits until the lock is free again: on a loaded machine the holder's end can
  // take a while to reach the kernel's lock table.
  ~THeldClipLock() {
    holder_.kill();
    holder_.waitForFinished(10000);
    [[maybe_unused]] const bool free =
        QTest::qWaitFor([&] { return TClipWriteLock(clipFile_).Held(); }, 10000);
  }
  THeldClipLock(const THeldClipLock&) = delete;
  THeldClipLock& operator=(const THeldClipLock&) = delete;

  bool Held = false;

 private:
  std::string clipFile_;
  QProcess holder_;
};

}  // namespace kestrix::test
