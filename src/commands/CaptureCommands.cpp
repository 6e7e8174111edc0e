// Paste from and copy to the standard clipboard. Where the clipboard can be read off the window's
// thread (our own X11 reader), a capture runs in the background: another program may take many
// seconds to convert a picture, and the window must stay usable meanwhile.
#include "platform/Dialogs.h"
#include "platform/ClipTransfer.h"
#include "platform/linux/QtTaskRunner.h"
#include "store/ClipWriteLock.h"
#include "store/CommandRules.h"
#include "commands/CaptureCommands.h"

namespace kestrix {

// A capture whose reading runs on a worker. The window keeps the clipboard file's path, not the
// bank, so a bank removed meanwhile is simply not written to.
struct TCaptureCommands::TCaptureJob {
  std::string ClipPath;
  int Slot = -1;
  // Written by the worker, read by the window's thread for the status line.
  TClipboardProgress Progress;
  // Held from the start: the launcher and kbank leave this clipboard alone meanwhile.
  std::unique_ptr<TClipWriteLock> Lock;
  bool NewClip = false;  // a new clipboard: its row is made current once it is filled
  TTaskHandle Task;
};

TCaptureCommands::TCaptureCommands(const TContext& context)
    : context_(context), runner_(std::make_unique<TQtTaskRunner>()) {}

// The reading is told to stop and joined; a capture cut short writes nothing.
TCaptureCommands::~TCaptureCommands() { runner_->Shutdown(); }

bool TCaptureCommands::IsCapturing(const TBankItem* bank, int slot) const {
  return job_ && bank && slot == job_->Slot &&
         context_.Store.Banks().ClipFilePathByFileName(*bank, slot) == job_->ClipPath;
}

void TCaptureCommands::Pastefromstandardclipboard1Click() {
  TBankItem* bank = context_.Selection.SelectedBank();
  const int slot = context_.Selection.CurrentSlot();
  if (!context_.Selection.AllowedClipCommands().Paste) return;
  // A bank with no current clipboard (one just made lists none) takes a new one.
  if (slot < 0) {
    PasteIntoFreeClip(*bank);
    return;
  }
  Capture(*bank, slot, false);
}

void TCaptureCommands::Pasteasnewclipboard1Click() {
  TBankItem* bank = context_.Selection.SelectedBank();
  if (!context_.Selection.AllowedClipCommands().PasteNew) return;
  PasteIntoFreeClip(*bank);
}

void TCaptureCommands::PasteIntoFreeClip(TBankItem& bank) {
  const int slot = FirstFreeClip(bank, [&](int other) { return IsCapturing(&bank, other); });
  if (slot < 0) {
    ShowError(context_.Dialogs, "All clipboards are busy.");
    context_.Clips.FocusClip(-1);
    return;
  }
  Capture(bank, slot, true);
}

void TCaptureCommands::Capture(TBankItem& bank, int slot, bool newClip) {
  auto lock =
      std::make_unique<TClipWriteLock>(context_.Store.Banks().ClipFilePathByFileName(bank, slot));
  if (!lock->Held()) {
    ShowError(context_.Dialogs, ClipBeingWrittenText(slot));
    return;
  }
  TSnapshotReader reader = context_.Clipboard.SnapshotReader();
  if (!reader) {
    StoreCapture(context_.Clipboard, bank, slot, newClip);
    return;
  }

  auto job = std::make_shared<TCaptureJob>();
  job->ClipPath = context_.Store.Banks().ClipFilePathByFileName(bank, slot);
  job->Slot = slot;
  job->NewClip = newClip;
  job->Lock = std::move(lock);
  job_ = job;
  job->Task = runner_->Run<TClipboardSnapshot>(
      [this, job, reader = std::move(reader)](TTaskControl& control) {
        job->Progress.StopWhen(&control.CancelFlag());
        // Weakly: the job holds its task, which keeps the latest report until it is delivered,
        // and a report never delivered (the window closed) must not keep both alive.
        job->Progress.Changed = [this, weak = std::weak_ptr<TCaptureJob>(job), &control] {
          control.Progress([this, weak] {
            if (const auto reading = weak.lock()) ShowReading(*reading);
          });
        };
        TClipboardSnapshot snapshot = reader(job->Progress);
        job->Progress.Changed = nullptr;  // it names this run's control
        return snapshot;
      },
      [this, job](TTaskOutcome<TClipboardSnapshot> read) { CaptureRead(job, std::move(read)); });
  context_.Clips.FillGrid();  // the row says "Reading..."
  context_.Clips.UpdateClipButtons();
  context_.Status.SetStatus("Reading the standard clipboard...");
}

void TCaptureCommands::ShowReading(const TCaptureJob& job) {
  if (job_.get() != &job) return;
  const std::string target = job.Progress.Target();
  if (target.empty()) return;
  context_.Status.SetStatus(QString::fromStdString("Reading " + target + ": ") +
                            TForm1::FormatSize(static_cast<std::uint32_t>(
                                std::min<std::uint64_t>(job.Progress.Bytes(), UINT32_MAX))));
}

void TCaptureCommands::CaptureRead(const std::shared_ptr<TCaptureJob>& job,
                                   TTaskOutcome<TClipboardSnapshot> read) {
  if (job_ != job) return;
  job_.reset();
  context_.Status.SetStatus("");
  TBanks& banks = context_.Store.Banks();
  TBankItem* bank = nullptr;
  for (int i = 0; i < banks.BankCount() && !bank; ++i)
    if (banks.ClipFilePathByFileName(banks.EntryAt(i), job->Slot) == job->ClipPath)
      bank = banks.BankAt(i);
  // Cancelled (the window closed meanwhile), or failed: the clipboard file stays as it was.
  if (bank && !read.Cancelled && read.Result) {
    TSnapshotClipboard snapshot(std::move(*read.Result));
    StoreCapture(snapshot, *bank, job->Slot, job->NewClip);
  } else if (!read.Cancelled && !read.Failure.empty()) {
    context_.Status.SetStatus(QString::fromStdString("Cannot read the standard clipboard"));
  }
  if (bank != context_.Selection.SelectedBank())
    context_.Clips.FillGrid();  // the "Reading..." row goes
  context_.Clips.UpdateClipButtons();
}

void TCaptureCommands::StoreCapture(IClipboard& clipboard, TBankItem& bank, int slot,
                                    bool newClip) {
  std::string bankRefusal;
  int writeError = 0;
  const TCaptureResult result =
      CaptureClipboard(clipboard, context_.Store.Banks(), bank, slot, &bankRefusal, &writeError);
  switch (result) {
    case TCaptureResult::Captured:
      if (&bank == context_.Selection.SelectedBank()) {
        context_.Clips.ReloadViewer();
        context_.Clips.FillGrid();
        if (newClip) context_.Clips.SelectClipRow(slot);
      }
      if (!clipboard.LeftOut().empty())
        context_.Status.SetStatus(QString::fromStdString(LeftOutText(clipboard.LeftOut())));
      break;
    case TCaptureResult::WriteFailed:
      // The old clipboard file and its contents are still there; the user must know the new
      // ones are not.
      if (&bank == context_.Selection.SelectedBank()) context_.Clips.FillGrid();
      ShowError(context_.Dialogs,
                WithReason("Cannot write the clipboard file " +
                               context_.Store.Banks().ClipFilePathByFileName(bank, slot),
                           writeError));
      break;
    case TCaptureResult::ClipboardUnavailable:
      if (&bank == context_.Selection.SelectedBank()) context_.Clips.FillGrid();
      context_.Status.SetStatus(QString::fromStdString(
          clipboard.LeftOut().empty()
              ? std::string("Cannot read the standard clipboard")
              : "Cannot read the standard clipboard. " + LeftOutText(clipboard.LeftOut())));
      break;
    case TCaptureResult::ClipboardEmpty:
      if (&bank == context_.Selection.SelectedBank()) context_.Clips.FillGrid();
      break;
    case TCaptureResult::Damaged:
      if (&bank == context_.Selection.SelectedBank()) context_.Clips.FillGrid();
      ShowError(context_.Dialogs, DamagedClipText(slot));
      break;
    case TCaptureResult::BeingChanged:
      if (&bank == context_.Selection.SelectedBank()) context_.Clips.FillGrid();
      ShowError(context_.Dialogs, bankRefusal.empty() ? ClipBeingWrittenText(slot) : bankRefusal);
      break;
  }
}

void TCaptureCommands::Copytostandardclipboard1Click() {
  TBankItem* bank = context_.Selection.SelectedBank();
  const int slot = context_.Selection.CurrentSlot();
  if (!context_.Selection.AllowedClipCommands().Copy) return;
  const TPutResult result =
      PutClipboard(context_.Clipboard, context_.Store.Banks(), *bank, slot, true);
  if (result == TPutResult::Put || result == TPutResult::ClipboardUnavailable) return;
  // The file changed under the row (another program cut it short, or removed it): the row shows
  // what the file is now, and a damaged one says so rather than leaving the old clipboard as if
  // it had been replaced.
  const std::string path = context_.Store.Banks().ClipFilePath(*bank, slot);
  context_.Store.Banks().ReloadClip(*bank, slot, path);
  context_.Clips.FillGrid();
  if (result == TPutResult::Damaged || result == TPutResult::NotAClipboard)
    ShowError(context_.Dialogs, "The clipboard file " + path + " is damaged");
}

}  // namespace kestrix
