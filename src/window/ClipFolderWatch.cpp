// The grid follows clipboard files that other programs change (kbank capture, the launcher): the
// folders of the banks shown are watched, and a clipboard whose file is no longer the one the
// window last saw is read again, so a stale row is never what a command acts on. What the window
// saw is noted each time it fills the grid, which every command of its own ends with; so its own
// writes are not taken for another program's.
#include <QFileSystemWatcher>

#include "base/FileIo.h"
#include "window/Form1.h"

namespace kestrix {

void TForm1::NoteClipFiles(const TBankItem& bank) {
  for (int i = 0; i < MaxClips; ++i) {
    const std::string path = Banks->ClipFilePathByFileName(bank, i);
    SeenClipFiles[path] = StampOf(path);
  }
}

// A bank not shown yet is as loading read it, and each slot knows the file it was read from: with
// many banks in a folder, start-up need not look at all their files once more.
void TForm1::NoteLoadedClipFiles(const TBankItem& bank) {
  for (int i = 0; i < MaxClips; ++i) {
    const std::string path = Banks->ClipFilePathByFileName(bank, i);
    SeenClipFiles[path] = path == Banks->ClipFilePath(bank, i) ? bank.Slots[i].Stamp : StampOf(path);
  }
}

void TForm1::WatchBankFolder(const TBankItem& bank) {
  if (!FolderWatcher) {
    FolderWatcher = new QFileSystemWatcher(this);
    connect(FolderWatcher, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString& folder) { BankFolderChanged(folder.toStdString()); });
  }
  const std::string folder = Banks->BankDirectory(bank);
  const QString watched = QString::fromStdString(folder);
  if (!FolderWatcher->directories().contains(watched)) {
    FolderWatcher->addPath(watched);
    for (int b = 0; b < Banks->BankCount(); ++b)
      if (Banks->BankDirectory(*Banks->BankAt(b)) == folder) NoteLoadedClipFiles(*Banks->BankAt(b));
  }
  NoteClipFiles(bank);
}

void TForm1::BankFolderChanged(const std::string& folder) {
  bool shownChanged = false;
  for (int b = 0; b < Banks->BankCount(); ++b) {
    TBankItem* bank = Banks->BankAt(b);
    if (Banks->BankDirectory(*bank) != folder) continue;
    for (int i = 0; i < MaxClips; ++i) {
      const std::string path = Banks->ClipFilePathByFileName(*bank, i);
      const TFileStamp now = StampOf(path);
      auto seen = SeenClipFiles.find(path);
      if (seen == SeenClipFiles.end() || seen->second == now || IsCapturing(bank, i)) continue;
      seen->second = now;
      Banks->ReloadClip(*bank, i, path);
      shownChanged = shownChanged || bank == SelectedBank();
    }
  }
  if (!shownChanged) return;
  for (auto& entry : ViewerCache) entry = THandle::Sentinel();
  FillGrid();
  UpdateClipButtons();
}

}  // namespace kestrix
