#pragma once
// The launcher's commands as custom keybindings of the GNOME desktop, which lets no program take
// keys itself: what `kestrix --bind-gnome-shortcuts` writes through gsettings, and how the list
// of custom keybindings it shares with the user's own ones is read and written. Plain C++.
#include <string>
#include <string_view>
#include <vector>

#include "launcher/LauncherShortcuts.h"

namespace kestrix {

inline constexpr char GnomeMediaKeysSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
inline constexpr char GnomeCustomKeybindingsKey[] = "custom-keybindings";
inline constexpr char GnomeCustomKeybindingSchema[] =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
// Ours lie under this prefix: the folder GNOME's own settings use, with names only we give.
inline constexpr char GnomeKestrixPathPrefix[] =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kestrix-";

struct TGnomeBinding {
  std::string Path;     // the relocatable schema's path, ending in "/"
  std::string Name;     // as the desktop's keyboard settings list it
  std::string Command;  // `program` and the command's arguments
  std::string Binding;  // "<Control><Alt>3"; empty for a key without a name
};

// The arguments of the command that does what `shortcut` does ("--paste 3", "--menu banks"), for
// the desktop's own shortcuts.
std::string CommandArguments(const TLauncherShortcut& shortcut);

// The combination in GNOME's accelerator text; `keyName` is the key's symbol name.
std::string GnomeAccelerator(const TKeyCombination& key, std::string_view keyName);

// One binding per shortcut, each running `program` with the shortcut's command; `keyNames` holds
// the symbol name of each shortcut's key.
std::vector<TGnomeBinding> GnomeBindings(const std::vector<TLauncherShortcut>& shortcuts,
                                         const std::vector<std::string>& keyNames,
                                         const std::string& program);

// A gsettings string array as `gsettings get` prints it ("@as []", "['/a/', '/b/']") and back.
// Nullopt-free: text that is no such array gives an empty list and `ok` false.
std::vector<std::string> ParseGSettingsStrings(std::string_view text, bool& ok);
std::string GSettingsStrings(const std::vector<std::string>& strings);
// One string as gsettings reads a value: quoted, so that no text is taken for another type.
std::string GSettingsString(const std::string& value);

// The user's list with ours taken out (every path under our prefix), then, for binding, ours
// added at its end.
std::vector<std::string> WithoutOurBindings(const std::vector<std::string>& paths);
std::vector<std::string> WithOurBindings(const std::vector<std::string>& paths,
                                         const std::vector<TGnomeBinding>& ours);

}  // namespace kestrix
