#pragma once
// The launcher's global shortcuts as keys to grab on X11: which stored shortcut means which
// action, and the X keysym and modifier mask of each. Plain C++.
#include <cstdint>
#include <vector>

#include "options/Options.h"

namespace kestrix {

enum class TLauncherAction { Paste, Copy, CopyEmpty, Card, BankChange, PasteNumber, CopyNumber };

// The core X protocol's modifier bits.
enum TXModifier : std::uint16_t { xmShift = 1, xmLock = 2, xmControl = 4, xmMod1 = 8 };

struct TLauncherShortcut {
  TLauncherAction Action;
  int Number = -1;  // the clipboard of PasteNumber and CopyNumber
  THotKeyDef HotKey{};
  std::uint32_t KeySym = 0;
  std::uint16_t XModifiers = 0;  // Alt as Mod1
};

// The shortcuts to grab: the five of the options, then, with `DigitShortcuts`, Ctrl+0..9
// (paste) and Alt+0..9 (copy). A stored shortcut whose key is not in the virtual-key table, or
// that lacks Ctrl and Alt, is left out: grabbing a bare key would take it from every program.
// When two name the same keys, the first keeps them.
std::vector<TLauncherShortcut> LauncherShortcuts(const TOptionsRecord& options);

}  // namespace kestrix
