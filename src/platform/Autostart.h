#pragma once
// The launcher's entry in the user's autostart folder, kept in step with the `Autostart` option
// when the main window closes.
#include <functional>
#include <optional>
#include <string>

#include "options/Options.h"
#include "platform/AppDir.h"

namespace kestrix {

// Looks up an environment variable; nullopt when it is not set.
using TEnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
// The environment of this process.
TEnvLookup ProcessEnvironment();

// The folder of programs started at login: $XDG_CONFIG_HOME/autostart, else
// $HOME/.config/autostart (no trailing "/"). Empty and relative values count as unset, as the
// XDG rules say; nullopt when neither gives a folder.
std::optional<std::string> StartupFolder(const TEnvLookup& env);

inline constexpr char NoAutostartFolderText[] = "Cannot find the autostart folder.";

// Keeps the launcher's desktop entry (`LauncherAutostartName`) in `startupFolder` in step with
// `Autostart`: written afresh (the folder made when missing) when it is non-zero and the
// launcher "kestrix" is an executable in `programDir`; otherwise an entry under that name is
// deleted. Failures are not reported.
void UpdateAutostart(const TOptionsRecord& options, const std::string& startupFolder,
                     const std::string& programDir);

// The first step of the main window's close: UpdateAutostart in the user's autostart folder. The
// entry names the launcher in `programDir`, beside the manager, wherever the user data lies.
// Returns the error to show when there is no such folder (NoAutostartFolderText), else an
// empty text; the close goes on either way.
std::string SaveAutostart(const TOptionsRecord& options,
                          const TEnvLookup& env = ProcessEnvironment(),
                          const std::string& programDir = ProgramDir());

// The launcher's one-instance lock: $XDG_RUNTIME_DIR/kestrix-launcher.lock, or
// /tmp/kestrix-launcher-UID.lock without a runtime directory.
std::string LauncherLockPath();

// Whether a launcher of this user runs: one holds that lock.
bool LauncherRunning();

}  // namespace kestrix
