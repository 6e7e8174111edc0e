#pragma once
// Clearing, locking and renaming the current clipboard.
#include "commands/CommandContext.h"

namespace kestrix {

class TClipboardCommands {
 public:
  explicit TClipboardCommands(TCommandContext& context) : context_(context) {}

  void Clearclipboard1Click();
  void Lockclipboard1Click();
  void Renameclipboard1Click();

 private:
  // Asks for the new name until it is free (or the box is cancelled) and gives it.
  void AskAndRename(TBankItem* bank, int slot);

  TCommandContext& context_;
};

}  // namespace kestrix
