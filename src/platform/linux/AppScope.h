#pragma once
// Making this program's application known to the desktop's portals, as a program outside a
// sandbox must before its first question: a portal with the host registry (1.18 on) is told;
// older ones take the id from the program's systemd unit, so a program started in no unit of its
// own (from a terminal, a login script) moves itself into a transient scope named for the
// application, as desktops start programs.
#include <string>

namespace kestrix {

enum class TAppIdentity {
  Registered,  // told the portal's registry
  InOwnUnit,   // in a unit of the application already
  Scoped,      // moved into a scope of its own
  Unknown,     // none of them could be had: the portal knows no application
};

// The application of a systemd unit as the portal reads it from the last part of a cgroup path:
// "app-ID-RANDOM.scope", "app-ID.service", "app-ID@N.service" (escapes undone, a desktop's prefix
// "app-gnome-ID-N.scope" dropped). Empty when the path names no application's unit.
std::string UnitApplication(const std::string& cgroupPath);

// The cgroup path of this process as /proc/self/cgroup gives it: the unified hierarchy's entry
// first, else the named systemd one.
std::string OwnCgroupPath();

// Done once, before any other question to the portal: the portal keeps what it found of a caller.
TAppIdentity MakeKnownToPortals(const char* appId);

}  // namespace kestrix
