#pragma once
// Paste from and copy to the standard clipboard. Where the clipboard can be read off the window's
// thread (our own X11 reader), a capture runs in the background: another program may take many
// seconds to convert a picture, and the window must stay usable meanwhile.
#include <memory>

#include "options/ManagerStore.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/TaskRunner.h"
#include "window/CommandViews.h"
#include "window/Form1.h"

namespace kestrix {

class IClipboard;

class TCaptureCommands : public ICaptureStatus {
 public:
  struct TContext {
    TManagerStore& Store;
    IDialogs& Dialogs;
    IClipboard& Clipboard;
    const ISelection& Selection;
    IClipView& Clips;
    IStatusLine& Status;
  };
  explicit TCaptureCommands(const TContext& context);
  ~TCaptureCommands() override;

  void Pastefromstandardclipboard1Click();
  void Pasteasnewclipboard1Click();
  void Copytostandardclipboard1Click();

  // --- ICaptureStatus ---
  bool Running() const override { return job_ != nullptr; }
  bool IsCapturing(const TBankItem* bank, int slot) const override;

 private:
  struct TCaptureJob;

  // Captures into the first free clipboard, or says that there is none.
  void PasteIntoFreeClip(TBankItem& bank);
  void Capture(TBankItem& bank, int slot, bool newClip);
  void ShowReading(const TCaptureJob& job);
  void CaptureRead(const std::shared_ptr<TCaptureJob>& job, TTaskOutcome<TClipboardSnapshot> read);
  void StoreCapture(IClipboard& clipboard, TBankItem& bank, int slot, bool newClip);

  TContext context_;
  std::shared_ptr<TCaptureJob> job_;  // the capture whose reading is under way, if any
  // Last of the members: its reading is cancelled and joined before the rest goes.
  std::unique_ptr<TTaskRunner> runner_;
};

}  // namespace kestrix
