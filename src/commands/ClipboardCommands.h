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
  TCommandContext& context_;
};

}  // namespace kestrix
