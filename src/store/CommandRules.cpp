#include "store/CommandRules.h"

namespace kestrix {

namespace {
bool Editable(std::uint8_t type) { return type == ctText || type == ctGraphics || type == ctRTF; }
}  // namespace

TAllowedBankCommands BankCommands(const TBankItem* bank, bool rootSelected,
                                  bool capturingIntoBank) {
  TAllowedBankCommands allowed;
  allowed.Create = bank != nullptr || rootSelected;
  if (!bank) return allowed;
  allowed.Rename = bank->Kind() == bkLocal && !capturingIntoBank;
  allowed.Delete = !capturingIntoBank;
  allowed.Clear = bank->HasRight(baCopying) && !capturingIntoBank;
  allowed.Lock = bank->HasRight(baModifying);
  allowed.Information = true;
  allowed.AllLocked = TBanks::AllLocked(*bank);
  return allowed;
}

TAllowedClipCommands ClipCommands(const TBankItem* bank, int slot, TCaptureInProgress capture) {
  TAllowedClipCommands allowed;
  if (!bank) return allowed;
  const bool copying = bank->HasRight(baCopying);
  const bool modifying = bank->HasRight(baModifying);
  allowed.CreateNew = copying;
  allowed.EditViewed = copying;
  allowed.PasteNew = copying && !capture.Running;
  // Without a current clipboard a paste makes a new one: a bank just made takes its first.
  const bool current = slot >= 0 && slot < MaxClips;
  if (!current) allowed.Paste = allowed.PasteNew;
  if (!current || capture.IntoThisClip) return allowed;
  const TClipSlot& clip = bank->Slots[slot];
  const bool filled = clip.Size != 0;
  allowed.Edit = Editable(clip.ClipType) && copying;
  allowed.Clear = filled && copying;
  allowed.Rename = modifying;
  allowed.Lock = modifying;
  allowed.Copy = filled;
  allowed.Paste = copying && !capture.Running;
  allowed.Rearrange = MayRearrange(bank, capture);
  allowed.Locked = bank->IsLocked(slot);
  return allowed;
}

bool MayRearrange(const TBankItem* bank, TCaptureInProgress capture) {
  return bank && bank->HasRight(baCopying) && !capture.Running;
}

bool MayRenameClip(const TBankItem* bank, int slot, TCaptureInProgress capture) {
  return ClipCommands(bank, slot, capture).Rename && bank->Kind() == bkLocal;
}

int FirstFreeClip(const TBankItem& bank, const std::function<bool(int slot)>& taken) {
  for (int slot = 0; slot < MaxClips; ++slot) {
    if (bank.Slots[slot].Size == 0 && !bank.IsLocked(slot) && !(taken && taken(slot))) return slot;
  }
  return -1;
}

TClipDrop ClipDrop(const TBankItem* source, int slot, const TBankItem* target,
                   TCaptureInProgress capture) {
  TClipDrop drop;
  if (!source || !target || source == target) return drop;
  const TAllowedClipCommands from = ClipCommands(source, slot, capture);
  drop.Copy = from.Copy && ClipCommands(target, -1, capture).PasteNew;
  drop.Move = drop.Copy && from.Clear;
  return drop;
}

bool IsAllowed(const TCommandRule& rule, const TAllowedBankCommands& bank,
               const TAllowedClipCommands& clip) {
  if (rule.Bank) return bank.*rule.Bank;
  if (rule.Clip) return clip.*rule.Clip;
  return true;
}

}  // namespace kestrix
