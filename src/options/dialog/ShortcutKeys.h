#pragma once
// Shortcuts in Qt's terms: which table key a key press names, and how a shortcut is shown.
#include <QKeyCombination>
#include <QString>

#include <optional>

#include "options/Shortcut.h"
#include "options/VirtualKeys.h"

namespace kestrix {

// The Qt key of a table key; keypad keys carry Qt::KeypadModifier.
QKeyCombination QtKeyOf(const TVirtualKey& key);

// The shortcut a key press names: its key from the virtual-key table with Shift, Ctrl and Alt
// as held. Nullopt when the key has no code (a modifier key, a key the table lacks) or when
// Meta is held, which a stored shortcut cannot say.
std::optional<TShortcut> ShortcutOfKeyPress(QKeyCombination press);

// "Ctrl+Shift+F5"; "None" when there is no key; a code the table lacks as "Ctrl+Key 0xFF".
QString ShortcutText(const TShortcut& shortcut);

}  // namespace kestrix
