// The grid follows clipboard files that other programs change (kbank capture, the launcher): the
// folders of the banks shown are watched, and a clipboard whose file no longer matches its row is
// read again, so a stale row is never what a command acts on.
#include <QFileSystemWatcher>

#include "store/ClipFile.h"
#include "store/FileIo.h"
#include "store/Shared.h"
#include "window/Form1.h"

namespace kestrix {

namespace {

// Whether the file differs from what the slot was loaded from (size and last write).
bool SlotIsStale(const std::string& path, const TClipSlot& slot) {
  TReadFile file;
  if (!file.Open(path)) return slot.Size != 0;
  const std::int64_t size = file.Size() > INT32_MAX ? INT32_MAX : file.Size();
  return size != slot.Size || FileTimeToDateTime(file.ModifiedTime()) != slot.Date;
}

}  // namespace

void TForm1::WatchBankFolder(const TBankItem& bank) {
  if (!FolderWatcher) {
    FolderWatcher = new QFileSystemWatcher(this);
    connect(FolderWatcher, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString& folder) { BankFolderChanged(folder.toStdString()); });
  }
  const QString folder = QString::fromStdString(Banks->BankDirectory(bank));
  if (!FolderWatcher->directories().contains(folder)) FolderWatcher->addPath(folder);
}

void TForm1::BankFolderChanged(const std::string& folder) {
  bool shownChanged = false;
  for (int b = 0; b < Banks->BankCount(); ++b) {
    TBankItem* bank = Banks->BankAt(b);
    if (Banks->BankDirectory(*bank) != folder) continue;
    for (int i = 0; i < MaxClips; ++i) {
      const std::string path = Banks->ClipFilePathByFileName(*bank, i);
      if (IsCapturing(bank, i) || !SlotIsStale(path, bank->Slots[i])) continue;
      LoadClipSlot(path, bank->Slots[i]);
      shownChanged = shownChanged || bank == SelectedBank();
    }
  }
  if (!shownChanged) return;
  for (auto& entry : ViewerCache) entry = THandle::Sentinel();
  FillGrid();
  UpdateClipButtons();
}

}  // namespace kestrix
