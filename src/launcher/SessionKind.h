#pragma once
// Whether this session lets the launcher take global shortcuts. Plain C++.
#include <string_view>

namespace kestrix {

// True only on X11: the toolkit runs on the X server (`qtPlatform` "xcb") and the session is not
// a Wayland one. A Wayland session gives programs no global grabs; the X server it may run for
// older programs passes that server only the keys typed into those programs, so grabs made there
// would seem to work and mostly not. `waylandDisplay` and `sessionType` are the values of
// WAYLAND_DISPLAY and XDG_SESSION_TYPE, null when unset.
bool GlobalShortcutsPossible(std::string_view qtPlatform, const char* waylandDisplay,
                             const char* sessionType);

}  // namespace kestrix
