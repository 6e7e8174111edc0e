// Clear, lock and rename clipboards.
#include <QString>

#include "store/CommandRules.h"
#include "base/FieldText.h"
#include "platform/ClipTransfer.h"
#include "commands/ClipboardCommands.h"
#include "store/ClipCopy.h"
#include "store/ClipWriteLock.h"

namespace kestrix {

void TClipboardCommands::Clearclipboard1Click() {
  TBankItem* bank = context_.Selection.SelectedBank();
  const int slot = context_.Selection.CurrentSlot();
  if (!context_.Selection.AllowedClipCommands().Clear) return;
  context_.Store.Banks().ClearClip(bank, slot);
  context_.Clips.FillGrid();
}

void TClipboardCommands::DropOnBank(TBankItem& target, bool move) {
  TBankItem* source = context_.Selection.SelectedBank();
  const int slot = context_.Selection.CurrentSlot();
  const TClipDrop allowed = ClipDrop(source, slot, &target, context_.Selection.CaptureState());
  if (!(move ? allowed.Move : allowed.Copy)) return;
  const int to = FirstFreeClip(
      target, [&](int other) { return context_.Selection.IsCapturing(&target, other); });
  if (to < 0) {
    ShowError(context_.Dialogs, "All clipboards are busy.");
    return;
  }
  TBanks& banks = context_.Store.Banks();
  std::string bankRefusal;
  int writeError = 0;
  switch (CopyClip(banks, *source, slot, target, to, move, &bankRefusal, &writeError)) {
    case TClipCopyResult::Copied: break;
    case TClipCopyResult::BeingChanged:
      ShowError(context_.Dialogs, bankRefusal.empty() ? ClipBeingWrittenText(to) : bankRefusal);
      break;
    case TClipCopyResult::SourceUnreadable:
      ShowError(context_.Dialogs,
                "Cannot read the clipboard file " + banks.ClipFilePathByFileName(*source, slot));
      break;
    case TClipCopyResult::WriteFailed:
      ShowError(context_.Dialogs, WithReason("Cannot write the clipboard file " +
                                                 banks.ClipFilePathByFileName(target, to),
                                             writeError));
      break;
  }
  context_.Clips.FillGrid();
}

void TClipboardCommands::Lockclipboard1Click() {
  TBankItem* bank = context_.Selection.SelectedBank();
  const int slot = context_.Selection.CurrentSlot();
  if (!context_.Selection.AllowedClipCommands().Lock) return;
  context_.Store.Banks().SetClipLock(bank, slot, !bank->IsLocked(slot));
  context_.Clips.UpdateLockColumn();
}

namespace {
QString EffectiveName(const TBankItem& bank, int slot) {
  return QString::fromStdString(bank.ClipName(slot));
}
}  // namespace

void TClipboardCommands::Renameclipboard1Click() {
  TBankItem* bank = context_.Selection.SelectedBank();
  const int slot = context_.Selection.CurrentSlot();
  if (!MayRenameClip(bank, slot, context_.Selection.CaptureState())) return;
  AskAndRename(bank, slot);
  context_.Clips.FocusClip(slot);
}

void TClipboardCommands::AskAndRename(TBankItem* bank, int slot) {
  const QString current = EffectiveName(*bank, slot);
  const QString defaultName = QString::fromStdString(DefaultClipName(slot));
  std::string entry = current.toStdString();
  for (;;) {
    if (!context_.Dialogs.InputQuery("Renaming clipboard " + TwoDigits(slot),
                                     "Enter the new clipboard name:", entry)) {
      return;
    }
    // Tested as it will be stored: a name cut to the field could otherwise equal another one.
    entry = std::string(CutOnCharBoundary(entry, sizeof(TClipEntry::Name) - 1));
    const QString typed = QString::fromStdString(entry);
    if (typed == current) return;
    const QString tested = typed.isEmpty() ? defaultName : typed;
    bool clash = false;
    for (int other = 0; other < MaxClips && !clash; ++other) {
      clash =
          other != slot && EffectiveName(*bank, other).compare(tested, Qt::CaseInsensitive) == 0;
    }
    if (clash) {
      ShowError(context_.Dialogs, "The clipboard with this name already exists");
      continue;
    }
    // Typing the default name back means no name of its own.
    context_.Store.Banks().RenameClip(bank, slot, typed == defaultName ? std::string() : entry);
    context_.Clips.ShowClipName(slot);
    return;
  }
}

}  // namespace kestrix
