#pragma once
// Key combinations in the text the desktop's shortcut services read and write:
// "CTRL+ALT+SHIFT+5", modifiers then the key's symbol name. Plain C++.
#include <cstdint>
#include <string>

#include "platform/GlobalKeys.h"

namespace kestrix {

// The name of a key's symbol ("q", "3", "F5"); empty when it has none.
std::string KeySymName(std::uint32_t keySym);

// The combination as a desktop's preferred trigger; empty for a key without a symbol name.
std::string ShortcutTriggerText(const TKeyCombination& key);

}  // namespace kestrix
