#pragma once
// The application's id, reverse-DNS as portals and desktops want it (GNOME's shortcuts, the
// portal of KDE Plasma, which takes a program's id from its systemd unit): the name of the menu
// entry (ID.desktop), the Wayland app id and X11 instance name of the windows, and the name under
// which the launcher asks the desktop's portals. The programs keep their own names. The
// packaging (packaging/CMakeLists.txt) names the entry with the same id.
namespace kestrix {

inline constexpr char KestrixAppId[] = "com.orvendel.Kestrix";

}  // namespace kestrix
