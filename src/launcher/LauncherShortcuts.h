#pragma once
// The launcher's global shortcuts as keys to grab: which stored shortcut means which action,
// and the key combination of each. Plain C++.
#include <vector>

#include "options/Options.h"
#include "platform/GlobalKeys.h"

namespace kestrix {

enum class TLauncherAction { Paste, Copy, CopyEmpty, Card, BankChange, PasteNumber, CopyNumber };

struct TLauncherShortcut {
  TLauncherAction Action;
  int Number = -1;  // the clipboard of PasteNumber and CopyNumber
  THotKeyDef HotKey{};
  TKeyCombination Key{};
};

// The shortcuts to grab: the five of the options, then, with `DigitShortcuts`, Ctrl+0..9
// (paste) and Alt+0..9 (copy). A stored shortcut whose key is not in the virtual-key table, or
// that lacks Ctrl and Alt, is left out: grabbing a bare key would take it from every program.
// When two name the same keys, the first keeps them.
std::vector<TLauncherShortcut> LauncherShortcuts(const TOptionsRecord& options);

}  // namespace kestrix
