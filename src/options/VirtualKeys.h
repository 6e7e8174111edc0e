#pragma once
// The keys a launcher shortcut can name. "options.dat" stores a key as the virtual-key code of
// the desktop system the file format comes from (letters and digits as their upper-case
// character code, F1 at 0x70 ...), so files written there keep their meaning here. Each key
// also has its X keysym, for grabbing it on X11, and a name, which is how the window layer
// finds the key of a key press. Plain C++.
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrix {

struct TVirtualKey {
  std::uint16_t Code;     // the stored virtual-key code
  std::uint32_t KeySym;   // the X keysym of the key's unshifted symbol
  std::string_view Name;  // "A", "F5", "PgUp", "Num+5", ";" ...
  // The character the key gives with Shift on the US layout ('!' for "1"), 0 for none: a key
  // press reports that character, not the key's own.
  char Shifted;
};

// Every key that has a code, each once.
std::span<const TVirtualKey> VirtualKeys();

// The key of a virtual-key code, or nullptr when the table has none.
const TVirtualKey* FindVirtualKey(int code);
// The key of an X keysym; a letter is found by its lower- or upper-case keysym.
const TVirtualKey* FindVirtualKeyBySym(std::uint32_t keySym);

}  // namespace kestrix
