#pragma once
// Clearing, locking and renaming the current clipboard.
#include "options/ManagerStore.h"
#include "platform/Dialogs.h"
#include "window/CommandViews.h"

namespace kestrix {

class TClipboardCommands {
 public:
  struct TContext {
    TManagerStore& Store;
    IDialogs& Dialogs;
    const ISelection& Selection;
    IClipView& Clips;
  };
  explicit TClipboardCommands(const TContext& context) : context_(context) {}

  void Clearclipboard1Click();
  void Lockclipboard1Click();
  void Renameclipboard1Click();
  // The current clipboard's row dropped on `target`'s node: copied (or moved) into its first
  // free clipboard.
  void DropOnBank(TBankItem& target, bool move);

 private:
  // Asks for the new name until it is free (or the box is cancelled) and gives it.
  void AskAndRename(TBankItem* bank, int slot);

  TContext context_;
};

}  // namespace kestrix
