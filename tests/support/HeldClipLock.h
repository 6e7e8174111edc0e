#pragma once
// A clipboard's write lock held by another process, as the launcher or the manager holds it while
// it writes that clipboard: taken with flock(1), as any program may.
#include <QProcess>
#include <QTest>

#include <string>

#include "store/ClipWriteLock.h"

namespace kestrix::test {

class THeldClipLock {
 public:
  explicit THeldClipLock(const std::string& clipFile) {
    // --close: the lock stays with flock itself, which the test ends, not with its child.
    holder_.start("flock",
                  {"--close", QString::fromStdString(ClipLockFilePath(clipFile)), "sleep", "60"});
    Held = holder_.waitForStarted(5000) &&
           QTest::qWaitFor([&] { return !TClipWriteLock(clipFile).Held(); }, 5000);
  }
  ~THeldClipLock() {
    holder_.kill();
    holder_.waitForFinished(5000);
  }
  THeldClipLock(const THeldClipLock&) = delete;
  THeldClipLock& operator=(const THeldClipLock&) = delete;

  bool Held = false;

 private:
  QProcess holder_;
};

}  // namespace kestrix::test
