// The grid follows clipboard files that other programs change (kbank capture, the launcher): the
// folders of the banks shown are watched, and a clipboard whose file is no longer the one the
// window last saw is read again, so a stale row is never what a command acts on. What the window
// saw is noted each time it fills the grid, which every command of its own ends with; so its own
// writes are not taken for another program's. The bank file is followed too: clipboards that
// another program moved (the launcher's History) take their names and locks with them.
#include <QFileSystemWatcher>

#include "base/FileIo.h"
#include "store/BankFiles.h"
#include "store/BankHeaderMerge.h"
#include "window/Form1.h"

namespace kestrix {

void TForm1::NoteClipFiles(const TBankItem& bank) {
  const std::string bankFile = banks_->BankFilePath(bank.Entry);
  seenClipFiles_[bankFile] = StampOf(bankFile);
  for (int i = 0; i < MaxClips; ++i) {
    const std::string path = banks_->ClipFilePathByFileName(bank, i);
    seenClipFiles_[path] = StampOf(path);
  }
}

// A bank not shown yet is as loading read it, and each slot knows the file it was read from: with
// many banks in a folder, start-up need not look at all their files once more. A bank not read
// yet needs nothing: it is read as it is when first needed.
void TForm1::NoteLoadedClipFiles(const TBankItem& bank) {
  const std::string bankFile = banks_->BankFilePath(bank.Entry);
  seenClipFiles_[bankFile] = bank.HeaderStamp;
  for (int i = 0; i < MaxClips; ++i) {
    const std::string path = banks_->ClipFilePathByFileName(bank, i);
    seenClipFiles_[path] =
        path == banks_->ClipFilePath(bank, i) ? bank.Slots[i].Stamp : StampOf(path);
  }
}

void TForm1::WatchBankFolder(const TBankItem& bank) {
  if (!folderWatcher_) {
    folderWatcher_ = new QFileSystemWatcher(this);
    connect(folderWatcher_, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString& folder) { BankFolderChanged(folder.toStdString()); });
  }
  const std::string folder = banks_->BankDirectory(bank);
  const QString watched = QString::fromStdString(folder);
  if (!folderWatcher_->directories().contains(watched)) {
    folderWatcher_->addPath(watched);
    for (int b = 0; b < banks_->BankCount(); ++b) {
      const TBankItem* loaded = banks_->LoadedBankAt(b);
      if (loaded && banks_->BankDirectory(*loaded) == folder) NoteLoadedClipFiles(*loaded);
    }
  }
  NoteClipFiles(bank);
}

void TForm1::BankFolderChanged(const std::string& folder) {
  bool shownChanged = false;
  for (int b = 0; b < banks_->BankCount(); ++b) {
    TBankItem* bank = banks_->LoadedBankAt(b);
    if (!bank || banks_->BankDirectory(*bank) != folder) continue;
    const std::string bankFile = banks_->BankFilePath(bank->Entry);
    // Read since the folder's watch began (a drop onto it, a find): followed from what was read.
    if (!seenClipFiles_.count(bankFile)) NoteLoadedClipFiles(*bank);
    const TFileStamp bankNow = StampOf(bankFile);
    auto bankSeen = seenClipFiles_.find(bankFile);
    TBankHeader onDisk{};
    if (bankSeen != seenClipFiles_.end() && bankSeen->second != bankNow &&
        ReadBankHeader(bankFile, onDisk).Ok()) {
      bankSeen->second = bankNow;
      // This window's own changes not yet saved stay over what the other program wrote.
      bank->Header = MergeBankHeader(bank->OnDisk, bank->Header, onDisk);
      bank->OnDisk = onDisk;
      shownChanged = shownChanged || bank == SelectedBank();
    }
    for (int i = 0; i < MaxClips; ++i) {
      const std::string path = banks_->ClipFilePathByFileName(*bank, i);
      const TFileStamp now = StampOf(path);
      auto seen = seenClipFiles_.find(path);
      if (seen == seenClipFiles_.end() || seen->second == now || IsCapturing(bank, i)) continue;
      seen->second = now;
      banks_->ReloadClip(*bank, i, path);
      shownChanged = shownChanged || bank == SelectedBank();
    }
  }
  if (!shownChanged) return;
  ReloadViewer();
  FillGrid();
  UpdateClipButtons();
}

}  // namespace kestrix
