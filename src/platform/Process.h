#pragma once
// Child processes over POSIX: started with posix_spawn, waited for without blocking the caller
// for longer than asked.
#include <memory>
#include <string>
#include <vector>

#include "platform/Shell.h"

namespace kestrix {

// Starts `words` (the program, found on PATH when it has no "/", then its arguments) in
// `workingDir` (empty: ours), in a session of its own. Null when it cannot be started.
std::unique_ptr<IProcess> SpawnProcess(const std::vector<std::string>& words,
                                       const std::string& workingDir = {});

// The editor start: the words of the editor field `program` (see EditorCommandWords), `file`
// added as one more word. Null when the field is empty or malformed, or nothing could be started.
std::unique_ptr<IProcess> StartProgramOnFile(const std::string& program, const std::string& file);

// The desktop entry of a desktop file id ("org.example.App.desktop") in the application folders:
// the id itself, or with each "-" read as a subfolder ("kde-app.desktop" -> "kde/app.desktop").
// Empty when none exists.
std::string FindDesktopFile(const std::string& desktopId, const std::vector<std::string>& folders);

}  // namespace kestrix
