#pragma once
// What kind of desktop session this is, and which of its services a process uses: decided here
// from plain values, once per process, by the composition root (platform/linux/DesktopServices),
// which alone reads them from the environment and the toolkit.
#include <string>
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

// A toolkit platform without a desktop (offscreen, minimal): the toolkit's own clipboard stands
// in for the desktop's, as in the tests.
bool ToolkitStandsIn(std::string_view qtPlatform);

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

// What a process knows of its session: the environment's values (null when unset), whether the
// compositor offers data-control, and the toolkit's platform ("xcb", "wayland", "offscreen"...;
// before the toolkit starts, what QT_QPA_PLATFORM asks for, empty for its own choice).
struct TSessionFacts {
  const char* WaylandDisplay = nullptr;
  const char* SessionType = nullptr;
  const char* X11Display = nullptr;
  bool DataControl = false;
  std::string ToolkitPlatform;
};

// The clipboard object a process with a running toolkit uses.
enum class TClipboardKind {
  DataControl,  // read and offered through data-control
  X11,          // read by our X11 reader, offered through the toolkit on the X server
  MirroredX11,  // read by our X11 reader, offered by a background kbank on the X server: the
                // toolkit is a Wayland client, and the desktop mirrors its clipboard to X
  Toolkit,      // the toolkit's own clipboard (a Wayland session: only while a window is focused)
};
// Where clipboard changes are heard.
enum class TChangeSource { Toolkit, DataControl, X11 };
// How a command without a window of its own (kbank) reaches the clipboard.
enum class TCommandWay {
  DataControl,  // our data-control client, without starting the toolkit's window system
  X11,          // our X11 reader; an offer through the toolkit started on the X server
  Toolkit,      // the toolkit's clipboard (a platform without a desktop stands in, in the tests)
  Refused,      // a Wayland session that serves the clipboard only to a focused window
};

struct TDesktopPlan {
  TClipboardRoute Route = TClipboardRoute::Toolkit;
  bool WaylandSession = false;
  TClipboardKind Clipboard = TClipboardKind::Toolkit;
  TChangeSource Changes = TChangeSource::Toolkit;
  TCommandWay Command = TCommandWay::Toolkit;
  // The launcher's keys: X11 grabs and XTEST; else, in a Wayland session, the desktop's
  // shortcut portal, the compositor's virtual keyboard (with the data-control owner watch and
  // the toplevel focus) and the remote desktop portal, tried in that order for sending keys.
  bool X11Keys = false;
  bool PortalShortcuts = false;
  bool VirtualKeyboard = false;
  bool RemoteDesktopKeys = false;
  // Menus open as a window: a Wayland session places no pop-up over another program's window.
  bool MenusInWindow = false;
  // Another program's copy is heard while it has the focus, so a history can be kept: not in a
  // Wayland session whose clipboard only the toolkit reaches as a Wayland client (it hears of a
  // copy only while a window of ours has the focus).
  bool BackgroundChanges = false;
};

TDesktopPlan PlanDesktop(const TSessionFacts& facts);

}  // namespace kestrix
