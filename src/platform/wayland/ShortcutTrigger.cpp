#include "platform/wayland/ShortcutTrigger.h"

#include <xkbcommon/xkbcommon.h>

namespace kestrix {

std::string KeySymName(std::uint32_t keySym) {
  char name[64];
  if (xkb_keysym_get_name(keySym, name, sizeof name) <= 0) return {};
  return name;
}

std::string ShortcutTriggerText(const TKeyCombination& key) {
  const std::string name = KeySymName(key.KeySym);
  if (name.empty()) return {};
  std::string text;
  if (key.XModifiers & xmControl) text += "CTRL+";
  if (key.XModifiers & xmMod1) text += "ALT+";
  if (key.XModifiers & xmShift) text += "SHIFT+";
  return text + name;
}

}  // namespace kestrix
