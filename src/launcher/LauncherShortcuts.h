#pragma once
// The launcher's global shortcuts as keys to grab: which stored shortcut means which action,
// and the key combination of each. Plain C++.
#include <string>
#include <vector>

#include "options/Options.h"
#include "platform/GlobalKeys.h"

namespace kestrix {

enum class TLauncherAction {
  Paste,
  Copy,
  CopyEmpty,
  Card,
  BankChange,
  PasteNumber,
  CopyNumber,
  History,
};

struct TLauncherShortcut {
  TLauncherAction Action;
  int Number = -1;  // the clipboard of PasteNumber and CopyNumber
  THotKeyDef HotKey{};
  TKeyCombination Key{};
  bool operator==(const TLauncherShortcut& other) const {
    return Action == other.Action && Number == other.Number && Key == other.Key &&
           HotKey.Key == other.HotKey.Key && HotKey.Modifiers == other.HotKey.Modifiers;
  }
};

// The digit shortcut of clipboard `number`: Ctrl+Alt+N pastes it, Ctrl+Alt+Shift+N copies into
// it. Ctrl+N and Alt+N alone switch tabs in browsers and terminals and set headings in word
// processors: they stay the programs' own.
THotKeyDef DigitHotKey(TLauncherAction action, int number);

// The history menu's shortcut, Ctrl+Alt+H; the options record has no field for it.
THotKeyDef HistoryHotKey();

// The shortcuts to grab: the five of the options, then, with `history`, the history menu's,
// then, with `DigitShortcuts`, the digit shortcuts of pasting and then of copying. A stored
// shortcut whose key is not in the virtual-key table, or that lacks Ctrl and Alt, is left out:
// grabbing a bare key would take it from every program. When two name the same keys, the first
// keeps them.
std::vector<TLauncherShortcut> LauncherShortcuts(const TOptionsRecord& options,
                                                 bool history = false);

// The name a desktop keeps the shortcut of `action` under, the same in every run: "paste-menu",
// "copy-menu", "copy-empty", "card", "banks", "paste-N", "copy-N", "history-menu".
std::string ShortcutId(TLauncherAction action, int number);

}  // namespace kestrix
