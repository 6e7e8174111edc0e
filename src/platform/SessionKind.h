#pragma once
// What kind of desktop session this is, as far as reaching its keyboard and clipboard goes.
// Plain C++: the values are handed in.
#include <string_view>

namespace kestrix {

// A Wayland session: WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE says "wayland". `waylandDisplay`
// and `sessionType` are those values, null when unset; an empty value counts as unset.
bool InWaylandSession(const char* waylandDisplay, const char* sessionType);

// True only on X11: the toolkit runs on the X server (`qtPlatform` "xcb") and the session is not
// a Wayland one. A Wayland session gives programs no global grabs; the X server it may run for
// older programs passes that server only the keys typed into those programs, so grabs made there
// would seem to work and mostly not.
bool GlobalShortcutsPossible(std::string_view qtPlatform, const char* waylandDisplay,
                             const char* sessionType);

}  // namespace kestrix
