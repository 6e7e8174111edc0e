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
  TKeyCombination keys{key->KeySym, 0};
  if (hotKey.Modifiers & hmShift) keys.XModifiers |= xmShift;
  if (hotKey.Modifiers & hmCtrl) keys.XModifiers |= xmControl;
  if (hotKey.Modifiers & hmAlt) keys.XModifiers |= xmMod1;
  for (const TLauncherShortcut& known : list)
    if (known.Key == keys) return;
  list.push_back({action, number, hotKey, keys});
}

}  // namespace

THotKeyDef DigitHotKey(TLauncherAction action, int number) {
  const std::int32_t copy = action == TLauncherAction::CopyNumber ? hmShift : 0;
  return {'0' + number, hmCtrl | hmAlt | copy};
}

THotKeyDef HistoryHotKey() { return {'H', hmCtrl | hmAlt}; }

std::vector<TLauncherShortcut> LauncherShortcuts(const TOptionsRecord& options, bool history) {
  std::vector<TLauncherShortcut> list;
  Add(list, TLauncherAction::Paste, -1, options.PasteHotKey);
  Add(list, TLauncherAction::Copy, -1, options.CopyHotKey);
  Add(list, TLauncherAction::CopyEmpty, -1, options.CopyEmptyHotKey);
  Add(list, TLauncherAction::Card, -1, options.CardHotKey);
  Add(list, TLauncherAction::BankChange, -1, options.BankChangeHotKey);
  if (history) Add(list, TLauncherAction::History, -1, HistoryHotKey());
  if (options.DigitShortcuts) {
    for (TLauncherAction action : {TLauncherAction::PasteNumber, TLauncherAction::CopyNumber})
      for (int i = 0; i < MaxClips; ++i) Add(list, action, i, DigitHotKey(action, i));
  }
  return list;
}

std::string ShortcutId(TLauncherAction action, int number) {
  switch (action) {
    case TLauncherAction::Paste: return "paste-menu";
    case TLauncherAction::Copy: return "copy-menu";
    case TLauncherAction::CopyEmpty: return "copy-empty";
    case TLauncherAction::Card: return "card";
    case TLauncherAction::BankChange: return "banks";
    case TLauncherAction::PasteNumber: return "paste-" + std::to_string(number);
    case TLauncherAction::CopyNumber: return "copy-" + std::to_string(number);
    case TLauncherAction::History: return "history-menu";
  }
  return {};
}

}  // namespace kestrix
