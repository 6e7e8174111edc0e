#include "options/Shortcut.h"

#include "options/VirtualKeys.h"

namespace kestrix {

TShortcut HotKeyToShortcut(const THotKeyDef& hotKey) {
  TShortcut shortcut;
  shortcut.Key = static_cast<std::uint16_t>(hotKey.Key);
  shortcut.Shift = (hotKey.Modifiers & hmShift) != 0;
  shortcut.Ctrl = (hotKey.Modifiers & hmCtrl) != 0;
  shortcut.Alt = (hotKey.Modifiers & hmAlt) != 0;
  return shortcut;
}

THotKeyDef ShortcutToHotKey(const TShortcut& shortcut) {
  THotKeyDef hotKey{};
  hotKey.Key = shortcut.Key;
  hotKey.Modifiers =
      (shortcut.Shift ? hmShift : 0) | (shortcut.Alt ? hmAlt : 0) | (shortcut.Ctrl ? hmCtrl : 0);
  return hotKey;
}

bool IsAcceptedShortcut(const TShortcut& shortcut) {
  return (shortcut.Ctrl || shortcut.Alt) && FindVirtualKey(shortcut.Key) != nullptr;
}

}  // namespace kestrix
