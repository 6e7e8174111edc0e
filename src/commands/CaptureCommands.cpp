// Paste from and copy to the standard clipboard. Where the clipboard can be read off the window's
// thread (our own X11 reader), a capture runs in the background: another program may take many
// seconds to convert a picture, and the window must stay usable meanwhile.
#include <QLabel>
#include <QTimer>

#include <mutex>
#include <thread>

#include "platform/Dialogs.h"
#include "platform/ClipTransfer.h"
#include "store/CommandRules.h"
#include "window/Form1.h"

namespace kestrix {

// A capture whose reading runs on its own thread. The window keeps the clipboard file's path,
// not the bank, so a bank removed meanwhile is simply not written to.
struct TForm1::TCaptureJob {
  std::string ClipPath;
  int Slot = -1;
  TClipboardProgress Progress;
  std::mutex Mutex;
  bool Done = false;
  TClipboardSnapshot Snapshot;
};

bool TForm1::IsCapturing(const TBankItem* bank, int slot) const {
  return CaptureJob && bank && slot == CaptureJob->Slot &&
         Banks->ClipFilePathByFileName(*bank, slot) == CaptureJob->ClipPath;
}

TCaptureInProgress TForm1::CaptureState() const {
  return {CaptureJob != nullptr, IsCapturing(SelectedBank(), CurrentSlot())};
}

void TForm1::Pastefromstandardclipboard1Click() {
  TBankItem* bank = SelectedBank();
  const int slot = CurrentSlot();
  if (!AllowedClipCommands().Paste) return;
  TSnapshotReader reader = Platform.Clipboard.SnapshotReader();
  if (!reader) {
    StoreCapture(Platform.Clipboard, *bank, slot);
    return;
  }

  auto job = std::make_shared<TCaptureJob>();
  job->ClipPath = Banks->ClipFilePathByFileName(*bank, slot);
  job->Slot = slot;
  CaptureJob = job;
  std::thread([job, reader = std::move(reader)] {
    TClipboardSnapshot snapshot = reader(job->Progress);
    std::lock_guard lock(job->Mutex);
    job->Snapshot = std::move(snapshot);
    job->Done = true;
  }).detach();
  if (!CaptureTimer) {
    CaptureTimer = new QTimer(this);
    CaptureTimer->setInterval(100);
    connect(CaptureTimer, &QTimer::timeout, this, [this] { CaptureTick(); });
  }
  CaptureTimer->start();
  FillGrid();  // the row says "Reading..."
  UpdateClipButtons();
  SetStatus("Reading the standard clipboard...");
}

void TForm1::CaptureTick() {
  if (!CaptureJob) return;
  std::shared_ptr<TCaptureJob> job = CaptureJob;
  {
    std::lock_guard lock(job->Mutex);
    if (!job->Done) {
      const std::string target = job->Progress.Target();
      // Not SetStatus: its event processing would let this tick run inside itself.
      StatusPanel1->setText(QString::fromStdString("Reading " + target + ": ") +
                            FormatSize(static_cast<std::uint32_t>(
                                std::min<std::uint64_t>(job->Progress.Bytes(), UINT32_MAX))));
      return;
    }
  }
  CaptureTimer->stop();
  CaptureJob.reset();
  TBankItem* bank = nullptr;
  for (int i = 0; i < Banks->BankCount() && !bank; ++i)
    if (Banks->ClipFilePathByFileName(*Banks->BankAt(i), job->Slot) == job->ClipPath) bank = Banks->BankAt(i);
  SetStatus("");
  if (bank) {
    TSnapshotClipboard snapshot(std::move(job->Snapshot));
    StoreCapture(snapshot, *bank, job->Slot);
  }
  if (bank != SelectedBank()) FillGrid();  // the "Reading..." row goes
  UpdateClipButtons();
}

void TForm1::StoreCapture(IClipboard& clipboard, TBankItem& bank, int slot) {
  const TCaptureResult result = CaptureClipboard(clipboard, *Banks, bank, slot);
  switch (result) {
    case TCaptureResult::Captured:
      if (&bank == SelectedBank()) {
        for (auto& entry : ViewerCache) entry = THandle::Sentinel();
        FillGrid();
      }
      if (!clipboard.LeftOut().empty()) SetStatus(QString::fromStdString(LeftOutText(clipboard.LeftOut())));
      break;
    case TCaptureResult::WriteFailed:
      // The old clipboard file and its contents are still there; the user must know the new
      // ones are not.
      if (&bank == SelectedBank()) FillGrid();
      ShowError(Platform.Dialogs, "Cannot write the clipboard file " + Banks->ClipFilePathByFileName(bank, slot));
      break;
    case TCaptureResult::ClipboardUnavailable:
      if (&bank == SelectedBank()) FillGrid();
      SetStatus("Cannot read the standard clipboard");
      break;
    case TCaptureResult::ClipboardEmpty:
      if (&bank == SelectedBank()) FillGrid();
      break;
  }
}

void TForm1::Copytostandardclipboard1Click() {
  const TBankItem* bank = SelectedBank();
  const int slot = CurrentSlot();
  if (!AllowedClipCommands().Copy) return;
  PutClipboard(Platform.Clipboard, *Banks, *bank, slot);
}

}  // namespace kestrix
