#include "launcher/LauncherShortcuts.h"

#include "options/Shortcut.h"
#include "options/VirtualKeys.h"
#include "store/BankFormat.h"

namespace kestrix {

namespace {

void Add(std::vector<TLauncherShortcut>& list, TLauncherAction action, int number,
         const THotKeyDef& hotKey) {
  if (!IsAcceptedShortcut(HotKeyToShortcut(hotKey))) return;
  const TVirtualKey* key = FindVirtualKey(hotKey.Key);
  if (!key) return;
  std::uint16_t modifiers = 0;
  if (hotKey.Modifiers & hmShift) modifiers |= xmShift;
  if (hotKey.Modifiers & hmCtrl) modifiers |= xmControl;
  if (hotKey.Modifiers & hmAlt) modifiers |= xmMod1;
  for (const TLauncherShortcut& known : list)
    if (known.KeySym == key->KeySym && known.XModifiers == modifiers) return;
  list.push_back({action, number, hotKey, key->KeySym, modifiers});
}

}  // namespace

std::vector<TLauncherShortcut> LauncherShortcuts(const TOptionsRecord& options) {
  std::vector<TLauncherShortcut> list;
  Add(list, TLauncherAction::Paste, -1, options.PasteHotKey);
  Add(list, TLauncherAction::Copy, -1, options.CopyHotKey);
  Add(list, TLauncherAction::CopyEmpty, -1, options.CopyEmptyHotKey);
  Add(list, TLauncherAction::Card, -1, options.CardHotKey);
  Add(list, TLauncherAction::BankChange, -1, options.BankChangeHotKey);
  if (options.DigitShortcuts) {
    for (int i = 0; i < MaxClips; ++i) Add(list, TLauncherAction::PasteNumber, i, {'0' + i, hmCtrl});
    for (int i = 0; i < MaxClips; ++i) Add(list, TLauncherAction::CopyNumber, i, {'0' + i, hmAlt});
  }
  return list;
}

}  // namespace kestrix
