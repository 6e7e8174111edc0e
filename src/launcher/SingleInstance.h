#pragma once
// One launcher per user: a lock on a file in the user's runtime directory.
#include <string>

#include "platform/Autostart.h"  // LauncherLockPath, which the manager looks at too

namespace kestrix {

// Takes the lock for the life of the process; false when another process holds it.
bool TakeSingleInstanceLock(const std::string& path);

}  // namespace kestrix
