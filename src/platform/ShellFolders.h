#pragma once
// The user's folders that stand in for the shell folders, per the XDG base and user directory
// conventions. Each follows its XDG environment variable, so tests can point it elsewhere.
#include <string>
#include <vector>

namespace kestrix {

// The name of the launcher's entry in the autostart folder.
inline constexpr char LauncherAutostartName[] = "Kestrix.desktop";
// XDG_DESKTOP_DIR: from the environment, else from $XDG_CONFIG_HOME/user-dirs.dirs, else
// ~/Desktop.
std::string DesktopFolder();
// $XDG_DATA_HOME/applications (default ~/.local/share/applications), then
// <dir>/applications for each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
std::vector<std::string> ApplicationFolders();

// $XDG_DATA_HOME, default ~/.local/share (no trailing "/").
std::string DataHomeFolder();

// $HOME, or the password database's home directory when HOME is unset.
std::string HomeFolder();

// $XDG_RUNTIME_DIR, the user's own folder for files of the running session; else $TMPDIR, else
// /tmp (no trailing "/").
std::string RuntimeFolder();

}  // namespace kestrix
