// The grid follows clipboard files that other programs change (kbank capture, the launcher): the
// folders of the banks shown are watched, and a clipboard whose file is no longer the one the
// window last saw is read again, so a stale row is never what a command acts on. What the window
// saw is noted each time it fills the grid, which every command of its own ends with; so its own
// writes are not taken for another program's.
#include <QFileSystemWatcher>

#include <filesystem>

#include "store/ClipFile.h"
#include "window/Form1.h"

namespace kestrix {

namespace {

// Size and last write of a file, with the write time to the nanosecond; none for a missing file.
TForm1::TClipFileStamp ClipFileStampOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return {};
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return {};
  return {true, static_cast<std::int64_t>(size), written.time_since_epoch().count()};
}

}  // namespace

void TForm1::NoteClipFiles(const TBankItem& bank) {
  for (int i = 0; i < MaxClips; ++i) {
    const std::string path = Banks->ClipFilePathByFileName(bank, i);
    SeenClipFiles[path] = ClipFileStampOf(path);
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
      if (Banks->BankDirectory(*Banks->BankAt(b)) == folder) NoteClipFiles(*Banks->BankAt(b));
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
      const TClipFileStamp now = ClipFileStampOf(path);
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
