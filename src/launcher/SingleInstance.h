#pragma once
// One launcher per user: a lock on a file in the user's runtime directory.
#include <string>

namespace kestrix {

// The lock file: $XDG_RUNTIME_DIR/kestrix-launcher.lock, or /tmp/kestrix-launcher-UID.lock
// without a runtime directory.
std::string LauncherLockPath();

// Takes the lock for the life of the process; false when another process holds it.
bool TakeSingleInstanceLock(const std::string& path);

}  // namespace kestrix
