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

// How the clipboard is reached without the focus of a window of ours, decided once per process.
enum class TClipboardRoute {
  DataControl,  // the compositor's data-control protocol: read and offered by a client of ours
  X11,          // the X server (in a Wayland session, the one it runs for older programs)
  Toolkit,      // only the toolkit's clipboard, which a Wayland session serves to focused windows
};
// In a Wayland session the data-control protocol when the compositor offers it (`dataControl`),
// else X11 when `x11Display` (DISPLAY) is set: desktops without the protocol mirror their
// clipboard to the programs of that server. Elsewhere X11 when there is a display.
TClipboardRoute ChooseClipboardRoute(bool waylandSession, bool dataControl, const char* x11Display);

}  // namespace kestrix
