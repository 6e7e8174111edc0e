#pragma once
// One launcher per user: a lock on a file in the user's runtime directory.
#include <string>

#include "platform/Autostart.h"  // LauncherLockPath, which the manager looks at too

namespace kestrix {

// Takes the lock for the life of the process; false when another process holds it. Others
// (`kestrix --status`, the manager asking whether a launcher runs) hold it for an instant to
// look: a starting launcher tries again for up to `waitMs` before it takes a holder for a
// running launcher.
bool TakeSingleInstanceLock(const std::string& path, int waitMs = 0);

}  // namespace kestrix
