#pragma once
// What `kestrix` was asked on its command line: start (and stay), run one action in the running
// launcher (starting it when none runs), tell which shortcuts it holds, or write its commands
// into GNOME's keyboard settings (and take them out again). The desktop's own
// keyboard settings bind these commands where the launcher cannot take keys itself. Plain C++.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/LauncherShortcuts.h"

namespace kestrix {

struct TLauncherRequest {
  enum TKind { Start, Act, Status, Help, Usage, BindGnome, UnbindGnome } Kind = Start;
  TLauncherAction Action = TLauncherAction::Paste;  // Act
  int Number = -1;                                  // PasteNumber and CopyNumber
  std::string Error;                                // Usage: what was wrong
};

// Reads the arguments after the program's name. Arguments of the toolkit (one dash, such as
// "-platform offscreen") are left to it and skipped here.
TLauncherRequest ParseLauncherArguments(const std::vector<std::string>& arguments);

// The usage text, also printed for --help.
std::string LauncherUsage();

// An action's name between a command and the running launcher ("paste-number", "banks" ...),
// and back; nothing for an unknown name.
std::string ActionName(TLauncherAction action);
std::optional<TLauncherAction> ActionNamed(std::string_view name);

// What an action does, as `kestrix --status` lists it ("Paste clipboard 3", "Banks menu").
std::string ActionDescription(TLauncherAction action, int number);

}  // namespace kestrix
