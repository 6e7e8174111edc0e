#pragma once
// What a shortcut control of the settings dialog holds, and its conversion to and from the
// stored THotKeyDef. Plain C++.
#include <cstdint>

#include "options/Options.h"

namespace kestrix {

struct TShortcut {
  std::uint16_t Key = 0;  // virtual-key code (see VirtualKeys.h); 0: no shortcut
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
  bool operator==(const TShortcut&) const = default;
};

// The stored shortcut as a control shows it: Shift for modifier bit 4, Ctrl for 2, Alt for 1.
TShortcut HotKeyToShortcut(const THotKeyDef& hotKey);
// The control's shortcut as stored: the code widened to 32 bits, modifiers 4 + 2 + 1.
THotKeyDef ShortcutToHotKey(const TShortcut& shortcut);

// The combinations a shortcut control takes: a key of the virtual-key table held with Ctrl or
// Alt. A key alone, or with Shift alone, is no global shortcut: it would steal typing.
bool IsAcceptedShortcut(const TShortcut& shortcut);

}  // namespace kestrix
