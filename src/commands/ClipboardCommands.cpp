// Clear, lock and rename clipboards.
#include <QString>

#include "store/CommandRules.h"
#include "base/FieldText.h"
#include "window/Form1.h"
#include "window/StringGrid.h"

namespace kestrix {

void TForm1::Clearclipboard1Click() {
  TBankItem* bank = SelectedBank();
  const int slot = CurrentSlot();
  if (!AllowedClipCommands().Clear) return;
  Banks->ClearClip(bank, slot);
  FillGrid();
}

void TForm1::Lockclipboard1Click() {
  TBankItem* bank = SelectedBank();
  const int slot = CurrentSlot();
  if (!AllowedClipCommands().Lock) return;
  Banks->SetClipLock(bank, slot, !bank->IsLocked(slot));
  ClipGrid->SetCell(gcLockMark, ClipGrid->Row(), bank->IsLocked(slot) ? "l" : "");
  ClipGrid->viewport()->update(ClipGrid->CellRect(1, ClipGrid->Row()));
}

namespace {
QString EffectiveName(const TBankItem& bank, int slot) { return QString::fromStdString(bank.ClipName(slot)); }
}  // namespace

void TForm1::Renameclipboard1Click() {
  TBankItem* bank = SelectedBank();
  const int slot = CurrentSlot();
  if (!MayRenameClip(bank, slot, CaptureState())) return;
  const QString current = EffectiveName(*bank, slot);
  const QString defaultName = QString::fromStdString(DefaultClipName(slot));
  std::string entry = current.toStdString();
  for (;;) {
    if (!Platform.Dialogs.InputQuery("Renaming clipboard " + TwoDigits(slot),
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
      clash = other != slot && EffectiveName(*bank, other).compare(tested, Qt::CaseInsensitive) == 0;
    }
    if (clash) {
      ShowError(Platform.Dialogs, "The clipboard with this name already exists");
      continue;
    }
    // Typing the default name back means no name of its own.
    Banks->RenameClip(bank, slot, typed == defaultName ? std::string() : entry);
    ClipGrid->SetCell(0, ClipGrid->Row(), EffectiveName(*bank, slot));
    return;
  }
}

}  // namespace kestrix
