// Paste from and copy to the standard clipboard.
#include "platform/Dialogs.h"
#include "store/ClipTransfer.h"
#include "window/Form1.h"

namespace kestrix {

void TForm1::Pastefromstandardclipboard1Click() {
  TBankItem* bank = SelectedBank();
  const int slot = CurrentSlot();
  if (!bank || slot < 0 || !bank->HasRight(baCopying)) return;
  switch (CaptureClipboard(Platform.Clipboard, *Banks, *bank, slot)) {
    case TCaptureResult::Captured:
      for (auto& entry : ViewerCache) entry = THandle::Sentinel();
      FillGrid();
      break;
    case TCaptureResult::WriteFailed:
      // The old clipboard file and its contents are still there; the user must know the new
      // ones are not.
      ShowError(Platform.Dialogs, "Cannot write the clipboard file " + Banks->ClipFilePathByFileName(*bank, slot));
      break;
    case TCaptureResult::ClipboardUnavailable:
    case TCaptureResult::ClipboardEmpty:
      break;
  }
}

void TForm1::Copytostandardclipboard1Click() {
  const TBankItem* bank = SelectedBank();
  const int slot = CurrentSlot();
  if (!bank || slot < 0) return;
  PutClipboard(Platform.Clipboard, *Banks, *bank, slot);
}

}  // namespace kestrix
